// The dialog tables built into real widgets: geometry from dialog units, ids, captions, order, styles.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/fonts.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"

using namespace platform::ui;
using namespace Qt::StringLiterals;

// Apart from the unit, font and filter tests, these build dialogs from the program's own tables,
// so a change in a table can fail a test here without any change in the builder.
class TestDialogBuilder : public QObject
{
    Q_OBJECT
private slots:
    void dialogUnitsRound_data();
    void dialogUnitsRound();
    void everyControlFollowsItsTable_data();
    void everyControlFollowsItsTable();
    void tabFollowsThePlaces_data();
    void tabFollowsThePlaces();
    void stylesTakeEffect();
    void chineseFacesResolveToInstalledCjkFonts_data();
    void chineseFacesResolveToInstalledCjkFonts();
    void replacedControlKeepsItsPlace();
    void lookupSeesOnlyTheDialogsOwnControls();
    void barFilterBecomesQtFilters();
};

void TestDialogBuilder::dialogUnitsRound_data()
{
    QTest::addColumn<int>("baseX");
    QTest::addColumn<int>("baseY");
    QTest::addColumn<QRect>("units");
    QTest::addColumn<QRect>("pixels");
    // x * baseX / 4 and y * baseY / 8, each rounded to the nearest pixel, halves upwards.
    QTest::newRow("url box, 7x15") << 7 << 15 << QRect(15, 47, 310, 15) << QRect(26, 88, 543, 28);
    // Position and size are rounded separately: y is 47 * 12 / 8 = 70.5, so 71, and the height 15
    // * 12 / 8 = 22.5, so 23. Rounding the bottom edge instead, 62 * 12 / 8 = 93, would give a
    // height of 93 - 71 = 22.
    QTest::newRow("url box, 6x12") << 6 << 12 << QRect(15, 47, 310, 15) << QRect(23, 71, 465, 23);
    QTest::newRow("origin") << 8 << 16 << QRect(0, 0, 1, 1) << QRect(0, 0, 2, 2);
    // Below zero a half goes away from zero: -3 * 6 / 4 = -4.5 gives -5 and -5 * 12 / 8 = -7.5
    // gives -8, while the height 3 * 12 / 8 = 4.5 gives 5.
    QTest::newRow("negative") << 6 << 12 << QRect(-3, -5, 2, 3) << QRect(-5, -8, 3, 5);
}

void TestDialogBuilder::dialogUnitsRound()
{
    QFETCH(int, baseX);
    QFETCH(int, baseY);
    QFETCH(QRect, units);
    QFETCH(QRect, pixels);
    const DialogUnits du(baseX, baseY);
    QCOMPARE(du.toPixels(units.x(), units.y(), units.width(), units.height()), pixels);
}

void TestDialogBuilder::everyControlFollowsItsTable_data()
{
    QTest::addColumn<int>("dialogId");
    for (int id : {res::IDD_ABOUTBOX, res::IDD_TOLVANE_DIALOG, res::IDD_HTML_HEAD, res::IDD_HTML_BODY,
                   res::IDD_SOURCE_LIST, res::IDD_REG_EXPRESS, res::IDD_PATTERN_EDIT})
        QTest::newRow(QByteArray::number(id).constData()) << id;
}

