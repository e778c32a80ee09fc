// The internal commands 32771 (append the extracted items to the extracted content page) and 32772
// (hand them to the download manager).
#include <QPlainTextEdit>
#include <QTextCursor>

#include "platform/automation/dispatch_driver.h"
#include "platform/ui/message_box.h"
#include "ui/main/tolvane_dlg.h"

void CTolvaneDlg::OnCommand()
{
    // Each item on a line of its own, after whatever the page holds; the page stays where it is.
    QString lines;
    for (const std::u16string& item : m_tabHtmlBody.extractedItems()) {
        lines += QString::fromStdU16String(item);
        lines += u'\n';
    }
    if (lines.isEmpty())
        return;
    QPlainTextEdit* edit = m_tabSourceList.richEdit();
    QTextDocument* doc = edit->document();
    // The insertion is not recorded for undo. Switching undo off empties the history as well: steps
    // recorded before it would no longer fit the text.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(lines);
    edit->setTextCursor(cursor);
    doc->setUndoRedoEnabled(undo);
}

void CTolvaneDlg::OnDownload()
{
    using namespace platform::automation;
    // A failed call ends the hand-off where it happened: the remaining items stay unsent and member 3 is
    // not called. It is reported here, at the top of the handler, once the driver has released the
    // object, as a framework reports an exception that leaves a command handler.
    try {
        COleDispatchDriver agent;
        // The result is not looked at: without the download manager the driver holds nothing and every
        // call below returns at once, so nothing happens and nothing is shown.
        agent.CreateDispatch(u"THUNDERAGENT.Agent");
        for (const std::u16string& item : m_tabHtmlBody.extractedItems()) {
            agent.InvokeHelper(2, DISPATCH_METHOD, VT_EMPTY,
                               {VTS_BSTR, VTS_BSTR, VTS_BSTR, VTS_BSTR, VTS_BSTR, VTS_I4, VTS_I4, VTS_I4},
                               {item + u'\n', u"", u"C:\\", u"", u"", 1, 0, -1});
        }
        agent.InvokeHelper(3, DISPATCH_METHOD, VT_I4, {}, {});
    } catch (const AutomationException& e) {
        platform::ui::messageBox(QString::fromStdU16String(e.description()));
    }
}
