// HttpClient against real peers on loopback: nginx (large bodies, redirects, TLS with certificates made
// here), tinyproxy (the fallback to the user's proxy settings, and an explicit proxy with credentials),
// aria2c's JSON-RPC (a POST with a body, to the daemon the download hand-off talks to).

#include <gtest/gtest.h>
#include <iconv.h>
#include <map>
#include <optional>
#include <stdlib.h>
#include <string>
#include <vector>

#include "fetch_support.h"
#include "http/http_client.h"
#include "support/aria2_daemon.h"
#include "support/nginx_server.h"
#include "support/tinyproxy_server.h"

namespace {

using namespace tolvane::peers;
using tolvane::test::ScopedEnvironment;

constexpr std::uint32_t secureFailure = 12175;
constexpr std::uint32_t nameNotResolved = 12007;
constexpr std::uint32_t cannotConnect = 12029;
constexpr std::uint32_t redirectFailed = 12156;

const std::string finalPage = "<html><body>the final page</body></html>\n";

std::u16string widen(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::string convert(const std::string& bytes, const char* from, const char* to)
{
    iconv_t converter = ::iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const bool ok = ::iconv(converter, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(converter);
    out.resize(ok ? out.size() - outLeft : 0);
    return out;
}

std::u16string utf16(const std::string& utf8)
{
    const std::string bytes = convert(utf8, "UTF-8", "UTF-16LE");
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return text;
}

bool contains(const std::u16string& text, const std::string& ascii)
{
    return text.find(widen(ascii)) != std::u16string::npos;
}

std::u16string firstLine(const std::u16string& text)
{
    return text.substr(0, text.find(u"\r\n"));
}

// --- TLS -------------------------------------------------------------------------------------------

struct TlsCase
{
    const char* name;
    CertificateKind kind;
    const char* curlReason; // why curl, trusting the test authority, refuses it; "" when it accepts it
};

class HttpPeersTls : public ::testing::TestWithParam<TlsCase>
{};

// Every certificate the client does not trust is refused by default with 12175 and accepted when
// certificate checks are off. curl, told to trust the test authority, shows that each certificate is
// refused for its own reason (name, date, signer) and not only for its unknown authority.
TEST_P(HttpPeersTls, RefusedByDefaultAcceptedWithoutChecks)
{
    TestCertificates certificates;
    TempDir site("tolvane-site");
    site.write("page.html", finalPage);
    NginxServer server({site.path(), {}, {}, certificates.issue(GetParam().kind), ""});
    const std::string url = server.url("/page.html");

    const int curlExit = runToEnd(
        {"curl", "-sS", "--noproxy", "*", "--cacert", certificates.caCertificate(), "-o", "/dev/null", url},
        site.file("curl.log"));
    const std::string curlLog = readFile(site.file("curl.log"));
    EXPECT_EQ(curlExit == 0, std::string(GetParam().curlReason).empty()) << curlLog;
    EXPECT_NE(curlLog.find(GetParam().curlReason), std::string::npos) << curlLog;
    // nginx logs a request a moment after its answer: wait for curl's, where it made one.
    const int requestsBefore = server.requestCount(curlExit == 0 ? 1 : 0);

    HttpClient checking(widen(url));
    EXPECT_FALSE(checking.Exchange(u"GET"));
    EXPECT_EQ(checking.getLastError(), secureFailure);
    EXPECT_TRUE(checking.HeaderText().empty());
    EXPECT_EQ(server.requestCount(), requestsBefore);

    HttpClient trusting(widen(url));
    trusting.setCheckCertificates(false);
    ASSERT_TRUE(trusting.Exchange(u"GET")) << trusting.getLastError();
    EXPECT_EQ(trusting.getStatusText(), u"200");
    EXPECT_EQ(trusting.BodyText(), widen(finalPage));
}

INSTANTIATE_TEST_SUITE_P(Certificates, HttpPeersTls,
                         ::testing::Values(TlsCase{"UnknownAuthority",
                                                   CertificateKind::LoopbackSignedByTestCa, ""},
                                           TlsCase{"SelfSigned", CertificateKind::SelfSigned, "self-signed"},
                                           TlsCase{"OtherName", CertificateKind::OtherName, "subject name"},
                                           TlsCase{"Expired", CertificateKind::Expired, "expired"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Proxies ---------------------------------------------------------------------------------------

struct FallbackCase
{
    const char* name;
    std::string host;          // the URL's host and port as the direct attempt sees them
    std::uint32_t directError; // what the failed direct attempt leaves in lastError
};

class HttpPeersProxyFallback : public ::testing::TestWithParam<FallbackCase>
{};

// A proxy named only in the user's settings (http_proxy, which libproxy reads) carries the second
// attempt after the direct first attempt fails. tinyproxy hands the request on to nginx, which stands in
// for a site that only the proxy can reach; the direct path cannot reach it at all.
TEST_P(HttpPeersProxyFallback, SecondAttemptGoesThroughTheUsersProxy)
{
    TempDir site("tolvane-site");
    site.write("page.html", finalPage);
    NginxServer server({site.path(), {}, {}, std::nullopt, ""});
    RefusingPort refusing;
    std::string host = GetParam().host;
    if (host.empty())
        host = "127.0.0.1:" + std::to_string(refusing.port());
    const std::string nginx = "127.0.0.1:" + std::to_string(server.port());
    TinyproxyServer proxy({"", "", {{".invalid", nginx}, {"127.0.0.1/32", nginx}}});

    ScopedEnvironment environment{{"http_proxy", proxy.url()},
                                  {"HTTP_PROXY", std::nullopt},
                                  {"no_proxy", std::nullopt},
                                  {"NO_PROXY", std::nullopt},
                                  {"PX_CONFIG_ORDER", "config_envvar"}};
    HttpClient client(widen("http://" + host + "/page.html"));
    ASSERT_TRUE(client.Exchange(u"GET")) << client.getLastError();
    EXPECT_EQ(client.getStatusText(), u"200");
    EXPECT_EQ(client.BodyText(), widen(finalPage));
    EXPECT_EQ(client.getLastError(), GetParam().directError);
    EXPECT_EQ(proxy.requestCount(1), 1);
    EXPECT_EQ(server.requestCount(1), 1);
}

INSTANTIATE_TEST_SUITE_P(DirectFails, HttpPeersProxyFallback,
                         ::testing::Values(FallbackCase{"NameResolvesNowhere", "intranet.tolvane.invalid",
                                                        nameNotResolved},
                                           FallbackCase{"PortRefuses", "", cannotConnect}),
                         [](const auto& info) { return std::string(info.param.name); });

// The user's settings name a proxy auto-configuration script: http_proxy=pac+URL, which libproxy's
// environment module reads (PX_CONFIG_ORDER keeps a desktop's settings out) and its webkit plugin runs.
// The script, served over HTTP on loopback, sends the hosts of one domain through tinyproxy and everything
// else direct. Each URL's direct first attempt fails, so the script is asked: the proxied host's request
// goes out again through tinyproxy at once, the other goes direct again on the next attempt, to a server
// that begins to listen while the script is fetched. libproxy keeps the script it fetched for the next URL.
TEST(HttpPeersProxyScript, EachFetchGoesWhereTheScriptSays)
{
    using tolvane::test::httpResponse;
    using tolvane::test::Reply;
    using tolvane::test::TestHttpServer;
    TestHttpServer origin; // a site that only the proxy reaches
    origin.setReply({httpResponse(200, "", "through the proxy")});
    TestHttpServer direct(TestHttpServer::Start::Refusing);
    direct.setReply({httpResponse(200, "", "direct")});
    TinyproxyServer proxy({"", "", {{".tolvane-pac.invalid", "127.0.0.1:" + std::to_string(origin.port())}}});

    const std::string script = "function FindProxyForURL(url, host) {\n"
                               "  if (dnsDomainIs(host, \".tolvane-pac.invalid\"))\n"
                               "    return \"PROXY " +
                               proxy.address() +
                               "\";\n"
                               "  return \"DIRECT\";\n"
                               "}\n";
    TestHttpServer scripts;
    scripts.setHandler([&](const tolvane::test::ReceivedRequest&) {
        direct.startListening();
        return Reply{httpResponse(200, "Content-Type: application/x-ns-proxy-autoconfig\r\n", script)};
    });
    ScopedEnvironment environment{{"http_proxy", "pac+" + scripts.url("/proxy.pac")},
                                  {"HTTP_PROXY", std::nullopt},
                                  {"no_proxy", std::nullopt},
                                  {"NO_PROXY", std::nullopt},
                                  {"PX_CONFIG_ORDER", "config_envvar"}};

    HttpClient goesDirect(widen(direct.url("/page")));
    ASSERT_TRUE(goesDirect.Exchange(u"GET")) << goesDirect.getLastError();
    EXPECT_EQ(goesDirect.BodyText(), u"direct");
    EXPECT_EQ(goesDirect.getLastError(), cannotConnect);
    ASSERT_EQ(direct.requestCount(), 1u);
    EXPECT_EQ(direct.requests()[0].target, "/page");
    EXPECT_EQ(scripts.requestCount(), 1u);

    HttpClient viaProxy(u"http://www.tolvane-pac.invalid/page");
    ASSERT_TRUE(viaProxy.Exchange(u"GET")) << viaProxy.getLastError();
    EXPECT_EQ(viaProxy.BodyText(), u"through the proxy");
    EXPECT_EQ(viaProxy.getLastError(), nameNotResolved);
    ASSERT_EQ(origin.requestCount(), 1u);
    EXPECT_EQ(origin.requests()[0].target,
              "http://www.tolvane-pac.invalid:80/page"); // as tinyproxy writes it

    // The proxy carried the one request the script sent it, and the direct server saw no other.
    EXPECT_EQ(proxy.requestCount(1), 1);
    EXPECT_EQ(direct.requestCount(), 1u);
}

struct CredentialsCase
{
    const char* name;
    std::u16string user;
    std::u16string password;
    std::u16string status;
    int serverRequests;
};

class HttpPeersProxyCredentials : public ::testing::TestWithParam<CredentialsCase>
{};

// An explicit proxy that asks for Basic credentials. tinyproxy answers 407 when none come and 401 when
// wrong ones come; either way the answer is the proxy's own and the server sees nothing. The client may
// first ask without credentials and answer the challenge, so the proxy can see two requests for one.
TEST_P(HttpPeersProxyCredentials, ExplicitProxyWithCredentials)
{
    TempDir site("tolvane-site");
    site.write("page.html", finalPage);
    NginxServer server({site.path(), {}, {}, std::nullopt, ""});
    TinyproxyServer proxy({"tolvane", "s3cret-for-this-test", {}});

    HttpClient client(widen(server.url("/page.html")));
    client.setProxyServer(widen(proxy.address()));
    client.setProxyUser(GetParam().user);
    client.setProxyPassword(GetParam().password);
    ASSERT_TRUE(client.Exchange(u"GET")) << client.getLastError();
    EXPECT_EQ(client.getStatusText(), GetParam().status);
    EXPECT_GE(proxy.requestCount(1), 1);
    EXPECT_EQ(server.requestCount(GetParam().serverRequests), GetParam().serverRequests);
    if (GetParam().serverRequests) {
        EXPECT_EQ(client.BodyText(), widen(finalPage));
    }
}

INSTANTIATE_TEST_SUITE_P(Credentials, HttpPeersProxyCredentials,
                         ::testing::Values(CredentialsCase{"Right", u"tolvane", u"s3cret-for-this-test",
                                                           u"200", 1},
                                           CredentialsCase{"Wrong", u"tolvane", u"guess", u"401", 0},
                                           CredentialsCase{"None", u"", u"", u"407", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- nginx: large bodies and redirects -------------------------------------------------------------

struct LargeBodyCase
{
    const char* name;
    const char* charset;  // named by nginx in Content-Type; nullptr for none
    const char* encoding; // how the file is written
    std::size_t size;
};

class HttpPeersLargeBody : public ::testing::TestWithParam<LargeBodyCase>
{};

// A few megabytes, in more reads than any buffer size the client starts with, arrive and decode whole.
TEST_P(HttpPeersLargeBody, DecodedWhole)
{
    std::string utf8 = "<html><head><title>大文件</title></head><body>\n";
    for (int n = 0; utf8.size() < GetParam().size; ++n)
        utf8 += "<p>第" + std::to_string(n) + "行：北京 Shanghai 广州 <a href=\"/item/" + std::to_string(n) +
                "\">link</a></p>\n";
    utf8 += "</body></html>\n";
    const std::string bytes = convert(utf8, "UTF-8", GetParam().encoding);
    ASSERT_FALSE(bytes.empty());

    TempDir site("tolvane-site");
    site.write("big/page.html", bytes);
    std::vector<CharsetRule> charsets;
    if (GetParam().charset)
        charsets.push_back({"/big/", GetParam().charset});
    NginxServer server({site.path(), {}, charsets, std::nullopt, ""});

    HttpClient client(widen(server.url("/big/page.html")));
    ASSERT_TRUE(client.Exchange(u"GET")) << client.getLastError();
    EXPECT_EQ(firstLine(client.HeaderText()), u"HTTP/1.1 200 OK");
    EXPECT_TRUE(contains(client.HeaderText(), "Content-Length: " + std::to_string(bytes.size())));
    const std::u16string expected = utf16(utf8);
    ASSERT_EQ(client.BodyText().size(), expected.size());
    EXPECT_TRUE(client.BodyText() == expected);
}

INSTANTIATE_TEST_SUITE_P(Bodies, HttpPeersLargeBody,
                         ::testing::Values(LargeBodyCase{"Utf8", "utf-8", "UTF-8", 6 << 20},
                                           LargeBodyCase{"Gbk", "gbk", "GBK", 3 << 20},
                                           LargeBodyCase{"Gb18030WhenUnnamed", nullptr, "GB18030", 3 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RedirectCase
{
    const char* name;
    std::vector<Redirect> redirects;
    std::string start;
    bool followed;
    int serverRequests; // the requests nginx sees in all attempts, the final page's included
};

class HttpPeersRedirect : public ::testing::TestWithParam<RedirectCase>
{};

// Redirects are followed up to ten in a row, and the header text is the final response's alone. The
// eleventh is refused: the attempt fails, and each of the three attempts follows the same ten without
// ever asking for the final page.
TEST_P(HttpPeersRedirect, FollowedUpToTen)
{
    TempDir site("tolvane-site");
    site.write("page.html", finalPage);
    NginxServer server({site.path(), GetParam().redirects, {}, std::nullopt, ""});

    HttpClient client(widen(server.url(GetParam().start)));
    const bool ok = client.Exchange(u"GET");
    EXPECT_EQ(server.requestCount(GetParam().serverRequests), GetParam().serverRequests);
    const bool finalPageAsked = server.accessLog().find("GET /page.html ") != std::string::npos;
    EXPECT_EQ(finalPageAsked, GetParam().followed);
    if (GetParam().followed) {
        ASSERT_TRUE(ok) << client.getLastError();
        EXPECT_EQ(firstLine(client.HeaderText()), u"HTTP/1.1 200 OK");
        EXPECT_FALSE(contains(client.HeaderText(), "Location:"));
        EXPECT_EQ(client.getStatusText(), u"200");
        EXPECT_EQ(client.BodyText(), widen(finalPage));
        // The chain holds nginx's every answer, oldest first, and ends with the final head.
        const std::u16string& chain = client.ResponseChainText();
        std::size_t heads = 0;
        for (std::size_t at = chain.find(u"HTTP/1.1 "); at != std::u16string::npos;
             at = chain.find(u"\r\n\r\nHTTP/1.1 ", at + 1))
            ++heads;
        EXPECT_EQ(heads, static_cast<std::size_t>(GetParam().serverRequests));
        EXPECT_EQ(client.getRedirectCount(), static_cast<std::uint32_t>(GetParam().serverRequests - 1));
        EXPECT_EQ(firstLine(chain).substr(0, 11), u"HTTP/1.1 30");
        ASSERT_GE(chain.size(), client.HeaderText().size());
        EXPECT_EQ(chain.substr(chain.size() - client.HeaderText().size()), client.HeaderText());
        EXPECT_EQ(client.getFinalUrl(), widen(server.url("/page.html")));
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(client.getLastError(), redirectFailed);
        EXPECT_FALSE(contains(client.BodyText(), "the final page"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chains, HttpPeersRedirect,
    ::testing::Values(RedirectCase{"Permanent", {{"/moved", "/page.html", 301}}, "/moved", true, 2},
                      RedirectCase{"Ten", redirectChain("/chain", 10, "/page.html"), "/chain/10", true, 11},
                      RedirectCase{"Eleven", redirectChain("/chain", 11, "/page.html"), "/chain/11", false,
                                   33}),
    [](const auto& info) { return std::string(info.param.name); });

// A redirect from HTTPS to plain HTTP is not followed: the redirect itself is the response, and the plain
// server never hears of it.
TEST(HttpPeersRedirectFromTls, ToPlainHttpRefused)
{
    TestCertificates certificates;
    TempDir site("tolvane-site");
    site.write("page.html", finalPage);
    NginxServer plain({site.path(), {}, {}, std::nullopt, ""});
    NginxServer secure({site.path(),
                        {{"/down", plain.url("/page.html"), 302}},
                        {},
                        certificates.issue(CertificateKind::SelfSigned),
                        ""});

    HttpClient client(widen(secure.url("/down")));
    client.setCheckCertificates(false);
    EXPECT_TRUE(client.Exchange(u"GET")) << client.getLastError();
    EXPECT_EQ(client.getStatusText(), u"302");
    EXPECT_EQ(secure.requestCount(1), 1);
    EXPECT_EQ(plain.requestCount(0, std::chrono::milliseconds(300)), 0);
    EXPECT_FALSE(contains(client.BodyText(), "the final page"));
}

// --- aria2c: a POST to its JSON-RPC -----------------------------------------------------------------

// The daemon answers a POSTed call with its own secret and refuses one with another: the body reaches
// the server whole, and the answer, which is JSON and no HTML document, is complete at once.
TEST(HttpPeersAria2, JsonRpcPost)
{
    Aria2Daemon aria2;
    for (const bool rightSecret : {true, false}) {
        SCOPED_TRACE(rightSecret ? "right secret" : "wrong secret");
        const std::string call =
            R"({"jsonrpc":"2.0","id":"t","method":"aria2.getVersion","params":["token:)" +
            (rightSecret ? aria2.secret() : std::string("not-the-secret")) + R"("]})";
        HttpClient client(widen(aria2.rpcUrl()));
        client.setExtraHeaders(u"Content-Type: application/json");
        client.setSendData(reinterpret_cast<const std::uint8_t*>(call.data()),
                           static_cast<std::uint32_t>(call.size()));
        ASSERT_TRUE(client.Exchange(u"POST")) << client.getLastError();
        if (rightSecret) {
            EXPECT_EQ(client.getStatusText(), u"200");
            EXPECT_TRUE(contains(client.BodyText(), R"("version":)"))
                << std::string(client.BodyText().begin(), client.BodyText().end());
        } else {
            EXPECT_TRUE(contains(client.BodyText(), "Unauthorized"));
        }
    }
}

} // namespace
