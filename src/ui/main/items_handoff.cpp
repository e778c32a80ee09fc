// The internal commands 32771 (append the extracted items to the extracted content page) and 32772
// (hand them to the download manager) come with the hand-off.
#include "ui/main/tolvane_dlg.h"

#include <QPlainTextEdit>
#include <QTextCursor>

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

void CTolvaneDlg::OnDownload() {}
