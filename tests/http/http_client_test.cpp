#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "fetch_support.h"
#include "http/fetch_options.h"
#include "http/http_client.h"
#include "http/typed_url.h"
#include "platform/net/byte_buffer.h"
#include "platform/net/charset_sniffing.h"
#include "platform/net/text_decoding.h"
#include "support/peer_process.h"
#include "support/test_http_server.h"

using namespace std::chrono_literals;
using tolvane::test::fetch;
using tolvane::test::Fetched;
using tolvane::test::httpResponse;
using tolvane::test::Reply;
using tolvane::test::TestHttpServer;
using tolvane::test::wide;

namespace {

// The progress a client on another thread reports, for a test to wait on.
class BodyProgress
{
public:
    // What the client is to report to; the client must not outlive this object.
    ProgressFunction function()
    {
        return [this](double value) {
            {
                std::lock_guard lock(m_mutex);
                m_percent = value;
            }
            m_changed.notify_all();
        };
    }
    // True once at least `bytes` of a body of `length` bytes have arrived; false after a minute without.
    bool waitForBytes(double length, double bytes)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [&] { return m_percent * length / 100.0 >= bytes; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    double m_percent = 0;
};

} // namespace

TEST(HttpClientTest, PlainGetGivesHeaderAndBody)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "Content-Type: text/plain; charset=utf-8\r\n", "hello")});
    HttpClient client(wide(server.url("/a?b=1#frag")));
    ASSERT_TRUE(client.Exchange(u"get"));
    EXPECT_EQ(client.BodyText(), u"hello");
    EXPECT_EQ(client.HeaderText(),
              u"HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n\r\n");
    EXPECT_EQ(client.getStatusText(), u"200");
    EXPECT_EQ(client.getLastError(), 0u);
    ASSERT_EQ(server.requestCount(), 1u);
    auto request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/a?b=1");
    EXPECT_EQ(request.head.substr(0, request.head.find("\r\n")), "GET /a?b=1 HTTP/1.1");
    EXPECT_EQ(request.header("User-Agent"), "WinHttpClient");
    // Only the headers Tolvane sends: no Accept and no compression offered, so the server answers with
    // the bytes it would give any bare client, and the body page shows them undecoded by curl.
    EXPECT_EQ(request.headerCount("Accept"), 0u);
    EXPECT_EQ(request.headerCount("Accept-Encoding"), 0u);
}

TEST(HttpClientTest, UrlTravelsAsTheServerExpects)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "", "ok")});
    const std::u16string base = wide("http://127.0.0.1:" + std::to_string(server.port()));
    struct Case
    {
        std::u16string url;
        std::string target;
    };
    const Case cases[] = {
        {base + u"/a b", "/a%20b"},
        // A typed space and a literal plus stay apart: a server reads "+" in a query as a plus sign.
        {base + u"/echo?q=a b&r=a+b", "/echo?q=a%20b&r=a+b"},
        {base + u"/中文?q=字", "/%E4%B8%AD%E6%96%87?q=%E5%AD%97"},
        {base + u"/x?q=1#fragment", "/x?q=1"},
        {base + u"/%41%2F", "/%41%2F"},
        {base, "/"},
        {wide("http://user:pass@127.0.0.1:" + std::to_string(server.port()) + "/in"), "/in"},
    };
    for (const Case& c : cases) {
        HttpClient client(c.url);
        ASSERT_TRUE(client.Exchange(u"GET")) << c.target;
        auto request = server.requests().back();
        EXPECT_EQ(request.target, c.target);
        // Credentials written into a link are not sent.
        EXPECT_EQ(request.headerCount("Authorization"), 0u);
    }
}

