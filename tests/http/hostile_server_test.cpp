// HttpClient against a server that means harm or is broken in harmful ways: heads that smuggle header
// fields into other lines, bodies without end or past the body limit, transfer codings nobody asked for,
// and a body that trickles in.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fetch_support.h"
#include "http/http_client.h"
#include "platform/net/body_limit.h"
#include "platform/net/winhttp_errors.h"
#include "support/test_http_server.h"

using namespace std::chrono_literals;
using tolvane::net::kMiB;
using tolvane::test::fetch;
using tolvane::test::Fetched;
using tolvane::test::httpResponse;
using tolvane::test::Reply;
using tolvane::test::ScopedEnvironment;
using tolvane::test::TestHttpServer;
using tolvane::test::wide;

namespace {

// "<html><body>inflated</body></html>" compressed by gzip.
const std::string
    gzipPage("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\xc9\x28\xc9\xcd\xb1\xb3\x49\xca\x4f\xa9"
             "\xb4\xcb\xcc\x4b\xcb\x49\x2c\x49\x4d\xb1\xd1\x07\x73\x6d\xf4\xc1\x72\x00\x7e\x40"
             "\xfd\x1a\x22\x00\x00\x00",
             47);

std::string chunked(const std::string& body)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    return size + body + "\r\n0\r\n\r\n";
}

} // namespace

// Header fields count only on lines of their own. Whatever another header's value, the status line or the
// text after a bare CR holds is not a field: neither the charset (which decides how the body reads), nor a
// cookie, nor the length (which drives the progress bar).
TEST(HostileServerTest, HeaderFieldsComeOnlyFromTheirOwnLines)
{
    struct Case
    {
        const char* name;
        std::string reply;
        std::u16string charset;     // the field
        std::u16string charsetUsed; // what the body was decoded with
        std::uint32_t contentLength;
        std::u16string cookies;
    };
    const std::string utf8Body = "\xE4\xB8\xAD"; // 中
    // 中 in GBK: not UTF-8, so that nothing but a charset the head names can take it from the default.
    const std::string gbkBody = "\xD6\xD0";
    const std::string close = "Connection: close\r\n";
    const Case cases[] = {
        {"a cookie that holds charset=",
         httpResponse(200, "Set-Cookie: ui=charset=gbk\r\nContent-Type: text/html; charset=utf-8\r\n",
                      utf8Body),
         u"utf-8", u"UTF-8", 3, u"ui=charset=gbk;"},
        {"charset= only outside Content-Type", httpResponse(200, "X-Note: CharSet=Big5\r\n", gbkBody), u"",
         u"GB18030", 2, u""},
        {"charset= in another parameter's quoted value",
         httpResponse(200, "Content-Type: text/html; note=\"a; charset=gbk\"\r\n", gbkBody), u"", u"GB18030",
         2, u""},
        {"charset= after a bare CR",
         httpResponse(200, "X-Note: a\rContent-Type: text/html; charset=gbk\r\n", gbkBody), u"", u"GB18030",
         2, u""},
        {"Set-Cookie: inside another value",
         httpResponse(200, "X-Note: Set-Cookie: evil=1\r\nSet-Cookie: good=1\r\n", "x"), u"", u"GB18030", 1,
         u"good=1;"},
        {"Set-Cookie: after a bare CR", httpResponse(200, "X-Note: a\rSet-Cookie: evil=1\r\n", "x"), u"",
         u"GB18030", 1, u""},
        {"Set-Cookie: in the status line", "HTTP/1.1 200 Set-Cookie: evil=1\r\nContent-Length: 1\r\n\r\nx",
         u"", u"GB18030", 1, u""},
        {"a cookie's value ends at a CR in it", httpResponse(200, "Set-Cookie: a=1\rX-Note: b\r\n", "x"), u"",
         u"GB18030", 1, u"a=1;"},
        {"Content-Length: inside another value",
         httpResponse(200, "X-Note: Content-Length: 999\r\n", "hello"), u"", u"GB18030", 5, u""},
        {"Content-Length: after a bare CR",
         "HTTP/1.1 200 OK\r\n" + close + "X-Note: a\rContent-Length: 999\r\n\r\nhello", u"", u"GB18030", 0,
         u""},
        // Well-formed heads read as they always did.
        {"two cookies and a repeated one",
         httpResponse(200, "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nSet-Cookie: A=1; PATH=/\r\n", "x"),
         u"", u"GB18030", 1, u"a=1; path=/; b=2;"},
        {"a quoted charset decodes but is not the field",
         httpResponse(200, "Content-Type: text/html; charset=\"utf-8\"\r\n", utf8Body), u"", u"UTF-8", 3,
         u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fetched result = fetch({Reply{c.reply}});
        EXPECT_TRUE(result.ok) << result.lastError;
        EXPECT_EQ(result.charset, c.charset);
        EXPECT_EQ(result.charsetUsed, c.charsetUsed);
        EXPECT_EQ(result.contentLength, c.contentLength);
        EXPECT_EQ(result.cookies, c.cookies);
    }
}

// A body without end, or past the limit, is kept up to the limit and ends the exchange with 223 at once;
// a transfer coding the client never asked for is refused before a byte of it is inflated (50, the head
// kept), while a content coding, which needs no undoing to be read, arrives as it came.
TEST(HostileServerTest, BodiesEndAtTheLimitAndUnaskedCodingsAreNotInflated)
{
    struct Case
    {
        const char* name;
        Reply reply;
        bool ok;
        std::uint32_t error;
        std::string detail;
        std::size_t bodyLength;
        std::string bodyStart;
        std::optional<std::size_t> textLength; // the decoded text's, where the body is text
    };
    const std::uint64_t limit = 1 * kMiB;
    const std::string past(2 * kMiB, 'y');
    Reply endless{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nstart"};
    endless.after = Reply::After::Endless;
    const std::string gzipHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    const Case cases[] = {
        {"an endless body", endless, false, 223, "1 MiB", limit, "startxxxx", limit},
        {"past the limit with its length", Reply{httpResponse(200, "", past)}, false, 223, "1 MiB", limit,
         "yyyy", limit},
        {"past the limit without a length", Reply{httpResponse(200, "", past, false)}, false, 223, "1 MiB",
         limit, "yyyy", limit},
        // Cut by the limit, not on the way: no second GET.
        {"an HTML page past the limit", Reply{httpResponse(200, "", "<html>" + past)}, false, 223, "1 MiB",
         limit, "<html>yy", limit},
        {"exactly the limit", Reply{httpResponse(200, "", std::string(limit, 'z'))}, true, 0, "", limit,
         "zzzz", limit},
        {"a transfer coding nobody asked for", Reply{gzipHead + "Transfer-Encoding: gzip\r\n\r\n" + gzipPage},
         false, 50, "gzip", 0, "", 0},
        {"a transfer coding under chunked",
         Reply{gzipHead + "Transfer-Encoding: GZIP, chunked\r\n\r\n" + chunked(gzipPage)}, false, 50, "gzip",
         0, "", 0},
        {"a transfer coding on a line of its own",
         Reply{gzipHead + "Transfer-Encoding: chunked\r\nTransfer-Encoding: x-compress\r\n\r\n" +
               chunked("abc")},
         false, 50, "x-compress", 0, "", 0},
        {"chunked alone", Reply{gzipHead + "Transfer-Encoding: chunked\r\n\r\n" + chunked("<html></html>")},
         true, 0, "", 13, "<html></html>", 13},
        {"a content coding nobody asked for",
         Reply{httpResponse(200, "Content-Encoding: gzip\r\n", gzipPage)}, true, 0, "", gzipPage.size(),
         gzipPage, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fetched result = fetch({c.reply}, u"GET", 30000, limit);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.lastError, c.error);
        EXPECT_EQ(result.failureDetail, c.detail);
        EXPECT_EQ(result.bytes.size(), c.bodyLength);
        EXPECT_EQ(result.bytes.substr(0, c.bodyStart.size()), c.bodyStart);
        if (c.textLength) {
            EXPECT_EQ(result.body.size(), *c.textLength);
        }
        EXPECT_EQ(result.requests, 1u);
        EXPECT_EQ(result.header.substr(0, 15), u"HTTP/1.1 200 OK");
    }
}

// A body that arrives a byte at a time without a length still shows its progress as a count of bytes,
// and Abort ends it with what came.
TEST(HostileServerTest, TrickleIsCountedAndEndedByAbort)
{
    TestHttpServer server;
    Reply trickle{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nt"};
    trickle.after = Reply::After::Endless;
    trickle.chunkSize = 1;
    trickle.pause = 20ms;
    server.setReply(trickle);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint64_t> counts;
    HttpClient client(wide(server.url("/")));
    client.setBytesReceivedCallback([&](std::uint64_t bytes) {
        {
            std::lock_guard lock(mutex);
            counts.push_back(bytes);
        }
        changed.notify_all();
    });
    auto running = std::async(std::launch::async, [&] { return client.Exchange(u"GET"); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return !counts.empty() && counts.back() >= 5; }))
            << "the trickle was not counted";
    }
    client.Abort();
    ASSERT_EQ(running.wait_for(60s), std::future_status::ready) << "Abort did not end the exchange";
    EXPECT_FALSE(running.get());
    EXPECT_EQ(client.getLastError(), 12017u);
    EXPECT_EQ(client.getContentLength(), 0u);
    EXPECT_EQ(client.BodyText().substr(0, 5), u"txxxx");
    std::lock_guard lock(mutex);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), client.getBodyLength());
}