void TestDialogBuilder::everyControlFollowsItsTable()
{
    QFETCH(int, dialogId);
    const DialogTemplate& table = res::dialogTemplate(dialogId);
    QDialog host;
    // build returns the units it measured, and the expected rectangles are worked out from them.
    // The test therefore holds with different fonts, as long as the units stay in the ranges
    // below.
    const DialogUnits units = DialogBuilder(table).build(&host);

    // The units come from the dialog's font: a Latin average width and a line height of a 9-point font.
    QVERIFY2(units.baseX() >= 4 && units.baseX() <= 12, qPrintable(QString::number(units.baseX())));
    QVERIFY2(units.baseY() >= 10 && units.baseY() <= 30, qPrintable(QString::number(units.baseY())));
    QCOMPARE(host.size(), QSize(units.toPixelsX(table.width), units.toPixelsY(table.height)));
    QCOMPARE(host.windowTitle(), QString::fromUtf8(table.caption));

    // Direct children alone, since a combo box or a text box has widgets of its own inside that
    // are in no table.
    const QList<QWidget*> made = host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(made.size(), qsizetype(table.controls.size()));
    // Remembers the widgets already paired with a table entry. Several controls of a dialog may
    // share an id, and without this list the second entry would find the first one's widget again.
    std::vector<QWidget*> inTableOrder;
    for (const ControlTemplate& c : table.controls) {
        QWidget* w = nullptr;
        for (QWidget* candidate : made) {
            if (controlId(candidate) == c.id &&
                std::find(inTableOrder.begin(), inTableOrder.end(), candidate) == inTableOrder.end()) {
                w = candidate;
                break;
            }
        }
        // No widget left with this id means the table entry was not built, or was built with
        // another id.
        QVERIFY(w);
        inTableOrder.push_back(w);
        const QRect want = units.toPixels(c.x, c.y, c.width, c.height);
        const QRect got = w->geometry();
        const QString where = QStringLiteral("control %1 %2").arg(c.id).arg(QString::fromUtf8(c.text));
        QVERIFY2(got.topLeft() == want.topLeft(), qPrintable(where));
        // An icon keeps its 32 by 32 pixels whatever size the table gives it; its position still
        // comes from the table.
        if (c.kind == ControlKind::StaticIcon) {
            QCOMPARE(got.size(), QSize(32, 32));
        } else {
            QVERIFY2(got.width() == want.width(), qPrintable(where));
            // A closed combo box takes its own height; the table gives the height of its open list.
            if (c.kind == ControlKind::ComboBox)
                QVERIFY2(got.height() < want.height(), qPrintable(where));
            else
                QVERIFY2(got.height() == want.height(), qPrintable(where));
        }
        const QString caption = QString::fromUtf8(c.text);
        // Push buttons and check boxes are both QAbstractButtons. An icon's label is left out by
        // the check of the kind, and controls of other types have no caption to compare.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            QCOMPARE(b->text(), caption);
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            QCOMPARE(g->title(), caption);
        else if (auto* l = qobject_cast<QLabel*>(w); l && c.kind == ControlKind::StaticText)
            QCOMPARE(l->text(), caption);
        // The host is never shown, so isVisible would be false for every control; isVisibleTo asks
        // whether the control would appear together with its host.
        QCOMPARE(w->isVisibleTo(&host), !hasStyle(c.style, Hidden));
    }
}

void TestDialogBuilder::tabFollowsThePlaces_data()
{
    QTest::addColumn<int>("dialogId");
    // The ids in the order Tab must reach them, starting with the first. Controls that Tab passes
    // over, such as labels, must not be listed.
    QTest::addColumn<QList<int>>("stops");
    using namespace res;
    QTest::newRow("about") << IDD_ABOUTBOX << QList<int>{IDOK};
    QTest::newRow("main") << IDD_TOLVANE_DIALOG
                          << QList<int>{
                                 IDC_TOPMOST, IDC_FLOATING, IDC_PASTE, IDC_CLEAR_URL, IDC_REQUEST_SETTINGS,
                                 IDC_URL,     IDC_GET,      IDC_STOP,  IDC_TAB};
    QTest::newRow("header page") << IDD_HTML_HEAD
                                 << QList<int>{IDC_PAGE_CLEAR, IDC_PAGE_COPY, IDC_PAGE_SAVEAS, IDC_HEAD_TEXT};
    QTest::newRow("body page") << IDD_HTML_BODY
                               << QList<int>{IDC_BODY_ENGINE,  IDC_BODY_COUNT,  IDC_BODY_COMMON,
                                             IDC_BODY_PATTERN, IDC_BODY_SEARCH, IDC_BODY_EXTRACT,
                                             IDC_BODY_CLEAR,   IDC_BODY_COPY,   IDC_BODY_SAVEAS,
                                             IDC_BODY_CHARSET, IDC_BODY_TEXT};
    QTest::newRow("extracted content page")
        << IDD_SOURCE_LIST
        << QList<int>{IDC_PAGE_CLEAR, IDC_PAGE_COPY, IDC_PAGE_SAVEAS, IDC_SOURCE_DOWNLOAD, IDC_SOURCE_TEXT};
    // Here IDCANCEL comes before IDOK, while the pattern editor below has them the other way
    // round: the order is each dialog's own.
    QTest::newRow("common patterns") << IDD_REG_EXPRESS
                                     << QList<int>{IDC_REGEX_LIST,   IDC_REGEX_ADD, IDC_REGEX_EDIT,
                                                   IDC_REGEX_REMOVE, IDCANCEL,      IDOK};
    QTest::newRow("own pattern") << IDD_PATTERN_EDIT << QList<int>{IDC_PATTERN_DESCRIPTION,
                                                                   IDC_PATTERN_BOOST,
                                                                   IDC_PATTERN_ATL,
                                                                   IDC_PATTERN_REMARK,
                                                                   IDOK,
                                                                   IDCANCEL};
}

