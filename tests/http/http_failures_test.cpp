// HttpClient when the exchange goes wrong: broken transfers, oversized heads, bad input, refused and
// unanswered connections, and the time-outs that bound them.

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "fetch_support.h"
#include "http/http_client.h"
#include "http/typed_url.h"
#include "platform/net/winhttp_errors.h"
#include "support/peer_process.h"
#include "support/test_http_server.h"

using namespace std::chrono_literals;
using tolvane::peers::ClosingPort;
using tolvane::peers::RefusingPort;
using tolvane::test::fetch;
using tolvane::test::Fetched;
using tolvane::test::httpResponse;
using tolvane::test::Reply;
using tolvane::test::TestHttpServer;
using tolvane::test::wide;

namespace {

// Waits until the accept queue of a listening socket is full, so the kernel drops the next handshake.
// For a listening socket TCP_INFO gives the queue's length and its limit.
bool waitUntilQueueFull(int listener)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
            return false;
        if (info.tcpi_unacked > info.tcpi_sacked)
            return true;
        std::this_thread::yield();
    }
    return false;
}

// A socket that listens on a loopback port the system picks but never accepts; `address` receives the
// port. -1 when the socket cannot be had.
int listenOnLoopback(int backlog, sockaddr_in& address)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return -1;
    }
    return listener;
}

} // namespace

TEST(HttpClientTest, BrokenTransfersFailCleanlyAndKeepWhatArrived)
{
    const std::string partialHead = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    struct Case
    {
        const char* name;
        Reply reply;
        bool ok;
        std::uint32_t error;
        std::u16string body;
        std::size_t requests;
    };
    Reply closedMidBody{partialHead + std::string(1000, 'y')};
    closedMidBody.cutAfter = partialHead.size() + 500;
    Reply stallBeforeHead{""};
    stallBeforeHead.after = Reply::After::Stall;
    Reply stallMidBody{partialHead + std::string(300, 'z')};
    stallMidBody.after = Reply::After::Stall;
    Reply longerThanAnnounced{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcdefgh"};
    Reply notHttp{"FOO 200 OK\r\n\r\nbody"};
    const Case cases[] = {
        {"closed mid-body", closedMidBody, false, 12030, std::u16string(500, u'y'), 3},
        {"stall before the head", stallBeforeHead, false, 12002, u"", 3},
        {"stall mid-body", stallMidBody, false, 12002, std::u16string(300, u'z'), 3},
        {"body longer than announced", longerThanAnnounced, true, 0, u"abcd", 1},
        {"status line that is not HTTP", notHttp, false, 12152, u"", 3},
        // Lengths that disagree leave the body without a frame: invalid, however the attempts go.
        {"two content-lengths that disagree",
         Reply{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nhello12"}, false, 12152, u"",
         3},
        {"a list of content-lengths that disagree",
         Reply{"HTTP/1.1 200 OK\r\nContent-Length: 7, 5\r\n\r\nhello12"}, false, 12152, u"", 3},
        {"the same content-length twice",
         Reply{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello"}, true, 0, u"hello",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A short receive time-out only where the server stalls: elsewhere a busy machine must not
        // turn a slow answer into a time-out. A stall is ended by nothing else, so a limit that is not
        // kept hangs the test until CTest's time-out fails it.
        const bool stalls = c.reply.after == Reply::After::Stall;
        Fetched result = fetch({c.reply}, u"GET", stalls ? 300 : 30000);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.lastError, c.error);
        EXPECT_EQ(result.body, c.body);
        EXPECT_EQ(result.requests, c.requests);
    }
}

TEST(HttpClientTest, OversizedHeadersGiveACleanAnswer)
{
    std::string cookies;
    for (int i = 0; i < 10000; ++i)
        cookies += "Set-Cookie: c" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    Fetched many = fetch({{httpResponse(200, cookies, "ok")}});
    ASSERT_TRUE(many.ok);
    EXPECT_EQ(many.cookies.substr(0, 12), u"c0=0; c1=1; ");
    const std::u16string last = u"c9998=9998; c9999=9999;";
    ASSERT_GE(many.cookies.size(), last.size());
    EXPECT_EQ(many.cookies.substr(many.cookies.size() - last.size()), last);

    Fetched longLine = fetch({{httpResponse(200, "X-Long: " + std::string(1 << 20, 'a') + "\r\n", "ok")}});
    EXPECT_FALSE(longLine.ok);
    EXPECT_EQ(longLine.lastError, 12183u);
}

TEST(HttpClientTest, BadUrlsAndMethodsFailBeforeAnyRequest)
{
    TestHttpServer server;
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    struct Case
    {
        std::string url;
        std::u16string method;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"", u"GET", 3},
        {base + "/", u"PUT", 87},
        {base + "/", u"", 87},
        {"http://" + std::string(300, 'h') + ".example/", u"GET", 12005},
        {base + "/" + std::string(2000, 'p'), u"GET", 12005},
        {"ftp://127.0.0.1/", u"GET", 12006},
        {"gopher://127.0.0.1/", u"GET", 12006},
        {"127.0.0.1/", u"GET", 12006},
        {"http://127.0.0.1:70000/", u"GET", 12005},
        {"http://127.0.0.1:0/", u"GET", 12005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 60));
        HttpClient client(wide(c.url));
        EXPECT_FALSE(client.Exchange(c.method));
        EXPECT_EQ(client.getLastError(), c.error);
        if (c.error == 3 || c.error == 87) {
            EXPECT_FALSE(client.hasSession());
        }
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpClientTest, RefusedConnectionFailsWithCannotConnect)
{
    RefusingPort refusing;
    HttpClient client(wide("http://127.0.0.1:" + std::to_string(refusing.port()) + "/"));
    EXPECT_FALSE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getLastError(), 12029u);
}

TEST(HttpClientTest, FailureBeforeTheSendIsTriedThreeTimes)
{
    // The server closes every connection unanswered, so each TLS handshake fails before the request goes
    // out; the server counts the attempts.
    ClosingPort closing;
    HttpClient client(wide("https://127.0.0.1:" + std::to_string(closing.port()) + "/"));
    EXPECT_FALSE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getLastError(), 12175u);
    EXPECT_EQ(closing.connections(), 3);
    EXPECT_EQ(closing.firstByte(), 0x16) << "a TLS handshake record";
}

