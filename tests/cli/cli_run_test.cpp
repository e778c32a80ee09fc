// How a tolvane-cli run goes as a whole: batches in order or as they complete, one failure among many,
// every exit status, the language of its messages, the bound on a URL's time, a closed pipe, Ctrl+C and the
// progress line on a terminal.

#include <chrono>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"
#include "cli_process.h"
#include "support/peer_process.h"

using namespace std::chrono_literals;
using tolvane::peers::RefusingPort;
using tolvane::peers::TempDir;
using tolvane::test::CliProcess;
using tolvane::test::CliRun;
using tolvane::test::CliSetup;
using tolvane::test::httpResponse;
using tolvane::test::kPage;
using tolvane::test::PageServer;
using tolvane::test::ReceivedRequest;
using tolvane::test::Reply;
using tolvane::test::runCli;
using tolvane::test::TestHttpServer;
using json = nlohmann::json;

namespace {

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// Page n answers "<p>n</p>" with a link to /file/n.
class NumberedServer
{
public:
    NumberedServer()
    {
        server.setHandler([](const ReceivedRequest& request) -> Reply {
            const std::string n = request.target.substr(request.target.rfind('/') + 1);
            return {httpResponse(200, "Content-Type: text/html\r\n",
                                 "<p>" + n + "</p><a href=\"/file/" + n + "\">f</a>")};
        });
    }
    std::string url(int n) const
    {
        return "127.0.0.1:" + std::to_string(server.port()) + "/p/" + std::to_string(n);
    }

    TestHttpServer server;
};

TEST(CliBatch, OneFailedUrlDoesNotStopTheRestAndOrderHolds)
{
    NumberedServer pages;
    RefusingPort refusing;
    const std::string failing = "127.0.0.1:" + std::to_string(refusing.port()) + "/down";
    std::string list;
    std::vector<std::string> expected;
    for (int n = 0; n < 12; ++n) {
        list += (n == 5 ? failing : pages.url(n)) + "\n";
        expected.push_back(n == 5 ? failing : pages.url(n));
    }

    // From standard input: one JSON line per URL, in input order, the failed one with its error.
    const CliRun run = runCli({"--json-lines", "-j", "4", "-"}, CliSetup{{}, list, false});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tolvane-cli: " + failing + ": 无法连接到服务器：连接被拒绝。\n");
    const std::vector<std::string> out = lines(run.out);
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const json object = json::parse(out[i]);
        EXPECT_EQ(object["requested"], expected[i]);
        if (i == 5) {
            EXPECT_EQ(object["error"]["code"], 12029);
        } else {
            EXPECT_EQ(object["status"], 200);
            EXPECT_EQ(object["body"],
                      "<p>" + std::to_string(i) + "</p><a href=\"/file/" + std::to_string(i) + "\">f</a>");
        }
    }

    // From a file with comments and blank lines, searching: the items in input order; --json gives one
    // array.
    TempDir folder("tolvane-cli");
    const std::string file = folder.write("urls.txt", "# the pages\n\n" + list + "  \n");
    const CliRun items = runCli({"--input", file, "-j", "3", "--engine", "atl", "-e", "href=\"{[^\"]*}\""});
    EXPECT_EQ(items.status, 2);
    std::string links;
    for (int n = 0; n < 12; ++n)
        links += n == 5 ? "" : "/file/" + std::to_string(n) + "\n";
    EXPECT_EQ(items.out, links);
    const json array = json::parse(runCli({"--json", "--input", file}).out);
    ASSERT_TRUE(array.is_array());
    ASSERT_EQ(array.size(), expected.size());
    EXPECT_EQ(array[11]["requested"], expected[11]);
}

