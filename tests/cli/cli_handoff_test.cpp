// --aria2 against a real aria2c: the items of a fetched page reach it as the window's download button
// hands them over (resolved against the page, the page as Referer, the fetch's User-Agent), the files
// arrive, and what happened is told on standard error.

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "cli_process.h"
#include "support/aria2_daemon.h"
#include "support/peer_process.h"
#include "support/test_http_server.h"

using namespace std::chrono_literals;
using tolvane::peers::Aria2Daemon;
using tolvane::peers::readFile;
using tolvane::peers::RefusingPort;
using tolvane::test::CliRun;
using tolvane::test::CliSetup;
using tolvane::test::httpResponse;
using tolvane::test::ReceivedRequest;
using tolvane::test::Reply;
using tolvane::test::runCli;
using tolvane::test::TestHttpServer;

namespace {

// /start redirects to /pages/index.html, whose links are written four ways and once as mail; every other
// path is a file that says where it was asked for.
class LinkSite
{
public:
    LinkSite()
    {
        const std::string port = std::to_string(server.port());
        page = "<html><body>\n<a href=\"/files/x.png\">x</a> <a href=\"img/a.jpg?v=1&amp;w=2\">a</a>\n"
               "<a href=\"//127.0.0.1:" +
               port + "/y.png\">y</a> <a href=\"http://127.0.0.1:" + port +
               "/z.txt\">z</a>\n<a href=\"mailto:someone@example.com\">write</a>\n</body></html>";
        server.setHandler([this](const ReceivedRequest& request) -> Reply {
            if (request.target == "/start")
                return {httpResponse(302, "Location: /pages/index.html\r\n", "")};
            if (request.target == "/pages/index.html")
                return {httpResponse(200, "Content-Type: text/html; charset=utf-8\r\n", page)};
            return {
                httpResponse(200, "Content-Type: application/octet-stream\r\n", "file at " + request.target)};
        });
    }

    TestHttpServer server;
    std::string page;
};

// Waits until `path` holds `text`, as aria2 writes its files in its own time.
bool fileHolds(const std::string& path, const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (readFile(path) != text) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(CliHandoff, ItemsOfAFetchedPageReachARealAria2)
{
    LinkSite site;
    Aria2Daemon aria2;
    const CliSetup environment{
        {"TOLVANE_ARIA2_RPC=" + aria2.rpcUrl(), "TOLVANE_ARIA2_SECRET=" + aria2.secret()}, "", false};
    const CliRun run = runCli({"--aria2", "--engine", "atl", "-e", "href=\"{[^\"]*}\"", "-A", "Fetcher/2",
                               site.server.url("/start")},
                              environment);
    EXPECT_EQ(run.status, 0);
    // The items as found, on standard output; what aria2 took, on standard error.
    EXPECT_EQ(run.out,
              "/files/x.png\nimg/a.jpg?v=1&amp;w=2\n//127.0.0.1:" + std::to_string(site.server.port()) +
                  "/y.png\nhttp://127.0.0.1:" + std::to_string(site.server.port()) +
                  "/z.txt\nmailto:someone@example.com\n");
    EXPECT_EQ(run.err, "tolvane-cli: 已交给 aria2：4 个任务，文件保存在 " + aria2.downloadDir() +
                           "。\n1 项不是可下载的地址，没有发送（mailto：1 项）。\n");
    const std::pair<const char*, const char*> files[] = {{"x.png", "/files/x.png"},
                                                         {"a.jpg", "/pages/img/a.jpg?v=1&w=2"},
                                                         {"y.png", "/y.png"},
                                                         {"z.txt", "/z.txt"}};
    for (const auto& [name, target] : files)
        EXPECT_TRUE(fileHolds(aria2.downloadDir() + "/" + name, std::string("file at ") + target)) << name;
    // Each file was asked for with the page (where the redirect led) as Referer and the fetch's User-Agent.
    for (const auto& [name, target] : files) {
        bool asked = false;
        for (const ReceivedRequest& request : site.server.requests()) {
            if (request.target != target)
                continue;
            asked = true;
            EXPECT_EQ(request.header("Referer"), site.server.url("/pages/index.html")) << target;
            EXPECT_EQ(request.header("User-Agent"), "Fetcher/2") << target;
        }
        EXPECT_TRUE(asked) << target;
    }

    // --quiet keeps a complete hand-off quiet.
    const CliRun quiet =
        runCli({"-q", "--aria2", "-e", "http://[^\"]*\\.txt", site.server.url("/start")}, environment);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST(CliHandoff, Aria2NotRunningIsToldAndFailsTheRun)
{
    LinkSite site;
    RefusingPort nobody;
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(nobody.port()) + "/jsonrpc";
    const CliRun run = runCli({"--aria2", "-e", "http://[^\"]*", site.server.url("/start")},
                              CliSetup{{"TOLVANE_ARIA2_RPC=" + endpoint, "LANG=en_US.UTF-8"}, "", false});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "tolvane-cli: aria2 is not running: nothing answers at " + endpoint +
                  ", and no item was sent. The README section \"Downloading with aria2\" says how to "
                  "start it.\n");
}

} // namespace
