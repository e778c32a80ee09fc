/*
 * Writes an nginx configuration from the given options, runs nginx on it and reads its logs back.
 * The constructor stores the options first, since the function it passes to startListening reads
 * them on each attempt and rewrites nginx.conf for the port it gets. Requests are counted from the
 * access log, so a count shows what nginx has logged, not what clients have sent.
 */
#include "support/nginx_server.h"

#include <algorithm>
#include <thread>

namespace tolvane::peers {
namespace {

// Keeps a space or semicolon in the value from ending the nginx parameter. Nothing inside is
// escaped, so the value must hold no double quote of its own.
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

int countLines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

// With prefix "/r", count 3 and target "/end" this gives /r/3 to /r/2, /r/2 to /r/1 and /r/1 to
// /end. A count of 0 gives an empty chain.
std::vector<Redirect> redirectChain(std::string_view prefix, int count, std::string_view target, int status)
{
    std::vector<Redirect> chain;
    for (int step = count; step >= 1; --step) {
        const std::string next =
            step == 1 ? std::string(target) : std::string(prefix) + "/" + std::to_string(step - 1);
        chain.push_back({std::string(prefix) + "/" + std::to_string(step), next, status});
    }
    return chain;
}

NginxServer::NginxServer(NginxOptions options) : config(std::move(options))
{
    server = startListening([this](int port) {
        const std::string& dir = prefix.path();
        std::string serverBlock = "  server {\n"
                                  "    listen 127.0.0.1:" +
                                  std::to_string(port) + (config.tls ? " ssl" : "") +
                                  ";\n"
                                  "    server_name localhost;\n"
                                  "    root " +
                                  quoted(config.root) +
                                  ";\n"
                                  "    absolute_redirect off;\n";
        if (config.tls)
            serverBlock += "    ssl_certificate " + quoted(config.tls->certificate) + ";\n" +
                           "    ssl_certificate_key " + quoted(config.tls->key) + ";\n";
        // An exact location wins over a prefix one in nginx, so a redirect still applies under a
        // charset rule's prefix.
        for (const Redirect& redirect : config.redirects)
            serverBlock += "    location = " + quoted(redirect.from) + " { return " +
                           std::to_string(redirect.status) + " " + quoted(redirect.to) + "; }\n";
        for (const CharsetRule& rule : config.charsets)
            serverBlock +=
                "    location " + quoted(rule.locationPrefix) + " { charset " + rule.charset + "; }\n";
        // The newline keeps the closing brace off a last line that ends in a # comment.
        serverBlock += config.extraServerDirectives + "\n  }\n";

        // Without a daemon or a master the forked process is the server itself, so ChildProcess
        // watches and signals the right one. The temporary paths lie in the folder because an
        // ordinary user may not be able to write to nginx's default places.
        prefix.write("nginx.conf",
                     "daemon off;\n"
                     "master_process off;\n"
                     "worker_processes 1;\n"
                     "pid " +
                         quoted(dir + "/nginx.pid") +
                         ";\n"
                         "error_log " +
                         quoted(dir + "/error.log") +
                         " warn;\n"
                         "events { worker_connections 256; }\n"
                         "http {\n"
                         "  types { text/html html htm; text/plain txt; application/json json; }\n"
                         "  default_type application/octet-stream;\n"
                         "  access_log " +
                         quoted(dir + "/access.log") +
                         ";\n"
                         "  client_body_temp_path " +
                         quoted(dir + "/client_body") +
                         ";\n"
                         "  proxy_temp_path " +
                         quoted(dir + "/proxy") +
                         ";\n"
                         "  fastcgi_temp_path " +
                         quoted(dir + "/fastcgi") +
                         ";\n"
                         "  uwsgi_temp_path " +
                         quoted(dir + "/uwsgi") +
                         ";\n"
                         "  scgi_temp_path " +
                         quoted(dir + "/scgi") +
                         ";\n"
                         "  sendfile on;\n"
                         "  keepalive_timeout 30s;\n" +
                         serverBlock + "}\n");
        // -e: the error log before the configuration is read, which would otherwise go to /var/log.
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"nginx", "-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log"},
            dir + "/error.log"); // one log: nginx writes its own errors there too
    });
}

// Stops nginx through server before prefix removes its folder, since server is declared last.
NginxServer::~NginxServer() = default;

std::string NginxServer::url(std::string_view path) const
{
    return std::string(config.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) +
           std::string(path);
}

std::string NginxServer::accessLog() const
{
    return readFile(prefix.file("access.log"));
}

std::string NginxServer::errorLog() const
{
    return readFile(prefix.file("error.log"));
}

int NginxServer::requestCount(int atLeast, std::chrono::milliseconds settle) const
{
    // Reads the log at least once, even when settle is zero, and then about every 10 ms. It
    // returns as soon as atLeast is reached, so a request logged later is not in the count; after
    // the deadline the result may be below atLeast.
    const auto deadline = std::chrono::steady_clock::now() + settle;
    int count = countLines(accessLog());
    while (count < atLeast && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = countLines(accessLog());
    }
    return count;
}

} // namespace tolvane::peers
