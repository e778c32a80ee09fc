#pragma once

// What the tolvane-cli tests share: a page behind a redirect, served with exact bytes by the in-process
// server, and a few text helpers.

#include <string>
#include <string_view>

#include "support/test_http_server.h"

namespace tolvane::test {

// A page with links written three ways, Chinese text and a CR LF line break, in UTF-8.
inline const std::string kPage = "<html><head><title>页面</title></head>\r\n"
                                 "<body><a href=\"/x.png\">X</a> <A HREF=\"Y.jpg\">y</A> 中文 "
                                 "<a href=\"/z.txt\">z</a></body></html>";

inline const std::string kRedirectHead =
    "HTTP/1.1 302 Found\r\nLocation: /final\r\nContent-Length: 0\r\n\r\n";

inline std::string finalHead(std::string_view contentType, std::size_t length)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(contentType) +
           "\r\nX-Test: one\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

inline const std::string kFinalHead = finalHead("text/html; charset=utf-8", kPage.size());

// /start redirects to /final, which holds kPage; anything else is not found.
class PageServer
{
public:
    PageServer()
    {
        server.setHandler([](const ReceivedRequest& request) -> Reply {
            if (request.target == "/start")
                return {kRedirectHead};
            if (request.target == "/final")
                return {kFinalHead + kPage};
            return {httpResponse(404, "Content-Type: text/plain\r\n", "missing")};
        });
    }
    // The address as a user types it: no scheme.
    std::string bare(std::string_view path) const
    {
        return "127.0.0.1:" + std::to_string(server.port()) + std::string(path);
    }

    TestHttpServer server;
};

} // namespace tolvane::test