TEST(HttpClientTest, HeaderFieldsAreReadFromTheRawHeaderText)
{
    struct Case
    {
        const char* name;
        std::string reply;
        std::u16string charset;
        std::uint32_t contentLength;
        std::u16string cookies;
    };
    const Case cases[] = {
        {"lower-case content-length", "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nhello", u"", 5, u""},
        {"no blank after the colon", "HTTP/1.1 200 OK\r\nContent-Length:5\r\n\r\nhello", u"", 0, u""},
        {"no content-length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello", u"", 0, u""},
        {"two cookies", httpResponse(200, "Set-Cookie: a=1; path=/\r\nSet-Cookie:\t b=2\r\n", "x"), u"", 1,
         u"a=1; path=/; b=2;"},
        {"two identical cookies", httpResponse(200, "Set-Cookie: a=1\r\nSet-Cookie: a=1\r\n", "x"), u"", 1,
         u"a=1;"},
        // A cookie line with nothing after the colon sets nothing, and its line break never gets in.
        {"an empty cookie line among others",
         httpResponse(200, "Set-Cookie:\r\nSet-Cookie: x=\r\nSet-Cookie: flag\r\n", "x"), u"", 1,
         u"x=; flag;"},
        {"only an empty cookie line", httpResponse(200, "Set-Cookie: \r\n", "x"), u"", 1, u""},
        {"charset in two headers, the first wins",
         httpResponse(200, "Content-Type: text/html; charset=gbk\r\nX-Note: charset=utf-8\r\n", "x"), u"gbk",
         1, u""},
        {"a huge content-length is clamped", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", u"",
         2147483647u, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply{c.reply};
        if (c.contentLength == 2147483647u)
            reply.after = Reply::After::Close;
        Fetched result = fetch({reply});
        EXPECT_EQ(result.charset, c.charset);
        EXPECT_EQ(result.contentLength, c.contentLength);
        EXPECT_EQ(result.cookies, c.cookies);
        EXPECT_EQ(result.status, u"200");
    }
}

TEST(HttpClientTest, BodiesOfAnySizeAndChunkingArriveWhole)
{
    struct Case
    {
        std::size_t size;
        std::size_t chunk;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {100, 1}, {10239, 0}, {10240, 0}, {25000, 8192}, {1 << 20, 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string body;
        for (std::size_t i = 0; i < c.size; ++i)
            body += static_cast<char>('a' + i % 26);
        Reply reply{httpResponse(200, "", body)};
        reply.chunkSize = c.chunk;
        Fetched result = fetch({reply});
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.bodyLength, c.size);
        EXPECT_EQ(result.body, wide(body));
    }
}

TEST(HttpClientTest, ProgressIsReportedBeforeEachReadAndOnceAfter)
{
    struct Case
    {
        std::string reply;
        std::vector<double> values;
    };
    auto share = [](double received) { return received * 100.0 / 25000.0; };
    const Case cases[] = {
        {httpResponse(200, "", std::string(25000, 'x')),
         {share(0), share(8192), share(16384), share(24576), share(25000), share(25000)}},
        {httpResponse(200, "", std::string(20, 'x'), false), {}}, // no Content-Length
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", {}},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + std::string(20, 'x'), {0.0, 100.0, 100.0}},
    };
    for (const Case& c : cases) {
        Reply reply{c.reply};
        reply.chunkSize = 8192;
        reply.pause = 40ms;
        TestHttpServer server;
        server.setReply(reply);
        HttpClient client(wide(server.url("/")));
        std::vector<double> progressValues;
        client.setProgressCallback([&progressValues](double percent) { progressValues.push_back(percent); });
        EXPECT_TRUE(client.Exchange(u"GET"));
        if (c.values.empty()) {
            EXPECT_TRUE(progressValues.empty());
            continue;
        }
        // Chunks that reach the client together make one read, so a busy machine may merge values in
        // between; the 0 of the first read and the total, once before the end is seen and once after,
        // may not.
        ASSERT_GE(progressValues.size(), 3u);
        EXPECT_EQ(progressValues.front(), 0.0);
        EXPECT_EQ(progressValues[progressValues.size() - 2], c.values.back());
        EXPECT_EQ(progressValues.back(), c.values.back());
        EXPECT_TRUE(
            std::includes(c.values.begin(), c.values.end(), progressValues.begin(), progressValues.end()));
    }
}

TEST(HttpClientTest, IncompleteHtmlIsTriedThreeTimes)
{
    std::string head = "Content-Type: text/html\r\n";
    std::vector<Reply> incomplete = {{httpResponse(200, head, "<html>first")},
                                     {httpResponse(200, head, "<html>second")},
                                     {httpResponse(200, head + "X-Third: yes\r\n", "<HTML>third")}};
    Fetched get = fetch(incomplete);
    EXPECT_FALSE(get.ok);
    EXPECT_EQ(get.lastError, 13u);
    EXPECT_EQ(get.requests, 3u);
    EXPECT_EQ(get.body, u"<HTML>third");
    EXPECT_NE(get.header.find(u"X-Third: yes\r\n"), std::u16string::npos);

    Fetched post = fetch(incomplete, u"Post");
    EXPECT_TRUE(post.ok);
    EXPECT_EQ(post.requests, 1u);

    // A later complete response wins, and lastError keeps the earlier failure.
    Fetched second =
        fetch({{httpResponse(200, head, "<html>cut")}, {httpResponse(200, head, "<html></html>")}});
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.lastError, 13u);
    EXPECT_EQ(second.requests, 2u);

    // Attributes on the tag hide it from the test: such a page is never incomplete.
    EXPECT_TRUE(fetch({{httpResponse(200, head, "<html lang=zh>cut")}}).ok);
}

