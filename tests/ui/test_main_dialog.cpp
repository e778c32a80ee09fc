// The application, the main dialog and its page hosting, on real widgets.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/tolvane_app.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/tab_control.h"
#include "res/resource_ids.h"
#include "ui/main/about_dlg.h"
#include "ui/main/tolvane_dlg.h"
#include "ui_test_support.h"
#include "window_controls.h"

using namespace Qt::StringLiterals;
using platform::ui::controlById;

namespace {

// Drives the real dialog with clicks, key presses and posted events, then checks what a user would
// see: focus, visible page, box texts, clipboard. Each test builds its own dialog or application
// object, so widget state does not carry over from one test to the next. Where a step blocks in a
// modal loop, the answer is set up before it, by a single-shot timer or a uitest helper, and what
// it saw is kept in a record that is checked once the blocking call returns. The helpers list the
// pages in tab order, so a tab number also indexes their vectors.
std::vector<QPlainTextEdit*> pageEdits(CTolvaneDlg& dlg)
{
    return {dlg.headerPage().textEdit(), dlg.bodyPage().textEdit(), dlg.extractedPage().textEdit()};
}

// Same order as pageEdits(), which lets a test use one tab number for the page and for its text:
// index 1 is the body page in both.
std::vector<QWidget*> pages(CTolvaneDlg& dlg)
{
    return {&dlg.headerPage(), &dlg.bodyPage(), &dlg.extractedPage()};
}

// Which pages are visible, as a string of 0 and 1 in tab order.
QString visiblePages(CTolvaneDlg& dlg)
{
    // isVisible() is also false while the dialog itself is not shown, so callers show the dialog
    // first; before that the result would be "000" whatever the tab. With the second tab chosen it
    // is "010".
    QString s;
    for (QWidget* p : pages(dlg))
        s += p->isVisible() ? u'1' : u'0';
    return s;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test
// of its own: it fills the rows for the slot of the same name, which then runs once per row.
class TestMainDialog : public QObject
{
    Q_OBJECT
private slots:
    void rightAfterStart();
    void switchingTabsShowsOnePageAndKeepsTexts();
    void pagesFollowTheTabControl();
    void tabFollowsTheLayoutAndReachesThePages();
    void ctrlKeysSwitchPagesFromAnywhere_data();
    void ctrlKeysSwitchPagesFromAnywhere();
    void pasteReplacesOnlyTheSelection_data();
    void pasteReplacesOnlyTheSelection();
    void clearEmptiesOnlyTheUrlBox();
    void sharedMnemonicsActOnTheFocusedSide_data();
    void sharedMnemonicsActOnTheFocusedSide();
    void escapeEndsTheDialog();
    void escapeAsksFirstWhenAPageHoldsText();
    void aboutEntryOpensTheAboutBox();
    void applicationRunsTheMainDialog();
    void failedPlatformStartShowsOnlyTheMessage();
};

// Pins the state the other tests start from: tab 0 shown, empty pages, the focus in the URL box.
void TestMainDialog::rightAfterStart()
{
    CTolvaneDlg dlg;
    dlg.show();
    dlg.activateWindow();
    // The window system activates a window with a delay, and until then focusWidget() can be null.
    // Without this wait the focus check below could fail by chance.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));

    const QString url = uitest::urlBox(dlg)->text();
    QVERIFY(!url.isEmpty());
    QVERIFY2(!url.contains(u"://"_s) && !url.contains(u'/') && url.contains(u'.'), qPrintable(url));
    // The focus is reported on urlList(), not on urlBox(), through which the text is read. Later
    // focus checks for the URL box compare with the same widget.
    QCOMPARE(QApplication::focusWidget(), uitest::urlList(dlg));
    QCOMPARE(dlg.windowTitle(), u"Tolvane"_s);
    QVERIFY(!dlg.windowIcon().isNull());

    QCOMPARE(uitest::progressBar(dlg)->minimum(), 0);
    QCOMPARE(uitest::progressBar(dlg)->maximum(), 100);
    QCOMPARE(uitest::progressBar(dlg)->value(), 0);
    QVERIFY(!uitest::topmostBox(dlg)->isChecked());
    QVERIFY(!uitest::floatingBox(dlg)->isChecked());
    QVERIFY(!uitest::floatFrame(dlg)->isVisible());

    QCOMPARE(uitest::tabControl(dlg)->itemCount(), 3);
    QCOMPARE(uitest::tabControl(dlg)->itemText(0), u"HTML 头"_s);
    QCOMPARE(uitest::tabControl(dlg)->itemText(1), u"HTML 内容"_s);
    QCOMPARE(uitest::tabControl(dlg)->itemText(2), u"提取内容"_s);
    QCOMPARE(uitest::tabControl(dlg)->currentIndex(), 0);
    QCOMPARE(visiblePages(dlg), u"100"_s);
    for (QPlainTextEdit* edit : pageEdits(dlg))
        QVERIFY(edit->toPlainText().isEmpty());
    auto* engine = controlById<QComboBox>(&dlg.bodyPage(), res::IDC_BODY_ENGINE);
    QCOMPARE(engine->count(), 2);
    QCOMPARE(engine->currentText(), u"Boost"_s);
    // The number stored with an entry is not its row: row 0 carries 1 and row 1 carries 0. Code
    // that needs the engine has to read the item data, not the index.
    QCOMPARE(engine->currentData().toInt(), 1);
    QCOMPARE(engine->itemText(1), u"MFC ATL"_s);
    QCOMPARE(engine->itemData(1).toInt(), 0);
    QVERIFY(dlg.bodyPage().extractedItems().empty());
}

void TestMainDialog::switchingTabsShowsOnePageAndKeepsTexts()
{
    CTolvaneDlg dlg;
    dlg.show();
    const QStringList texts = {u"HTTP/1.1 200 OK\nServer: x"_s, u"<html>中文</html>"_s, u"a\nb\n"_s};
    // The texts go in before the first switch, so the two hidden pages are filled as well and have
    // to keep theirs until they are shown.
    for (int i = 0; i < 3; ++i)
        pageEdits(dlg)[i]->setPlainText(texts[i]);

    // Through the tab bar, as a click or the keyboard would.
    const struct
    {
        int tab;
        QString visible;
    } steps[] = {{2, u"001"_s}, {1, u"010"_s}, {0, u"100"_s}, {2, u"001"_s}, {0, u"100"_s}};
    // The first step is tab 2 because tab 0 is already current, and setting the current index
    // again sends no change signal. The steps also jump over the middle page in both directions; a
    // page left behind would show as a second 1 in the string.
    for (const auto& step : steps) {
        uitest::tabControl(dlg)->tabBar()->setCurrentIndex(step.tab);
        QCOMPARE(uitest::tabControl(dlg)->currentIndex(), step.tab);
        QCOMPARE(visiblePages(dlg), step.visible);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(pageEdits(dlg)[i]->toPlainText(), texts[i]);
    }
}

void TestMainDialog::pagesFollowTheTabControl()
{
    CTolvaneDlg dlg;
    dlg.show();
    // QCOMPARE leaves the function it stands in, here just the lambda, so after a failure the test
    // body still runs on, though the test is marked as failed.
    const auto expectPlaced = [&dlg] {
        const QRect tab = uitest::tabControl(dlg)->rect();
        for (QWidget* page : pages(dlg)) {
            // The parent is checked first because geometry() is relative to it: only for a child
            // of the tab control can the page's edges be compared with the control's own rect().
            QCOMPARE(page->parentWidget(), static_cast<QWidget*>(uitest::tabControl(dlg)));
            QCOMPARE(page->geometry().left(), tab.left() + 10);
            // QRect::right() is left + width - 1. With a control 400 wide it is 399, so the page
            // has to end at 389; both sides count the same way, which keeps the inset at exactly
            // 10.
            QCOMPARE(page->geometry().right(), tab.right() - 10);
            QCOMPARE(page->geometry().bottom(), tab.bottom() - 10);
            // At least the inset, and never over the tabs.
            QVERIFY(page->geometry().top() >= 30);
            QVERIFY(page->geometry().top() >= uitest::tabControl(dlg)->tabBar()->geometry().bottom());
        }
    };
    expectPlaced();
    // A larger tab control (as the layout will make it) takes the hidden pages along too.
    uitest::tabControl(dlg)->resize(uitest::tabControl(dlg)->size() + QSize(120, 80));
    // Called directly, so the check does not depend on whether a resize alone moves the pages.
    // expectPlaced() then goes over hidden pages too, whose geometry() is valid without being
    // shown.
    dlg.PlacePages();
    expectPlaced();
}

// Walks the whole focus chain with real Tab keys. The order is a promise to keyboard users, so a
// control added to the dialog or to the header page needs its place in this list.
void TestMainDialog::tabFollowsTheLayoutAndReachesThePages()
{
    CTolvaneDlg dlg;
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    const CUITabHtmlHead& head = dlg.headerPage();
    // The focus stop is the tab bar inside the tab control, not the control itself.
    QWidget* tabs = uitest::tabControl(dlg)->tabBar();
    // From the URL box, where the focus starts: the rest of its row, the page tabs, the page shown, then
    // the window's rows from the top.
    const std::vector<QWidget*> stops{
        uitest::getButton(dlg),
        uitest::stopButton(dlg),
        tabs,
        controlById<QWidget>(&head, res::IDC_PAGE_CLEAR),
        controlById<QWidget>(&head, res::IDC_PAGE_COPY),
        controlById<QWidget>(&head, res::IDC_PAGE_SAVEAS),
        head.textEdit(),
        uitest::topmostBox(dlg),
        uitest::floatingBox(dlg),
        uitest::pasteButton(dlg),
        uitest::clearButton(dlg),
        controlById<QWidget>(&dlg, res::IDC_REQUEST_SETTINGS),
        uitest::urlList(dlg),
    };
    QCOMPARE(QApplication::focusWidget(), uitest::urlList(dlg));
    // Each key goes to the widget that has the focus at that moment, so the walk stops at the
    // first wrong turn. The last stop is the starting point, which shows that the chain closes.
    // Leaving the page text matters here: an editable QPlainTextEdit by default takes Tab as a
    // character.
    for (QWidget* stop : stops) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), stop);
    }
    // Qt reports Shift+Tab as Key_Backtab, so the key and the modifier are both sent. From the URL
    // box it has to lead back to the stop before the last one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), controlById<QWidget>(&dlg, res::IDC_REQUEST_SETTINGS));

    // On the tabs, the arrow keys choose the page; Tab then goes into it.
    tabs->setFocus(Qt::TabFocusReason);
    // Right moves from tab 0 to tab 1. The Tab after it has to enter the page now shown, so it
    // lands on the body page's first control and not on one of the hidden header page.
    QTest::keyClick(tabs, Qt::Key_Right);
    QCOMPARE(visiblePages(dlg), u"010"_s);
    QTest::keyClick(tabs, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), controlById<QWidget>(&dlg.bodyPage(), res::IDC_BODY_ENGINE));
}