void TestDialogBuilder::tabFollowsThePlaces()
{
    QFETCH(int, dialogId);
    QFETCH(QList<int>, stops);
    QDialog host;
    DialogBuilder(res::dialogTemplate(dialogId)).build(&host);
    // The controls Tab stops at, once round the focus chain from the first: a stop inside a control (the
    // tabs of the tab control) counts as that control.
    const auto controlOf = [&host](QWidget* w) {
        // Climbs to the ancestor that is a direct child of the host. Starting from the host itself
        // it ends with null, so the loop below has to skip the host before it asks for an id.
        while (w && w->parentWidget() != &host)
            w = w->parentWidget();
        return w;
    };
    QWidget* first = controlById<QWidget>(&host, stops.front());
    QList<int> visited{stops.front()};
    // The focus chain is a ring, so the walk ends when it is back at the first control.
    for (QWidget* w = first->nextInFocusChain(); w != first; w = w->nextInFocusChain()) {
        // Skips what Tab does not stop at, the host among them, and widgets that hand their focus
        // to a proxy, which has its own place in the chain.
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        const int id = controlId(controlOf(w));
        // Several stops inside one control count once. The second condition covers inner parts of
        // the first control, which may come up at the end of the round, when the last id visited
        // is a different one.
        if (id != visited.back() && controlOf(w) != first)
            visited << id;
    }
    QCOMPARE(visited, stops);
}

