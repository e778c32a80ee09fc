#pragma once

// Debian's tinyproxy as a real forward proxy for the tests: in the foreground, listening on 127.0.0.1
// only, admitting only 127.0.0.1, with its configuration and log in a temporary folder.

#include <chrono>
#include <string>
#include <vector>

#include "support/peer_process.h"

namespace tolvane::peers {

// Requests for sites that match `site` ("name", ".domain" or "address/bits", as tinyproxy reads them)
// are handed on to the HTTP proxy or server at `hostAndPort` instead of being resolved and connected
// directly. An HTTP server can stand in for that proxy: nginx answers the absolute-form request line.
struct UpstreamRule
{
    std::string site;
    std::string hostAndPort;
};

struct TinyproxyOptions
{
    // When user is not empty, the proxy asks for Basic authentication with these credentials (407
    // otherwise). They sit only in the configuration file, which only the owner can read.
    std::string user;
    std::string password;
    std::vector<UpstreamRule> upstreams;
};

class TinyproxyServer
{
public:
    // Starts tinyproxy and returns once it accepts connections; throws with its log when it cannot start.
    explicit TinyproxyServer(TinyproxyOptions options = {});
    ~TinyproxyServer();

    int port() const { return server.port; }
    // "127.0.0.1:port", as a proxy setting names it.
    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
    // "http://127.0.0.1:port", as the http_proxy variable names it.
    std::string url() const { return "http://" + address(); }
    std::string log() const;
    // The requests the proxy has read so far (authorised or not), from its log; waits up to `settle`
    // for at least `atLeast` of them, since the log line may come a moment after the client's answer.
    int requestCount(int atLeast = 0, std::chrono::milliseconds settle = std::chrono::seconds(2)) const;

private:
    TinyproxyOptions config;
    TempDir folder{"tolvane-tinyproxy"};
    ListeningChild server;
};

} // namespace tolvane::peers