TEST(HostileServerTest, TheBodyLimitComesFromTheEnvironmentOrTheSetter)
{
    struct Case
    {
        std::optional<std::string> variable;
        std::uint64_t limit;
    };
    const Case cases[] = {
        {std::nullopt, tolvane::net::kGiB},
        {"512M", 512 * kMiB},
        {"2G", 2 * tolvane::net::kGiB},
        {" 64 KiB ", 64 * tolvane::net::kKiB},
        {"1048576", kMiB},
        {"300mb", 300 * kMiB},
        {"9G", 2 * tolvane::net::kGiB}, // past the largest limit there is
        {"0", tolvane::net::kGiB},      // no size: the default
        {"-5M", tolvane::net::kGiB},
        {"12 apples", tolvane::net::kGiB},
        {"", tolvane::net::kGiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable.value_or("(unset)"));
        ScopedEnvironment environment{{"TOLVANE_MAX_BODY", c.variable}};
        HttpClient client(u"http://127.0.0.1:1/");
        EXPECT_EQ(client.getBodyLimit(), c.limit);
    }
    HttpClient client(u"http://127.0.0.1:1/");
    client.setBodyLimit(0);
    EXPECT_EQ(client.getBodyLimit(), 1u);
    client.setBodyLimit(5 * tolvane::net::kGiB);
    EXPECT_EQ(client.getBodyLimit(), 2 * tolvane::net::kGiB);
    EXPECT_EQ(tolvane::net::byteSizeText(1536 * kMiB), "1536 MiB");
    EXPECT_EQ(tolvane::net::byteSizeText(1000), "1000 B");
}
