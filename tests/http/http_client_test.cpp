#include <gtest/gtest.h>

#include "http/http_client.h"
#include "support/test_http_server.h"

using tolvane::test::httpResponse;
using tolvane::test::Reply;
using tolvane::test::TestHttpServer;

namespace {

std::u16string wide(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

} // namespace

TEST(HttpClientTest, PlainGetGivesHeaderAndBody)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "Content-Type: text/plain; charset=utf-8\r\n", "hello")});
    HttpClient client(wide(server.url("/a?b=1")));
    ASSERT_TRUE(client.Exchange(u"get"));
    EXPECT_EQ(client.BodyText(), u"hello");
    EXPECT_EQ(client.HeaderText(),
              u"HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n\r\n");
    ASSERT_EQ(server.requestCount(), 1u);
    auto request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/a?b=1");
    EXPECT_EQ(request.header("User-Agent"), "WinHttpClient");
    EXPECT_EQ(request.headerCount("Accept"), 0u);
    EXPECT_EQ(request.headerCount("Accept-Encoding"), 0u);
}
