// Driving one exchange through libcurl: the options of each hop, the slices of waiting, the limits,
// the head and body callbacks, and the redirect hops.

#include "platform/net/http_transfer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/net/ascii_text.h"
#include "platform/net/winhttp_errors.h"

namespace tolvane::net {

namespace {

using Clock = HttpSession::Transfer::Clock;

// libcurl's receive buffer. Its default of 16 KB costs loopback throughput; curl's own tool uses 100 KB.
constexpr long receiveBufferSize = 100 * 1024;
// Body bytes held for the reader before libcurl is paused: bounds the memory between the socket and the
// body buffer, however fast the server sends.
constexpr std::size_t pendingLimit = 2 * receiveBufferSize;
constexpr int maxRedirects = 10;
// The longest wait in one slice: the bound on how late a cancellation or a time-out is noticed.
constexpr long sliceMilliseconds = 50;

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool namesHeader(std::string_view line, std::string_view name)
{
    return startsWithNoCase(line, name) && line.size() > name.size() && line[name.size()] == ':';
}

bool namesHeader(const std::vector<std::string>& lines, std::string_view name)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return namesHeader(line, name); });
}

// Whether a head carries Content-Length values that disagree, in several lines or in one list. Such a
// body cannot be framed: whichever value framed it, the other would be reported as its length.
bool conflictingContentLengths(std::string_view head)
{
    std::string first;
    bool conflict = false;
    forEachLine(head, [&](std::string_view line) {
        if (!namesHeader(line, "Content-Length"))
            return true;
        std::string_view values = line.substr(15);
        while (!values.empty()) {
            std::size_t comma = values.find(',');
            std::string_view value = trimmed(values.substr(0, comma));
            values = comma == std::string_view::npos ? std::string_view() : values.substr(comma + 1);
            if (value.empty() ||
                !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            while (value.size() > 1 && value.front() == '0')
                value.remove_prefix(1);
            if (first.empty()) {
                first = value;
            } else if (first != value) {
                conflict = true;
                return false;
            }
        }
        return true;
    });
    return conflict;
}

// The first transfer coding a head applies other than chunked (identity changes nothing), lower case;
// empty when there is none.
std::string unaskedTransferCoding(std::string_view head)
{
    std::string coding;
    forEachLine(head, [&](std::string_view line) {
        if (!namesHeader(line, "Transfer-Encoding"))
            return true;
        std::string_view codings = line.substr(18);
        while (!codings.empty()) {
            const std::size_t comma = codings.find(',');
            std::string_view name = codings.substr(0, comma);
            name = trimmed(name.substr(0, name.find(';')));
            codings = comma == std::string_view::npos ? std::string_view() : codings.substr(comma + 1);
            if (!name.empty() && !equalsNoCase(name, "chunked") && !equalsNoCase(name, "identity")) {
                coding = lowered(name);
                return false;
            }
        }
        return true;
    });
    return coding;
}

} // namespace

bool HttpSession::Transfer::applyOptions()
{
    CURL* easy = curl.easy;
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_URL, currentUrl.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receiveBufferSize);
    // The loop enforces the configured time-outs itself; libcurl's own limit must never come first.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 0x7FFFFFFFL);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, settings.verifyPeer ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, settings.verifyPeer ? 2L : 0L);
    // An empty proxy forces a direct connection even where proxy variables are set; a named proxy is
    // used for every host, local ones included, since the client has no list of hosts that bypass it.
    curl_easy_setopt(easy, CURLOPT_PROXY, settings.proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (!settings.proxy.empty() && !settings.proxyUser.empty()) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, settings.proxyUser.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, settings.proxyPassword.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    }
    // The CONNECT exchange with a proxy is not the server's response and must not reach the head.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    if (settings.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(settings.bodyLength));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                         settings.body != nullptr ? reinterpret_cast<const char*>(settings.body) : "");
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    // The request carries the caller's lines and nothing of libcurl's own choosing: no Accept,
    // Content-Type or Expect unless the caller names them, so the server sees exactly what was asked for.
    std::vector<std::string> lines = settings.headerLines;
    for (std::string_view name : {"Accept", "Content-Type", "Expect"}) {
        if (!namesHeader(lines, name))
            lines.push_back(std::string(name) + ":");
    }
    return curl.setHeaderLines(lines);
}

void HttpSession::Transfer::resetHop()
{
    done = false;
    code = CURLE_OK;
    connected = false;
    requestSizeAtConnect = 0;
    responseBytesSeen = false;
    startedAt = Clock::now();
    resolved = false;
    lastActivity = startedAt;
    lastUploaded = -1;
    head.clear();
    location.clear();
    headComplete = false;
    headStatus = 0;
    following = false;
    followTarget = {};
    invalidFraming = false;
    refusedCoding.clear();
    outOfMemory = false;
    pending.clear();
    pendingOffset = 0;
    deliveryEnds.clear();
    deliveryIndex = 0;
    paused = false;
}

