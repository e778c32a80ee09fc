#pragma once

// The state of one session's exchange, shared by the session's stages (http_session.cpp) and by the
// transfer that drives libcurl through them (http_transfer.cpp). Private to those two files.

#include <chrono>
#include <curl/curl.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/curl_handle.h"
#include "platform/net/http_session.h"
#include "platform/net/url_split.h"

namespace tolvane::net {

struct HttpSession::Transfer
{
    using Clock = std::chrono::steady_clock;

    CurlHandle curl;
    std::string userAgent;
    Timeouts timeouts;
    std::optional<Clock::time_point> deadline;

    RequestSettings settings;
    const std::atomic<bool>* cancel = nullptr;
    std::string currentUrl;
    int redirects = 0;
    // The request as the caller gave it: where its header lines may go, and the lines themselves.
    UrlParts firstServer;
    std::vector<std::string> callerLines;
    std::vector<std::string> redirectHeads;

    // State of the running transfer (one hop of a redirect chain).
    bool attached = false;
    bool done = false;
    CURLcode code = CURLE_OK;
    bool stoppedByCancel = false;
    bool connected = false;
    curl_off_t requestSizeAtConnect = 0;
    bool responseBytesSeen = false;
    Clock::time_point startedAt;
    Clock::time_point resolvedAt;
    bool resolved = false;
    Clock::time_point lastActivity;
    curl_off_t lastUploaded = -1;

    // The head being received, and what it decided.
    std::string head;
    std::string location;
    bool headComplete = false;
    long headStatus = 0;
    bool following = false;
    UrlParts followTarget;
    bool invalidFraming = false;
    std::string refusedCoding; // the transfer coding this head was refused for
    bool outOfMemory = false;  // a callback could not keep what libcurl gave it

    // The final response.
    bool haveFinal = false;
    std::string finalHead;
    long finalStatus = 0;
    std::string finalUrl;

    // Body bytes delivered by libcurl and not yet read. libcurl is paused once pendingLimit bytes wait,
    // so this stays under that limit and one delivery.
    std::vector<std::uint8_t> pending;
    std::size_t pendingOffset = 0;
    // Where each delivery of libcurl ends in `pending`: one delivery is one read for the caller, so the
    // caller's reading loop (and the progress it reports before each read) follows the network's pace.
    std::vector<std::size_t> deliveryEnds;
    std::size_t deliveryIndex = 0;
    bool paused = false;

    std::uint32_t errorNumber = 0;
    bool cancelledFlag = false;

    bool applyOptions();
    void resetHop();
    void attach();
    void detach();
    void drive();
    bool checkLimits();
    void stop(CURLcode reason);
    bool requestSent();
    void takeFinalHead();
    bool startRedirect();
    std::uint32_t errorFor(CURLcode failure) const;

    static size_t takeHeaderLine(Transfer* t, std::string_view data);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onConnected(void* self, char*, char*, int, int);
};

} // namespace tolvane::net
