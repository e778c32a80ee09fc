#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/net/body_limit.h"
#include "platform/net/byte_buffer.h"
#include "platform/net/charset_sniffing.h"
#include "platform/net/http_session.h"
#include "platform/net/text_decoding.h"

// Receives the share of the body received so far, in percent of the length the response announced.
// Called on the thread that runs the exchange, before every read of a body whose length was announced and
// once more when it ends; never for a response without a length.
using ProgressFunction = std::function<void(double percent)>;

// A response body as it arrived, with what the response said of its charset: all it takes to decode the
// body again by another charset without asking the server.
struct ReceivedBody
{
    tolvane::net::ByteBuffer bytes; // `length` bytes, then a zero
    std::uint32_t length = 0;
    std::string namedEncoding;  // what the header named (or the caller fixed); empty when nothing did
    bool encodingFixed = false; // the caller fixed it
    std::string mediaType;      // the Content-Type's type ("application/json"); empty when none came
};

// Decodes `body` into `text`: with the encoding `chosen` when it is not empty, else by the rule every
// exchange follows (sniffCharset: the named encoding, a byte order mark, a declaration in the body,
// UTF-8, detection, GB18030). Returns the charset used; an encoding that cannot be decoded here gives way
// to GB18030.
tolvane::net::CharsetDecision DecodeReceivedBody(const ReceivedBody& body, std::string_view chosen,
                                                 tolvane::net::TextSink& text);

// One HTTP exchange: a URL and a method in; raw header text, decoded body text and a few header fields out.
// Up to three attempts on one request, falling back to the user's proxy settings when a send fails.
// Errors are Windows error numbers in lastError (3, 87 and 13 of its own; WinHTTP's numbers for the rest).
// Three failures end the attempts at once, since another attempt would only meet them again: 8 (memory
// ran out: what was had is kept), 50 (the response applies a transfer coding the client never asked
// for, which it does not undo: the head is kept, the body is not read) and 223 (the body passed the
// body limit: its first bytes up to the limit are kept and decoded).
class HttpClient
{
public:
    explicit HttpClient(std::u16string url);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    bool Exchange(const std::u16string& method);
    std::u16string HeaderText() const { return headerText; }
    std::u16string BodyText() const { return bodyText; }
    // Every response of the latest exchange, oldest first: the redirects' raw heads, then the final
    // one's (HeaderText), each ending in its empty line. An exchange that failed after redirects (a
    // redirect loop: 12156) keeps the redirects' heads that came, with no final head.
    const std::u16string& ResponseChainText() const { return responseChainText; }
    // The body as it arrived, for decoding again later; the client keeps no body after this.
    ReceivedBody TakeBody();

    // Ends a running Exchange from any thread within about a second: what arrived so far is kept and
    // decoded, lastError becomes 12017 (cancelled). An abort before Exchange cancels the next one.
    void Abort();

    // Configuration. Set before Exchange; each exchange reads them afresh.
    void setCheckCertificates(bool check) { checkCertificates = check; }
    void setUrl(std::u16string newUrl) { url = std::move(newUrl); }
    // With fixed true the response's charset never replaces the one given here.
    void setCharset(std::u16string name, bool fixed)
    {
        charset = std::move(name);
        charsetFixed = fixed;
    }
    // A new client reports its progress to no one.
    void setProgressCallback(ProgressFunction function) { progressCallback = std::move(function); }
    // Called with the count of body bytes received so far, announced length or not: before each read of
    // the body and once after it, on the thread of Exchange.
    void setBytesReceivedCallback(std::function<void(std::uint64_t bytes)> function)
    {
        bytesReceivedCallback = std::move(function);
    }
    // The most one body may hold, in bytes (clamped to 1 byte .. 2 GiB). A body that goes on past it is
    // kept up to it and ends the exchange with 223. New clients start with TOLVANE_MAX_BODY or 1 GiB.
    void setBodyLimit(std::uint64_t bytes) { bodyLimit = tolvane::net::clampedBodyLimit(bytes); }
    // Called once a response's head is read, before its body: the header fields are known by then.
    void setHeadCallback(std::function<void(const HttpClient&)> function)
    {
        headCallback = std::move(function);
    }
    // Where the decoded body goes: the caller's storage instead of bodyText, which then stays as it was.
    // The sink must outlive the exchanges.
    void setBodyTextSink(tolvane::net::TextSink* sink) { bodyTextSink = sink; }
    // Storage for the next body: a buffer that held an earlier body is written into pages that are already
    // there, which is far cheaper than fresh memory for a large body.
    void setBodyBuffer(tolvane::net::ByteBuffer buffer) { bodyBytes = std::move(buffer); }
    void setRequestCookies(std::u16string cookies) { requestCookies = std::move(cookies); }
    // Copies the bytes; they are written after the request line and headers of a POST.
    void setSendData(const std::uint8_t* data, std::uint32_t length);
    // Header lines separated by CR LF, added to every attempt as they stand.
    void setExtraHeaders(std::u16string headers) { extraHeaders = std::move(headers); }
    // "host:port", "scheme://host:port", or a list with "http=" and "https=" entries.
    void setProxyServer(std::u16string proxy) { proxyServer = std::move(proxy); }
    void setProxyUser(std::u16string user) { proxyUser = std::move(user); }
    void setProxyPassword(std::u16string password) { proxyPassword = std::move(password); }
    void setUserAgent(std::u16string agent) { userAgent = std::move(agent); }
    // Milliseconds; 0 or less means no limit. Send and receive bound the time without progress.
    void setTimeouts(std::int32_t resolve, std::int32_t connect, std::int32_t send, std::int32_t receive)
    {
        timeouts = {resolve, connect, send, receive};
    }