// The request settings go out on every attempt, each header once: the user agent, the sound extra lines
// (a line the check refuses never reaches the wire) and the cookies, joined with a Cookie line of the
// extra headers.
TEST(HttpClientTest, RequestSettingsGoOutOncePerAttempt)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "", "<html>never closed")});
    FetchOptions options;
    options.userAgent = userAgentPresets()[1].userAgent;
    options.extraHeaders = u"X-One: 1\nCookie: z=9\r\nbroken line\nX-Two: 2\rX-Smuggled: 1\nX-Three: 中";
    options.cookies = u"a=1";
    HttpClient client(wide(server.url("/")));
    applyFetchOptions(options, client);
    EXPECT_FALSE(client.Exchange(u"GET"));
    ASSERT_EQ(server.requestCount(), 3u);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.headerCount("User-Agent"), 1u);
        EXPECT_EQ(request.header("User-Agent"), tolvane::net::toUtf8(options.userAgent));
        EXPECT_EQ(request.headerCount("Cookie"), 1u);
        EXPECT_EQ(request.header("Cookie"), "z=9; a=1");
        EXPECT_EQ(request.headerCount("X-One"), 1u);
        EXPECT_EQ(request.headerCount("X-Two"), 0u);
        EXPECT_EQ(request.headerCount("X-Smuggled"), 0u);
        EXPECT_EQ(request.header("X-Three"), "中");
        EXPECT_EQ(request.head.find("broken line"), std::string::npos);
    }
    // Settings left as they are send the default agent.
    HttpClient plain(wide(server.url("/")));
    applyFetchOptions(FetchOptions(), plain);
    plain.Exchange(u"GET");
    EXPECT_EQ(server.requests().back().header("User-Agent"), "WinHttpClient");
}

// A user agent with a line break would end its header line and start one of its own: it is not sent.
TEST(HttpClientTest, UserAgentWithALineBreakIsNotSent)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "", "ok")});
    HttpClient client(wide(server.url("/")));
    client.setUserAgent(u"agent\r\nX-Injected: 1");
    ASSERT_TRUE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getLastError(), 87u);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].headerCount("X-Injected"), 0u);
    EXPECT_EQ(server.requests()[0].headerCount("User-Agent"), 0u);
}

// A zero byte in a header name would cut the line where libcurl reads it as a C string, sending a line
// without its colon: the line is refused, the others go out.
TEST(HttpClientTest, HeaderNameWithAZeroByteIsNotSent)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "", "ok")});
    HttpClient client(wide(server.url("/")));
    client.setExtraHeaders(std::u16string(u"X-A\0b: 1\r\nX-Ok: 2", 17));
    ASSERT_TRUE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getLastError(), 87u);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].header("X-Ok"), "2");
    EXPECT_EQ(server.requests()[0].head.find("X-A"), std::string::npos);
}

TEST(HttpClientTest, PostSendsTheData)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "", "ok")});
    HttpClient client(wide(server.url("/form")));
    const std::string data = "name=%E4%B8%AD&x=1";
    client.setSendData(reinterpret_cast<const std::uint8_t*>(data.data()),
                       static_cast<std::uint32_t>(data.size()));
    ASSERT_TRUE(client.Exchange(u"POST"));
    ASSERT_EQ(server.requestCount(), 1u);
    auto request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, data);
    EXPECT_EQ(request.headerCount("Content-Type"), 0u);
    EXPECT_EQ(request.headerCount("Expect"), 0u);
}

TEST(HttpClientTest, ZeroByteEndsTheText)
{
    Fetched result =
        fetch({{httpResponse(200, "Content-Type: text/plain; charset=utf-8\r\n", std::string("ab\0cd", 5))}});
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.bodyLength, 5u);
    EXPECT_EQ(result.body, u"ab");
    Fetched gbk = fetch({{httpResponse(200, "", std::string("\xD6\xD0\0cd", 5))}});
    EXPECT_EQ(gbk.body, u"中");
}

