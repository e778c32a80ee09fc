#include "platform/automation/aria2_agent.h"

#include <QCoreApplication>
#include <QString>

#include "platform/automation/automation_exception.h"
#include "platform/ui/translation.h"

namespace platform::automation {
namespace {

std::string trimmed(const Variant& argument)
{
    return QString::fromStdU16String(std::get<std::u16string>(argument)).trimmed().toStdString();
}

// What a malformed call tells the user: `source`, a text of the context "Aria2Agent", translated.
std::u16string failureText(const char* source)
{
    return QCoreApplication::translate("Aria2Agent", source).toStdU16String();
}

void checkArguments(const std::vector<Variant>& args, std::size_t strings, std::size_t integers)
{
    if (args.size() != strings + integers)
        throw AutomationException(DISP_E_BADPARAMCOUNT,
                                  failureText(QT_TRANSLATE_NOOP("Aria2Agent", "下载任务的参数个数不对。")));
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (typeOf(args[i]) != (i < strings ? VT_BSTR : VT_I4))
            throw AutomationException(DISP_E_TYPEMISMATCH, failureText(QT_TRANSLATE_NOOP(
                                                               "Aria2Agent", "下载任务的参数类型不对。")));
    }
}

} // namespace

std::shared_ptr<Aria2Agent> Aria2Agent::create()
{
    return create(tolvane::handoff::aria2EndpointFromEnvironment());
}

std::shared_ptr<Aria2Agent> Aria2Agent::create(tolvane::handoff::Aria2Endpoint endpoint)
{
    std::shared_ptr<Aria2Agent> agent(new Aria2Agent(std::move(endpoint)));
    // A wrong secret still counts as aria2 being there: the first task then reports the refusal. A client
    // for an endpoint the secret may not go to sends nothing, so nothing answers it.
    if (!agent->m_client.answers())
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
        checkArguments(args, 5, 3);
        // The item line ends in a line feed that aria2 would take into the path.
        const std::string url = trimmed(args[0]);
        const std::string folder = trimmed(args[2]);
        // A drive path such as the hand-off's "C:\" means "wherever aria2 downloads"; only an absolute
        // path of this system is passed on.
        const tolvane::handoff::Aria2Answer answer =
            m_client.addUri(url, trimmed(args[4]), trimmed(args[3]), folder.starts_with('/') ? folder : "");
        if (!answer.ok())
            throw AutomationException(
                DISP_E_EXCEPTION,
                QString::fromStdString(tolvane::handoff::aria2FailureText(answer, platform::ui::coreText))
                    .toStdU16String());
        return {};
    }
    case kCommitTasks:
        if (!args.empty())
            throw AutomationException(DISP_E_BADPARAMCOUNT, failureText(QT_TRANSLATE_NOOP(
                                                                "Aria2Agent", "提交下载任务不需要参数。")));
        return std::int32_t{0};
    case kDownloadFolder:
        checkArguments(args, 0, 0);
        return QString::fromStdString(m_client.downloadDir()).toStdU16String();
    default:
        throw AutomationException(DISP_E_MEMBERNOTFOUND,
                                  failureText(QT_TRANSLATE_NOOP("Aria2Agent", "下载管理器没有这个成员。")));
    }
}

} // namespace platform::automation
