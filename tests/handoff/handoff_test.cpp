// The hand-off in the core against a recording aria2 endpoint: the in-process test server answers the
// JSON-RPC calls as aria2 does and keeps every request, so each case is checked at the JSON that would
// reach aria2.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "handoff/aria2_handoff.h"
#include "http/http_client.h"
#include "platform/net/text_decoding.h"
#include "support/peer_process.h"
#include "support/test_http_server.h"

namespace tolvane::handoff {
namespace {

using json = nlohmann::json;
using test::Reply;
using test::TestHttpServer;

constexpr const char* kSecret = "s3cret-for-the-test";
constexpr const char* kUserAgent = "TolvaneTest/1.0";
constexpr const char* kDownloads = "/home/someone/Downloads";

Reply jsonReply(const json& body)
{
    return {test::httpResponse(200, "Content-Type: application/json\r\n", body.dump())};
}

// Answers as aria2 does: getVersion and getGlobalOption, and addUri with a GID, except that it refuses
// a task whose URI contains "refuse-me", with a message that repeats the token it was sent.
class RecordingAria2
{
public:
    RecordingAria2()
    {
        server.setHandler([](const test::ReceivedRequest& request) {
            const json call = json::parse(request.body, nullptr, false);
            json reply = {{"jsonrpc", "2.0"}, {"id", call.value("id", "")}};
            const std::string method = call.value("method", "");
            const json params = call.value("params", json::array());
            if (method == "aria2.getVersion") {
                reply["result"] = {{"version", "1.36.0"}};
            } else if (method == "aria2.getGlobalOption") {
                reply["result"] = {{"dir", kDownloads}, {"max-concurrent-downloads", "5"}};
            } else if (method == "aria2.addUri" && params.size() > 1 &&
                       params[1].dump().find("refuse-me") != std::string::npos) {
                reply["error"] = {{"code", 1}, {"message", "No URI to download (" + params[0].dump() + ")"}};
            } else if (method == "aria2.addUri") {
                reply["result"] = "2089b05ecca3d829";
            } else {
                reply["error"] = {{"code", 1}, {"message", "No such method"}};
            }
            return jsonReply(reply);
        });
    }

    Aria2Endpoint endpoint() const { return {server.url("/jsonrpc"), kSecret}; }

    // The JSON-RPC requests of one method, in order.
    std::vector<json> calls(const std::string& method) const
    {
        std::vector<json> found;
        for (const test::ReceivedRequest& request : server.requests()) {
            json call = json::parse(request.body, nullptr, false);
            if (call.is_object() && call.value("method", "") == method)
                found.push_back(std::move(call));
        }
        return found;
    }
    // The URIs of the addUri calls, in order.
    std::vector<std::string> sentUris() const
    {
        std::vector<std::string> uris;
        for (const json& call : calls("aria2.addUri"))
            uris.push_back(call["params"][1][0].get<std::string>());
        return uris;
    }

