#pragma once

// The main dialog's and the body page's controls, found by their numbers in the dialog tables as a user
// finds them by their place: the dialog and its pages keep their widgets to themselves. And a search on
// the body page, run to its outcome.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/tab_control.h"
#include "res/resource_ids.h"
#include "ui/main/tolvane_dlg.h"
#include "ui/pages/ui_tab_html_body.h"
#include "ui_test_support.h"

namespace uitest {

using platform::ui::controlById;

// The URL box's list, and the field of it that the user types into.
inline QComboBox* urlList(const CTolvaneDlg& dlg)
{
    return controlById<QComboBox>(&dlg, res::IDC_URL);
}
inline QLineEdit* urlBox(const CTolvaneDlg& dlg)
{
    return urlList(dlg)->lineEdit();
}
inline QPushButton* getButton(const CTolvaneDlg& dlg)
{
    return controlById<QPushButton>(&dlg, res::IDC_GET);
}
inline QPushButton* clearButton(const CTolvaneDlg& dlg)
{
    return controlById<QPushButton>(&dlg, res::IDC_CLEAR_URL);
}
inline QPushButton* pasteButton(const CTolvaneDlg& dlg)
{
    return controlById<QPushButton>(&dlg, res::IDC_PASTE);
}
inline QPushButton* stopButton(const CTolvaneDlg& dlg)
{
    return controlById<QPushButton>(&dlg, res::IDC_STOP);
}
inline QProgressBar* progressBar(const CTolvaneDlg& dlg)
{
    return controlById<QProgressBar>(&dlg, res::IDC_PROGRESS);
}
inline QLabel* progressState(const CTolvaneDlg& dlg)
{
    return controlById<QLabel>(&dlg, res::IDC_PROGRESS_STATE);
}
inline QLabel* fetchStatus(const CTolvaneDlg& dlg)
{
    return controlById<QLabel>(&dlg, res::IDC_FETCH_STATUS);
}
inline platform::ui::TabControl* tabControl(const CTolvaneDlg& dlg)
{
    return controlById<platform::ui::TabControl>(&dlg, res::IDC_TAB);
}
inline QCheckBox* topmostBox(const CTolvaneDlg& dlg)
{
    return controlById<QCheckBox>(&dlg, res::IDC_TOPMOST);
}
inline QCheckBox* floatingBox(const CTolvaneDlg& dlg)
{
    return controlById<QCheckBox>(&dlg, res::IDC_FLOATING);
}
inline QLabel* floatFrame(const CTolvaneDlg& dlg)
{
    return controlById<QLabel>(&dlg, res::IDC_FLOAT_FRAME);
}

inline QLineEdit* patternEdit(const CUITabHtmlBody& page)
{
    return controlById<QLineEdit>(&page, res::IDC_BODY_PATTERN);
}
inline QComboBox* engineChoice(const CUITabHtmlBody& page)
{
    return controlById<QComboBox>(&page, res::IDC_BODY_ENGINE);
}
inline QLineEdit* countEdit(const CUITabHtmlBody& page)
{
    return controlById<QLineEdit>(&page, res::IDC_BODY_COUNT);
}
inline QComboBox* charsetChoice(const CUITabHtmlBody& page)
{
    return controlById<QComboBox>(&page, res::IDC_BODY_CHARSET);
}
// The row beside the commands that tells of a running or stopped search: its text, busy bar and Stop.
inline QLabel* searchStatus(const CUITabHtmlBody& page)
{
    return controlById<QWidget>(&page, res::IDC_BODY_SEARCH_ROW)->findChild<QLabel*>();
}
inline QProgressBar* searchBusy(const CUITabHtmlBody& page)
{
    return controlById<QWidget>(&page, res::IDC_BODY_SEARCH_ROW)->findChild<QProgressBar*>();
}
inline QPushButton* stopSearchButton(const CUITabHtmlBody& page)
{
    return controlById<QWidget>(&page, res::IDC_BODY_SEARCH_ROW)->findChild<QPushButton*>();
}

inline constexpr int kSearchTimeoutMs = 30000;

// Waits for the outcome of a search started before, if it has not come yet; false when none came.
inline bool waitForOutcome(QSignalSpy& finished)
{
    return !finished.isEmpty() || finished.wait(kSearchTimeoutMs);
}

// Runs Search with `pattern` on the engine named `engine`, waits for its outcome and returns the texts of
// the message boxes it showed, which are answered.
inline QStringList search(CUITabHtmlBody& page, const QString& pattern,
                          const QString& engine = QStringLiteral("Boost"))
{
    patternEdit(page)->setText(pattern);
    engineChoice(page)->setCurrentIndex(engineChoice(page)->findText(engine));
    MessageBoxWatch boxes;
    QSignalSpy finished(&page, &CUITabHtmlBody::searchFinished);
    page.OnSearch();
    if (!waitForOutcome(finished))
        return {QStringLiteral("the search did not end")};
    return boxes.texts;
}

} // namespace uitest
