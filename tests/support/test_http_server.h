#pragma once

// An HTTP server inside the test process, on 127.0.0.1 at a port the system chooses. It answers each
// request with exactly the bytes the test declared, and can dribble them in chunks with pauses, stop
// in the middle and close, hold the connection silent (a stall), or send a body that never ends. It
// records every request it read. No GoogleTest and no Qt: any test or benchmark can use it.
//
//   tolvane::test::TestHttpServer server;
//   server.setReply({tolvane::test::httpResponse(200, "Content-Type: text/html\r\n", "<html></html>")});
//   fetch(server.url("/page"));
//   server.requestCount();                 // 1
//   server.requests()[0].header("Cookie"); // what the client sent
//
// Each connection is served on its own thread; a connection carries one request unless the reply says
// KeepOpen. The destructor stops everything, stalls included.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tolvane::test {

// One request as it arrived.
struct ReceivedRequest
{
    std::string method;
    std::string target; // as on the request line: "/path?query", or an absolute URL through a proxy
    std::string head;   // the request line and header lines, as received
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // read by Content-Length

    // The value of the first header of that name (case ignored), or empty.
    std::string header(std::string_view name) const;
    // How many header lines carry that name.
    std::size_t headerCount(std::string_view name) const;
};

// What to send back for one request.
struct Reply
{
    enum class After
    {
        Close,    // close the connection after the bytes
        KeepOpen, // read the next request on the same connection
        Stall,    // send nothing more and keep the connection open until the client leaves
        Endless,  // then send "x" filler in pieces of chunkSize (64 KB when 0), `pause` apart, until
                  // the client leaves
    };

    std::string bytes; // exactly what goes on the wire
    // 0: one write. Otherwise the head (up to the empty line) goes in one write and the body in writes of
    // this many bytes, with `pause` between two writes.
    std::size_t chunkSize = 0;
    std::chrono::milliseconds pause{0};
    std::size_t cutAfter = std::string::npos; // close (reset) after this many bytes, the rest unsent
    After after = After::Close;
    // Waits before the first byte, as a slow server does.
    std::chrono::milliseconds delay{0};
    // Runs on the connection's thread once the head is sent, before the body: lets a test hold the body
    // back until it has seen what the head alone does.
    std::function<void()> beforeBody{};
};

// "HTTP/1.1 <status> <reason>\r\n", then `headers` as given (each line ending in "\r\n"), then
// "Content-Length: <body size>\r\n" when withLength, the empty line and the body.
std::string httpResponse(int status, std::string_view headers, std::string_view body, bool withLength = true);

class TestHttpServer
{
public:
    using Handler = std::function<Reply(const ReceivedRequest&)>;

    enum class Start
    {
        Listening,
        Refusing, // the port is bound but refuses connections until startListening()
    };

    explicit TestHttpServer(Start start = Start::Listening);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    std::uint16_t port() const { return boundPort; }
    // "http://127.0.0.1:<port><path>"
    std::string url(std::string_view path = "/") const;

    // Request n gets replies[n]; once they run out the last one repeats. Replaces any handler.
    void setReplies(std::vector<Reply> replies);
    void setReply(Reply reply) { setReplies({std::move(reply)}); }
    // Decides each reply itself; called on the connection's thread.
    void setHandler(Handler handler);

    std::vector<ReceivedRequest> requests() const;
    std::size_t requestCount() const;
    // Number of TCP connections accepted so far.
    std::size_t connectionCount() const;

    // Starts accepting on the port a Refusing server holds; nothing for one that listens already. May be
    // called from a handler.
    void startListening();

    // Stops accepting, ends every connection and joins the threads. The destructor calls it.
    void stop();

private:
    void acceptLoop();
    void serveConnection(int socket);
    bool sendReply(int socket, const Reply& reply);
    bool sleepUnlessStopped(std::chrono::milliseconds duration);
    Reply replyFor(const ReceivedRequest& request);

    int listenSocket = -1;
    std::uint16_t boundPort = 0;
    std::thread acceptor;

    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::vector<std::thread> workers;
    std::vector<int> openSockets;
    std::vector<Reply> scripted;
    Handler handler;
    std::vector<ReceivedRequest> received;
    std::size_t connections = 0;
};

} // namespace tolvane::test