    TestHttpServer server;
};

HandoffReport runHandOff(RecordingAria2& aria2, const MatchResultList& items, const std::string& pageUrl,
                         const std::u16string& document = {})
{
    Aria2Receiver receiver(aria2.endpoint(), untranslated);
    return handOff(items, {pageUrl, document, kUserAgent}, receiver);
}

std::u16string wide(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// --- What each item becomes --------------------------------------------------------------------------

struct SentCase
{
    const char* name;
    const char* item;
    const char* page;     // the page's URL
    const char* document; // the page's text, for its <base href>
    const char* sent;     // the URL that reaches aria2
};

// A page whose address has a query and a fragment: both belong to the page, not to its links.
constexpr const char* kPage = "http://site.example/dir/page.html?q=1#top";

const SentCase kSentCases[] = {
    {"RootRelative", "/files/x.png", kPage, "", "http://site.example/files/x.png"},
    {"Relative", "img/a.jpg", kPage, "", "http://site.example/dir/img/a.jpg"},
    {"DotRelative", "./img/a.jpg", kPage, "", "http://site.example/dir/img/a.jpg"},
    {"ParentRelative", "../up/b.zip", kPage, "", "http://site.example/up/b.zip"},
    {"AboveTheRoot", "../../../c.zip", kPage, "", "http://site.example/c.zip"},
    {"SchemeRelative", "//cdn.example/y.png", kPage, "", "http://cdn.example/y.png"},
    {"SchemeRelativeOnHttps", "//cdn.example/y.png", "https://site.example/p", "",
     "https://cdn.example/y.png"},
    {"QueryOnly", "?page=2", kPage, "", "http://site.example/dir/page.html?page=2"},
    {"FragmentOnly", "#part", kPage, "", "http://site.example/dir/page.html?q=1#part"},
    {"Absolute", "http://other.example:8080/z.txt?a=b", kPage, "", "http://other.example:8080/z.txt?a=b"},
    {"AbsoluteFtp", "ftp://files.example/pub/a.iso", kPage, "", "ftp://files.example/pub/a.iso"},
    {"AmpersandEntity", "get?id=1&amp;kind=2", kPage, "", "http://site.example/dir/get?id=1&kind=2"},
    {"DecimalReference", "get?id=1&#38;kind=2", kPage, "", "http://site.example/dir/get?id=1&kind=2"},
    {"HexReference", "get?id=1&#x26;kind=2", kPage, "", "http://site.example/dir/get?id=1&kind=2"},
    {"QuotesAndSpaceAround", " \t\"img/a.jpg\" \n", kPage, "", "http://site.example/dir/img/a.jpg"},
    {"QuoteReferencesAround", "&quot;img/a.jpg&quot;", kPage, "", "http://site.example/dir/img/a.jpg"},
    {"SpaceInside", "my file.txt?x=a b", kPage, "", "http://site.example/dir/my%20file.txt?x=a%20b"},
    {"NonAscii", "图片/ü.png", kPage, "", "http://site.example/dir/%E5%9B%BE%E7%89%87/%C3%BC.png"},
    {"BaseHrefRootRelative", "img/a.jpg", kPage, "<html><head><base href=\"/assets/\"></head>",
     "http://site.example/assets/img/a.jpg"},
    {"BaseHrefAbsolute", "img/a.jpg", kPage, "<HEAD><BASE target=_self HREF='http://cdn.example/v2/'>",
     "http://cdn.example/v2/img/a.jpg"},
    {"BaseHrefUnquoted", "a.jpg", kPage, "<base href=//cdn.example/v3/>", "http://cdn.example/v3/a.jpg"},
    {"FirstBaseHrefCounts", "a.jpg", kPage, "<base target=x><base href=/one/><base href=/two/>",
     "http://site.example/one/a.jpg"},
    {"BasefontIsNoBase", "a.jpg", kPage, "<basefont href=/no/>", "http://site.example/dir/a.jpg"},
    {"BaseHrefBetweenAttributes", "a.jpg", kPage, "<p>text<base target='>' href='/q/' data-x='>'>",
     "http://site.example/q/a.jpg"},
    {"BaseHrefLeavesAbsoluteAlone", "http://other.example/z.txt", kPage, "<base href=/assets/>",
     "http://other.example/z.txt"},
    {"Magnet", "magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a&amp;dn=a+b", kPage, "",
     "magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a&dn=a+b"},
};

void PrintTo(const SentCase& c, std::ostream* out)
{
    *out << c.name;
}

class ItemSent : public ::testing::TestWithParam<SentCase>
{};

TEST_P(ItemSent, ReachesAria2ResolvedWithRefererAndUserAgent)
{
    const SentCase& c = GetParam();
    RecordingAria2 aria2;
    const std::string document = c.document;
    const std::u16string text =
        net::decodeUtf8(reinterpret_cast<const std::uint8_t*>(document.data()), document.size());
    const HandoffReport report = runHandOff(
        aria2, {net::decodeUtf8(reinterpret_cast<const std::uint8_t*>(c.item), std::strlen(c.item))}, c.page,
        text);
    // A window that lets go of a searched text keeps only the stretch the base is read from.
    EXPECT_EQ(documentBase(baseElement(text), c.page), documentBase(text, c.page));
    EXPECT_EQ(report.sent, 1u);
    EXPECT_TRUE(report.complete());
    const std::vector<json> calls = aria2.calls("aria2.addUri");
    ASSERT_EQ(calls.size(), 1u);
    const json expected = json::array({"token:" + std::string(kSecret),
                                       json::array({c.sent}),
                                       {{"referer", refererFor(c.page)}, {"user-agent", kUserAgent}}});
    EXPECT_EQ(calls[0]["params"], expected) << calls[0].dump();
}

INSTANTIATE_TEST_SUITE_P(Handoff, ItemSent, ::testing::ValuesIn(kSentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Referer, IsThePageWithoutFragmentOrCredentials)
{
    EXPECT_EQ(refererFor("http://site.example/dir/page.html?q=1#top"),
              "http://site.example/dir/page.html?q=1");
    EXPECT_EQ(refererFor("https://me:pw@site.example/p"), "https://site.example/p");
    EXPECT_EQ(refererFor(""), "");
}

struct SkippedCase
{
    const char* name;
    const char* item;
    const char* page;
    SkipReason reason;
    const char* scheme;
};

const SkippedCase kSkippedCases[] = {
    {"JavaScript", "javascript:void(0)", kPage, SkipReason::Scheme, "javascript"},
    {"Mailto", "MAILTO:someone@example.com", kPage, SkipReason::Scheme, "mailto"},
    {"Data", "data:image/png;base64,iVBORw0KGgo=", kPage, SkipReason::Scheme, "data"},
    {"FileUrl", "file:///etc/passwd", kPage, SkipReason::Scheme, "file"},
    {"DrivePath", "C:\\Users\\me\\a.png", kPage, SkipReason::LocalPath, ""},
    {"Empty", " \"\" ", kPage, SkipReason::NotAUrl, ""},
    {"BadPort", "http://site.example:99999/x", kPage, SkipReason::NotAUrl, ""},
    {"RelativeWithoutPage", "img/a.jpg", "", SkipReason::NoPage, ""},
    {"SchemeRelativeWithoutPage", "//cdn.example/y.png", "", SkipReason::NoPage, ""},
};

void PrintTo(const SkippedCase& c, std::ostream* out)
{
    *out << c.name;
}

class ItemSkipped : public ::testing::TestWithParam<SkippedCase>
{};

TEST_P(ItemSkipped, IsCountedAndNotSent)
{
    const SkippedCase& c = GetParam();
    RecordingAria2 aria2;
    const HandoffReport report = runHandOff(aria2, {wide(c.item), u"http://site.example/ok.txt"}, c.page);
    EXPECT_EQ(aria2.sentUris(), std::vector<std::string>{"http://site.example/ok.txt"});
    EXPECT_EQ(report.sent, 1u);
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].reason, c.reason);
    EXPECT_EQ(report.skipped[0].scheme, c.scheme);
    EXPECT_EQ(report.skipped[0].count, 1u);
    EXPECT_TRUE(report.complete());
}

INSTANTIATE_TEST_SUITE_P(Handoff, ItemSkipped, ::testing::ValuesIn(kSkippedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CharacterReferences, DecodeOnlyWhatNamesACharacter)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a&amp;b&lt;&gt;&quot;&apos;", "a&b<>\"'"},
        {"&#20013;&#x6587;", "中文"},
        {"&#X41;&#0;&#xD800;&#99999999999;", "A\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"&amp &bogus; &#; &#x; &#12a; &", "&amp &bogus; &#; &#x; &#12a; &"},
        {"&AMP;", "&AMP;"},
        {"&amp;amp;", "&amp;"},
    };
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(decodeCharacterReferences(text), decoded) << text;
}

// A redirected fetch: relative links resolve against where the page came from, not where it was asked
// for, and that address is the Referer; the User-Agent is the one the fetch sent.
TEST(Handoff, ResolvesAgainstTheFinalUrlOfARedirectedFetch)
{
    TestHttpServer site;
    site.setHandler([&](const test::ReceivedRequest& request) {
        if (request.target == "/start")
            return Reply{test::httpResponse(302, "Location: /pages/list.html\r\n", "")};
        return Reply{test::httpResponse(200, "Content-Type: text/html\r\n",
                                        "<a href=\"files/a.txt\">a</a> <a href=\"/b.txt\">b</a>")};
    });
    HttpClient client(wide(site.url("/start")));
    client.setUserAgent(u"TolvaneTest/2.0");
    ASSERT_TRUE(client.Exchange(u"GET"));
    const std::string finalUrl = net::toUtf8(client.getFinalUrl());
    ASSERT_EQ(finalUrl, site.url("/pages/list.html"));

    RecordingAria2 aria2;
    Aria2Receiver receiver(aria2.endpoint(), untranslated);
    const std::u16string body = client.BodyText();
    const HandoffReport report =
        handOff({u"files/a.txt", u"/b.txt"}, {finalUrl, body, net::toUtf8(client.getUserAgent())}, receiver);
    EXPECT_EQ(report.sent, 2u);
    EXPECT_EQ(aria2.sentUris(),
              (std::vector<std::string>{site.url("/pages/files/a.txt"), site.url("/b.txt")}));
    for (const json& call : aria2.calls("aria2.addUri")) {
        EXPECT_EQ(call["params"][2]["referer"], finalUrl);
        EXPECT_EQ(call["params"][2]["user-agent"], "TolvaneTest/2.0");
    }
    EXPECT_EQ(site.requests().back().header("User-Agent"), "TolvaneTest/2.0");
}

// --- The run and its report --------------------------------------------------------------------------

TEST(Handoff, ReportsTheTasksAndWhereTheFilesGo)
{
    RecordingAria2 aria2;
    const HandoffReport report = runHandOff(
        aria2,
        {u"a.txt", u"javascript:go()", u"b.txt", u"mailto:x@example.com", u"javascript:stop()", u"C:\\x"},
        kPage);
    EXPECT_EQ(report.sent, 2u);
    EXPECT_EQ(report.skippedCount(), 4u);
    EXPECT_EQ(report.downloadDir, kDownloads);
    EXPECT_EQ(handoffReportText(report, untranslated),
              "已交给 aria2：2 个任务，文件保存在 /home/someone/Downloads。\n"
              "4 项不是可下载的地址，没有发送（javascript：2 项，mailto：1 项，本地路径：1 项）。");
    // The folder is asked for once the tasks are in.
    EXPECT_EQ(aria2.calls("aria2.getGlobalOption").size(), 1u);
    EXPECT_NE(aria2.server.requests().back().body.find("getGlobalOption"), std::string::npos);
}

TEST(Handoff, EmptyListSendsNothingAndSaysSo)
{
    RecordingAria2 aria2;
    const HandoffReport report = runHandOff(aria2, {}, kPage);
    EXPECT_TRUE(report.complete());
    EXPECT_EQ(aria2.calls("aria2.addUri").size(), 0u);
    EXPECT_EQ(handoffReportText(report, untranslated), "没有可交给 aria2 的项目。");
}

TEST(Handoff, RefusedItemEndsTheRunAndIsNamed)
{
    RecordingAria2 aria2;
    const MatchResultList items = {u"a.txt", u"javascript:x()",       u"refuse-me?x=%41&amp;y",
                                   u"b.txt", u"mailto:m@example.com", u"c.txt"};
    const HandoffReport report = runHandOff(aria2, items, kPage);
    EXPECT_EQ(aria2.sentUris(), (std::vector<std::string>{"http://site.example/dir/a.txt",
                                                          "http://site.example/dir/refuse-me?x=%41&y"}));
    ASSERT_TRUE(report.refusal);
    EXPECT_EQ(report.refusal->position, 3u);
    EXPECT_EQ(report.refusal->url, "http://site.example/dir/refuse-me?x=%41&y");
    EXPECT_EQ(report.refusal->notSent, 2u);
    EXPECT_EQ(report.sent, 1u);
    EXPECT_EQ(report.items, report.sent + report.skippedCount() + 1 + report.refusal->notSent);
    EXPECT_FALSE(report.complete());
    const std::string text = handoffReportText(report, untranslated);
    // The URL's "%41" stays as it is, and the token aria2 repeated is masked.
    EXPECT_EQ(text, "aria2 没有接受第 3 项：http://site.example/dir/refuse-me?x=%41&y\n"
                    "下载管理器 aria2 拒绝了请求：No URI to download (\"token:***\")\n"
                    "其后的 2 项没有发送。\n"
                    "已交给 aria2：1 个任务，文件保存在 /home/someone/Downloads。\n"
                    "2 项不是可下载的地址，没有发送（javascript：1 项，mailto：1 项）。");
}

TEST(Handoff, NothingListeningMeansNotRunningAndNothingSent)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(peers::freeLoopbackPort()) + "/jsonrpc";
    Aria2Receiver receiver({url, kSecret}, untranslated);
    const HandoffReport report = handOff({u"http://site.example/a.txt"}, {kPage, {}, kUserAgent}, receiver);
    EXPECT_EQ(report.opened, TaskReceiver::Opened::NotRunning);
    EXPECT_EQ(report.sent, 0u);
    const std::string text = handoffReportText(report, untranslated);
    EXPECT_EQ(text,
              "aria2 没有运行：" + url +
                  " 没有应答，没有发送任何项目。启动 aria2 的方法见 README 的“Downloading with aria2”一节。");
}