TEST(HttpClientTest, SecondExchangeReusesTheSessionAndItsConnection)
{
    TestHttpServer server;
    Reply reply{httpResponse(200, "Set-Cookie: s=1\r\n", "again")};
    reply.after = Reply::After::KeepOpen;
    server.setReply(reply);
    HttpClient client(wide(server.url("/")));
    ASSERT_TRUE(client.Exchange(u"GET"));
    ASSERT_TRUE(client.Exchange(u"GET"));
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.connectionCount(), 1u);
    // Cookies accumulate over the exchanges of one client.
    EXPECT_EQ(client.getResponseCookies(), u"s=1;s=1;");
}

TEST(HttpClientTest, RedirectsAreFollowedAndTheFinalHeadIsKept)
{
    TestHttpServer server;
    server.setHandler([&](const tolvane::test::ReceivedRequest& request) {
        if (request.target.rfind("/hop/", 0) == 0) {
            int left = std::atoi(request.target.c_str() + 5);
            std::string next = left > 0 ? "/hop/" + std::to_string(left - 1) : "/end";
            return Reply{httpResponse(302, "Location: " + next + "\r\n", "moved")};
        }
        if (request.target == "/see-other")
            return Reply{httpResponse(303, "Location: " + server.url("/end") + "\r\n", "")};
        return Reply{httpResponse(200, "X-Final: " + request.method + "\r\n", "end")};
    });

    HttpClient ten(wide(server.url("/hop/9")));
    ASSERT_TRUE(ten.Exchange(u"GET"));
    EXPECT_EQ(ten.BodyText(), u"end");
    EXPECT_EQ(ten.HeaderText().substr(0, 17), u"HTTP/1.1 200 OK\r\n");
    EXPECT_NE(ten.HeaderText().find(u"X-Final: GET"), std::u16string::npos);
    EXPECT_EQ(ten.getRedirectCount(), 10u);
    EXPECT_EQ(ten.getFinalUrl(), wide(server.url("/end")));

    // The chain holds every response, oldest first, each head as it came with its empty line.
    HttpClient two(wide(server.url("/hop/1")));
    ASSERT_TRUE(two.Exchange(u"GET"));
    const std::u16string hop = u"HTTP/1.1 302 Found\r\nLocation: ";
    EXPECT_EQ(two.ResponseChainText(), hop + u"/hop/0\r\nContent-Length: 5\r\n\r\n" + hop +
                                           u"/end\r\nContent-Length: 5\r\n\r\n" + two.HeaderText());
    EXPECT_EQ(two.HeaderText(), u"HTTP/1.1 200 OK\r\nX-Final: GET\r\nContent-Length: 3\r\n\r\n");
    EXPECT_EQ(two.getRedirectCount(), 2u);
    // Without redirects the chain is the one head.
    HttpClient direct(wide(server.url("/end")));
    ASSERT_TRUE(direct.Exchange(u"GET"));
    EXPECT_EQ(direct.ResponseChainText(), direct.HeaderText());
    EXPECT_EQ(direct.getRedirectCount(), 0u);

    HttpClient eleven(wide(server.url("/hop/10")));
    EXPECT_FALSE(eleven.Exchange(u"GET"));
    EXPECT_EQ(eleven.getLastError(), 12156u);

    HttpClient post(wide(server.url("/see-other")));
    ASSERT_TRUE(post.Exchange(u"POST"));
    EXPECT_NE(post.HeaderText().find(u"X-Final: GET"), std::u16string::npos);
}

