#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::net {

// Time-outs in milliseconds; 0 or less means no limit. Send and receive limit the time without
// progress (no byte moved), not the length of the whole transfer, so a slow large body is not cut.
struct Timeouts
{
    std::int32_t resolve = 0;
    std::int32_t connect = 60000;
    std::int32_t send = 30000;
    std::int32_t receive = 30000;
};

// Everything one send puts on the wire. The caller keeps `body` alive until the request ends.
struct RequestSettings
{
    std::string method = "GET"; // "GET" or "POST"
    std::string url;            // absolute http or https URL (splitUrl's requestUrl)
    bool verifyPeer = true;     // false accepts an unknown authority, another name, a date out of range
    std::vector<std::string> headerLines; // "Name: value", each sent once
    std::string proxy;                    // empty: direct, whatever the environment says
    std::string proxyUser;
    std::string proxyPassword; // used only with proxyUser; never logged
    const std::uint8_t* body = nullptr;
    std::size_t bodyLength = 0; // POST only
};

// A session on libcurl: one easy handle driven by a private multi handle, so that waiting can be cut
// into short slices (time-outs to the millisecond, cancellation within a slice) and the connection and
// DNS caches outlive each request. A request is driven in blocking calls, one stage at a time, so that
// HttpClient can tell a failed send (worth another attempt through a proxy) from a failed receive:
//
//   sendRequest -> receiveResponse -> (queryDataAvailable -> readData)* -> the next sendRequest
//
// A failure of sendRequest means nothing of the request reached a server (name resolution, connection,
// TLS handshake, proxy); a failure later is a failure to receive. error() gives the WinHTTP number.
// Redirects are followed inside receiveResponse: at most 10, never from HTTPS to HTTP (that response is
// then the final one). Their heads are kept; the final response is the one whose body the caller reads.
// A redirect to another server does not carry the caller's Authorization and Cookie lines: they were
// meant for the server the caller named. A head whose Content-Length values disagree fails the receive
// with 12152, since its body cannot be framed. A response that applies a transfer coding other than
// chunked is refused once its head is whole: the client never asks for one, and libcurl would inflate it
// without bound. That head is the final one, and reading its body fails with 50.
// One thread uses a session; only the cancel flag may be set from another.
class HttpSession
{
public:
    explicit HttpSession(std::string userAgent);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    bool valid() const;
    void setTimeouts(const Timeouts& timeouts);
    // A moment by which every stage must have ended, however steadily bytes move: past it the transfer
    // stops as timed out (12002). Nothing for no such bound. Kept for every request until changed.
    void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline);

    // Starts a new transfer (abandoning any earlier one) and waits until the request is on its way.
    bool sendRequest(const RequestSettings& settings, const std::atomic<bool>* cancel);
    // Waits for the head of the final response.
    bool receiveResponse();
    // The final response's head as received: status line and header lines, each ending in CR LF, then
    // the empty line.
    const std::string& responseHead() const;
    long statusCode() const;
    // The heads of the redirects that led to the final response, oldest first, each as received. When
    // receiveResponse failed, the redirects that came before the failure (all 11 of a loop).
    const std::vector<std::string>& redirectHeads() const;
    // The URL the final response came from.
    const std::string& finalUrl() const;
    // Waits until body bytes are ready and gives the count of the next delivery of libcurl (one
    // delivery, one read); available 0 with true means the body has ended.
    bool queryDataAvailable(std::size_t& available);
    // Takes up to size bytes of the current delivery.
    std::size_t readData(std::uint8_t* destination, std::size_t size);
    // Drops the transfer; the connection is closed unless it finished cleanly.
    void endRequest();

    std::uint32_t error() const;
    // What error() is about where a name says more than the number: the transfer coding a response was
    // refused for. Empty otherwise.
    const std::string& errorDetail() const;
    bool cancelled() const;

    struct Transfer;

private:
    std::unique_ptr<Transfer> transfer;
};

} // namespace tolvane::net
