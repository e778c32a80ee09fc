#include "platform/net/user_proxy.h"

#include <cstdlib>
#include <mutex>
#include <proxy.h>
#include <string_view>

namespace tolvane::net {

namespace {

struct ProxyList
{
    char** entries = nullptr;
    ~ProxyList()
    {
        if (entries != nullptr)
            px_proxy_factory_free_proxies(entries);
    }
};

// libproxy answers with the proxy a script chose but does not say that a script chose it. A script is
// named in the environment as "pac+URL" or "wpad://"; the desktop's automatic mode is not visible here, so
// its answer is treated as a plain proxy and carries the next attempt instead of this one.
bool scriptConfigured()
{
    for (const char* variable : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr)
            continue;
        std::string_view text(value);
        if (text.rfind("pac+", 0) == 0 || text.rfind("wpad:", 0) == 0)
            return true;
    }
    return false;
}

// libcurl's spelling of a libproxy answer, or empty for a kind libcurl cannot use.
std::string curlProxyFor(std::string_view entry)
{
    for (std::string_view scheme :
         {"http://", "https://", "socks4://", "socks4a://", "socks5://", "socks5h://"}) {
        if (entry.rfind(scheme, 0) == 0)
            return std::string(entry);
    }
    if (entry.rfind("socks://", 0) == 0)
        return "socks5://" + std::string(entry.substr(8));
    return {};
}

} // namespace

UserProxyAnswer userProxyFor(const std::string& url)
{
    // One factory for the life of the process, never freed: freeing one unloads libproxy's modules, and
    // the JavaScript engine that ran a proxy auto-configuration script still has threads of its own
    // running in the code that goes (measured: a crash in the engine's thread right after the free). The
    // factory also keeps a fetched script for the next URL. Its calls are serialised here, whatever
    // libproxy does itself.
    static std::mutex mutex;
    static pxProxyFactory* const factory = px_proxy_factory_new();
    UserProxyAnswer answer;
    if (factory == nullptr)
        return answer;
    std::lock_guard lock(mutex);
    ProxyList list;
    list.entries = px_proxy_factory_get_proxies(factory, url.c_str());
    if (list.entries == nullptr || list.entries[0] == nullptr)
        return answer;
    // The first entry libcurl can use decides; libproxy puts the preferred one first.
    for (char** entry = list.entries; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        if (text.rfind("direct://", 0) == 0) {
            answer.kind = UserProxyAnswer::Kind::Direct;
            return answer;
        }
        std::string proxy = curlProxyFor(text);
        if (!proxy.empty()) {
            answer.kind = scriptConfigured() ? UserProxyAnswer::Kind::Script : UserProxyAnswer::Kind::Plain;
            answer.proxy = proxy;
            return answer;
        }
    }
    return answer;
}

} // namespace tolvane::net