void TestMainDialog::ctrlKeysSwitchPagesFromAnywhere_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("step");
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier) << 1;
    // With Shift held, Tab arrives as Key_Backtab. A handler that looks for Key_Tab alone would
    // miss this combination.
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab)
                                    << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << -1;
    QTest::newRow("Ctrl+PgDn") << int(Qt::Key_PageDown) << Qt::KeyboardModifiers(Qt::ControlModifier) << 1;
    QTest::newRow("Ctrl+PgUp") << int(Qt::Key_PageUp) << Qt::KeyboardModifiers(Qt::ControlModifier) << -1;
}

void TestMainDialog::ctrlKeysSwitchPagesFromAnywhere()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, step);
    CTolvaneDlg dlg;
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    const QString shown[] = {u"100"_s, u"010"_s, u"001"_s};
    // The first control of each page in Tab order.
    QWidget* const firstOf[] = {controlById<QWidget>(&dlg.headerPage(), res::IDC_PAGE_CLEAR),
                                controlById<QWidget>(&dlg.bodyPage(), res::IDC_BODY_ENGINE),
                                controlById<QWidget>(&dlg.extractedPage(), res::IDC_PAGE_CLEAR)};
    // Round all three pages twice: from the URL box, where the focus stays, then from a page's text, where
    // the focus follows to the page shown.
    int tab = 0;
    for (const bool fromPage : {false, true}) {
        // Three steps bring the tab number back to 0, so the second round starts with the header
        // page on screen. Its text could not take the focus if the page were hidden.
        QWidget* focus = fromPage ? static_cast<QWidget*>(dlg.headerPage().textEdit()) : uitest::urlList(dlg);
        focus->setFocus();
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
            // The + 3 keeps the left side of % from going negative. From tab 0 with step -1 it
            // gives (0 - 1 + 3) % 3 = 2, and from tab 2 with step 1 it gives (2 + 1 + 3) % 3 = 0.
            tab = (tab + step + 3) % 3;
            QCOMPARE(uitest::tabControl(dlg)->currentIndex(), tab);
            QCOMPARE(visiblePages(dlg), shown[tab]);
            // Focus outside the pages must not move. Focus inside a page would otherwise stay on a
            // control that has just been hidden, so it moves to the first control of the new page.
            QCOMPARE(QApplication::focusWidget(), fromPage ? firstOf[tab] : focus);
        }
    }
    // Also from the body text, which takes every other key.
    uitest::tabControl(dlg)->tabBar()->setCurrentIndex(1);
    dlg.bodyPage().textEdit()->setFocus();
    QTest::keyClick(dlg.bodyPage().textEdit(), Qt::Key(key), modifiers);
    QCOMPARE(uitest::tabControl(dlg)->currentIndex(), (1 + step + 3) % 3);
    // The key must switch the page without also being typed: a Tab character left in the text
    // would show up here.
    QVERIFY(dlg.bodyPage().textEdit()->toPlainText().isEmpty());
}

