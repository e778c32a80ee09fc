#include "ui/main/items_handoff.h"

#include "platform/automation/dispatch_driver.h"
#include "platform/ui/message_box.h"
#include "ui/pages/text_page.h"

void AppendItemLines(TextPage& page, const MatchResultList& items)
{
    QString lines;
    for (const std::u16string& item : items) {
        lines += QString::fromStdU16String(item);
        lines += u'\n';
    }
    if (!lines.isEmpty())
        page.appendText(lines);
}

void HandItemsToDownloadManager(const MatchResultList& items, QWidget* owner)
{
    using namespace platform::automation;
    // A refused call leaves the loop through the exception: no later item is sent and the list is not
    // completed. The driver has released the object by the time the message is shown.
    try {
        COleDispatchDriver agent;
        // The result is not looked at: without the download manager the driver holds nothing and every
        // call below returns at once.
        agent.CreateDispatch(u"THUNDERAGENT.Agent");
        for (const std::u16string& item : items) {
            agent.InvokeHelper(2, DISPATCH_METHOD, VT_EMPTY,
                               {VTS_BSTR, VTS_BSTR, VTS_BSTR, VTS_BSTR, VTS_BSTR, VTS_I4, VTS_I4, VTS_I4},
                               {item + u'\n', u"", u"C:\\", u"", u"", 1, 0, -1});
        }
        agent.InvokeHelper(3, DISPATCH_METHOD, VT_I4, {}, {});
    } catch (const AutomationException& e) {
        platform::ui::messageBox(QString::fromStdU16String(e.description()), owner);
    }
}
