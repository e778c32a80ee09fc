/*
 * Serves scripted or computed HTTP replies on a loopback port and records what clients send. The
 * accept thread gives each connection a worker thread, which reads a request, stores it, picks a
 * reply and sends it, then closes, reads on, stalls or streams as that reply says. One mutex
 * guards the recorded requests, the replies, the handler, the open sockets and the stop flag that
 * these threads share with the test. stop() sets the flag, wakes the threads and joins them, the
 * acceptor before the workers.
 */
#include "support/test_http_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolvane::test {

namespace {

// The accept loop and the stalled reply poll in slices of this length, so each looks at the stop
// flag again after about 20 ms without traffic.
constexpr int pollSliceMs = 20;

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// A status without an entry still gives a well-formed status line: 418 becomes "HTTP/1.1 418
// Status".
const char* reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Parses the head of a request; false when it is not a request line followed by header lines.
bool parseHead(const std::string& head, ReceivedRequest& request)
{
    // The caller passes the head up to and including the CRLF of its last line, so this search
    // finds one and lineEnd + 2 is a valid start for the headers.
    std::size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    std::size_t space1 = requestLine.find(' ');
    // When there is no first space, space1 + 1 wraps to 0 and this search fails as well, so the
    // check below covers both cases.
    std::size_t space2 = requestLine.find(' ', space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos)
        return false;
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    request.head = head;
    std::size_t start = lineEnd + 2;
    while (start < head.size()) {
        std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos || end == start)
            break;
        std::string line = head.substr(start, end - start);
        std::size_t colon = line.find(':');
        // A line without a colon is skipped and does not fail the request. Blanks before the value
        // are dropped, those after it are kept: "Host:  a" is stored as "Host" and "a".
        if (colon != std::string::npos) {
            std::size_t valueStart = line.find_first_not_of(" \t", colon + 1);
            request.headers.emplace_back(line.substr(0, colon),
                                         valueStart == std::string::npos ? "" : line.substr(valueStart));
        }
        start = end + 2;
    }
    return true;
}

} // namespace

// The first match wins, and names compare without regard to ASCII case. A missing header and one
// with an empty value both give an empty string; headerCount() tells them apart.
std::string ReceivedRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (sameName(key, name))
            return value;
    }
    return {};
}

std::size_t ReceivedRequest::headerCount(std::string_view name) const
{
    return static_cast<std::size_t>(std::count_if(
        headers.begin(), headers.end(), [&](const auto& entry) { return sameName(entry.first, name); }));
}

// The headers go in verbatim, so each line in them must bring its own CRLF. Without a length, a
// client can tell the end of the body only from other headers or from the close of the connection.
std::string httpResponse(int status, std::string_view headers, std::string_view body, bool withLength)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reasonFor(status) + "\r\n";
    text += headers;
    if (withLength)
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n";
    text += body;
    return text;
}

TestHttpServer::TestHttpServer(Start start)
{
    listenSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenSocket < 0)
        return;
    int on = 1;
    ::setsockopt(listenSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back. The port is
    // therefore known, and url() usable, before the server listens.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(listenSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listenSocket);
        // With -1 here startListening() does nothing, so a failed set-up never starts a thread.
        listenSocket = -1;
        return;
    }
    boundPort = ntohs(address.sin_port);
    scripted.push_back({httpResponse(200, "", "")});
    // A socket that is bound but does not listen answers a connection with a reset.
    if (start == Start::Listening)
        startListening();
}

void TestHttpServer::startListening()
{
    std::lock_guard lock(mutex);
    // The joinable check makes a second call harmless: assigning to a thread that is still
    // joinable would end the program.
    if (listenSocket < 0 || acceptor.joinable() || stopping || ::listen(listenSocket, 64) != 0)
        return;
    acceptor = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer()
{
    stop();
}

std::string TestHttpServer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(boundPort) + std::string(path);
}

void TestHttpServer::setReplies(std::vector<Reply> replies)
{
    std::lock_guard lock(mutex);
    scripted = std::move(replies);
    // replyFor() subtracts 1 from the size of this list, so it must never be empty.
    if (scripted.empty())
        scripted.push_back({httpResponse(200, "", "")});
    // A handler takes precedence over the scripted replies, so it has to go for the new ones to be
    // used.
    handler = nullptr;
}

