#pragma once

// "THUNDERAGENT.Agent" on Linux: hands download tasks to aria2 (aria2c --enable-rpc) over its JSON-RPC.
//
// Members, as the main dialog calls them:
//   2  add a task: eight arguments (five strings, three integers). The first is the URL, white space
//      around it removed; the third is the folder, where "C:\" (or nothing) means aria2's own download
//      folder and an absolute path is given to aria2 as "dir". The others are accepted and not used.
//      One aria2.addUri at once; a refusal, or no answer, fails the call.
//   3  commit the tasks: aria2 starts each task as it arrives, so there is nothing left to do; returns 0.
//
// The endpoint is http://127.0.0.1:6800/jsonrpc unless TOLVANE_ARIA2_RPC names another; it must be plain
// HTTP to a loopback address (127.0.0.1, localhost or [::1]), since the secret travels with every request.
// The secret comes from TOLVANE_ARIA2_SECRET and goes out only as the "token:" parameter: it is never
// logged, shown or put into an error's text.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QJsonArray>
#include <QJsonObject>

#include "platform/automation/dispatch_object.h"

namespace platform::automation {

struct Aria2Endpoint
{
    std::string url = "http://127.0.0.1:6800/jsonrpc";
    std::string secret; // empty: aria2 runs without one
};

// Whether `url` is an RPC endpoint the secret may be sent to: http on a loopback host, with no user
// name or password in it.
bool isLoopbackRpcUrl(std::string_view url);

// The endpoint from TOLVANE_ARIA2_RPC and TOLVANE_ARIA2_SECRET; nothing when the URL is not acceptable.
std::optional<Aria2Endpoint> aria2EndpointFromEnvironment();

class Aria2Agent : public DispatchObject
{
public:
    static constexpr std::u16string_view kProgId = u"THUNDERAGENT.Agent";
    static constexpr DISPID kAddTask = 2;
    static constexpr DISPID kCommitTasks = 3;

    // How long creation waits for aria2.getVersion. Nothing listening is known at once on loopback (the
    // connection is refused); the bound is for a listener that does not answer. aria2 holds back its
    // answer to a wrong secret for about two seconds, and that answer must still arrive.
    static constexpr std::chrono::milliseconds kProbeTimeout{5000};
    // How long a task may take to be accepted.
    static constexpr std::chrono::milliseconds kCallTimeout{10000};

    // The object for the environment's endpoint; null when the endpoint is not acceptable or nothing
    // answers there. Any answer, an error included, makes the object.
    static std::shared_ptr<Aria2Agent> create();
    static std::shared_ptr<Aria2Agent> create(Aria2Endpoint endpoint);

    Variant Invoke(DISPID member, std::uint16_t flags, const std::vector<Variant>& args) override;

    // One JSON-RPC call with the secret in front of `params`. The reply's "result", or throws
    // AutomationException for no answer or an "error" reply.
    QJsonValue call(const QString& method, QJsonArray params, std::chrono::milliseconds timeout);

private:
    explicit Aria2Agent(Aria2Endpoint endpoint) : m_endpoint(std::move(endpoint)) {}

    struct Answer
    {
        bool answered = false;            // an HTTP reply came back
        std::uint32_t transportError = 0; // why no reply came, as a WinHTTP number
        QJsonObject body;                 // the JSON-RPC reply, empty when the reply was not one
    };
    Answer post(const QString& method, QJsonArray params, std::chrono::milliseconds timeout);
    // `text` with every occurrence of the secret masked.
    std::u16string withoutSecret(std::u16string text) const;

    Aria2Endpoint m_endpoint;
    int m_nextId = 1;
};

} // namespace platform::automation
