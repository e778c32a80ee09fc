/*
 * Turns the options into a tinyproxy configuration, runs the proxy on it and learns what the proxy
 * did from its log. The constructor gives startListening a callback that, for a given port, writes
 * the configuration and creates the process. log() and requestCount() read the log file afresh on
 * each call, so they keep no state between calls.
 */
#include "support/tinyproxy_server.h"

#include <sys/stat.h>
#include <thread>

namespace tolvane::peers {
namespace {

// tinyproxy logs one such line, at level Connect and above, for every request line it reads.
constexpr std::string_view requestMark = "Request (file descriptor";

int countRequests(const std::string& log)
{
    int count = 0;
    for (std::size_t at = log.find(requestMark); at != std::string::npos; at = log.find(requestMark, at + 1))
        ++count;
    return count;
}

} // namespace

TinyproxyServer::TinyproxyServer(TinyproxyOptions options) : config(std::move(options))
{
    // Reads config, not options, which has already been moved from.
    server = startListening([this](int port) {
        std::string text = "Port " + std::to_string(port) +
                           "\n"
                           "Listen 127.0.0.1\n"
                           "Allow 127.0.0.1\n"
                           "Timeout 60\n"
                           "MaxClients 64\n"
                           "LogFile \"" +
                           folder.file("tinyproxy.log") +
                           "\"\n"
                           "LogLevel Connect\n";
        // A password without a user name is ignored.
        if (!config.user.empty())
            text += "BasicAuth " + config.user + " " + config.password + "\n";
        for (const UpstreamRule& rule : config.upstreams)
            text += "Upstream http " + rule.hostAndPort + " \"" + rule.site + "\"\n";
        const std::string path = folder.write("tinyproxy.conf", text);
        ::chmod(path.c_str(), 0600);
        return std::make_unique<ChildProcess>(std::vector<std::string>{"tinyproxy", "-d", "-c", path},
                                              folder.file("tinyproxy.log"));
    });
}

// Members are destroyed in reverse order of declaration: server first, then the folder holding its
// configuration and log.
TinyproxyServer::~TinyproxyServer() = default;

std::string TinyproxyServer::log() const
{
    return readFile(folder.file("tinyproxy.log"));
}

// Returns as soon as the count reaches atLeast, so a later request can still be missed. When the
// time runs out it returns the smaller count and does not throw. With atLeast 0 it reads the log
// once and never waits.
int TinyproxyServer::requestCount(int atLeast, std::chrono::milliseconds settle) const
{
    const auto deadline = std::chrono::steady_clock::now() + settle;
    int count = countRequests(log());
    while (count < atLeast && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = countRequests(log());
    }
    return count;
}

} // namespace tolvane::peers
