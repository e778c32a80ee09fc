#pragma once

// What the HttpClient tests share: one reply fetched by a fresh client from a fresh server.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_client.h"
#include "support/test_http_server.h"

namespace tolvane::test {

inline std::u16string wide(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment
{
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved;
};

// What is left after fetching one reply from a fresh server with a fresh client.
struct Fetched
{
    bool ok = false;
    std::uint32_t lastError = 0;
    std::string failureDetail;
    std::u16string header, body, charset, charsetUsed, cookies, status;
    std::uint32_t contentLength = 0, bodyLength = 0;
    std::string bytes; // the body as it arrived
    std::size_t requests = 0;
};

// Only the receive limit is set: the in-process server accepts and reads at once, and a stalled answer
// must end by that limit alone. A body limit of 0 leaves the client's own.
inline Fetched fetch(std::vector<Reply> replies, const std::u16string& method = u"GET",
                     std::int32_t receiveTimeout = 30000, std::uint64_t bodyLimit = 0)
{
    TestHttpServer server;
    server.setReplies(std::move(replies));
    HttpClient client(wide(server.url("/")));
    client.setTimeouts(0, 0, 0, receiveTimeout);
    if (bodyLimit != 0)
        client.setBodyLimit(bodyLimit);
    Fetched result;
    result.ok = client.Exchange(method);
    result.lastError = client.getLastError();
    result.failureDetail = client.getFailureDetail();
    result.header = client.HeaderText();
    result.body = client.BodyText();
    result.charset = client.getCharset();
    result.charsetUsed = client.getCharsetUsed();
    result.cookies = client.getResponseCookies();
    result.status = client.getStatusText();
    result.contentLength = client.getContentLength();
    result.bodyLength = client.getBodyLength();
    if (client.getBodyBytes() != nullptr) {
        EXPECT_EQ(client.getBodyBytes()[client.getBodyLength()], 0) << "the zero after the body";
        result.bytes.assign(reinterpret_cast<const char*>(client.getBodyBytes()), client.getBodyLength());
    }
    result.requests = server.requestCount();
    return result;
}

} // namespace tolvane::test
