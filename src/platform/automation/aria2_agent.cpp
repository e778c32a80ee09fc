#include "platform/automation/aria2_agent.h"

#include <cstdlib>
#include <curl/curl.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QString>

#include "platform/automation/automation_exception.h"
#include "platform/net/curl_handle.h"
#include "platform/net/winhttp_errors.h"
#include "platform/ui/translation.h"

namespace platform::automation {
namespace {

size_t appendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

QString trimmed(const std::u16string& text)
{
    return QString::fromStdU16String(text).trimmed();
}

// What a failed call tells the user: `source`, a text of the context "Aria2Agent", translated, with
// `argument` in place of its "%1".
std::u16string failureText(const char* source, const QString& argument = {})
{
    QString text = QCoreApplication::translate("Aria2Agent", source);
    if (!argument.isNull())
        text = text.arg(argument);
    return text.toStdU16String();
}

} // namespace

bool isLoopbackRpcUrl(std::string_view text)
{
    using tolvane::net::urlPart;
    const tolvane::net::CurlUrl url(curl_url());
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

std::optional<Aria2Endpoint> aria2EndpointFromEnvironment()
{
    Aria2Endpoint endpoint;
    if (std::string url = environment("TOLVANE_ARIA2_RPC"); !url.empty())
        endpoint.url = std::move(url);
    endpoint.secret = environment("TOLVANE_ARIA2_SECRET");
    if (!isLoopbackRpcUrl(endpoint.url))
        return std::nullopt;
    return endpoint;
}

std::shared_ptr<Aria2Agent> Aria2Agent::create()
{
    std::optional<Aria2Endpoint> endpoint = aria2EndpointFromEnvironment();
    return endpoint ? create(std::move(*endpoint)) : nullptr;
}

std::shared_ptr<Aria2Agent> Aria2Agent::create(Aria2Endpoint endpoint)
{
    if (!isLoopbackRpcUrl(endpoint.url))
        return nullptr;
    std::shared_ptr<Aria2Agent> agent(new Aria2Agent(std::move(endpoint)));
    // A wrong secret still counts as aria2 being there: the first task then reports the refusal.
    if (!agent->post(QStringLiteral("aria2.getVersion"), {}, kProbeTimeout).answered)
        return nullptr;
    return agent;
}

Variant Aria2Agent::Invoke(DISPID member, std::uint16_t flags, const std::vector<Variant>& args)
{
    if (flags != DISPATCH_METHOD)
        throw AutomationException(DISP_E_MEMBERNOTFOUND,
                                  failureText(QT_TRANSLATE_NOOP("Aria2Agent", "下载管理器不支持这种调用。")));
    switch (member) {
    case kAddTask: {
        if (args.size() != 8)
            throw AutomationException(DISP_E_BADPARAMCOUNT, failureText(QT_TRANSLATE_NOOP(
                                                                "Aria2Agent", "下载任务的参数个数不对。")));
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (typeOf(args[i]) != (i < 5 ? VT_BSTR : VT_I4))
                throw AutomationException(
                    DISP_E_TYPEMISMATCH,
                    failureText(QT_TRANSLATE_NOOP("Aria2Agent", "下载任务的参数类型不对。")));
        }
        // The item line ends in a line feed that aria2 would take into the path.
        const QString url = trimmed(std::get<std::u16string>(args[0]));
        const QString folder = trimmed(std::get<std::u16string>(args[2]));
        QJsonObject options;
        // A drive path such as the hand-off's "C:\" means "wherever aria2 downloads"; only an absolute
        // path of this system is passed on.
        if (folder.startsWith(u'/'))
            options.insert(QStringLiteral("dir"), folder);
        call(QStringLiteral("aria2.addUri"), QJsonArray{QJsonArray{url}, options}, kCallTimeout);
        return {};
    }
    case kCommitTasks:
        if (!args.empty())
            throw AutomationException(DISP_E_BADPARAMCOUNT, failureText(QT_TRANSLATE_NOOP(
                                                                "Aria2Agent", "提交下载任务不需要参数。")));
        return std::int32_t{0};
    default:
        throw AutomationException(DISP_E_MEMBERNOTFOUND,
                                  failureText(QT_TRANSLATE_NOOP("Aria2Agent", "下载管理器没有这个成员。")));
    }
}

QJsonValue Aria2Agent::call(const QString& method, QJsonArray params, std::chrono::milliseconds timeout)
{
    const Answer answer = post(method, std::move(params), timeout);
    if (!answer.answered) {
        throw AutomationException(
            DISP_E_EXCEPTION, failureText(QT_TRANSLATE_NOOP("Aria2Agent", "下载管理器 aria2 没有应答：%1"),
                                          platform::ui::fetchFailureText(answer.transportError)));
    }
    if (answer.body.contains(QStringLiteral("error"))) {
        const QString message =
            answer.body.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
        throw AutomationException(
            DISP_E_EXCEPTION,
            withoutSecret(
                failureText(QT_TRANSLATE_NOOP("Aria2Agent", "下载管理器 aria2 拒绝了请求：%1"), message)));
    }
    if (!answer.body.contains(QStringLiteral("result")))
        throw AutomationException(DISP_E_EXCEPTION, failureText(QT_TRANSLATE_NOOP(
                                                        "Aria2Agent", "下载管理器 aria2 的应答无法识别。")));
    return answer.body.value(QStringLiteral("result"));
}

Aria2Agent::Answer Aria2Agent::post(const QString& method, QJsonArray params,
                                    std::chrono::milliseconds timeout)
{
    if (!m_endpoint.secret.empty())
        params.prepend(QStringLiteral("token:") + QString::fromStdString(m_endpoint.secret));
    const QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("id"), QString::number(m_nextId++)},
                              {QStringLiteral("method"), method},
                              {QStringLiteral("params"), params}};
    const QByteArray payload = QJsonDocument(request).toJson(QJsonDocument::Compact);

    Answer answer;
    tolvane::net::CurlHandle curl;
    if (!curl.valid() || !curl.setHeaderLines({"Content-Type: application/json"})) {
        answer.transportError = tolvane::net::winErrorFromCurl(CURLE_FAILED_INIT);
        return answer;
    }
    std::string received;
    CURL* h = curl.easy;
    curl_easy_setopt(h, CURLOPT_URL, m_endpoint.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
    // The token must reach aria2 and nothing else: no proxy from the environment, no redirect.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 1000L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);
    const CURLcode result = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK || status == 0) {
        // A reply without a status line is no HTTP answer either.
        answer.transportError =
            tolvane::net::winErrorFromCurl(result != CURLE_OK ? result : CURLE_WEIRD_SERVER_REPLY);
        return answer;
    }
    answer.answered = true;
    const QJsonDocument reply = QJsonDocument::fromJson(QByteArray::fromStdString(received));
    if (reply.isObject())
        answer.body = reply.object();
    return answer;
}

std::u16string Aria2Agent::withoutSecret(std::u16string text) const
{
    if (m_endpoint.secret.empty())
        return text;
    const std::u16string secret = QString::fromStdString(m_endpoint.secret).toStdU16String();
    for (std::size_t at = text.find(secret); at != std::u16string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), u"***");
    return text;
}

} // namespace platform::automation