void TestMainDialog::pasteReplacesOnlyTheSelection_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("clipboard"); // null: an image, no text
    QTest::addColumn<QString>("after");
    QTest::newRow("selection replaced") << u"http://old.example/path"_s << 7 << 11 << u"new.example.org"_s
                                        << u"http://new.example.org/path"_s;
    QTest::newRow("caret inserts") << u"example.com"_s << 0 << 0 << u"www."_s << u"www.example.com"_s;
    QTest::newRow("empty clipboard keeps selection")
        << u"example.com"_s << 0 << 7 << u""_s << u"example.com"_s;
    QTest::newRow("no text on clipboard") << u"example.com"_s << 2 << 3 << QString() << u"example.com"_s;
}

void TestMainDialog::pasteReplacesOnlyTheSelection()
{
    QFETCH(QString, before);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, clipboard);
    QFETCH(QString, after);

    // The null row puts an image on the clipboard, so there is something to paste but no text
    // format. The clipboard takes ownership of the QMimeData, which is why it is not deleted here.
    if (clipboard.isNull()) {
        auto* data = new QMimeData;
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        data->setImageData(image);
        QGuiApplication::clipboard()->setMimeData(data);
    } else {
        QGuiApplication::clipboard()->setText(clipboard);
    }
    CTolvaneDlg dlg;
    dlg.headerPage().textEdit()->setPlainText(u"header"_s);
    uitest::urlBox(dlg)->setText(before);
    if (selLength > 0)
        uitest::urlBox(dlg)->setSelection(selStart, selLength);
    else
        uitest::urlBox(dlg)->setCursorPosition(selStart);
    // click() works on a button that is not on screen, so this test needs no show() and no wait
    // for activation.
    uitest::pasteButton(dlg)->click();
    QCOMPARE(uitest::urlBox(dlg)->text(), after);
    QCOMPARE(dlg.headerPage().textEdit()->toPlainText(), u"header"_s);
}