void TestHttpServer::setHandler(Handler newHandler)
{
    std::lock_guard lock(mutex);
    handler = std::move(newHandler);
}

std::vector<ReceivedRequest> TestHttpServer::requests() const
{
    std::lock_guard lock(mutex);
    return received;
}

std::size_t TestHttpServer::requestCount() const
{
    std::lock_guard lock(mutex);
    return received.size();
}

std::size_t TestHttpServer::connectionCount() const
{
    std::lock_guard lock(mutex);
    return connections;
}

// Must not be called from a handler: that runs on a worker thread, which would then have to join
// itself. A repeated call finds nothing left to join and returns early.
void TestHttpServer::stop()
{
    std::vector<std::thread> joinable;
    {
        std::lock_guard lock(mutex);
        if (stopping && !acceptor.joinable() && workers.empty())
            return;
        stopping = true;
        // Wakes every thread that waits in recv or poll on a client.
        for (int socket : openSockets)
            ::shutdown(socket, SHUT_RDWR);
    }
    stopped.notify_all();
    // Joined without the lock, because the accept loop needs the mutex to see the flag. Once it
    // has ended no worker can be added, so the swap below catches them all.
    if (acceptor.joinable())
        acceptor.join();
    {
        std::lock_guard lock(mutex);
        joinable.swap(workers);
    }
    for (std::thread& worker : joinable)
        worker.join();
    if (listenSocket >= 0) {
        ::close(listenSocket);
        listenSocket = -1;
    }
}

void TestHttpServer::acceptLoop()
{
    while (true) {
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
        }
        pollfd entry{listenSocket, POLLIN, 0};
        if (::poll(&entry, 1, pollSliceMs) <= 0)
            continue;
        int client = ::accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // The flag is checked again because stop() may have run since the poll. It has already
        // gone through openSockets by then, so a client added now would not be woken and joining
        // its worker could hang.
        std::lock_guard lock(mutex);
        if (stopping) {
            ::close(client);
            return;
        }
        ++connections;
        openSockets.push_back(client);
        workers.emplace_back([this, client] { serveConnection(client); });
    }
}

bool TestHttpServer::sleepUnlessStopped(std::chrono::milliseconds duration)
{
    std::unique_lock lock(mutex);
    // wait_for returns the value of the predicate, so the result is true only when the time passed
    // without a stop. Even a zero duration checks the flag.
    return !stopped.wait_for(lock, duration, [this] { return stopping; });
}

Reply TestHttpServer::replyFor(const ReceivedRequest& request)
{
    Handler current;
    {
        std::lock_guard lock(mutex);
        current = handler;
        if (!current) {
            // The index counts requests over all connections, and the last reply repeats: with 3
            // replies the fifth request gets min(4, 2) = 2, the third one. serveConnection()
            // stores the request first, so received is not empty here.
            std::size_t index = std::min(received.size() - 1, scripted.size() - 1);
            return scripted[index];
        }
    }
    // The copy is called without the lock, so a handler may itself use requests() or setReplies(),
    // and a slow one does not hold up other connections. Several workers can be in it at once.
    return current(request);
}

