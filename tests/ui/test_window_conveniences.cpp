// The main dialog's window conveniences on real widgets: the anchored layout of all five resizable
// dialogs, the minimum size, text dropped from elsewhere, always-on-top and the floating box.
#include <map>

#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleHints>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/tab_control.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"
#include "ui/main/tolvane_dlg.h"
#include "ui/pages/body_text_edit.h"
#include "ui/pages/page_text_edit.h"
#include "ui/pages/ui_reg_express.h"
#include "ui_test_support.h"
#include "window_controls.h"

using namespace Qt::StringLiterals;
using platform::ui::controlWidget;
using uitest::MessageBoxWatch;

namespace {

// The geometry of every numbered control of `dialog`, by id.
std::map<int, QRect> controlRects(const QWidget* dialog, const platform::ui::DialogTemplate& table)
{
    std::map<int, QRect> rects;
    for (const platform::ui::ControlTemplate& c : table.controls)
        if (QWidget* w = c.id >= 0 ? controlWidget(dialog, c.id) : nullptr)
            rects[c.id] = w->geometry();
    return rects;
}

void showAndWait(QWidget* w)
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

// Chooses tab `index` as the user does; its page, shown, takes the size it was given while hidden.
void showTab(CTolvaneDlg& dlg, int index)
{
    uitest::tabControl(dlg)->tabBar()->setCurrentIndex(index);
    QCoreApplication::processEvents();
}

QWidget* page(CTolvaneDlg& dlg, int index)
{
    QWidget* pages[] = {&dlg.headerPage(), &dlg.bodyPage(), &dlg.extractedPage()};
    return pages[index];
}

struct Shift
{
    int dx = 0; // moved right by
    int dw = 0; // widened by
    int dy = 0; // moved down by
    int dh = 0; // made taller by
};

void compareShifted(const std::map<int, QRect>& before, const std::map<int, QRect>& after,
                    const std::map<int, Shift>& expected, const char* where)
{
    for (const auto& [id, rect] : before) {
        const auto it = expected.find(id);
        const Shift s = it == expected.end() ? Shift{} : it->second;
        const QRect want(rect.x() + s.dx, rect.y() + s.dy, rect.width() + s.dw, rect.height() + s.dh);
        QVERIFY2(after.at(id) == want,
                 qPrintable(u"%1, control %2: (%3, %4, %5 x %6), want (%7, %8, %9 x %10)"_s
                                .arg(QLatin1StringView(where))
                                .arg(id)
                                .arg(after.at(id).x())
                                .arg(after.at(id).y())
                                .arg(after.at(id).width())
                                .arg(after.at(id).height())
                                .arg(want.x())
                                .arg(want.y())
                                .arg(want.width())
                                .arg(want.height())));
    }
}

// Sends one drag over `receiver`, a widget of the dialog, as the window system would: enter, a move
// with `keys`, then a drop (or a leave). Returns the action the move was answered with, IgnoreAction when
// it was refused.
Qt::DropAction dragOver(QWidget* receiver, QMimeData* data, Qt::KeyboardModifiers keys)
{
    const QPoint at = receiver->rect().center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(receiver, &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDragMoveEvent move(at + QPoint(3, 1), offered, data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(receiver, &move);
    return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
}

bool drop(QWidget* receiver, QMimeData* data)
{
    QDropEvent event(QPointF(receiver->rect().center()), Qt::CopyAction | Qt::MoveAction, data,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &event);
    return event.isAccepted();
}

// Where a drag can reach the dialog: its free area, the URL box and the three text areas (their
// viewports, the widgets under the pointer).
struct DropPlace
{
    const char* name;
    QWidget* widget;
};
std::vector<DropPlace> dropPlaces(CTolvaneDlg& dlg)
{
    return {{"free area", &dlg},
            {"URL box", uitest::urlBox(dlg)},
            {"header text", dlg.headerPage().textEdit()->viewport()},
            {"body text", dlg.bodyPage().textEdit()->viewport()},
            {"extracted text", dlg.extractedPage().textEdit()->viewport()}};
}

QSize floatingFrameSize(const CTolvaneDlg& dlg)
{
    const auto units = platform::ui::DialogUnits::forFont(dlg.font());
    return {units.toPixelsX(23), units.toPixelsY(21)};
}

} // namespace

class TestWindowConveniences : public QObject
{
    Q_OBJECT
private slots:
    void controlsStartWhereTheResourcePutsThem();
    void wideningMovesAndStretchesTheAnchoredControls();
    void commonPatternsButtonsKeepTheirCorner();
    void mainDialogKeepsItsMinimumSize();
    void droppedText_data();
    void droppedText();
    void leavingDiscardsTheDraggedText();
    void alwaysOnTopFollowsItsCheckBox();
    void floatingBoxAndItsRestore();
    void doubleClickWhileNotFloating();
    void pressingTheFreeAreaMovesTheWindow();
    void modesKeepTheModalLoopRunning();
};

void TestWindowConveniences::controlsStartWhereTheResourcePutsThem()
{
    CTolvaneDlg dlg;
    showAndWait(&dlg);
    const auto& table = res::dialogTemplate(res::IDD_TOLVANE_DIALOG);
    const auto units = platform::ui::DialogUnits::forFont(dlg.font());
    QCOMPARE(dlg.size(), QSize(units.toPixelsX(table.width), units.toPixelsY(table.height)));
    for (const platform::ui::ControlTemplate& c : table.controls) {
        if (c.id < 0)
            continue;
        QWidget* w = controlWidget(&dlg, c.id);
        QVERIFY(w);
        const QRect place = units.toPixels(c.x, c.y, c.width, c.height);
        // The URL box's height in the table is its open list's; the box is as tall as Get beside it.
        if (c.id == res::IDC_URL)
            QCOMPARE(w->geometry(), QRect(place.topLeft(),
                                          QSize(place.width(), controlWidget(&dlg, res::IDC_GET)->height())));
        else
            QCOMPARE(w->geometry(), place);
    }
}

void TestWindowConveniences::wideningMovesAndStretchesTheAnchoredControls()
{
    CTolvaneDlg dlg;
    showAndWait(&dlg);
    const auto& mainTable = res::dialogTemplate(res::IDD_TOLVANE_DIALOG);
    const int pageIds[] = {res::IDD_HTML_HEAD, res::IDD_HTML_BODY, res::IDD_SOURCE_LIST};
    std::map<int, QRect> pagesBefore[3];
    for (int i = 0; i < 3; ++i) {
        showTab(dlg, i);
        pagesBefore[i] = controlRects(page(dlg, i), res::dialogTemplate(pageIds[i]));
    }
    const auto before = controlRects(&dlg, mainTable);

    dlg.resize(dlg.width() + 100, dlg.height());
    QCoreApplication::processEvents();

    const Shift stretch{0, 100}, follow{100, 0};
    compareShifted(before, controlRects(&dlg, mainTable),
                   {{res::IDC_URL_GROUP, stretch},
                    {res::IDC_URL, stretch},
                    {res::IDC_PROGRESS, stretch},
                    {res::IDC_PROGRESS_STATE, follow},
                    {res::IDC_FETCH_STATUS, stretch},
                    {res::IDC_TAB, stretch},
                    {res::IDC_GET, follow},
                    {res::IDC_STOP, follow},
                    {res::IDC_REQUEST_SETTINGS, follow}},
                   "main dialog");

    // The pages follow the tab area, and their own controls follow the pages.
    const std::map<int, Shift> pageShifts[] = {
        {{res::IDC_HEAD_TEXT, stretch}},
        {{res::IDC_BODY_PATTERN, stretch},
         {res::IDC_BODY_COMMON, follow},
         {res::IDC_BODY_SEARCH, follow},
         {res::IDC_BODY_EXTRACT, follow},
         {res::IDC_BODY_CHARSET_LABEL, follow},
         {res::IDC_BODY_CHARSET, follow},
         {res::IDC_BODY_TEXT, stretch},
         {res::IDC_BODY_SEARCH_ROW, stretch}},
        {{res::IDC_SOURCE_TEXT, stretch}, {res::IDC_SOURCE_HANDOFF, stretch}},
    };
    const char* names[] = {"header page", "body page", "extracted content page"};
    for (int i = 0; i < 3; ++i) {
        showTab(dlg, i);
        compareShifted(pagesBefore[i], controlRects(page(dlg, i), res::dialogTemplate(pageIds[i])),
                       pageShifts[i], names[i]);
    }

    // Taller: only the tab control and the text views grow downwards.
    const auto wide = controlRects(&dlg, mainTable);
    const auto wideBody = controlRects(page(dlg, 1), res::dialogTemplate(res::IDD_HTML_BODY));
    dlg.resize(dlg.width(), dlg.height() + 60);
    showTab(dlg, 1);
    compareShifted(wide, controlRects(&dlg, mainTable), {{res::IDC_TAB, {0, 0, 0, 60}}},
                   "main dialog, taller");
    compareShifted(wideBody, controlRects(page(dlg, 1), res::dialogTemplate(res::IDD_HTML_BODY)),
                   {{res::IDC_BODY_TEXT, {0, 0, 0, 60}}}, "body page, taller");
}

void TestWindowConveniences::commonPatternsButtonsKeepTheirCorner()
{
    CUIRegExpress dlg;
    showAndWait(&dlg);
    const auto& table = res::dialogTemplate(res::IDD_REG_EXPRESS);
    const auto before = controlRects(&dlg, table);
    const QSize built = dlg.size();

    const QSize sizes[] = {built + QSize(80, 60), built + QSize(-40, -30), QSize(60, 40), built};
    for (const QSize& size : sizes) {
        dlg.resize(size);
        QCoreApplication::processEvents();
        QCOMPARE(dlg.size(), size); // no minimum of its own
        const int dw = size.width() - built.width(), dh = size.height() - built.height();
        const Shift corner{dw, 0, dh, 0};
        const auto after = controlRects(&dlg, table);
        for (int id : {res::IDOK, res::IDCANCEL})
            QCOMPARE(after.at(id), before.at(id).translated(corner.dx, corner.dy));
        if (size.width() > 200) // a list squeezed below nothing keeps what the widget allows
            QCOMPARE(after.at(res::IDC_REGEX_LIST), before.at(res::IDC_REGEX_LIST).adjusted(0, 0, dw, dh));
    }
}

void TestWindowConveniences::mainDialogKeepsItsMinimumSize()
{
    CTolvaneDlg dlg;
    showAndWait(&dlg);
    // The minimum is of the whole window, the window manager's frame included: 640 wide, and 440 high or
    // what the body page needs for eight lines of its text, whichever is more.
    const QSize frame = dlg.frameGeometry().size() - dlg.geometry().size();
    const QSize minimum = dlg.minimumSize() + frame;
    QCOMPARE(minimum.width(), 640);
    QVERIFY(minimum.height() >= 440);
    dlg.resize(600, 400);
    QCOMPARE(dlg.frameGeometry().size(), minimum);

    // At the minimum every control still has its own room: the word beside the bar, the status line
    // inside the URL group above the tabs, the charset choice right of the body page's buttons.
    showTab(dlg, 1);
    const auto main = controlRects(&dlg, res::dialogTemplate(res::IDD_TOLVANE_DIALOG));
    QVERIFY(!main.at(res::IDC_PROGRESS_STATE).intersects(main.at(res::IDC_PROGRESS)));
    QVERIFY(!main.at(res::IDC_PROGRESS_STATE).intersects(main.at(res::IDC_STOP)));
    QVERIFY(main.at(res::IDC_URL_GROUP).contains(main.at(res::IDC_FETCH_STATUS)));
    QVERIFY(main.at(res::IDC_URL_GROUP).contains(main.at(res::IDC_PROGRESS_STATE)));
    QVERIFY(!main.at(res::IDC_FETCH_STATUS).intersects(main.at(res::IDC_PROGRESS)));
    QVERIFY(main.at(res::IDC_FETCH_STATUS).bottom() < main.at(res::IDC_TAB).top());
    const auto body = controlRects(page(dlg, 1), res::dialogTemplate(res::IDD_HTML_BODY));
    QVERIFY(body.at(res::IDC_BODY_SAVEAS).right() < body.at(res::IDC_BODY_CHARSET_LABEL).left());
    QVERIFY(body.at(res::IDC_BODY_CHARSET_LABEL).right() < body.at(res::IDC_BODY_CHARSET).left());
    QVERIFY(body.at(res::IDC_BODY_CHARSET).bottom() < body.at(res::IDC_BODY_TEXT).top());
    QVERIFY(page(dlg, 1)->rect().contains(body.at(res::IDC_BODY_CHARSET)));
    // Eight whole lines of the body text, also under a horizontal scroll bar (a long line, not wrapped).
    BodyTextEdit* text = dlg.bodyPage().textEdit();
    QString lines;
    for (int i = 1; i <= 40; ++i)
        lines += u"line %1\n"_s.arg(i);
    for (const bool wrapped : {true, false}) {
        text->setWordWrap(wrapped);
        text->setPlainText((wrapped ? QString() : QString(400, u'x') + u"\n"_s) + lines);
        QCoreApplication::processEvents();
        QCOMPARE(text->horizontalScrollBar()->isVisible(), !wrapped);
        int whole = 0;
        for (QTextBlock b = text->document()->firstBlock(); b.isValid(); b = b.next()) {
            if (text->cursorRect(QTextCursor(b)).bottom() >= text->viewport()->height())
                break;
            ++whole;
        }
        QVERIFY2(whole >= 8, qPrintable(u"%1 lines, wrapped %2"_s.arg(whole).arg(wrapped)));
    }
    text->clear();

    // Never for the floating box, and back after it.
    dlg.resize(800, 600);
    uitest::floatingBox(dlg)->click();
    QCOMPARE(dlg.size(), floatingFrameSize(dlg));
    QTest::mouseDClick(&dlg, Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(dlg.size(), QSize(800, 600));
    QCOMPARE(dlg.minimumSize() + frame, minimum);
}

void TestWindowConveniences::droppedText_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("localFiles"); // the data also lists local files
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("delivered");

    const QString plain = u"text/plain"_s;
    QTest::newRow("text") << plain << u"拖来的文字 dragged"_s.toUtf8() << false << true
                          << u"拖来的文字 dragged"_s;
    QTest::newRow("web link as text")
        << plain << "https://example.org/a"_ba << false << true << u"https://example.org/a"_s;
    QTest::newRow("files with their names as text") << plain << "/tmp/a.txt"_ba << true << false << QString();
    QTest::newRow("other data") << u"application/octet-stream"_s << "\x01\x02"_ba << false << false
                                << QString();
    // 10,000 bytes arrive as their first 4096, cut back to a whole character.
    QTest::newRow("10000 ASCII bytes")
        << plain << QByteArray(10000, 'a') << false << true << QString(4096, u'a');
    QTest::newRow("10000 bytes of CJK")
        << plain << u"汉"_s.repeated(3334).toUtf8().left(10000) << false << true << u"汉"_s.repeated(1365);
    QTest::newRow("text ends at NUL") << plain << "before\0after"_ba << false << true << u"before"_s;
}

void TestWindowConveniences::droppedText()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, localFiles);
    QFETCH(bool, taken);
    QFETCH(QString, delivered);

