/*
 * Turns one typed URL into a PageResult: normalize, exchange, decode, then search. The client
 * lives as long as the fetcher, so per-fetch state is reset before each exchange. One abort flag
 * covers the exchange, the search and later fetches.
 */
#include "cli/page_fetch.h"

#include "cli/cli_text.h"
#include "http/typed_url.h"
#include "platform/net/text_decoding.h"
#include "platform/net/winhttp_errors.h"

namespace tolvane::cli {
namespace {

int statusNumber(const std::u16string& statusText)
{
    int status = 0;
    for (char16_t c : statusText) {
        // The bound is tested before the digit is added, so the value stays below 1000000 and
        // cannot overflow; a seventh digit gives 0, as does a non-digit or an empty text. "404"
        // runs through 4, 40, 404.
        if (c < u'0' || c > u'9' || status > 99999)
            return 0;
        status = status * 10 + (c - u'0');
    }
    return status;
}

} // namespace

PageFetcher::PageFetcher(const CliOptions& options) : options(options)
{
    applyFetchOptions(options.request, client);
    client.setProxyServer(options.proxy);
    client.setMaxTime(options.maxTimeMilliseconds);
    // Both callbacks capture this, which is why a fetcher cannot be copied. Relaxed order is
    // enough for a count that only feeds the progress line.
    client.setBytesReceivedCallback(
        [this](std::uint64_t bytes) { inFlight.store(bytes, std::memory_order_relaxed); });
    client.setHeadCallback([this](const HttpClient&) { headSeen = true; });
}

void PageFetcher::abort()
{
    // The flag is set before the client is told, and it is not cleared again: a later fetch
    // returns at its first check, and a running search sees it through its cancel flag.
    aborted.store(true);
    client.Abort();
}

PageResult PageFetcher::fetch(const std::string& typed)
{
    PageResult page;
    page.requested = typed;
    const std::u16string url = normalizeTypedUrl(fromUtf8(typed));
    page.url = net::toUtf8(url);
    if (aborted.load()) {
        page.error = net::WinHttpOperationCancelled;
        return page;
    }

    client.setUrl(url);
    // One client serves many URLs: the charset one response named must not stand for the next.
    client.setCharset(std::u16string(), false);
    headSeen = false;
    inFlight.store(0, std::memory_order_relaxed);
    net::U16StringSink sink(page.body);
    client.setBodyTextSink(&sink);
    const auto start = std::chrono::steady_clock::now();
    page.fetched = client.Exchange(u"GET");
    page.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The sink is a local, so the client must not keep its address after this call.
    client.setBodyTextSink(nullptr);
    page.userAgent = net::toUtf8(client.getUserAgent());
    if (!page.fetched) {
        page.error = client.getLastError();
        page.failureDetail = client.getFailureDetail();
    }
    // Tests the head, not success: an exchange that broke off after the head still gets its
    // status, partial body and search.
    if (!headSeen)
        return page;

    page.responded = true;
    page.status = statusNumber(client.getStatusText());
    page.finalUrl = net::toUtf8(client.getFinalUrl());
    page.heads = client.ResponseChainText();
    page.bodyLength = client.getBodyLength();
    page.charset = {net::toUtf8(client.getCharsetUsed()), client.getCharsetSource(), 0};
    if (!options.charset.empty()) {
        // As the window's charset choice does: the same bytes decoded again with the chosen encoding.
        ReceivedBody received = client.TakeBody();
        // Decodes through the sink bound to page.body, so this has to come before the search,
        // which reads that body.
        page.charset = DecodeReceivedBody(received, options.charset, sink);
        client.setBodyBuffer(std::move(received.bytes));
    }

    if (options.pattern) {
        const std::unique_ptr<CRegExpStrategyInterface> strategy = CreateRegExpStrategy(options.engine);
        strategy->setCancelFlag(&aborted);
        strategy->setSpans(&page.spans);
        page.searchFailed = !strategy->Search(*options.pattern, page.body, page.items);
        page.searchTooComplex = page.searchFailed && strategy->lastEnd() == SearchEnd::TooComplex;
    }
    return page;
}

} // namespace tolvane::cli
