#pragma once

// aria2's JSON-RPC interface (aria2c --enable-rpc), as Tolvane hands download tasks to it.
//
// The endpoint is http://127.0.0.1:6800/jsonrpc unless TOLVANE_ARIA2_RPC names another; it must be plain
// HTTP to a loopback address (127.0.0.1, localhost or [::1]), since the secret travels with every request:
// a client for any other address sends nothing. The secret comes from TOLVANE_ARIA2_SECRET and goes out
// only as the "token:" parameter: it is never logged, shown or put into a text the user reads.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "handoff/user_text.h"

namespace tolvane::handoff {

inline constexpr const char* kDefaultRpcUrl = "http://127.0.0.1:6800/jsonrpc";

struct Aria2Endpoint
{
    std::string url = kDefaultRpcUrl;
    std::string secret; // empty: aria2 runs without one
};

// Whether `url` is an RPC endpoint the secret may be sent to: http on a loopback host, with no user
// name or password in it.
bool isLoopbackRpcUrl(std::string_view url);

// The endpoint TOLVANE_ARIA2_RPC and TOLVANE_ARIA2_SECRET name, acceptable or not.
Aria2Endpoint aria2EndpointFromEnvironment();

// aria2's answer to one call.
struct Aria2Answer
{
    enum class Kind
    {
        Result,     // aria2 did what was asked; `result` holds its answer
        Refused,    // aria2 answered with an error; `message` holds its reason
        NoAnswer,   // no HTTP answer came; `transportError` says why
        Unreadable, // an HTTP answer that is no JSON-RPC reply
    };
    Kind kind = Kind::NoAnswer;
    nlohmann::json result;
    std::string message;              // aria2's reason, the secret masked
    std::uint32_t transportError = 0; // in the fetch's numbering (platform/net/winhttp_errors.h)

    bool ok() const { return kind == Kind::Result; }
    // Whether anything answered at the endpoint.
    bool answered() const { return kind != Kind::NoAnswer; }
};

// The sentence that tells the user why a call failed: "下载管理器 aria2 拒绝了请求：<reason>" and the
// like. Empty for a result.
std::string aria2FailureText(const Aria2Answer& answer, const Translate& language);

class Aria2Client
{
public:
    // How long the first call waits. Nothing listening is known at once on loopback (the connection is
    // refused); the bound is for a listener that does not answer. aria2 holds back its answer to a wrong
    // secret for about two seconds, and that answer must still arrive.
    static constexpr std::chrono::milliseconds kProbeTimeout{5000};
    // How long any other call may take.
    static constexpr std::chrono::milliseconds kCallTimeout{10000};

    explicit Aria2Client(Aria2Endpoint endpoint) : m_endpoint(std::move(endpoint)) {}

    const std::string& url() const { return m_endpoint.url; }
    // Whether the endpoint may be used at all (isLoopbackRpcUrl). A client for another one sends nothing
    // and every call gets no answer.
    bool acceptable() const { return isLoopbackRpcUrl(m_endpoint.url); }

    // One JSON-RPC call, the secret put in front of `params` (a JSON array). No proxy of the environment
    // is used and no redirect followed: the request with the token goes to the endpoint and nowhere else.
    Aria2Answer call(std::string_view method, nlohmann::json params,
                     std::chrono::milliseconds timeout = kCallTimeout);

    // aria2.getVersion: whether aria2 answers at the endpoint. A refusal (a wrong secret) is an answer.
    bool answers();
    // aria2.addUri with one URI. `referer` and `userAgent` go with the task as aria2's "referer" and
    // "user-agent" options, `dir` as its "dir"; each only when not empty.
    Aria2Answer addUri(const std::string& uri, const std::string& referer, const std::string& userAgent,
                       const std::string& dir = {});
    // aria2's own download folder (the global "dir" option); empty when aria2 does not say.
    std::string downloadDir();

private:
    // `text` with every occurrence of the secret masked.
    std::string withoutSecret(std::string text) const;

    Aria2Endpoint m_endpoint;
    int m_nextId = 1;
};

} // namespace tolvane::handoff