// A redirect's request carries what the first request would for that server, and nothing that was meant
// for the server the user named: no credentials from the Location, no Authorization or Cookie lines of the
// caller's on another server (they come back with a redirect to the first one), a space in the query as
// %20.
TEST(HttpClientTest, RedirectsSendNothingMeantForAnotherServer)
{
    TestHttpServer server;
    const std::string port = std::to_string(server.port());
    server.setHandler([&](const tolvane::test::ReceivedRequest& request) {
        if (request.target == "/start")
            return Reply{httpResponse(
                302, "Location: http://u:secret@127.0.0.1:" + port + "/same?q=a b&r=a+b\r\n", "")};
        if (request.target.rfind("/same", 0) == 0)
            return Reply{httpResponse(302, "Location: http://localhost:" + port + "/other\r\n", "")};
        if (request.target == "/other")
            return Reply{httpResponse(307, "Location: http://127.0.0.1:" + port + "/back\r\n", "")};
        return Reply{httpResponse(200, "", "end")};
    });
    HttpClient client(wide(server.url("/start")));
    FetchOptions options;
    options.userAgent = userAgentPresets().back().userAgent;
    options.extraHeaders = u"Authorization: Bearer token\nX-Keep: 1";
    options.cookies = u"c=1";
    applyFetchOptions(options, client);
    ASSERT_TRUE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getFinalUrl(), wide(server.url("/back")));

    struct Expected
    {
        std::string target;
        std::string host;
        bool callersLines; // Authorization and Cookie
    };
    const Expected expected[] = {
        {"/start", "127.0.0.1:" + port, true},
        {"/same?q=a%20b&r=a+b", "127.0.0.1:" + port, true},
        {"/other", "localhost:" + port, false},
        {"/back", "127.0.0.1:" + port, true},
    };
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), std::size(expected));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(expected[i].target);
        EXPECT_EQ(requests[i].target, expected[i].target);
        EXPECT_EQ(requests[i].header("Host"), expected[i].host);
        EXPECT_EQ(requests[i].header("X-Keep"), "1");
        EXPECT_EQ(requests[i].header("User-Agent"), tolvane::net::toUtf8(options.userAgent));
        EXPECT_EQ(requests[i].header("Authorization"), expected[i].callersLines ? "Bearer token" : "");
        EXPECT_EQ(requests[i].header("Cookie"), expected[i].callersLines ? "c=1" : "");
    }

    // User information in a Location is never sent, not even as the only credentials there are.
    HttpClient bare(wide(server.url("/start")));
    ASSERT_TRUE(bare.Exchange(u"GET"));
    EXPECT_EQ(server.requests()[5].target, "/same?q=a%20b&r=a+b");
    EXPECT_EQ(server.requests()[5].headerCount("Authorization"), 0u);
}

TEST(HttpClientTest, AbortEndsARunningExchangeAndKeepsWhatArrived)
{
    // The announced length is far more than the server sends in the test's time: only the abort ends
    // the exchange. It makes the client report progress, which tells when some filler has arrived.
    TestHttpServer server;
    Reply endless{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000000000\r\n\r\nstart"};
    endless.after = Reply::After::Endless;
    endless.chunkSize = 1000;
    endless.pause = 5ms;
    server.setReply(endless);
    BodyProgress progress;
    HttpClient client(wide(server.url("/")));
    client.setProgressCallback(progress.function());

    auto running = std::async(std::launch::async, [&] { return client.Exchange(u"GET"); });
    ASSERT_TRUE(progress.waitForBytes(1000000000, 2000)) << "no body arrived";
    client.Abort();
    ASSERT_EQ(running.wait_for(60s), std::future_status::ready) << "Abort did not end the exchange";
    EXPECT_FALSE(running.get());
    EXPECT_EQ(client.getLastError(), 12017u);
    EXPECT_EQ(client.BodyText().substr(0, 6), u"startx");
    EXPECT_EQ(server.requestCount(), 1u);

    // The cancellation is used up; an abort before an exchange cancels that one.
    server.setReply({httpResponse(200, "", "fine")});
    EXPECT_TRUE(client.Exchange(u"GET"));
    EXPECT_EQ(client.BodyText(), u"fine");
    client.Abort();
    EXPECT_FALSE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getLastError(), 12017u);
    EXPECT_TRUE(client.Exchange(u"GET"));
}

TEST(HttpClientTest, ExplicitProxyGetsTheRequestAndTheCredentials)
{
    TestHttpServer proxy;
    proxy.setHandler([](const tolvane::test::ReceivedRequest& request) {
        if (request.header("Proxy-Authorization").empty())
            return Reply{httpResponse(407, "Proxy-Authenticate: Basic realm=\"t\"\r\n", "")};
        return Reply{httpResponse(200, "", "via proxy")};
    });
    const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
    // A proxy setting names one server, or one per scheme ("http=...; https=...").
    for (const std::string& proxyText : {address, "http://" + address, "https=127.0.0.1:9; http=" + address,
                                         "http=" + address + " ftp=x:1"}) {
        SCOPED_TRACE(proxyText);
        HttpClient client(u"http://tolvane-test.invalid/page");
        client.setProxyServer(wide(proxyText));
        client.setProxyUser(u"user");
        client.setProxyPassword(u"secret");
        ASSERT_TRUE(client.Exchange(u"GET"));
        EXPECT_EQ(client.BodyText(), u"via proxy");
        auto requests = proxy.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().target, "http://tolvane-test.invalid/page");
        EXPECT_EQ(requests.back().header("Proxy-Authorization"), "Basic dXNlcjpzZWNyZXQ=");
    }
}

