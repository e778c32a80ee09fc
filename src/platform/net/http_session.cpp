/*
 * Carries one HTTP exchange at a time through blocking calls that share a single Transfer.
 * sendRequest resets that state, sets the options and drives until the request has left;
 * receiveResponse drives on until a final head is held, starting a new hop for a redirect;
 * queryDataAvailable and readData then hand out the body bytes the callbacks stored. Each wait is
 * a loop around drive(), ended by done or by state the callbacks change.
 */
#include "platform/net/http_session.h"

#include <algorithm>
#include <cstring>

#include "platform/net/http_transfer.h"
#include "platform/net/winhttp_errors.h"

namespace tolvane::net {

HttpSession::HttpSession(std::string userAgent) : transfer(std::make_unique<Transfer>())
{
    transfer->userAgent = std::move(userAgent);
}

HttpSession::~HttpSession()
{
    if (transfer)
        transfer->detach();
}

bool HttpSession::valid() const
{
    return transfer->curl.valid();
}

void HttpSession::setTimeouts(const Timeouts& timeouts)
{
    transfer->timeouts = timeouts;
}

void HttpSession::setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    transfer->deadline = deadline;
}

bool HttpSession::sendRequest(const RequestSettings& settings, const std::atomic<bool>* cancel)
{
    Transfer& t = *transfer;
    t.detach();
    t.settings = settings;
    t.cancel = cancel;
    t.currentUrl = settings.url;
    t.redirects = 0;
    // startRedirect rebuilds settings.headerLines from this untouched copy on each hop, so lines
    // withheld from one server can return on a later hop to the first.
    t.callerLines = settings.headerLines;
    t.firstServer = resolveUrl(settings.url, settings.url).parts;
    t.redirectHeads.clear();
    t.finalUrl.clear();
    t.errorNumber = 0;
    t.cancelledFlag = false;
    t.stoppedByCancel = false;
    t.haveFinal = false;
    t.finalHead.clear();
    t.finalStatus = 0;
    // Has to precede attach(), which sets done and code when the handle cannot be added; a later
    // reset would wipe that failure.
    t.resetHop();
    if (!t.applyOptions()) {
        t.errorNumber = ErrorNotEnoughMemory;
        return false;
    }
    t.attach();
    while (!t.done && !t.responseBytesSeen && !t.requestSent())
        t.drive();
    // A send fails when nothing of the response came and the request did not leave whole (or could not
    // have: no connection, no TLS, no proxy tunnel).
    if (t.done && t.code != CURLE_OK && !t.responseBytesSeen &&
        (curlFailure(t.code).beforeSend || !t.requestSent() || t.stoppedByCancel)) {
        t.errorNumber = t.errorFor(t.code);
        t.cancelledFlag = t.stoppedByCancel;
        return false;
    }
    return true;
}

bool HttpSession::receiveResponse()
{
    Transfer& t = *transfer;
    while (true) {
        while (!t.done && !t.haveFinal)
            t.drive();
        // Checked before code: a refused transfer coding ends the transfer with an error although
        // its head is final, and that error surfaces when the body is read.
        if (t.haveFinal)
            return true;
        // The transfer ended without a final head so far.
        if (t.following && !t.stoppedByCancel) {
            // Sets errorNumber itself when it fails; on success a new hop is attached and the loop
            // waits again.
            if (!t.startRedirect())
                return false;
            continue;
        }
        if (t.headComplete && t.code == CURLE_OK) {
            t.takeFinalHead(); // a 401 or 407 that libcurl did not answer
            return true;
        }
        t.errorNumber = t.code == CURLE_OK ? WinHttpInvalidServerResponse : t.errorFor(t.code);
        t.cancelledFlag = t.stoppedByCancel;
        return false;
    }
}

const std::string& HttpSession::responseHead() const
{
    return transfer->finalHead;
}

long HttpSession::statusCode() const
{
    return transfer->finalStatus;
}

const std::vector<std::string>& HttpSession::redirectHeads() const
{
    return transfer->redirectHeads;
}

const std::string& HttpSession::finalUrl() const
{
    return transfer->finalUrl;
}

bool HttpSession::queryDataAvailable(std::size_t& available)
{
    Transfer& t = *transfer;
    available = 0;
    while (t.pendingOffset == t.pending.size() && !t.done)
        t.drive();
    if (t.pendingOffset < t.pending.size()) {
        // With deliveries of 1000 and 500 bytes deliveryEnds is {1000, 1500}: after 300 bytes are
        // read this gives 700, and from offset 1000 it gives 500. Held bytes come before a failure
        // is reported.
        available = t.deliveryEnds[t.deliveryIndex] - t.pendingOffset;
        return true;
    }
    if (t.code == CURLE_OK)
        return true;
    t.errorNumber = t.errorFor(t.code);
    t.cancelledFlag = t.stoppedByCancel;
    return false;
}

std::size_t HttpSession::readData(std::uint8_t* destination, std::size_t size)
{
    Transfer& t = *transfer;
    // With everything read, deliveryIndex is one past the last entry, so this check must come
    // before deliveryEnds is indexed.
    if (t.pendingOffset == t.pending.size())
        return 0;
    std::size_t count = std::min(size, t.deliveryEnds[t.deliveryIndex] - t.pendingOffset);
    if (count > 0)
        std::memcpy(destination, t.pending.data() + t.pendingOffset, count);
    t.pendingOffset += count;
    if (t.pendingOffset == t.deliveryEnds[t.deliveryIndex])
        ++t.deliveryIndex;
    // Time the caller spends between reads is not the server's delay.
    t.lastActivity = Transfer::Clock::now();
    return count;
}

void HttpSession::endRequest()
{
    transfer->detach();
    transfer->pending.clear();
    // clear() alone would keep the capacity of the largest backlog allocated between requests.
    transfer->pending.shrink_to_fit();
    transfer->pendingOffset = 0;
    transfer->deliveryEnds.clear();
    transfer->deliveryIndex = 0;
}

std::uint32_t HttpSession::error() const
{
    return transfer->errorNumber;
}

const std::string& HttpSession::errorDetail() const
{
    return transfer->refusedCoding;
}

bool HttpSession::cancelled() const
{
    return transfer->cancelledFlag;
}

} // namespace tolvane::net
