// HttpClient when memory runs out: a child process fetches under an address-space limit lower than the
// body needs.

#include <cstdio>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

#include "platform/net/body_limit.h"
#include "support/peer_process.h"
#include "support/test_http_server.h"

using tolvane::net::kMiB;
using tolvane::test::httpResponse;
using tolvane::test::Reply;
using tolvane::test::TestHttpServer;

// Under an address-space limit lower than the body needs, a child process fetches a body: the exchange
// ends with 8 and its sentence, and the process ends cleanly (no std::bad_alloc, no abort). An endless
// body runs out while it is read; a body that fits runs out when it is decoded.
TEST(MemoryExhaustionTest, MemoryThatRunsOutIsAFailureNotACrash)
{
    const std::string page = "<html>" + std::string(48 * kMiB, 'a') + "</html>";
    TestHttpServer server;
    server.setHandler([&](const tolvane::test::ReceivedRequest& request) {
        if (request.target == "/small")
            return Reply{httpResponse(200, "", "<html></html>")};
        if (request.target == "/page")
            return Reply{httpResponse(200, "Content-Type: text/html; charset=utf-8\r\n", page)};
        Reply endless{"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html>"};
        endless.after = Reply::After::Endless;
        return endless;
    });
    tolvane::peers::TempDir folder("tolvane-memory");
    for (const std::string path : {"/endless", "/page"}) {
        SCOPED_TRACE(path);
        const std::string log = folder.file("child.log");
        const int status = tolvane::peers::runToEnd(
            {TOLVANE_FETCH_CHILD, server.url("/small"), server.url(path), "128"}, log);
        const std::string output = tolvane::peers::readFile(log);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("ok 0 error 8 "), std::string::npos) << output;
        EXPECT_NE(output.find("message 内存不足\n"), std::string::npos) << output;
        std::cout << output;
        std::remove(log.c_str());
    }
}