// A host name in any script reaches the wire in its ASCII form, in the C locale as in a UTF-8 one, also
// when a redirect names it. The test server stands in as a proxy, which sees the name the client asks for
// in the request line and the Host header.
TEST(HttpClientTest, HostNamesInAnyScriptGoOutInTheirAsciiForm)
{
    TestHttpServer proxy;
    proxy.setHandler([](const tolvane::test::ReceivedRequest& request) {
        if (request.target == "http://xn--fiq228c.example/start")
            return Reply{httpResponse(302,
                                      "Location: http://b\xC3\xBC"
                                      "cher.example/end\r\n",
                                      "")};
        return Reply{httpResponse(200, "", "ok")};
    });
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        SCOPED_TRACE(locale);
        const std::size_t before = proxy.requestCount();
        HttpClient client(u"http://中文.example/start");
        client.setProxyServer(wide("127.0.0.1:" + std::to_string(proxy.port())));
        ASSERT_TRUE(client.Exchange(u"GET"));
        const auto requests = proxy.requests();
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(requests[before].target, "http://xn--fiq228c.example/start");
        EXPECT_EQ(requests[before].header("Host"), "xn--fiq228c.example");
        EXPECT_EQ(requests[before + 1].target, "http://xn--bcher-kva.example/end");
        EXPECT_EQ(requests[before + 1].header("Host"), "xn--bcher-kva.example");
        EXPECT_EQ(client.getFinalUrl(), u"http://xn--bcher-kva.example/end");
        EXPECT_EQ(displayUrl(client.getFinalUrl()), u"http://bücher.example/end");
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(HttpClientTest, UserProxyFromTheEnvironmentCarriesTheSecondAttempt)
{
    TestHttpServer proxy;
    proxy.setReply({httpResponse(200, "", "from proxy")});
    std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
    ::setenv("http_proxy", proxyUrl.c_str(), 1);
    HttpClient client(u"http://tolvane-test.invalid/");
    bool ok = client.Exchange(u"GET");
    ::unsetenv("http_proxy");
    ASSERT_TRUE(ok);
    EXPECT_EQ(client.BodyText(), u"from proxy");
    // The direct first attempt could not resolve the name; its error stays.
    EXPECT_EQ(client.getLastError(), 12007u);
    EXPECT_EQ(proxy.requestCount(), 1u);
}

TEST(HttpClientTest, TrimCharactersRemovesBothEnds)
{
    struct Case
    {
        std::u16string set, text, trimmed;
    };
    const Case cases[] = {
        {u" ", u"  a b  ", u"a b"},  {u" ", u"   ", u""},   {u" ", u"", u""},
        {u" ;", u"; a=1; ", u"a=1"}, {u"", u" x ", u" x "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpClient::TrimCharacters(c.set, c.text), c.trimmed);
}

TEST(HttpClientTest, SettingsTheFetchLeavesAloneAreHonoured)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "Content-Type: text/plain; charset=gbk\r\n", "\xE4\xB8\xAD")});
    HttpClient client(u"http://127.0.0.1:1/never");
    EXPECT_FALSE(client.getProgressCallback());
    client.setUrl(wide(server.url("/moved")));
    EXPECT_EQ(client.getUrl(), wide(server.url("/moved")));
    client.setUserAgent(u"Tolvane-Test");
    // A fixed charset outweighs the response's.
    client.setCharset(u"utf-8", true);
    ASSERT_TRUE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getCharset(), u"utf-8");
    EXPECT_EQ(client.BodyText(), u"中");
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/moved");
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "Tolvane-Test");

    // One that is not fixed gives way to it.
    client.setCharset(u"utf-8", false);
    ASSERT_TRUE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getCharset(), u"gbk");
    EXPECT_NE(client.BodyText(), u"中");
}
