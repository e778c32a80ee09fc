#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "http/http_client.h"
#include "platform/net/charset_sniffing.h"
#include "regex/match_result_list.h"
#include "regex/regexp_strategy.h"

namespace tolvane::cli {

// One URL fetched (and searched), as the window would show it.
struct PageResult
{
    std::string requested; // the line or argument as given
    std::string url;       // the URL fetched
    std::string userAgent; // the User-Agent it was asked with
    bool fetched = false;  // the exchange succeeded
    std::uint32_t error = 0;
    std::string failureDetail; // what the failure's message names: the body limit, a refused coding
    bool responded = false;    // a response arrived; the fields below are its
    int status = 0;
    std::string finalUrl;
    std::u16string heads; // every head of the chain, oldest first, each ending in its empty line
    net::CharsetDecision charset;
    std::uint64_t bodyLength = 0; // bytes as received
    std::u16string body;          // decoded
    std::chrono::milliseconds elapsed{0};

    bool searchFailed = false;     // the search did not get through the body
    bool searchTooComplex = false; // ... because the pattern needs more than this body allows
    MatchResultList items;
    std::vector<TextSpan> spans; // where each item stands in `body`
};

// Fetches URL after URL with one client, so that a worker's later fetches reuse its connections; one
// worker thread owns it. abort() may come from any thread.
class PageFetcher
{
public:
    explicit PageFetcher(const CliOptions& options);
    PageFetcher(const PageFetcher&) = delete;
    PageFetcher& operator=(const PageFetcher&) = delete;

    PageResult fetch(const std::string& typed);
    // Ends a running fetch within a moment; it keeps what arrived. Every later fetch of this fetcher
    // ends at once as well.
    void abort();

    // Body bytes of the running fetch received so far.
    std::uint64_t bytesInFlight() const { return inFlight.load(std::memory_order_relaxed); }

private:
    const CliOptions& options;
    HttpClient client{u""};
    std::atomic<bool> aborted{false};
    std::atomic<std::uint64_t> inFlight{0};
    bool headSeen = false; // a response arrived in the running fetch
};

} // namespace tolvane::cli