    CTolvaneDlg dlg;
    showAndWait(&dlg);
    const QString url = uitest::urlBox(dlg)->text();
    dlg.bodyPage().textEdit()->setPlainText(u"earlier body"_s);
    dlg.extractedPage().textEdit()->setPlainText(u"earlier items"_s);

    QMimeData data;
    data.setData(format, bytes);
    if (localFiles)
        data.setUrls({QUrl::fromLocalFile(u"/tmp/a.txt"_s)});

    // Anywhere on the window, text areas included, the drop goes to the one target.
    for (const auto& [where, place] : dropPlaces(dlg)) {
        dlg.headerPage().textEdit()->setPlainText(u"earlier header"_s);
        // The move effect whatever keys are held: none, Ctrl (copy), Ctrl+Shift (link).
        for (Qt::KeyboardModifiers keys :
             {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier),
              Qt::ControlModifier | Qt::ShiftModifier}) {
            QCOMPARE(dragOver(place, &data, keys), taken ? Qt::MoveAction : Qt::IgnoreAction);
            QCOMPARE(dlg.holdsData(), taken);
        }

        MessageBoxWatch box;
        QVERIFY2(drop(place, &data) == taken, where);
        QCOMPARE(box.texts, taken ? QStringList{delivered} : QStringList());
        QVERIFY(!dlg.holdsData());
        QCOMPARE(uitest::urlBox(dlg)->text(), url);
        QCOMPARE(dlg.bodyPage().textEdit()->pageText(), u"earlier body"_s);
        QCOMPARE(dlg.extractedPage().textEdit()->pageText(), u"earlier items"_s);
        if (taken) {
            QCOMPARE(dlg.headerPage().textEdit()->pageText(), delivered);
        } else {
            QCOMPARE(dlg.headerPage().textEdit()->pageText(), u"earlier header"_s);
        }
    }
}