void TestMainDialog::clearEmptiesOnlyTheUrlBox()
{
    CTolvaneDlg dlg;
    for (QPlainTextEdit* edit : pageEdits(dlg))
        edit->setPlainText(u"kept"_s);
    // The body and header pages have buttons of their own for clearing; this one belongs to the
    // dialog, and the text put on the pages shows that it does not reach them.
    uitest::clearButton(dlg)->click();
    QCOMPARE(uitest::urlBox(dlg)->text(), QString());
    for (QPlainTextEdit* edit : pageEdits(dlg))
        QCOMPARE(edit->toPlainText(), u"kept"_s);
    // Stop has no command behind it.
    controlById<QPushButton>(&dlg, res::IDC_STOP)->click();
    QCOMPARE(uitest::urlBox(dlg)->text(), QString());
    QCOMPARE(dlg.headerPage().textEdit()->toPlainText(), u"kept"_s);
}

// The rows for a letter put the focus on either side of the same pair of buttons. A row names both
// buttons, so the test can check the one that must stay untouched as well as the one that is
// pressed.
void TestMainDialog::sharedMnemonicsActOnTheFocusedSide_data()
{
    QTest::addColumn<int>("letter");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("pageButton");
    QTest::addColumn<int>("dialogButton");
    QTest::addColumn<bool>("fromPage"); // the focus on the page, else in the URL box
    QTest::addColumn<QString>("url");   // the URL box afterwards ("host.example" before)
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("boxes"); // message boxes shown

    // url and clip are the values set before the key press. A row that repeats them expects no
    // change; another value marks what the pressed button does.
    const QString url = u"host.example"_s;
    const QString clip = u"on the clipboard"_s;
    // 搜索(&S) and 停止(&S): the search finds nothing and says so; Stop without a fetch does nothing.
    QTest::newRow("Alt+S, body page")
        << int(Qt::Key_S) << 1 << res::IDC_BODY_SEARCH << res::IDC_STOP << true << url << clip << 1;
    QTest::newRow("Alt+S, URL box") << int(Qt::Key_S) << 1 << res::IDC_BODY_SEARCH << res::IDC_STOP << false
                                    << url << clip << 0;
    // 复制(&C) and 清除(&C).
    QTest::newRow("Alt+C, body page") << int(Qt::Key_C) << 1 << res::IDC_BODY_COPY << res::IDC_CLEAR_URL
                                      << true << url << u"the body"_s << 0;
    // Here the letter reaches the dialog's Clear, so the URL box ends up empty while the clipboard
    // keeps its text, the reverse of the row before.
    QTest::newRow("Alt+C, URL box") << int(Qt::Key_C) << 1 << res::IDC_BODY_COPY << res::IDC_CLEAR_URL
                                    << false << QString() << clip << 0;
    QTest::newRow("Alt+C, header page") << int(Qt::Key_C) << 0 << res::IDC_PAGE_COPY << res::IDC_CLEAR_URL
                                        << true << url << u"the header"_s << 0;
    // 提取(&P) and 粘贴(&P): the list is empty, so Extract appends nothing.
    QTest::newRow("Alt+P, body page")
        << int(Qt::Key_P) << 1 << res::IDC_BODY_EXTRACT << res::IDC_PASTE << true << url << clip << 0;
    // The test sets the URL with setText(), which leaves the caret at the end with nothing
    // selected. Paste therefore appends, and the box ends as "host.exampleon the clipboard".
    QTest::newRow("Alt+P, URL box") << int(Qt::Key_P) << 1 << res::IDC_BODY_EXTRACT << res::IDC_PASTE << false
                                    << url + clip << clip << 0;
}