void TestDialogBuilder::stylesTakeEffect()
{
    QDialog main;
    DialogBuilder(res::dialogTemplate(res::IDD_TOLVANE_DIALOG)).build(&main);
    auto* group = controlById<QGroupBox>(&main, res::IDC_URL_GROUP);
    // A click on the group box's area has to reach what lies behind it.
    QVERIFY(group->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The group box lies under every other control, so it never covers the buttons inside it.
    QCOMPARE(main.children().indexOf(group), 0);
    QCOMPARE(controlById<QProgressBar>(&main, res::IDC_PROGRESS)->value(), 0);
    QVERIFY(!controlById<QCheckBox>(&main, res::IDC_TOPMOST)->isChecked());

    QDialog body;
    DialogBuilder(res::dialogTemplate(res::IDD_HTML_BODY)).build(&body);
    auto* count = controlById<QLineEdit>(&body, res::IDC_BODY_COUNT);
    QVERIFY(count->isReadOnly());
    QVERIFY(count->validator());
    // A read-only box ignores typing, so it is opened for a moment to try the validator.
    count->setReadOnly(false);
    count->setFocus();
    // Of "4a2-" the validator must let through the digits alone, which leaves "42"; the minus sign
    // is refused as well.
    QTest::keyClicks(count, u"4a2-"_s);
    QCOMPARE(count->text(), u"42"_s);
    QVERIFY(!controlById<QLineEdit>(&body, res::IDC_BODY_PATTERN)->isReadOnly());
    auto* text = controlById<QPlainTextEdit>(&body, res::IDC_BODY_TEXT);
    QCOMPARE(text->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(!controlById<QComboBox>(&body, res::IDC_BODY_ENGINE)->isEditable());

    QDialog about;
    DialogBuilder(res::dialogTemplate(res::IDD_ABOUTBOX)).build(&about);
    // The default button is the one that Enter presses.
    QVERIFY(controlById<QPushButton>(&about, res::IDOK)->isDefault());
    QCOMPARE(about.size(), about.minimumSize()); // a fixed frame
    QCOMPARE(about.size(), about.maximumSize());
}

void TestDialogBuilder::chineseFacesResolveToInstalledCjkFonts_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("family");
    // The tables name Windows fonts; each must lead to an installed family with Chinese glyphs, 宋体
    // to one with serifs and MS Shell Dlg to one without.
    QTest::newRow("宋体 9, the main dialog") << u"宋体"_s << 9 << u"Noto Serif CJK"_s;
    QTest::newRow("宋体 10, the rich edits") << u"宋体"_s << 10 << u"Noto Serif CJK"_s;
    QTest::newRow("MS Shell Dlg 9, the pages") << u"MS Shell Dlg"_s << 9 << u"Noto Sans CJK"_s;
}

void TestDialogBuilder::chineseFacesResolveToInstalledCjkFonts()
{
    QFETCH(QString, face);
    QFETCH(int, points);
    QFETCH(QString, family);
    // fontconfig must find the family itself, not a fallback that lacks the Chinese glyphs.
    const QFont font = fontForFace(face, points);
    const QFontInfo info(font);
    // Compares the start of the name alone, because the installed family adds a region such as
    // "SC" to it.
    QVERIFY2(info.family().startsWith(family), qPrintable(info.family()));
    QCOMPARE(info.pointSize(), points);
    const QFontMetrics metrics(font);
    // Each of these characters fits in one QChar, so going through the text unit by unit checks
    // whole characters.
    for (QChar c : u"获取粘贴清除窗口置顶另存为匹配项目个"_s)
        QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
}

void TestDialogBuilder::replacedControlKeepsItsPlace()
{
    // A type of the test's own, so the widget found under the id can be told from one the builder
    // makes.
    class Marked : public QPlainTextEdit
    {
    public:
        using QPlainTextEdit::QPlainTextEdit;
    };
    QDialog body;
    Marked* made = nullptr;
    // The function given here just makes the widget. Its id, place and style still come from the
    // table during build, as the checks below show.
    const DialogUnits units = DialogBuilder(res::dialogTemplate(res::IDD_HTML_BODY))
                                  .replaceControl(res::IDC_BODY_TEXT,
                                                  [&made](QWidget* parent, const ControlTemplate&) {
                                                      made = new Marked(parent);
                                                      return made;
                                                  })
                                  .build(&body);
    QVERIFY(made);
    QCOMPARE(controlById<QPlainTextEdit>(&body, res::IDC_BODY_TEXT), made);
    // The four numbers repeat the text box's place in the table, in dialog units, and have to
    // change with it.
    QCOMPARE(made->geometry(), units.toPixels(7, 49, 324, 113));
    QCOMPARE(made->lineWrapMode(), QPlainTextEdit::NoWrap);
}

void TestDialogBuilder::lookupSeesOnlyTheDialogsOwnControls()
{
    QDialog main;
    DialogBuilder(res::dialogTemplate(res::IDD_TOLVANE_DIALOG)).build(&main);
    // The page is a child of the tab control and so a grandchild of the main dialog. A lookup
    // through all descendants could find the page's controls from the main dialog.
    QDialog page(controlWidget(&main, res::IDC_TAB));
    DialogBuilder(res::dialogTemplate(res::IDD_HTML_HEAD)).build(&page);
    // Both use 1004; each dialog finds its own.
    QCOMPARE(controlById<QPushButton>(&main, 1004)->text(), u"清除(&C)"_s);
    QCOMPARE(controlById<QPushButton>(&page, 1004)->text(), u"清空(&L)"_s);
    // The id exists but belongs to a button, so asking for a line edit gives null and not a
    // wrongly cast pointer.
    QVERIFY(!controlById<QLineEdit>(&main, 1004)); // wrong type
    QVERIFY(!controlWidget(&main, 4242));
    // A QDialog is a window by default even with a parent; building this page's table must have
    // made it a plain child, or it would not sit inside the tab control.
    QVERIFY(!page.isWindow());
}

void TestDialogBuilder::barFilterBecomesQtFilters()
{
    // A description that already ends in its mask is kept as it is, and the closing bar adds no
    // empty filter.
    QCOMPARE(qtNameFilters(u"文本文件(*.txt)|*.txt|html文件(*.html)|*.html|所有文件(*.*)|*.*|"_s),
             QStringList({u"文本文件(*.txt)"_s, u"html文件(*.html)"_s, u"所有文件(*.*)"_s}));
    // This description has no mask, so the masks are added in brackets, with the semicolon turned
    // into the space Qt expects between them.
    QCOMPARE(qtNameFilters(u"Web|*.htm;*.html||"_s), QStringList({u"Web (*.htm *.html)"_s}));
    QCOMPARE(qtNameFilters(QString()), QStringList());
}

// The font and widget tests need the QApplication this macro creates. The moc file below belongs
// to the class declared in this source file.
QTEST_MAIN(TestDialogBuilder)
#include "test_dialog_builder.moc"
