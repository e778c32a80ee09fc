#pragma once

// Debian's nginx as a real HTTP(S) server for the tests and benchmarks: one process of its own
// (no daemon, no master) with its prefix, configuration, pid file and logs in a temporary folder,
// listening on 127.0.0.1 only.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/peer_process.h"
#include "support/test_certificates.h"

namespace tolvane::peers {

// One redirect answered by nginx: a request for exactly `from` gets `status` with Location `to` (a path
// on the same server, sent as it stands, or an absolute URL).
struct Redirect
{
    std::string from;
    std::string to;
    int status = 302;
};

// A chain of `count` redirects: prefix/count leads to prefix/(count - 1) and so on, and prefix/1 leads to
// target. A client that asks for prefix/count must therefore follow `count` redirects to reach target.
std::vector<Redirect> redirectChain(std::string_view prefix, int count, std::string_view target,
                                    int status = 302);

// Names a charset in the Content-Type of the text types under a location prefix ("text/html; charset=...").
struct CharsetRule
{
    std::string locationPrefix;
    std::string charset;
};

struct NginxOptions
{
    std::string root; // the folder served; .html files go out as text/html
    std::vector<Redirect> redirects;
    std::vector<CharsetRule> charsets;
    std::optional<CertificateFiles> tls; // when set, the server speaks HTTPS only
    std::string extraServerDirectives;   // put into the server block as they stand
};

class NginxServer
{
public:
    // Starts nginx and returns once it accepts connections; throws with nginx's log when it cannot start.
    explicit NginxServer(NginxOptions options);
    ~NginxServer();

    int port() const { return server.port; }
    // "http://127.0.0.1:port/path" (https for a TLS server); path starts with "/".
    std::string url(std::string_view path) const;
    std::string accessLog() const;
    std::string errorLog() const;
    // The requests logged so far. nginx logs a request when its response has gone out, a moment after a
    // client may already have read it; the count waits up to `settle` for at least `atLeast` requests.
    int requestCount(int atLeast = 0, std::chrono::milliseconds settle = std::chrono::seconds(2)) const;

private:
    NginxOptions config;
    TempDir prefix{"tolvane-nginx"};
    ListeningChild server;
};

} // namespace tolvane::peers