TEST(Handoff, EndpointsTheSecretMayNotGoToAreRefusedUnasked)
{
    RecordingAria2 aria2;
    const std::string withPassword =
        "http://user:pw-in-url@127.0.0.1:" + std::to_string(aria2.server.port()) + "/jsonrpc";
    Aria2Receiver receiver({withPassword, kSecret}, untranslated);
    const HandoffReport report = handOff({u"http://site.example/a.txt"}, {kPage, {}, kUserAgent}, receiver);
    EXPECT_EQ(report.opened, TaskReceiver::Opened::EndpointRefused);
    EXPECT_EQ(aria2.server.requestCount(), 0u);
    EXPECT_EQ(handoffReportText(report, untranslated).find("pw-in-url"), std::string::npos);
}

// --- The client -------------------------------------------------------------------------------------

TEST(Aria2Client, SendsTheSecretAsTokenAndNeverThroughAProxy)
{
    TestHttpServer proxy;
    const char* names[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    for (const char* name : names)
        ::setenv(name, proxy.url("/").c_str(), 1);
    RecordingAria2 aria2;
    Aria2Client client(aria2.endpoint());
    const bool answered = client.answers();
    const std::string dir = client.downloadDir();
    for (const char* name : names)
        ::unsetenv(name);
    EXPECT_TRUE(answered);
    EXPECT_EQ(dir, kDownloads);
    EXPECT_EQ(proxy.requestCount(), 0u);
    ASSERT_EQ(aria2.calls("aria2.getVersion").size(), 1u);
    EXPECT_EQ(aria2.calls("aria2.getVersion")[0]["params"], json::array({"token:" + std::string(kSecret)}));
}

TEST(Aria2Client, OnlyPlainLoopbackEndpointsAreAccepted)
{
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:6800/jsonrpc", true},
        {"http://localhost:6800/jsonrpc", true},
        {"http://[::1]:6800/jsonrpc", true},
        {"http://example.com:6800/jsonrpc", false},
        {"http://127.0.0.1.example.com/jsonrpc", false},
        {"http://user:pw@127.0.0.1:6800/jsonrpc", false},
        {"https://127.0.0.1:6800/jsonrpc", false},
        {"ws://127.0.0.1:6800/jsonrpc", false},
        {"aria2 please", false},
        {"", false},
    };
    for (const auto& [url, accepted] : cases)
        EXPECT_EQ(isLoopbackRpcUrl(url), accepted) << url;
}

TEST(UserText, ArgumentsAreFilledInOnePass)
{
    EXPECT_EQ(fillArguments("%1 then %2", {"a%2b%20", "c"}), "a%2b%20 then c");
    EXPECT_EQ(fillArguments("%1 and %3", {"x"}), "x and %3");
}

} // namespace
} // namespace tolvane::handoff
