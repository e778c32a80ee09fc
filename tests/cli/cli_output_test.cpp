// What tolvane-cli writes for one URL: the body and heads as they arrived, the items of both engines, the
// JSON object read back, a chosen charset, and the request settings as the server sees them.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "cli_process.h"
#include "platform/net/text_decoding.h"
#include "support/peer_process.h"
#include "support/tinyproxy_server.h"

using tolvane::peers::readFile;
using tolvane::peers::RefusingPort;
using tolvane::peers::TempDir;
using tolvane::test::CliRun;
using tolvane::test::httpResponse;
using tolvane::test::kFinalHead;
using tolvane::test::kPage;
using tolvane::test::kRedirectHead;
using tolvane::test::PageServer;
using tolvane::test::runCli;
using json = nlohmann::json;

namespace {

// The window's "Unicode text": UTF-16LE without a byte order mark.
std::string utf16le(const std::string& utf8)
{
    // Low byte first: 页 is U+9875 and becomes 0x75 0x98, while an ASCII letter gets a zero byte
    // after it.
    std::string bytes;
    for (char16_t unit :
         tolvane::net::decodeUtf8(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size())) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Runs the program once per case against the redirecting page and compares standard output, error
// output and the -o file byte for byte. The URL is given without a scheme, as the last argument.
TEST(CliOutput, BodyAndHeadsAsTheyArrived)
{
    PageServer page;
    TempDir folder("tolvane-cli");
    // Three cases write this same path one after another, so the exact comparison also shows that
    // -o replaces what was there instead of appending to it.
    const std::string file = folder.file("page.txt");
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        std::string out;
        std::string file; // what -o wrote
    };
    const Case cases[] = {
        {"body", {}, kPage, ""},
        {"heads then body", {"-i"}, kRedirectHead + kFinalHead + kPage, ""},
        {"heads only", {"--head"}, kRedirectHead + kFinalHead, ""},
        {"to a file", {"-o", file}, "", kPage},
        {"to a file as UTF-16LE", {"-o", file, "--utf16"}, "", utf16le(kPage)},
        {"heads and body to a file", {"--include", "--output", file}, "", kRedirectHead + kFinalHead + kPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.options;
        arguments.push_back(page.bare("/start"));
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        if (!c.file.empty()) {
            EXPECT_EQ(readFile(file), c.file);
        }
    }
}

TEST(CliSearch, BothEnginesCollectWhatTheWindowCollects)
{
    PageServer page;
    struct Case
    {
        std::vector<std::string> options;
        std::string out;
        // 1 when nothing was collected; that is not reported as an error, as standard error stays
        // empty.
        int status;
    };
    // The page writes its links as href, HREF and href, in that order. Ignoring case finds all
    // three; minding it finds two, which is why Y.jpg is missing from the atl results. `{<a}`
    // counts 2 for the same reason, as the middle tag is written <A. The pattern for png and jpg
    // counts 2 because z.txt does not match.
    const Case cases[] = {
        // Boost: whole matches, case ignored.
        {{"-e", "href=\"[^\"]*\""}, "href=\"/x.png\"\nHREF=\"Y.jpg\"\nhref=\"/z.txt\"\n", 0},
        {{"--engine", "boost", "-e", "[一-龥]+"}, "页面\n中文\n", 0},
        {{"-c", "-e", "\\.(png|jpg)"}, "2\n", 0},
        // MFC ATL: only what the braces capture, case minded; without braces nothing is collected.
        {{"--engine", "atl", "-e", "href=\"{[^\"]*}\""}, "/x.png\n/z.txt\n", 0},
        {{"--engine", "atl", "-e", "href=\"[^\"]*\""}, "", 1},
        {{"--engine", "atl", "-c", "-e", "{<a}"}, "2\n", 0},
        {{"-e", "nowhere"}, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        std::vector<std::string> arguments = c.options;
        arguments.push_back(page.bare("/start"));
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

TEST(CliJson, ObjectReadsBackAsWhatArrived)
{
    PageServer page;
    // An empty path leaves just host and port, ready for a path to be appended. `requested` keeps
    // the address as typed, while `url` has gained the scheme.
    const std::string base = "http://" + page.bare("");
    const CliRun run = runCli({"--json", "--engine", "atl", "-e", "href=\"{[^\"]*}\"", page.bare("/start")});
    // Stops the test here on failure, showing the error output, rather than going on to parse
    // output that may not be JSON.
    ASSERT_EQ(run.status, 0) << run.err;
    const json object = json::parse(run.out);
    EXPECT_EQ(object["requested"], page.bare("/start"));
    EXPECT_EQ(object["url"], base + "/start");
    EXPECT_EQ(object["final_url"], base + "/final");
    EXPECT_EQ(object["status"], 200);
    ASSERT_EQ(object["heads"].size(), 2u);
    EXPECT_EQ(object["heads"][0]["status"], 302);
    EXPECT_EQ(object["heads"][0]["text"], kRedirectHead);
    // Headers are a list of name and value pairs in order of arrival. Location directly follows
    // the status line, so it has index 0; in the final head Content-Type comes first and X-Test
    // has index 1.
    EXPECT_EQ(object["heads"][0]["headers"][0], json::array({"Location", "/final"}));
    EXPECT_EQ(object["heads"][1]["status"], 200);
    EXPECT_EQ(object["heads"][1]["text"], kFinalHead);
    EXPECT_EQ(object["heads"][1]["headers"][1], json::array({"X-Test", "one"}));
    // The JSON library turns a list of pairs that each begin with a string into an object, so this
    // compares against an object with the keys name and source.
    EXPECT_EQ(object["charset"], json({{"name", "UTF-8"}, {"source", "header"}}));
    EXPECT_EQ(object["body_length"], kPage.size());
    EXPECT_FALSE(object.contains("body"));
    EXPECT_EQ(object["error"], nullptr);
    EXPECT_EQ(object["count"], 2);
    ASSERT_EQ(object["items"].size(), 2u);
    // Positions are bytes of the body as written, past the Chinese text; the items stand on line 2.
    for (const json& item : object["items"]) {
        // `end` is one past the last byte. 页面 takes 6 bytes for 2 characters, so a start counted
        // in characters would be 4 too small for the first item and, with 中文 also before it, 8 too
        // small for the second.
        const std::size_t start = item["start"], end = item["end"];
        EXPECT_EQ(kPage.substr(start, end - start), item["text"].get<std::string>());
        EXPECT_EQ(item["line"], 2);
    }
    EXPECT_EQ(object["items"][1]["text"], "/z.txt");

    // Without -e the object carries the body instead of items; a failed fetch carries its error.
    const json plain = json::parse(runCli({"--json", page.bare("/final")}).out);
    EXPECT_EQ(plain["body"], kPage);
    EXPECT_FALSE(plain.contains("items"));
    RefusingPort refusing;
    const CliRun failed = runCli({"--json", "127.0.0.1:" + std::to_string(refusing.port()) + "/"});
    EXPECT_EQ(failed.status, 2);
    const json failure = json::parse(failed.out);
    EXPECT_EQ(failure["status"], nullptr);
    EXPECT_EQ(failure["heads"], json::array());
    EXPECT_EQ(failure["error"]["code"], 12029);
    // The text is Chinese although the child runs with LANG=C.UTF-8, which childEnvironment sets.
    EXPECT_EQ(failure["error"]["message"], "无法连接到服务器：连接被拒绝。");
}

TEST(CliCharset, ChosenCharsetDecodesAsTheWindowsChoiceDoes)
{
    // Latin-1 bytes under a header that says UTF-8.
    const std::string latin1 = "caf\xE9 na\xEFve";
    tolvane::test::TestHttpServer server;
    server.setReply({httpResponse(200, "Content-Type: text/plain; charset=utf-8\r\n", latin1)});
    const std::string url = server.url("/");
    struct Case
    {
        std::vector<std::string> options;
        std::string out;
        std::string charset;
        std::string source;
    };
    // In UTF-8 the bytes 0xE9 and 0xEF open longer sequences, but a space and a v follow them, so
    // each becomes one U+FFFD. ISO-8859-1 and windows-1252 both read them as é and ï, so those
    // cases differ only in the reported name: ISO-8859-1 is kept as given, while latin1 comes back
    // as windows-1252.
    const Case cases[] = {
        {{}, "caf\uFFFD na\uFFFDve", "UTF-8", "header"},
        {{"--charset", "ISO-8859-1"}, "café naïve", "ISO-8859-1", "chosen"},
        // A label the web's table knows stands for the encoding on the list.
        {{"--charset", "latin1"}, "café naïve", "windows-1252", "chosen"},
        {{"--charset", "windows-1252"}, "café naïve", "windows-1252", "chosen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        std::vector<std::string> arguments = c.options;
        arguments.push_back(url);
        EXPECT_EQ(runCli(arguments).out, c.out);
        arguments.push_back("--json");
        const json object = json::parse(runCli(arguments).out);
        EXPECT_EQ(object["charset"], json({{"name", c.charset}, {"source", c.source}}));
        EXPECT_EQ(object["body"], c.out);
    }
}

// The request that gets the redirect and the one that follows it must carry the same settings; a
// client that sent them only the first time would fail on the second pass of the loop.
TEST(CliRequest, SettingsReachTheServerOnEveryRequest)
{
    PageServer page;
    const CliRun run = runCli({"-A", "Agent/1.0", "-H", "X-One: 1", "--header", "X-Two: two words", "-b",
                               "a=1; b=2", page.bare("/start")});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto requests = page.server.requests();
    ASSERT_EQ(requests.size(), 2u); // the redirect and the page
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("User-Agent"), "Agent/1.0");
        EXPECT_EQ(request.header("X-One"), "1");
        EXPECT_EQ(request.header("X-Two"), "two words");
        EXPECT_EQ(request.header("Cookie"), "a=1; b=2");
    }
    // Without -A the window's user agent goes out.
    runCli({page.bare("/final")});
    EXPECT_EQ(page.server.requests().back().header("User-Agent"), "WinHttpClient");
}

TEST(CliRequest, ProxyCarriesTheRequest)
{
    PageServer page;
    tolvane::peers::TinyproxyServer proxy;
    const CliRun run = runCli({"-x", proxy.address(), page.bare("/final")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kPage);
    // The page would look the same if it had come over a direct connection; the proxy's own count
    // shows which way the request went.
    EXPECT_GE(proxy.requestCount(1), 1);
}

} // namespace