void HttpSession::Transfer::attach()
{
    if (curl_multi_add_handle(curl.multi, curl.easy) == CURLM_OK) {
        attached = true;
    } else {
        done = true;
        code = CURLE_OUT_OF_MEMORY;
    }
}

void HttpSession::Transfer::detach()
{
    if (attached) {
        curl_multi_remove_handle(curl.multi, curl.easy);
        attached = false;
    }
}

void HttpSession::Transfer::stop(CURLcode reason)
{
    // Removing a handle in mid-transfer is how libcurl halts it; its connection is closed rather than
    // cached.
    detach();
    done = true;
    code = reason;
}

bool HttpSession::Transfer::requestSent()
{
    if (!connected)
        return false;
    curl_off_t requestSize = 0, uploaded = 0;
    curl_easy_getinfo(curl.easy, CURLINFO_REQUEST_SIZE, &requestSize);
    curl_easy_getinfo(curl.easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    if (settings.method == "POST" && uploaded < static_cast<curl_off_t>(settings.bodyLength))
        return false;
    return requestSize > requestSizeAtConnect;
}

// Cancellation, the deadline and the configured time-outs, checked between slices. True when the transfer was
// stopped.
bool HttpSession::Transfer::checkLimits()
{
    if (cancel != nullptr && cancel->load()) {
        stoppedByCancel = true;
        stop(CURLE_ABORTED_BY_CALLBACK);
        return true;
    }
    const Clock::time_point now = Clock::now();
    if (deadline && now >= *deadline) {
        stop(CURLE_OPERATION_TIMEDOUT);
        return true;
    }
    auto exceeded = [&](Clock::time_point since, std::int32_t limit) {
        return limit > 0 && now - since > std::chrono::milliseconds(limit);
    };
    if (!connected) {
        if (!resolved) {
            curl_off_t lookup = 0;
            curl_easy_getinfo(curl.easy, CURLINFO_NAMELOOKUP_TIME_T, &lookup);
            if (lookup > 0) {
                resolved = true;
                resolvedAt = now;
            }
        }
        // Where the end of the lookup cannot be seen (an address needs none), the connect limit runs
        // from the start, so that an unanswered connection attempt is always bounded.
        bool late = (!resolved && exceeded(startedAt, timeouts.resolve)) ||
                    exceeded(resolved ? resolvedAt : startedAt, timeouts.connect);
        if (late) {
            stop(CURLE_OPERATION_TIMEDOUT);
            return true;
        }
        return false;
    }
    curl_off_t uploaded = 0;
    curl_easy_getinfo(curl.easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    if (uploaded != lastUploaded) {
        lastUploaded = uploaded;
        lastActivity = now;
    }
    std::int32_t limit = (!responseBytesSeen && !requestSent()) ? timeouts.send : timeouts.receive;
    if (exceeded(lastActivity, limit)) {
        stop(CURLE_OPERATION_TIMEDOUT);
        return true;
    }
    return false;
}

// One slice: let libcurl work, collect a finished transfer, check the limits, wait for the sockets.
void HttpSession::Transfer::drive()
{
    if (done)
        return;
    int running = 0;
    curl_multi_perform(curl.multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(curl.multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl.easy) {
            code = message->data.result;
            done = true;
            detach();
        }
    }
    if (done || checkLimits())
        return;
    if (pendingOffset < pending.size())
        return; // the caller has bytes to read; waiting now would only delay it
    if (paused) {
        // Everything held was read: libcurl hands over what it kept back, then reads on.
        paused = false;
        curl_easy_pause(curl.easy, CURLPAUSE_CONT);
        if (pendingOffset < pending.size())
            return;
    }
    curl_multi_poll(curl.multi, nullptr, 0, sliceMilliseconds, nullptr);
}

void HttpSession::Transfer::takeFinalHead()
{
    haveFinal = true;
    finalHead = head;
    finalStatus = headStatus;
    finalUrl = currentUrl;
}

size_t HttpSession::Transfer::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<Transfer*>(self);
    // Nothing may be thrown back through libcurl: a line that cannot be kept ends the transfer.
    try {
        return takeHeaderLine(t, std::string_view(data, size * count));
    } catch (const std::bad_alloc&) {
        t->outOfMemory = true;
        return 0;
    }
}

size_t HttpSession::Transfer::takeHeaderLine(Transfer* t, std::string_view data)
{
    const size_t total = data.size();
    t->responseBytesSeen = true;
    t->lastActivity = Clock::now();
    std::string_view line = data;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (startsWithNoCase(line, "HTTP/")) {
        t->head.clear();
        t->location.clear();
        t->headComplete = false;
    }
    t->head.append(line);
    t->head.append("\r\n");
    if (!line.empty()) {
        if (startsWithNoCase(line, "location:"))
            t->location = std::string(trimmed(line.substr(9)));
        return total;
    }

    // The empty line: this head is whole.
    long status = 0;
    curl_easy_getinfo(t->curl.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) {
        t->head.clear(); // an interim response; the real one follows on the same transfer
        return total;
    }
    if (conflictingContentLengths(t->head)) {
        t->invalidFraming = true;
        return 0; // ends the transfer
    }
    t->headComplete = true;
    t->headStatus = status;
    // Ended before libcurl inflates a byte of the body; the head is what the caller gets.
    t->refusedCoding = unaskedTransferCoding(t->head);
    if (!t->refusedCoding.empty()) {
        t->takeFinalHead();
        return 0;
    }
    bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (redirect && !t->location.empty()) {
        UrlSplit target = resolveUrl(t->currentUrl, t->location);
        const bool fromHttps = startsWithNoCase(t->currentUrl, "https:");
        // HTTPS never falls back to HTTP: such a redirect is not followed and is the response.
        if (target.ok && (target.parts.scheme == UrlScheme::Https || !fromHttps)) {
            t->following = true;
            t->followTarget = std::move(target.parts);
        }
    }
    // A 401 or 407 may be answered by libcurl itself with credentials, and then is not the final
    // response: those heads become final only once their body arrives or the transfer ends.
    if (!t->following && status != 401 && status != 407)
        t->takeFinalHead();
    return total;
}

size_t HttpSession::Transfer::onBody(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<Transfer*>(self);
    const size_t total = size * count;
    t->responseBytesSeen = true;
    t->lastActivity = Clock::now();
    if (t->following || total == 0)
        return total; // the body of a redirect that is followed is nobody's
    if (!t->haveFinal && t->headComplete)
        t->takeFinalHead();
    if (t->pendingOffset == t->pending.size()) {
        t->pending.clear();
        t->pendingOffset = 0;
        t->deliveryEnds.clear();
        t->deliveryIndex = 0;
    }
    if (t->pending.size() - t->pendingOffset >= pendingLimit) {
        t->paused = true;
        return CURL_WRITEFUNC_PAUSE; // libcurl keeps these bytes and offers them again on resume
    }
    // Nothing may be thrown back through libcurl: bytes that cannot be kept end the transfer.
    try {
        t->pending.insert(t->pending.end(), reinterpret_cast<std::uint8_t*>(data),
                          reinterpret_cast<std::uint8_t*>(data) + total);
        t->deliveryEnds.push_back(t->pending.size());
    } catch (const std::bad_alloc&) {
        t->pending.resize(t->deliveryEnds.empty() ? t->pendingOffset : t->deliveryEnds.back());
        t->outOfMemory = true;
        return 0;
    }
    return total;
}

int HttpSession::Transfer::onConnected(void* self, char*, char*, int, int)
{
    auto* t = static_cast<Transfer*>(self);
    t->connected = true;
    t->lastActivity = Clock::now();
    curl_easy_getinfo(t->curl.easy, CURLINFO_REQUEST_SIZE, &t->requestSizeAtConnect);
    return CURL_PREREQFUNC_OK;
}

std::uint32_t HttpSession::Transfer::errorFor(CURLcode failure) const
{
    if (stoppedByCancel)
        return WinHttpOperationCancelled;
    if (invalidFraming)
        return WinHttpInvalidServerResponse;
    if (outOfMemory)
        return ErrorNotEnoughMemory;
    if (!refusedCoding.empty())
        return ErrorNotSupported;
    // A reply that is not HTTP at all (an HTTP/0.9 answer, for libcurl) is an invalid server response,
    // not an unknown scheme.
    if (failure == CURLE_UNSUPPORTED_PROTOCOL && connected)
        return WinHttpInvalidServerResponse;
    // libcurl refuses a header line past its size limit as out of memory; for the caller that is an
    // oversized header, not a machine without memory.
    if (failure == CURLE_OUT_OF_MEMORY && responseBytesSeen && !headComplete)
        return WinHttpHeaderSizeOverflow;
    return winErrorFromCurl(failure);
}

bool HttpSession::Transfer::startRedirect()
{
    // The head that asked for one redirect too many is kept with the others: the caller shows the loop.
    redirectHeads.push_back(head);
    if (++redirects > maxRedirects) {
        errorNumber = WinHttpRedirectFailed;
        return false;
    }
    currentUrl = followTarget.requestUrl;
    // Credentials and cookies the caller set were meant for the server it named; like curl, they go
    // with a redirect only back to that server. The other lines go on.
    settings.headerLines.clear();
    for (const std::string& line : callerLines) {
        if (sameOrigin(followTarget, firstServer) ||
            !(namesHeader(line, "Authorization") || namesHeader(line, "Cookie")))
            settings.headerLines.push_back(line);
    }
    // As browsers do: 301, 302 and 303 turn a POST into a GET without a body; 307 and 308 repeat it.
    if (settings.method == "POST" && headStatus != 307 && headStatus != 308) {
        settings.method = "GET";
        settings.body = nullptr;
        settings.bodyLength = 0;
    }
    detach();
    resetHop();
    if (!applyOptions()) {
        errorNumber = ErrorNotEnoughMemory;
        return false;
    }
    attach();
    return true;
}

} // namespace tolvane::net