void TestMainDialog::sharedMnemonicsActOnTheFocusedSide()
{
    QFETCH(int, letter);
    QFETCH(int, tab);
    QFETCH(int, pageButton);
    QFETCH(int, dialogButton);
    QFETCH(bool, fromPage);
    QFETCH(QString, url);
    QFETCH(QString, clipboard);
    QFETCH(int, boxes);

    CTolvaneDlg dlg;
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    uitest::tabControl(dlg)->tabBar()->setCurrentIndex(tab);
    QWidget* page = pages(dlg)[static_cast<std::size_t>(tab)];
    QTRY_VERIFY(page->isVisible());
    dlg.headerPage().textEdit()->setPlainText(u"the header"_s);
    dlg.bodyPage().textEdit()->setPlainText(u"the body"_s);
    // "zzz" occurs in neither page text, so a search started by Alt+S finds nothing and brings up
    // the one message box its row counts.
    uitest::patternEdit(dlg.bodyPage())->setText(u"zzz"_s);
    uitest::urlBox(dlg)->setText(u"host.example"_s);
    QGuiApplication::clipboard()->setText(u"on the clipboard"_s);
    // On the body page the focus goes to the pattern box, on the other page to its text. Both lie
    // inside the page, which is what has to decide between the two buttons.
    QWidget* focus = !fromPage  ? static_cast<QWidget*>(uitest::urlList(dlg))
                     : tab == 1 ? static_cast<QWidget*>(uitest::patternEdit(dlg.bodyPage()))
                                : static_cast<QWidget*>(pageEdits(dlg)[static_cast<std::size_t>(tab)]);
    focus->setFocus();
    QCOMPARE(QApplication::focusWidget(), focus);

    // The button is looked up below its own page, because the header page and the extracted page
    // use the same IDC_PAGE ids.
    auto* onPage = controlById<QPushButton>(page, pageButton);
    auto* onDialog = controlById<QPushButton>(&dlg, dialogButton);
    // Both buttons are on screen with the same letter.
    QCOMPARE(QKeySequence::mnemonic(onPage->text()), QKeySequence::mnemonic(onDialog->text()));
    QSignalSpy pagePressed(onPage, &QPushButton::clicked);
    QSignalSpy dialogPressed(onDialog, &QPushButton::clicked);
    // Watcher and spies have to exist before the key is sent, since a message box runs its own
    // event loop and would hold up the code after it.
    uitest::MessageBoxWatch box;

    QTest::keyClick(focus, Qt::Key(letter), Qt::AltModifier);
    QSignalSpy& pressed = fromPage ? pagePressed : dialogPressed;
    // The click may arrive after keyClick() has returned, hence the wait. The other button is
    // checked only after the expected click has come, when a wrong one would have been counted
    // too.
    QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, 10000);
    QCOMPARE((fromPage ? dialogPressed : pagePressed).count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(box.texts.size(), boxes, 10000);
    QCOMPARE(uitest::urlBox(dlg)->text(), url);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

void TestMainDialog::escapeEndsTheDialog()
{
    // Escape in the URL box and in a page's text both end the dialog; a page is never hidden by it.
    for (int where = 0; where < 2; ++where) {
        CTolvaneDlg dlg;
        // The zero timer fires once exec() runs the event loop, so the key reaches a dialog that
        // is already modal. With &dlg as context, a timer still pending is dropped together with
        // the dialog and cannot act in the next round.
        QTimer::singleShot(0, &dlg, [&dlg, where] {
            QWidget* target =
                where == 0 ? static_cast<QWidget*>(uitest::urlBox(dlg)) : dlg.headerPage().textEdit();
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
        });
        // accept() makes exec() return Accepted, so the comparison with Rejected fails after 5
        // seconds.
        QTimer::singleShot(5000, &dlg, &QDialog::accept); // a failure must not hang the test
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        // Once exec() is over the dialog is hidden, and isVisible() would be false for its pages
        // in any case. isHidden() tells whether the page itself was hidden.
        QVERIFY(!dlg.headerPage().isHidden());
    }
}

void TestMainDialog::escapeAsksFirstWhenAPageHoldsText()
{
    // Whichever page holds text: Escape asks, 取消 (the default) keeps the window and its pages, 退出 ends
    // it.
    for (int page = 0; page < 3; ++page) {
        CTolvaneDlg dlg;
        pageEdits(dlg)[page]->setPlainText(u"fetched"_s);
        std::shared_ptr<uitest::MessageBoxSeen> kept;
        std::shared_ptr<uitest::MessageBoxSeen> ended;
        bool keptAfterCancel = false;
        QTimer::singleShot(0, &dlg, [&] {
            // Set up before the key press, because keyClick() returns only after the box has been
            // answered. The second answer is set up after the first box is gone, so the two cannot
            // be mixed up.
            kept = uitest::expectMessageBox(u"取消"_s);
            QTest::keyClick(uitest::urlBox(dlg), Qt::Key_Escape);
            // Read here, while exec() is still running. After the second Escape the dialog is
            // closed and the question could no longer be answered.
            keptAfterCancel = dlg.isVisible() && pageEdits(dlg)[page]->toPlainText() == u"fetched"_s;
            ended = uitest::expectMessageBox(u"退出"_s);
            QTest::keyClick(pageEdits(dlg)[page], Qt::Key_Escape);
        });
        QTimer::singleShot(20000, &dlg, &QDialog::accept); // a failure must not hang the test
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QVERIFY(keptAfterCancel);
        for (const auto& q : {kept, ended}) {
            QVERIFY(q->shown);
            QCOMPARE(q->title, u"Tolvane"_s);
            QCOMPARE(q->text, u"退出 Tolvane？页面上的内容将丢失。"_s);
            QCOMPARE(q->icon, QMessageBox::Question);
            QStringList buttons = q->buttons;
            // The order of buttons in a message box depends on the platform style. Sorting makes
            // the comparison independent of it; the expected list is in sorted order already.
            buttons.sort();
            QCOMPARE(buttons, (QStringList{u"取消"_s, u"退出"_s}));
            QCOMPARE(q->defaultButton, u"取消"_s);
        }
    }

    // The close box asks nothing.
    CTolvaneDlg dlg;
    dlg.bodyPage().textEdit()->setPlainText(u"fetched"_s);
    dlg.show();
    // The page holds text, so a question would be due if this went the way of Escape. The watcher
    // is in place before close() and would have recorded it.
    uitest::MessageBoxWatch boxes;
    dlg.close();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(boxes.texts, QStringList());
}

void TestMainDialog::aboutEntryOpensTheAboutBox()
{
    CTolvaneDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    struct Seen
    {
        QStringList menuEntries;
        bool lastFollowsSeparator = false;
        bool aboutShown = false;
        bool aboutModal = false;
        QString title;
        QStringList labels;
        QString okText;
        bool iconShown = false;
    };
    // The callbacks hold the record jointly with the test, so it stays valid for one that runs
    // late.
    auto seen = std::make_shared<Seen>();
    // Registered ahead of the menu although the menu opens first: Return in the menu leads
    // straight to the About box, and by then its handler has to be waiting.
    uitest::onNextModal<CAboutDlg>([seen](CAboutDlg* about) {
        seen->aboutShown = true;
        seen->aboutModal = about->isModal();
        seen->title = about->windowTitle();
        for (QLabel* label : about->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                seen->labels << label->text();
            else if (!label->pixmap().isNull())
                seen->iconShown = true;
        }
        auto* ok = controlById<QPushButton>(about, res::IDOK);
        seen->okText = ok->text();
        // Comes last, because it ends the box; what the test needs from its widgets has been
        // copied by now.
        ok->click();
    });
    uitest::onNextPopupMenu(
        [seen](QMenu* menu) {
            const QList<QAction*> actions = menu->actions();
            for (QAction* a : actions)
                seen->menuEntries << (a->isSeparator() ? u"-"_s : a->text());
            // The size check protects the index. With five entries, the one looked at is number 3,
            // just before the last.
            seen->lastFollowsSeparator = actions.size() >= 2 && actions[actions.size() - 2]->isSeparator();
            menu->setActiveAction(actions.last());
            QTest::keyClick(menu, Qt::Key_Return);
        },
        seen);
    // A right click on the free area between the check boxes and the URL group.
    const QPoint free(dlg.width() - 20, 8);
    // The event is sent straight to the dialog, without hit testing. This check makes sure that a
    // real click at that point would reach the dialog too, and not a child lying over it.
    QVERIFY(!dlg.childAt(free));
    QContextMenuEvent event(QContextMenuEvent::Mouse, free, dlg.mapToGlobal(free));
    // The checks follow at once, so menu and About box both have to be handled before sendEvent()
    // returns.
    QApplication::sendEvent(&dlg, &event);

    // Has to come before last(), which must not be called on an empty list.
    QVERIFY(!seen->menuEntries.isEmpty());
    QCOMPARE(seen->menuEntries.last(), u"关于 Tolvane(&A)..."_s);
    QVERIFY(seen->lastFollowsSeparator);
    QVERIFY(seen->aboutShown);
    QVERIFY(seen->aboutModal);
    QCOMPARE(seen->title, u"关于 Tolvane"_s);
    QVERIFY(seen->iconShown);
    QCOMPARE(seen->okText, u"确定"_s);
    QCOMPARE(seen->labels, QStringList({u"Tolvane 1.0 版"_s, u"https://tolvane.example.org"_s,
                                        u"Copyright (C) 2026 The Tolvane developers"_s}));
}

void TestMainDialog::applicationRunsTheMainDialog()
{
    struct Seen
    {
        bool shown = false;
        QString organization;
    };
    // The settings go to a configuration folder of the test's own.
    QTemporaryDir config;
    QVERIFY(config.isValid());
    // qgetenv() gives an empty array both for an unset variable and for an empty one. The flag
    // keeps them apart, so that the variable can be removed again if it was not there.
    const bool configWasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // Has to be set before the application opens its settings, or they would land in the user's
    // own configuration folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    auto seen = std::make_shared<Seen>();
    uitest::onNextModal<CTolvaneDlg>([seen](CTolvaneDlg* dlg) {
        seen->shown = dlg->isVisible();
        seen->organization = QCoreApplication::organizationName();
        dlg->close(); // the close box
    });
    CTolvaneApp app;
    // False is the result after a normal run too, just as after a failed start in the next test.
    // That the dialog really ran is shown by seen->shown.
    QVERIFY(!app.InitInstance());
    QCOMPARE(app.ExitInstance(), 0);
    // The environment belongs to the whole process, so it is put back for the tests that follow.
    if (configWasSet)
        qputenv("XDG_CONFIG_HOME", savedConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
    QVERIFY(seen->shown);
    // Where the settings are kept, under the program's own name in no language but its own.
    QCOMPARE(seen->organization, u"Tolvane"_s);
    // Exactly one entry may appear, so a second folder under another name would fail the test. The
    // path comes from the temporary folder, not from the variable, which has been restored by now.
    QCOMPARE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{u"Tolvane"_s});
    QVERIFY(QFileInfo(config.filePath(u"Tolvane/Tolvane.conf"_s)).isFile());
}

void TestMainDialog::failedPlatformStartShowsOnlyTheMessage()
{
    auto box = uitest::expectMessageBox();
    bool dialogSeen = false;
    QTimer probe;
    // A main dialog that did appear is closed again, so that the test fails instead of waiting on it.
    connect(&probe, &QTimer::timeout, this, [&dialogSeen] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dlg = qobject_cast<CTolvaneDlg*>(w)) {
                dialogSeen = true;
                dlg->close();
            }
        }
    });
    // Every 5 ms the probe looks through the top-level windows. It also runs inside the event loop
    // of a modal window, which is where an unwanted main dialog would be sitting.
    probe.start(5);
    // The function passed in takes the place of the platform start and reports failure, so
    // InitInstance() has to give up before it makes the main dialog.
    CTolvaneApp app([] { return false; });
    QVERIFY(!app.InitInstance());
    QVERIFY(box->shown);
    QCOMPARE(box->text, u"OLE 初始化 失败！"_s);
    QCOMPARE(box->title, u"Tolvane"_s);
    QCOMPARE(box->icon, QMessageBox::Warning);
    QCOMPARE(box->buttons.size(), 1);
    QVERIFY(!dialogSeen);
}

// Creates the QApplication and runs the slots. The moc output is included below because the
// Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestMainDialog)
#include "test_main_dialog.moc"