bool TestHttpServer::sendReply(int socket, const Reply& reply)
{
    if (reply.delay.count() > 0 && !sleepUnlessStopped(reply.delay))
        return false;
    std::string_view bytes(reply.bytes);
    if (reply.cutAfter < bytes.size())
        bytes = bytes.substr(0, reply.cutAfter);
    // The pieces: everything at once, or the head in one write and the body in chunks.
    std::vector<std::string_view> pieces;
    std::size_t headEnd = reply.bytes.find("\r\n\r\n");
    // Bytes without a blank line count as all body. A cut inside the head moves bodyStart to the
    // end of what is sent, which then goes out as one piece and beforeBody is not called.
    std::size_t bodyStart = headEnd == std::string::npos ? 0 : std::min(headEnd + 4, bytes.size());
    if ((reply.chunkSize == 0 && !reply.beforeBody) || bodyStart == bytes.size()) {
        pieces.push_back(bytes);
    } else if (reply.chunkSize == 0) {
        pieces.push_back(bytes.substr(0, bodyStart));
        pieces.push_back(bytes.substr(bodyStart));
    } else {
        if (bodyStart > 0)
            pieces.push_back(bytes.substr(0, bodyStart));
        for (std::size_t offset = bodyStart; offset < bytes.size(); offset += reply.chunkSize)
            pieces.push_back(bytes.substr(offset, reply.chunkSize));
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string_view piece = pieces[i];
        std::size_t sent = 0;
        while (sent < piece.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; SIGPIPE would
            // otherwise end the whole test process.
            ssize_t n = ::send(socket, piece.data() + sent, piece.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        if (i == 0 && pieces.size() > 1 && reply.beforeBody)
            reply.beforeBody();
        if (i + 1 < pieces.size() && reply.pause.count() > 0 && !sleepUnlessStopped(reply.pause))
            return false;
    }
    // A reply that was cut short reports false, so the caller drops the connection and the client
    // sees it end early.
    return reply.cutAfter >= reply.bytes.size();
}

void TestHttpServer::serveConnection(int socket)
{
    // Lives across requests, because one recv may bring the start of the next request along with
    // the current one.
    std::string buffer;
    char block[16384];
    bool keepOpen = true;
    while (keepOpen) {
        // Read one request head, then its body by Content-Length.
        std::size_t headEnd;
        bool clientGone = false;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(socket, block, sizeof block, 0);
            if (n <= 0) {
                clientGone = true;
                break;
            }
            buffer.append(block, static_cast<std::size_t>(n));
        }
        if (clientGone)
            break;
        ReceivedRequest request;
        // Adding 2 keeps the CRLF of the last header line, which parseHead() needs. For "GET /
        // HTTP/1.1", "Host: a" and the blank line, headEnd is 23: 25 bytes are parsed and 27
        // removed from the buffer.
        if (!parseHead(buffer.substr(0, headEnd + 2), request))
            break;
        buffer.erase(0, headEnd + 4);
        std::size_t bodyLength = 0;
        std::string lengthText = request.header("Content-Length");
        if (!lengthText.empty())
            bodyLength = std::strtoull(lengthText.c_str(), nullptr, 10);
        while (buffer.size() < bodyLength) {
            ssize_t n = ::recv(socket, block, sizeof block, 0);
            if (n <= 0) {
                clientGone = true;
                break;
            }
            buffer.append(block, static_cast<std::size_t>(n));
        }
        request.body = buffer.substr(0, std::min(bodyLength, buffer.size()));
        buffer.erase(0, request.body.size());
        {
            std::lock_guard lock(mutex);
            // Stored before the reply is chosen and sent, so a test that has its answer also finds
            // the request. One whose body broke off is stored with the part that came, but gets no
            // reply.
            received.push_back(request);
        }
        if (clientGone)
            break;

        Reply reply = replyFor(request);
        if (!sendReply(socket, reply))
            break;
        switch (reply.after) {
        case Reply::After::Close:
            keepOpen = false;
            break;
        case Reply::After::KeepOpen:
            break;
        case Reply::After::Stall:
            // Silent until the client gives up or the server stops.
            while (true) {
                pollfd entry{socket, POLLIN, 0};
                int ready = ::poll(&entry, 1, pollSliceMs);
                // Whatever the client still sends is read and dropped; only an end of stream or an
                // error ends the stall from its side.
                if (ready > 0 && ::recv(socket, block, sizeof block, 0) <= 0)
                    break;
                std::lock_guard lock(mutex);
                if (stopping)
                    break;
            }
            keepOpen = false;
            break;
        case Reply::After::Endless: {
            Reply more{std::string(reply.chunkSize == 0 ? 65536 : reply.chunkSize, 'x')};
            // Ends when a send fails, as it does once the client is gone or stop() shuts the
            // socket down, or when the pause is interrupted.
            while (sendReply(socket, more) && sleepUnlessStopped(reply.pause)) {
            }
            keepOpen = false;
            break;
        }
        }
    }
    // Held until after the close, so stop() cannot shut down a descriptor number that has been
    // closed and given to something else.
    std::lock_guard lock(mutex);
    openSockets.erase(std::remove(openSockets.begin(), openSockets.end(), socket), openSockets.end());
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

} // namespace tolvane::test