TEST(HttpClientTest, ConnectTimeoutBoundsAnUnansweredConnection)
{
    // A listening socket whose accept queue is full drops new connection attempts without an answer.
    sockaddr_in address{};
    const int listener = listenOnLoopback(0, address);
    ASSERT_GE(listener, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    ASSERT_TRUE(waitUntilQueueFull(listener));

    // Only the connect limit is set. Were it not kept, the kernel would give up on the unanswered
    // handshake after minutes with "cannot connect", not a time-out.
    HttpClient client(wide("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
    client.setTimeouts(0, 300, 0, 0);
    EXPECT_FALSE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getLastError(), 12002u);
    for (int filler : fillers)
        ::close(filler);
    ::close(listener);
}

TEST(HttpClientTest, MaxTimeBoundsABodyThatTrickles)
{
    // A byte every 50 ms never trips a limit on the time without progress; only the bound on the whole
    // exchange ends it, with what arrived, and no further attempt follows.
    TestHttpServer server;
    Reply trickle{httpResponse(200, "Content-Type: text/plain\r\n", "", false), 1, 50ms};
    trickle.after = Reply::After::Endless;
    server.setReply(trickle);
    HttpClient client(wide(server.url("/slow")));
    client.setTimeouts(0, 0, 0, 0);
    client.setMaxTime(500);
    EXPECT_FALSE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getLastError(), 12002u);
    EXPECT_EQ(client.getStatusText(), u"200");
    EXPECT_GT(client.getBodyLength(), 0u);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(HttpClientTest, SendTimeoutBoundsARequestThatIsNotRead)
{
    // The kernel accepts the connection into the queue, but nobody ever reads: a large POST stops
    // moving once the socket buffers are full.
    sockaddr_in address{};
    const int listener = listenOnLoopback(8, address);
    ASSERT_GE(listener, 0);

    HttpClient client(wide("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/upload"));
    std::vector<std::uint8_t> data(16 << 20, 'd');
    client.setSendData(data.data(), static_cast<std::uint32_t>(data.size()));
    // Only the send limit is set: nothing else can end the exchange, so a limit that is not kept hangs
    // the test until CTest's time-out fails it.
    client.setTimeouts(0, 0, 300, 0);
    EXPECT_FALSE(client.Exchange(u"POST"));
    EXPECT_EQ(client.getLastError(), 12002u);
    ::close(listener);
}

// Every number an exchange can end with has a sentence of its own that says what failed: none reaches the
// user as the bare "错误代码". The numbers come from libcurl's transfer codes, from its URL parser's
// codes, and from the client and transport themselves.
TEST(HttpClientTest, EveryFailureNumberHasItsOwnSentence)
{
    using namespace tolvane::net;
    const std::string general = failureMessageText(0xFFFFFFFFu);
    EXPECT_NE(general.find("错误代码"), std::string::npos);

    std::set<std::uint32_t> endings = {
        ErrorPathNotFound,         ErrorNotEnoughMemory,      ErrorInvalidData,
        ErrorInvalidParameter,     WinHttpOutOfHandles,       WinHttpInvalidUrl,
        WinHttpUnrecognizedScheme, WinHttpOperationCancelled, WinHttpInvalidServerResponse,
        WinHttpRedirectFailed,     WinHttpHeaderSizeOverflow};
    for (int code = CURLE_OK + 1; code < CURL_LAST; ++code)
        endings.insert(curlFailure(static_cast<CURLcode>(code)).error);
    for (int code = CURLUE_OK + 1; code < CURLUE_LAST; ++code)
        endings.insert(winErrorFromUrlCode(static_cast<CURLUcode>(code)));

    std::set<std::uint32_t> inTable;
    std::set<std::string> sentences;
    for (const FailureText& row : failureTexts()) {
        inTable.insert(row.error);
        sentences.insert(row.message);
        EXPECT_EQ(std::string(row.message).find("错误代码"), std::string::npos) << row.error;
        EXPECT_EQ(failureMessageText(row.error), row.message);
    }
    EXPECT_EQ(sentences.size(), failureTexts().size()) << "each number its own sentence";
    for (std::uint32_t error : endings) {
        EXPECT_TRUE(inTable.count(error)) << error;
        EXPECT_NE(failureMessageText(error), general) << error;
    }
    EXPECT_STREQ(failureMessageText(WinHttpRedirectFailed), "重定向次数过多（超过 10 次）");
}

// A typed URL of another scheme keeps it and fails as what it is, an unsupported scheme: not a host that
// cannot be resolved, which is what "http://ftp://..." used to give.
TEST(HttpClientTest, AnotherSchemeFailsAsAnUnsupportedScheme)
{
    for (const std::u16string typed : {u"ftp://127.0.0.1/x", u"FILE:///etc/hosts", u"about:blank"}) {
        HttpClient client(normalizeTypedUrl(typed));
        EXPECT_FALSE(client.Exchange(u"GET"));
        EXPECT_EQ(client.getLastError(), 12006u) << tolvane::net::toUtf8(typed);
    }
    EXPECT_STREQ(tolvane::net::failureMessageText(12006),
                 "不支持的网址协议：只能获取 http:// 和 https:// 开头的网址。");
}

// A redirect loop ends with 12156, and the heads that came stay in the chain, oldest first: the ten that
// were followed and the one too many, so the loop shows.
TEST(HttpClientTest, RedirectLoopKeepsTheHeadsThatCame)
{
    TestHttpServer server;
    server.setHandler([](const tolvane::test::ReceivedRequest& request) {
        const std::string next = request.target == "/a" ? "/b" : "/a";
        return Reply{httpResponse(302, "Location: " + next + "\r\n", "")};
    });
    HttpClient client(wide(server.url("/a")));
    EXPECT_FALSE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getLastError(), 12156u);
    EXPECT_TRUE(client.HeaderText().empty()) << "no final response";
    std::u16string expected;
    for (int i = 0; i < 11; ++i)
        expected += u"HTTP/1.1 302 Found\r\nLocation: " + std::u16string(i % 2 == 0 ? u"/b" : u"/a") +
                    u"\r\nContent-Length: 0\r\n\r\n";
    EXPECT_EQ(client.ResponseChainText(), expected);
    // Each of the three attempts followed the loop as far as it goes.
    EXPECT_EQ(server.requestCount(), 33u);
}
