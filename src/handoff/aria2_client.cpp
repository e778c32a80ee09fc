/*
 * Sends JSON-RPC requests to aria2 over HTTP with libcurl and sorts each outcome into a result, a
 * refusal, no answer or an unreadable reply. The public operations build their parameters and go
 * through one shared call, which checks the endpoint, adds the secret, performs the request and
 * reads the reply. Failures come back as data in the answer, and a separate function turns them
 * into a sentence for the user. Each call sets up its own curl handle; the client itself keeps the
 * endpoint and a running request id.
 */
#include "handoff/aria2_client.h"

#include <cstdlib>
#include <curl/curl.h>

#include "platform/net/curl_handle.h"
#include "platform/net/translate_noop.h"
#include "platform/net/winhttp_errors.h"

namespace tolvane::handoff {
namespace {

using json = nlohmann::json;

// The texts keep the context of the automation object, whose texts they were first.
constexpr const char* kContext = "Aria2Agent";
constexpr char kRefused[] = TOLVANE_TRANSLATE_NOOP("Aria2Agent", "下载管理器 aria2 拒绝了请求：%1");
constexpr char kNoAnswer[] = TOLVANE_TRANSLATE_NOOP("Aria2Agent", "下载管理器 aria2 没有应答：%1");
constexpr char kUnreadable[] = TOLVANE_TRANSLATE_NOOP("Aria2Agent", "下载管理器 aria2 的应答无法识别。");

// curl may deliver one reply in several pieces, so each is appended. Returning anything other than
// the number of bytes offered would make curl abort the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// An unset variable and an empty one look the same to the callers. The null check is needed
// because a std::string cannot be built from a null pointer.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The text of a JSON value that should be a string; empty when it is not one.
std::string stringOf(const json& value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

} // namespace

bool isLoopbackRpcUrl(std::string_view text)
{
    using net::urlPart;
    const net::CurlUrl url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK)
        return false;
    const std::optional<std::string> scheme = urlPart(url.get(), CURLUPART_SCHEME);
    const std::optional<std::string> host = urlPart(url.get(), CURLUPART_HOST);
    if (scheme != "http" || !host)
        return false;
    // Credentials in the URL would be sent in the clear as well, and the token is the credential.
    if (urlPart(url.get(), CURLUPART_USER) || urlPart(url.get(), CURLUPART_PASSWORD))
        return false;
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

Aria2Endpoint aria2EndpointFromEnvironment()
{
    Aria2Endpoint endpoint;
    // An empty or unset variable leaves the default URL in place. The address is not checked here;
    // the client does that before it sends.
    if (std::string url = environment("TOLVANE_ARIA2_RPC"); !url.empty())
        endpoint.url = std::move(url);
    endpoint.secret = environment("TOLVANE_ARIA2_SECRET");
    return endpoint;
}

std::string aria2FailureText(const Aria2Answer& answer, const Translate& language)
{
    switch (answer.kind) {
    case Aria2Answer::Kind::Result:
        return {};
    case Aria2Answer::Kind::Refused:
        return fillArguments(language(kContext, kRefused), {answer.message});
    case Aria2Answer::Kind::NoAnswer: {
        // Two steps: the transport error becomes a sentence of its own with its number, and that
        // sentence then fills the %1 of kNoAnswer.
        const std::string reason =
            fillArguments(language(net::kFailureTextContext, net::failureMessageText(answer.transportError)),
                          {std::to_string(answer.transportError)});
        return fillArguments(language(kContext, kNoAnswer), {reason});
    }
    case Aria2Answer::Kind::Unreadable:
        break;
    }
    return language(kContext, kUnreadable);
}

Aria2Answer Aria2Client::call(std::string_view method, json params, std::chrono::milliseconds timeout)
{
    // Starts out as NoAnswer, so the early returns below only have to set transportError.
    Aria2Answer answer;
    if (!acceptable()) {
        answer.transportError = net::WinHttpInvalidUrl;
        return answer;
    }
    // The secret has to be the first element of an array, so anything else, such as null, is
    // replaced by an empty array. With the secret "abc", an aria2.getVersion call ends up with the
    // params ["token:abc"].
    if (!params.is_array())
        params = json::array();
    if (!m_endpoint.secret.empty())
        params.insert(params.begin(), "token:" + m_endpoint.secret);
    const json request = {{"jsonrpc", "2.0"},
                          {"id", std::to_string(m_nextId++)},
                          {"method", std::string(method)},
                          {"params", std::move(params)}};
    // Text that is not UTF-8 (a secret from the environment can be anything) is replaced, never thrown on.
    const std::string payload = request.dump(-1, ' ', false, json::error_handler_t::replace);

    net::CurlHandle curl;
    if (!curl.valid() || !curl.setHeaderLines({"Content-Type: application/json"})) {
        answer.transportError = net::winErrorFromCurl(CURLE_FAILED_INIT);
        return answer;
    }
    std::string received;
    CURL* h = curl.easy;
    curl_easy_setopt(h, CURLOPT_URL, m_endpoint.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
    // The token must reach aria2 and nothing else: no proxy from the environment, no redirect.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    // curl_easy_setopt is variadic and reads numeric options as long, so the L suffixes and the
    // casts below are required.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, which would be a problem in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 1000L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    // curl keeps the pointer and does not copy the data, so `payload` must live until
    // curl_easy_perform returns. Setting this option also makes the request a POST.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);
    const CURLcode result = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK || status == 0) {
        // A reply without a status line is no HTTP answer either.
        answer.transportError = net::winErrorFromCurl(result != CURLE_OK ? result : CURLE_WEIRD_SERVER_REPLY);
        return answer;
    }

    // From here on something did answer. Unreadable stands unless an "error" or a "result" is
    // found below. HTTP error statuses are not turned away, so a reason sent with status 400 still
    // gets read.
    answer.kind = Aria2Answer::Kind::Unreadable;
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
    // leaves by the next return.
    const json reply = json::parse(received, nullptr, false);
    if (!reply.is_object())
        return answer;
    // An "error" member decides before "result" is looked at. If it holds no message string, the
    // answer is still a refusal, with an empty reason.
    if (const auto error = reply.find("error"); error != reply.end()) {
        answer.kind = Aria2Answer::Kind::Refused;
        if (error->is_object()) {
            if (const auto message = error->find("message"); message != error->end())
                answer.message = withoutSecret(stringOf(*message));
        }
    } else if (const auto found = reply.find("result"); found != reply.end()) {
        answer.kind = Aria2Answer::Kind::Result;
        answer.result = *found;
    }
    return answer;
}

bool Aria2Client::answers()
{
    return call("aria2.getVersion", json::array(), kProbeTimeout).answered();
}

Aria2Answer Aria2Client::addUri(const std::string& uri, const std::string& referer,
                                const std::string& userAgent, const std::string& dir)
{
    json options = json::object();
    if (!referer.empty())
        options["referer"] = referer;
    if (!userAgent.empty())
        options["user-agent"] = userAgent;
    if (!dir.empty())
        options["dir"] = dir;
    // aria2 takes a list of URIs as sources of one and the same file, so the single address is
    // wrapped in an array of its own. The params become [["<uri>"], {...}], with an empty object
    // when no option is set.
    return call("aria2.addUri", json::array({json::array({uri}), std::move(options)}));
}

std::string Aria2Client::downloadDir()
{
    const Aria2Answer answer = call("aria2.getGlobalOption", json::array());
    // A refusal, silence, a missing "dir" and a "dir" that is no string all come out as an empty
    // text; the caller cannot tell them apart.
    if (!answer.ok() || !answer.result.is_object())
        return {};
    const auto dir = answer.result.find("dir");
    return dir != answer.result.end() ? stringOf(*dir) : std::string();
}

std::string Aria2Client::withoutSecret(std::string text) const
{
    const std::string& secret = m_endpoint.secret;
    // An empty secret is found at every position, so the loop below would never end without this
    // return.
    if (secret.empty())
        return text;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), "***");
    return text;
}

} // namespace tolvane::handoff
