#include "ui/main/items_handoff.h"

#include <QString>

#include "platform/automation/aria2_agent.h"
#include "platform/automation/dispatch_driver.h"
#include "ui/pages/text_page.h"

namespace {

using namespace platform::automation;
using tolvane::handoff::DownloadTask;
using tolvane::handoff::TaskReceiver;

std::u16string wide(const std::string& utf8)
{
    return QString::fromStdString(utf8).toStdU16String();
}

// The download manager's automation object as the receiver of the core's tasks: member 2 per task, member
// 3 to complete the list, member 4 for the folder.
class AutomationReceiver : public TaskReceiver
{
public:
    Opened open() override
    {
        if (m_agent.CreateDispatch(Aria2Agent::kProgId))
            return Opened::Yes;
        // The object cannot be made either way; the user is told which of the two stopped it.
        return tolvane::handoff::isLoopbackRpcUrl(endpoint()) ? Opened::NotRunning : Opened::EndpointRefused;
    }

    std::optional<std::string> add(const DownloadTask& task) override
    {
        try {
            // The address goes out as an item line, as the page shows items.
            m_agent.InvokeHelper(
                Aria2Agent::kAddTask, DISPATCH_METHOD, VT_EMPTY,
                {VTS_BSTR, VTS_BSTR, VTS_BSTR, VTS_BSTR, VTS_BSTR, VTS_I4, VTS_I4, VTS_I4},
                {wide(task.url) + u'\n', u"", u"C:\\", wide(task.userAgent), wide(task.referer), 1, 0, -1});
        } catch (const AutomationException& e) {
            return QString::fromStdU16String(e.description()).toStdString();
        }
        return std::nullopt;
    }

    void commit() override
    {
        // The end of the list carries nothing for aria2 (member 3 only returns 0), and every task is
        // taken by then: a failure here loses nothing.
        try {
            m_agent.InvokeHelper(Aria2Agent::kCommitTasks, DISPATCH_METHOD, VT_I4, {}, {});
        } catch (const AutomationException&) {
        }
    }

    std::string downloadDir() override
    {
        try {
            const Variant dir =
                m_agent.InvokeHelper(Aria2Agent::kDownloadFolder, DISPATCH_METHOD, VT_BSTR, {}, {});
            if (const auto* text = std::get_if<std::u16string>(&dir))
                return QString::fromStdU16String(*text).toStdString();
        } catch (const AutomationException&) {
        }
        return {};
    }

    std::string endpoint() const override { return tolvane::handoff::aria2EndpointFromEnvironment().url; }

private:
    COleDispatchDriver m_agent;
};

} // namespace

void AppendItemLines(TextPage& page, const MatchResultList& items)
{
    QString lines;
    for (const std::u16string_view item : items) {
        lines.append(reinterpret_cast<const QChar*>(item.data()), static_cast<qsizetype>(item.size()));
        lines += u'\n';
    }
    if (!lines.isEmpty())
        page.appendText(lines);
}

tolvane::handoff::HandoffReport HandItemsToDownloadManager(const MatchResultList& items,
                                                           const tolvane::handoff::PageContext& page)
{
    AutomationReceiver agent;
    return tolvane::handoff::handOff(items, page, agent);
}