void TestWindowConveniences::leavingDiscardsTheDraggedText()
{
    CTolvaneDlg dlg;
    showAndWait(&dlg);
    QMimeData first;
    first.setText(u"first"_s);
    // Leaving a text area is leaving the window: the next thing it sees there is another drag.
    QWidget* body = dlg.bodyPage().textEdit()->viewport();
    QCOMPARE(dragOver(body, &first, {}), Qt::MoveAction);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(body, &leave);
    QVERIFY(!dlg.holdsData());

    // A drop without a drag in progress takes nothing.
    MessageBoxWatch box;
    QVERIFY(!drop(&dlg, &first));
    QCOMPARE(box.texts, QStringList());

    // Entering again takes the data anew.
    QMimeData second;
    second.setText(u"second"_s);
    QCOMPARE(dragOver(&dlg, &second, {}), Qt::MoveAction);
    QVERIFY(drop(&dlg, &second));
    QCOMPARE(box.texts, QStringList{u"second"_s});
    QCOMPARE(dlg.headerPage().textEdit()->pageText(), u"second"_s);
}

void TestWindowConveniences::alwaysOnTopFollowsItsCheckBox()
{
    CTolvaneDlg dlg;
    showAndWait(&dlg);
    const QRect before = dlg.geometry();
    QVERIFY(!dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    for (bool on : {true, false, true}) {
        QTest::mouseClick(uitest::topmostBox(dlg), Qt::LeftButton);
        QCOMPARE(uitest::topmostBox(dlg)->isChecked(), on);
        QCOMPARE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
        QCOMPARE(dlg.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), on);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.geometry(), before);
    }
}