TEST(CliBatch, UnorderedWritesEachResultAsItCompletes)
{
    // The first page is held back until the test has read the three after it.
    TestHttpServer server;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.setHandler([released](const ReceivedRequest& request) -> Reply {
        Reply reply{httpResponse(200, "", request.target)};
        if (request.target == "/held")
            reply.beforeBody = [released] { released.wait(); };
        return reply;
    });
    std::string list;
    for (const char* path : {"/held", "/a", "/b", "/c"})
        list += server.url(path) + "\n";
    CliProcess process({"--unordered", "--json-lines", "-j", "4", "-"}, CliSetup{{}, list, false});
    process.waitFor([](const CliRun& sofar) { return lines(sofar.out).size() == 3; });
    release.set_value();
    const CliRun run = process.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> out = lines(run.out);
    ASSERT_EQ(out.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(json::parse(out[i])["body"], "/held");
    EXPECT_EQ(json::parse(out[3])["body"], "/held");
}

TEST(CliExit, EveryStatusAsScriptsBranchOnIt)
{
    PageServer page;
    RefusingPort refusing;
    const std::string url = page.bare("/final");
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string err; // the start of standard error
    };
    const Case cases[] = {
        {"fetched", {url}, 0, ""},
        {"found", {"-e", "href", url}, 0, ""},
        {"nothing found", {"-e", "nowhere", url}, 1, ""},
        {"fetch failed", {"127.0.0.1:" + std::to_string(refusing.port())}, 2, "tolvane-cli: 127.0.0.1:"},
        {"found, but a fetch failed",
         {"-e", "href", url, "127.0.0.1:" + std::to_string(refusing.port())},
         2,
         "tolvane-cli: 127.0.0.1:"},
        {"bad Boost pattern", {"-e", "(a", url}, 3, "tolvane-cli: 正则表达式搜索失败"},
        {"bad ATL pattern", {"--engine", "atl", "-e", "{a", url}, 3, "tolvane-cli: 正则表达式搜索失败"},
        {"unknown option", {"--bogus", url}, 4, "tolvane-cli: 命令行有误"},
        {"no URL", {}, 4, "tolvane-cli: 命令行有误：没有要获取的网址。"},
        {"bad header",
         {"-H", "no colon here", url},
         4,
         "tolvane-cli: 命令行有误：请求头“no colon here”无效：缺少冒号：每行应写作“名称: 值”。\n"},
        {"cookie on two lines",
         {"-b", "a=1\r\nX-Injected: 1", url},
         4,
         "tolvane-cli: 命令行有误：Cookie 文本无效：值中不能有回车符或换行符。\n"},
        {"count without a pattern", {"-c", url}, 4, "tolvane-cli: 命令行有误"},
        {"UTF-16 without a file", {"--utf16", url}, 4, "tolvane-cli: 命令行有误"},
        {"unknown charset",
         {"--charset", "klingon", url},
         4,
         "tolvane-cli: 命令行有误：不认识的编码“klingon”"},
        {"no jobs", {"-j", "0", url}, 4, "tolvane-cli: 命令行有误"},
        {"unknown engine", {"--engine", "pcre", "-e", "a", url}, 4, "tolvane-cli: 命令行有误"},
        {"aria2 without a pattern", {"--aria2", url}, 4, "tolvane-cli: 命令行有误"},
        {"bad body limit", {"--max-body", "3X", url}, 4, "tolvane-cli: 命令行有误：内容上限“3X”无效"},
        {"help", {"--help"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
        if (c.status >= 3) {
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST(CliExit, BadPatternNamesReasonAndPlaceInTheUsersLanguage)
{
    struct Case
    {
        const char* language;
        std::string engine;
        std::string pattern;
        std::string err;
    };
    const Case cases[] = {
        {"LANG=zh_CN.UTF-8", "boost", "中文(a)(b",
         "tolvane-cli: 正则表达式搜索失败，请检查表达式是否正确！\n"
         "原因：“(”和“)”不成对。\n"
         "位置：第 6 个字符。\n"
         "  中文(a)(b\n"
         "         ^\n"},
        {"LANG=en_US.UTF-8", "boost", "中文(a)(b",
         "tolvane-cli: The regular expression search failed. Please check the expression!\n"
         "Reason: \"(\" and \")\" do not pair up.\n"
         "Position: character 6.\n"
         "  中文(a)(b\n"
         "         ^\n"},
        // The built-in engine points at the unit its error concerns: here the quantifier with nothing
        // before it to repeat.
        {"LANG=en_US.UTF-8", "atl", "ab|*c",
         "tolvane-cli: The regular expression search failed. Please check the expression!\n"
         "Reason: \"*\", \"+\" or \"?\" has nothing before it to repeat.\n"
         "Position: character 4.\n"
         "  ab|*c\n"
         "     ^\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language + (" " + c.pattern));
        // The pattern is refused before anything is fetched: the URL is never asked for.
        const CliRun run = runCli({"--engine", c.engine, "-e", c.pattern, "127.0.0.1:9/never"},
                                  CliSetup{{c.language}, "", false});
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(CliLanguage, TheEnvironmentPicksItAsForTheWindow)
{
    RefusingPort refusing;
    const std::string url = "127.0.0.1:" + std::to_string(refusing.port());
    const std::string english = "Cannot connect to the server: the connection was refused.";
    const std::string chinese = "无法连接到服务器：连接被拒绝。";
    struct Case
    {
        std::vector<std::string> environment;
        std::string message;
    };
    const Case cases[] = {
        {{"LANG=en_US.UTF-8"}, english},
        {{"LANG=zh_CN.UTF-8"}, chinese},
        {{"LC_ALL=en_GB.UTF-8", "LANG=zh_CN.UTF-8"}, english},
        {{"LC_MESSAGES=en_US.UTF-8", "LANG=zh_CN.UTF-8"}, english},
        {{"LANGUAGE=de:en", "LANG=zh_CN.UTF-8"}, english},
        {{"LANGUAGE=fr:zh_CN:en", "LANG=en_US.UTF-8"}, chinese},
        // German alone is not spoken: the texts as written.
        {{"LANG=de_DE.UTF-8"}, chinese},
        {{"LC_ALL=C"}, chinese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.front());
        const CliRun run = runCli({url}, CliSetup{c.environment, "", false});
        EXPECT_EQ(run.err, "tolvane-cli: " + url + ": " + c.message + "\n");
    }
    EXPECT_NE(runCli({"--help"}, CliSetup{{"LANG=en_US.UTF-8"}, "", false})
                  .out.find("Usage: tolvane-cli [OPTIONS]"),
              std::string::npos);
}

TEST(CliLimits, MaxTimeEndsAServerThatTrickles)
{
    // A byte every 100 ms, without end: only -m ends the fetch, for this URL alone.
    PageServer page;
    TestHttpServer trickle;
    Reply reply{httpResponse(200, "Content-Type: text/plain\r\n", "", false), 1, 100ms};
    reply.after = Reply::After::Endless;
    trickle.setReply(reply);
    const CliRun run = runCli({"-m", "1", "--json-lines", trickle.url("/slow"), page.bare("/final")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tolvane-cli: " + trickle.url("/slow") + ": 连接超时：服务器没有及时响应。\n");
    const std::vector<std::string> out = lines(run.out);
    ASSERT_EQ(out.size(), 2u);
    const json slow = json::parse(out[0]);
    EXPECT_EQ(slow["error"]["code"], 12002);
    EXPECT_EQ(slow["status"], 200);
    EXPECT_EQ(json::parse(out[1])["body"], kPage);
}

TEST(CliLimits, BodyLimitKeepsWhatItAllowsAndSaysSo)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "Content-Type: text/plain\r\n", std::string(4096, 'a'))});
    struct Case
    {
        std::vector<std::string> options;
        std::vector<std::string> environment;
        std::size_t kept;
        std::string limit;
    };
    const Case cases[] = {
        {{"--max-body", "1K"}, {}, 1024, "1 KiB"},
        {{}, {"TOLVANE_MAX_BODY=2K"}, 2048, "2 KiB"},
        // The option wins over the environment.
        {{"--max-body", "1000"}, {"TOLVANE_MAX_BODY=2K"}, 1000, "1000 B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        std::vector<std::string> arguments = c.options;
        arguments.push_back(server.url("/big"));
        const CliRun run = runCli(arguments, CliSetup{c.environment, "", false});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, std::string(c.kept, 'a'));
        EXPECT_EQ(run.err, "tolvane-cli: " + server.url("/big") + ": 响应内容超过 " + c.limit +
                               "，只保留了前 " + c.limit + "\n");
    }
}

TEST(CliPipe, AClosedPipeEndsTheRunQuietly)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "Content-Type: text/plain\r\n", std::string(8 << 20, 'a'))});
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
    };
    std::vector<std::string> batch{"--json-lines", "-j", "2"};
    for (int n = 0; n < 40; ++n)
        batch.push_back(server.url("/" + std::to_string(n)));
    const Case cases[] = {{"one page", {server.url("/")}}, {"a batch", batch}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliProcess process(c.arguments);
        process.readOutput(100);
        process.closeOutput(); // as `| head -c 100` does
        const CliRun run = process.finish();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
    }
}

TEST(CliStop, InterruptEndsTheRunCleanly)
{
    TestHttpServer server;
    Reply stall{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nstarted"};
    stall.after = Reply::After::Stall;
    server.setReply(stall);
    CliProcess process({server.url("/stalls")});
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (server.requestCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(server.requestCount(), 1u);
    ::kill(process.pid(), SIGINT);
    const CliRun run = process.finish();
    EXPECT_EQ(run.status, 128 + SIGINT);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST(CliProgress, ShownOnATerminalOnly)
{
    // The last page is held back until the progress line has counted the others.
    NumberedServer pages;
    TestHttpServer held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Reply reply{httpResponse(200, "", "held")};
    reply.beforeBody = [released] { released.wait(); };
    held.setReply(reply);
    CliProcess process({pages.url(1), pages.url(2), held.url("/held")},
                       CliSetup{{"LANG=en_US.UTF-8"}, "", true});
    process.waitFor([](const CliRun& sofar) { return sofar.err.find("2/3 URLs") != std::string::npos; });
    release.set_value();
    const CliRun run = process.finish();
    EXPECT_EQ(run.status, 0);
    // The line is redrawn in place and cleared at the end.
    EXPECT_EQ(run.err.front(), '\r');
    EXPECT_EQ(run.err.substr(run.err.size() - 4), "\r\033[K");

    // --quiet on a terminal, and any run whose standard error is not one, show nothing.
    const CliRun quiet = runCli({"--quiet", pages.url(1), pages.url(2)}, CliSetup{{}, "", true});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(runCli({pages.url(1), pages.url(2)}).err, "");
}

} // namespace
