#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// Receives the share of the body received so far, in percent; the client ignores the result.
using ProgressFunction = bool (*)(double percent);

// The progress function every new HttpClient starts with. The application installs its fetch progress
// function here at start-up; until then new clients have none.
void SetDefaultProgressFunction(ProgressFunction function);
ProgressFunction DefaultProgressFunction();

namespace tolvane::net {
class HttpSession;  // the transport's session (src/platform/net), one per client
}

// One HTTP exchange: a URL and a method in; raw header text, decoded body text and a few header fields out.
// Up to three attempts on one request, falling back to the user's proxy settings when a send fails.
// Errors are Windows error numbers in lastError (3, 87 and 13 of its own; WinHTTP's numbers for the rest).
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

    // Ends a running Exchange from any thread within about a second: what arrived so far is kept and
    // decoded, lastError becomes 12017 (cancelled). An abort before Exchange cancels the next one.
    void Abort();

    // (setters and accessors for the configuration and result fields: see the implementation)

private:
    // Fields in the documented order.
    std::unique_ptr<tolvane::net::HttpSession> session;
    bool checkCertificates = true;
    std::u16string url;
    std::u16string headerText;
    std::u16string bodyText;
    std::u16string charset;
    std::unique_ptr<std::uint8_t[]> bodyBytes;
    std::uint32_t bodyLength = 0;
    ProgressFunction progressCallback = nullptr;
    std::uint32_t contentLength = 0;
    std::u16string responseCookies;
    std::u16string requestCookies;
    std::unique_ptr<std::uint8_t[]> sendData;
    std::uint32_t sendDataLength = 0;
    std::u16string extraHeaders;
    std::u16string proxyServer;
    std::uint32_t lastError = 0;
    std::u16string statusText;
    std::u16string userAgent = u"WinHttpClient";
    bool charsetFixed = false;
    std::u16string proxyUser;
    std::u16string proxyPassword;
    std::int32_t resolveTimeout = 0;
    std::int32_t connectTimeout = 60000;
    std::int32_t sendTimeout = 30000;
    std::int32_t receiveTimeout = 30000;

    std::atomic<bool> abortRequested{false};
};