void TestWindowConveniences::floatingBoxAndItsRestore()
{
    CTolvaneDlg dlg;
    dlg.move(200, 150);
    showAndWait(&dlg);
    QTest::mouseClick(uitest::topmostBox(dlg), Qt::LeftButton);
    const QRect normal = dlg.frameGeometry();
    const QSize client = dlg.size();
    const Qt::WindowFlags flags = dlg.windowFlags();

    QTest::mouseClick(uitest::floatingBox(dlg), Qt::LeftButton);
    QVERIFY(dlg.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(dlg.windowHandle()->flags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The box is the frame (23 x 21 dialog units at the client's corner), and its corner stays put.
    QCOMPARE(uitest::floatFrame(dlg)->geometry(), QRect(QPoint(0, 0), floatingFrameSize(dlg)));
    QVERIFY(uitest::floatFrame(dlg)->isVisible());
    QCOMPARE(dlg.size(), floatingFrameSize(dlg));
    QCOMPARE(dlg.frameGeometry().topLeft(), normal.topLeft());
    // It shows the program's icon and says how to leave it.
    QVERIFY(!uitest::floatFrame(dlg)->pixmap().isNull());
    QCOMPARE(uitest::floatFrame(dlg)->toolTip(), u"双击恢复窗口"_s);

    // A click, and a press that moves less than the drag distance, move nothing: the pointer stays the
    // window's, for the double-click.
    const int nudge = QGuiApplication::styleHints()->startDragDistance() / 2;
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(&dlg, QPoint(5 + nudge, 5));
    QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(5 + nudge, 5));
    QCOMPARE(dlg.frameGeometry().topLeft(), normal.topLeft());

    // Dragged elsewhere by the box itself, then restored by a double-click on it.
    QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(&dlg, QPoint(45, 35));
    QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(45, 35));
    const QPoint boxCorner = dlg.frameGeometry().topLeft();
    QCOMPARE(boxCorner, normal.topLeft() + QPoint(40, 30));
    QTest::mouseDClick(&dlg, Qt::LeftButton, {}, QPoint(5, 5));

    QVERIFY(!uitest::floatingBox(dlg)->isChecked());
    QVERIFY(!uitest::floatFrame(dlg)->isVisible());
    QCOMPARE(dlg.windowFlags(), flags);
    QCOMPARE(dlg.windowHandle()->flags(), flags);
    QCOMPARE(dlg.size(), client);
    QCOMPARE(dlg.frameGeometry().topLeft(), boxCorner);
    QVERIFY(uitest::topmostBox(dlg)->isChecked());
}

void TestWindowConveniences::doubleClickWhileNotFloating()
{
    CTolvaneDlg dlg;
    showAndWait(&dlg);
    const QSize built = dlg.size();
    const Qt::WindowFlags flags = dlg.windowFlags();

    // Before any floating episode there is nothing to go back to.
    dlg.resize(built + QSize(30, 20));
    const QRect before = dlg.frameGeometry();
    QTest::mouseDClick(&dlg, Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(dlg.frameGeometry(), before);
    QCOMPARE(dlg.windowFlags(), flags);
    QVERIFY(!uitest::floatingBox(dlg)->isChecked());

    // After one, a double-click brings back the size the window had when that episode began.
    uitest::floatingBox(dlg)->click();
    QTest::mouseDClick(&dlg, Qt::LeftButton, {}, QPoint(4, 4));
    dlg.resize(built + QSize(90, 70));
    QTest::mouseDClick(&dlg, Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(dlg.size(), built + QSize(30, 20));
    QCOMPARE(dlg.windowFlags(), flags);
}

void TestWindowConveniences::pressingTheFreeAreaMovesTheWindow()
{
    CTolvaneDlg dlg;
    dlg.move(100, 100);
    showAndWait(&dlg);
    const QPoint corner = dlg.frameGeometry().topLeft();
    QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseMove(&dlg, QPoint(24, 14));
    QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(24, 14));
    QCOMPARE(dlg.frameGeometry().topLeft(), corner + QPoint(20, 10));

    // A press on a control is the control's.
    const QPoint moved = dlg.frameGeometry().topLeft();
    QTest::mousePress(uitest::urlBox(dlg), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseMove(uitest::urlBox(dlg), QPoint(40, 4));
    QTest::mouseRelease(uitest::urlBox(dlg), Qt::LeftButton, {}, QPoint(40, 4));
    QCOMPARE(dlg.frameGeometry().topLeft(), moved);
}

void TestWindowConveniences::modesKeepTheModalLoopRunning()
{
    // The program runs the dialog modally; switching a mode must not end that loop.
    CTolvaneDlg dlg;
    bool stillRunning = false;
    QTimer::singleShot(0, &dlg, [&] {
        uitest::topmostBox(dlg)->click();
        uitest::floatingBox(dlg)->click();
        QTest::mouseDClick(&dlg, Qt::LeftButton, {}, QPoint(4, 4));
        uitest::topmostBox(dlg)->click();
        // Runs only if the dialog's loop is still turning after the switches.
        QTimer::singleShot(0, &dlg, [&] {
            stillRunning = dlg.isVisible();
            static_cast<QDialog&>(dlg).done(7);
        });
    });
    QCOMPARE(dlg.exec(), 7);
    QVERIFY(stillRunning);
}

QTEST_MAIN(TestWindowConveniences)
#include "test_window_conveniences.moc"