    // Milliseconds one Exchange may take in all, attempts and redirects included, however steadily the
    // bytes come (a server that trickles a byte a second is cut off); 0 or less means no bound. Past it
    // the exchange ends with what arrived, and lastError 12002 (time-out).
    void setMaxTime(std::int32_t milliseconds) { maxTime = milliseconds; }

    // Results and the configuration as it stands.
    const std::u16string& getUrl() const { return url; }
    const std::u16string& getUserAgent() const { return userAgent; }
    const std::u16string& getCharset() const { return charset; }
    const std::uint8_t* getBodyBytes() const { return bodyBytes.data(); }
    std::uint32_t getBodyLength() const { return bodyLength; }
    std::uint32_t getContentLength() const { return contentLength; }
    const std::u16string& getResponseCookies() const { return responseCookies; }
    const std::u16string& getStatusText() const { return statusText; }
    std::uint32_t getRedirectCount() const { return redirectCount; }
    // The URL the final response came from, after redirects.
    const std::u16string& getFinalUrl() const { return finalUrl; }
    // The charset the body was decoded with, and how it was found; `charset` keeps what the header said.
    const std::u16string& getCharsetUsed() const { return charsetUsed; }
    tolvane::net::CharsetSource getCharsetSource() const { return charsetSource; }
    std::uint32_t getLastError() const { return lastError; }
    // What the failure in lastError is about, where its message names something: the body limit that a
    // body passed ("1 GiB") for 223, the transfer coding that was refused ("gzip") for 50.
    const std::string& getFailureDetail() const { return failureDetail; }
    std::uint64_t getBodyLimit() const { return bodyLimit; }
    const ProgressFunction& getProgressCallback() const { return progressCallback; }
    bool hasSession() const { return session != nullptr; }

    // The text without the leading and trailing characters that occur in `characters`.
    static std::u16string TrimCharacters(const std::u16string& characters, const std::u16string& text);

private:
    // One session per client: its connection and DNS caches serve every attempt and every exchange.
    std::unique_ptr<tolvane::net::HttpSession> session;

    // Configuration.
    std::u16string url;
    bool checkCertificates = true;
    std::u16string charset; // the response's charset replaces it after an exchange unless it is fixed
    bool charsetFixed = false;
    ProgressFunction progressCallback;
    std::u16string requestCookies;
    std::unique_ptr<std::uint8_t[]> sendData;
    std::uint32_t sendDataLength = 0;
    std::u16string extraHeaders;
    std::u16string proxyServer;
    std::u16string proxyUser;
    std::u16string proxyPassword;
    std::u16string userAgent = u"WinHttpClient";
    tolvane::net::Timeouts timeouts; // handed to the session at every exchange
    std::int32_t maxTime = 0;
    std::uint64_t bodyLimit = tolvane::net::bodyLimitFromEnvironment();

    // Results of the latest exchange.
    std::u16string headerText;
    std::u16string bodyText;
    tolvane::net::ByteBuffer bodyBytes;
    std::uint32_t bodyLength = 0;
    std::string namedEncoding; // the encoding the header named for the body in bodyBytes
    std::string mediaType;     // and the body's media type
    std::uint32_t contentLength = 0;
    std::u16string responseCookies;
    std::u16string statusText;
    std::uint32_t lastError = 0;
    std::string failureDetail;
    std::u16string responseChainText;
    std::uint32_t redirectCount = 0;
    std::u16string finalUrl;
    std::u16string charsetUsed;
    tolvane::net::CharsetSource charsetSource = tolvane::net::CharsetSource::Default;

    std::function<void(const HttpClient&)> headCallback;
    std::function<void(std::uint64_t)> bytesReceivedCallback;
    tolvane::net::TextSink* bodyTextSink = nullptr;

    std::atomic<bool> abortRequested{false};

    enum class Outcome
    {
        Complete,
        Incomplete,
        NoBodyBuffer,
        Failed, // a failure that another attempt would meet again (8, 50, 223): the attempts end
    };
    struct Processed
    {
        Outcome outcome = Outcome::Complete;
        bool enlargementFailed = false;
    };
    bool exchangeAttempts(const std::string& methodSent);
    Processed ProcessResponse(const std::string& method);
    void ReportProgress(std::uint32_t received);
    void reportBytesReceived(std::uint32_t received);
    std::string readHeaderFields();
    bool growBodyBuffer(std::uint64_t needed, std::uint64_t& capacity, std::uint32_t received);
    bool decodeBody(tolvane::net::TextSink& text);
};
