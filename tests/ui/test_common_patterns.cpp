// The common patterns: every ready-made pattern finds what its remark says, in both engines; the user's
// own patterns kept in the settings; and the dialog handing back the form for the body page's engine.
#include <functional>

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "platform/ui/dialog_builder.h"
#include "regex/regexp_strategy.h"
#include "res/resource_ids.h"
#include "ui/main/settings_store.h"
#include "ui/main/tolvane_dlg.h"
#include "ui/pages/common_patterns.h"
#include "ui/pages/pattern_edit_dialog.h"
#include "ui/pages/ui_reg_express.h"
#include "ui_test_support.h"

using namespace Qt::StringLiterals;
using platform::ui::controlById;

namespace {

// The row of the ready-made pattern with this (untranslated) description.
int rowOf(const char* description)
{
    // Rows and table indices are the same number here: the tests pass this index to the dialog's
    // list, where the ready-made patterns come first. QByteArray compares the bytes, so the
    // description has to match exactly.
    const auto& table = builtInPatternTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (QByteArray(table[i].description) == description)
            return static_cast<int>(i);
    // A description renamed in the table ends up here, so it has to be renamed in these tests too.
    return -1;
}

// What the engine's strategy collects from `text` with `pattern`, or "(refused)".
QStringList collect(int engineValue, const QString& pattern, const QString& text)
{
    const auto strategy = CreateRegExpStrategy(engineValue);
    MatchResultList found;
    // A refused pattern gives a list of one marker text, so a comparison can tell it from a
    // pattern that was accepted and found nothing, which gives an empty list.
    if (!strategy->Search(pattern.toStdU16String(), text.toStdU16String(), found))
        return {u"(refused)"_s};
    QStringList list;
    // fromUtf16 copies the characters, so the returned list does not depend on the result list
    // that dies with this function.
    for (const std::u16string_view item : found)
        list << QString::fromUtf16(item.data(), static_cast<qsizetype>(item.size()));
    return list;
}

QTreeWidgetItem* rowItem(CUIRegExpress& dialog, int row)
{
    // Row 0 is the first ready-made pattern and row builtInPatternTable().size() the user's first.
    // Past the last row Qt gives a null item.
    return dialog.list()->topLevelItem(row);
}

} // namespace

// Qt Test runs initTestCase once, then init before every test function and every data row. Each
// therefore starts from an empty settings file and has to store whatever patterns it needs itself.
class TestCommonPatterns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void builtInPatternsFindWhatTheirRemarksSay_data();
    void builtInPatternsFindWhatTheirRemarksSay();
    void everyBuiltInPatternHasBothForms();
    void userPatternsRoundTrip();
    void damagedStoreGivesWhatCanBeRead();
    void choosingAPatternGivesTheEnginesForm_data();
    void choosingAPatternGivesTheEnginesForm();
    void columnsFitTheirTexts();
    void addEditAndRemoveAreKept();
    void windowKeepsThemInItsSettingsFile();
    void editorRefusesAPatternItCannotUse_data();
    void editorRefusesAPatternItCannotUse();

private:
    // Holds both the redirected QSettings file and the window's own Tolvane.conf, and is deleted
    // with the test object, so no run leaves patterns for the next.
    QTemporaryDir m_config;
};

void TestCommonPatterns::initTestCase()
{
    // Without a folder there is nowhere to redirect the settings to; a failure here makes Qt Test
    // skip the test functions.
    QVERIFY(m_config.isValid());
    // The user's patterns go to a configuration folder of the test's own.
    QCoreApplication::setOrganizationName(u"TolvaneTest"_s);
    QCoreApplication::setApplicationName(u"test_common_patterns"_s);
    // The two names and this path together decide which file a plain QSettings opens. The path
    // counts for objects made after the call, so it has to be set before init makes the first one.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
}

void TestCommonPatterns::init()
{
    // Removes what the previous test or data row saved; otherwise its patterns would be counted as
    // extra rows in the dialog.
    QSettings().clear();
}

void TestCommonPatterns::builtInPatternsFindWhatTheirRemarksSay_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    // The engines have a column each because their forms of one pattern can find different things
    // in the same text.
    QTest::addColumn<QStringList>("boost");
    QTest::addColumn<QStringList>("atl");

    // For rows where both engines must find the same list. Where they differ, the row is added
    // with newRow directly, giving one list for each.
    const auto both = [](const char* name, const char* description, const QString& text,
                         const QStringList& found) {
        QTest::newRow(name) << rowOf(description) << text << found << found;
    };
    // The URL pattern's letters are A to Z and a to z: "[", "\", "]", "^", "_" and the backtick, which
    // lie between "Z" and "a", are no part of a scheme.
    both("URL", "匹配常用的URL",
         u"见 http://www.example.com/a?b=1 和\nftp://files.example.org/x.zip\n下一行"_s,
         {u"http://www.example.com/a?b=1"_s, u"ftp://files.example.org/x.zip"_s});
    // The second match runs to the end of the text: a backslash cannot be in a scheme, but it can
    // be in the rest of the address, and so can a second "://".
    both("URL, signs before the scheme", "匹配常用的URL", u"^_`ftp://h.example/f [http://a.example/\\x://y"_s,
         {u"ftp://h.example/f"_s, u"http://a.example/\\x://y"_s});
    both("e-mail", "匹配Email地址", u"写信给 tolvane@example.com 或 first.last+tag@mail.example-co.com。"_s,
         {u"tolvane@example.com"_s, u"first.last+tag@mail.example-co.com"_s});
    // Every prefix the remark names, 182, 187 and 188 among them; a 133 number is another carrier's.
    QString mobile = u"号码："_s;
    // Each prefix and eight digits make an eleven-digit number on a line of its own. The heading
    // before them puts a line break ahead of the first number too, which the built-in engine's
    // form needs.
    for (const char* prefix : {"134", "139", "147", "150", "152", "157", "159", "182", "187", "188", "133"})
        mobile += u"\n"_s + QLatin1StringView(prefix) + u"12345678"_s;
    // The 133 number is missing from the expected list. The last one has a leading 0 and is
    // collected with it, as twelve digits.
    both("mobile", "移动手机", mobile + u"\n018812345678"_s,
         {u"13412345678"_s, u"13912345678"_s, u"14712345678"_s, u"15012345678"_s, u"15212345678"_s,
          u"15712345678"_s, u"15912345678"_s, u"18212345678"_s, u"18712345678"_s, u"18812345678"_s,
          u"018812345678"_s});
    // The 138 number at the end belongs to the pattern above and must not turn up here.
    both("telecom", "电信手机", u"号码：\n13312345678\n15312345678\n18012345678\n18912345678\n13812345678"_s,
         {u"13312345678"_s, u"15312345678"_s, u"18012345678"_s, u"18912345678"_s});
    both("unicom", "联通手机", u"号码：\n13012345678\n15512345678\n18612345678\n13312345678"_s,
         {u"13012345678"_s, u"15512345678"_s, u"18612345678"_s});
    // The built-in engine has no line start: its form needs the line break before the number, so a number
    // at the very start of the text is Boost's alone.
    QTest::newRow("mobile at the start of the text")
        << rowOf("移动手机") << u"13812345678\n13912345678"_s
        << QStringList{u"13812345678"_s, u"13912345678"_s} << QStringList{u"13912345678"_s};
    // "12-345" has the shape of a number but too few digits on both sides of the hyphen, so
    // neither engine may take it.
    both("landline", "匹配国内电话号码", u"电话 0511-4405222 或 021-87888822，分机 12-345"_s,
         {u"0511-4405222"_s, u"021-87888822"_s});
    // 10000 is the smallest number taken: 9999 has one digit too few, and 01234 has five but
    // starts with 0.
    both("QQ", "匹配腾讯QQ号", u"QQ 10000 和 123456789，不是 9999 或 01234"_s, {u"10000"_s, u"123456789"_s});
    both("postcode", "匹配中国邮政编码", u"邮编 100000 与 518057。"_s, {u"100000"_s, u"518057"_s});
    // The old number has 15 digits, the new one 17 digits and a closing X; both lengths have to be
    // found whole.
    both("identity card", "匹配身份证", u"旧号 110101900307001，新号 11010519491231002X。"_s,
         {u"110101900307001"_s, u"11010519491231002X"_s});
    // The dots are dots: "1a2b3c4" is no address.
    both("IP", "匹配ip地址", u"服务器 192.168.1.10 与 10.0.0.1；不是 1a2b3c4，也不是 1.2.3 或 1.2.3.4567"_s,
         {u"192.168.1.10"_s, u"10.0.0.1"_s});
    // Boost looks behind; the built-in engine cannot, and starts at the run's second digit.
    QTest::newRow("IP after more digits")
        << rowOf("匹配ip地址") << u"1234.5.6.7"_s << QStringList{} << QStringList{u"234.5.6.7"_s};
    // Either kind of quote works and a space inside the quotes stays in the address. The empty
    // href is not collected at all, rather than giving an empty item.
    both("links", "匹配链接地址（href）",
         u"<a href=\"/news/1.html\">x</a> <a href='https://example.com/a b'>y</a> <link href=\"\">"_s,
         {u"/news/1.html"_s, u"https://example.com/a b"_s});
    // The second image shows that "src" may be the end of a longer attribute name: data-src is
    // found as well.
    both("images", "匹配图片地址（src）",
         u"<img src=\"/images/logo.png\" alt=\"\"><img data-src='/lazy/p.jpg'>"_s,
         {u"/images/logo.png"_s, u"/lazy/p.jpg"_s});
    // The address stops before the "?", so the subject is not collected with it.
    both("mail links", "匹配邮件链接（mailto）",
         u"<a href=\"mailto:someone@example.com?subject=hi\">写信</a> <a href='mailto:a.b@example.org'>"_s,
         {u"someone@example.com"_s, u"a.b@example.org"_s});
}

void TestCommonPatterns::builtInPatternsFindWhatTheirRemarksSay()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(QStringList, boost);
    QFETCH(QStringList, atl);
    // Stops at a row of -1, which the cast below would turn into a huge index.
    QVERIFY(row >= 0);
    const BuiltInPattern& p = builtInPatternTable()[static_cast<std::size_t>(row)];
    QCOMPARE(collect(kEngineBoost, QString::fromUtf16(p.boost), text), boost);
    // The same text goes through both engines, each with its own form, since neither form is meant
    // for the other engine.
    QCOMPARE(collect(kEngineATL, QString::fromUtf16(p.atl), text), atl);
}

void TestCommonPatterns::everyBuiltInPatternHasBothForms()
{
    // The ten patterns the dialog always had, then links, images and mail links.
    QCOMPARE(builtInPatternTable().size(), std::size_t(13));
    for (const BuiltInPattern& p : builtInPatternTable()) {
        // Looks at the first character of each form: a zero there would mean an empty string.
        QVERIFY(*p.boost && *p.atl);
        // The built-in engine collects only what braces capture.
        QVERIFY2(QString::fromUtf16(p.atl).contains(u'{'), p.description);
        // The ready-made patterns must pass the same check as those the user types. An empty
        // answer from refusal means the pattern is accepted.
        QCOMPARE(PatternEditDialog::refusal({QString::fromUtf8(p.description),
                                             QString::fromUtf16(p.boost),
                                             QString::fromUtf16(p.atl),
                                             {}}),
                 QString());
    }
}

void TestCommonPatterns::userPatternsRoundTrip()
{
    // One pattern with every field filled, one for Boost alone, and one for the built-in engine
    // alone without a description. Its remark holds "=", ";" and quotes, and the forms hold
    // backslashes, all of which have a meaning in a settings file and must come back unchanged.
    const std::vector<CommonPattern> mine{
        {u"标题"_s, u"(?<=<title>)[^<]*"_s, u"<title>{[^<]*}"_s, u"网页标题"_s},
        {u"只有 Boost"_s, u"\\bfoo\\b"_s, QString(), QString()},
        {QString(), QString(), u"x={\\z}"_s, u"带 = 和 ; 的备注；\"引号\""_s},
    };
    {
        // The inner block destroys this object before the patterns are read back through another
        // one.
        QSettings settings;
        saveUserPatterns(settings, mine);
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    QSettings settings;
    // The order counts as well as the contents, since the vectors are compared item by item.
    QCOMPARE(loadUserPatterns(settings), mine);
    // A shorter list leaves nothing of the longer one behind.
    saveUserPatterns(settings, {mine[1]});
    // The first object is still alive, but QSettings objects for the same file share their changes
    // within a process, so this one sees the shorter list at once.
    QSettings again;
    QCOMPARE(loadUserPatterns(again), std::vector<CommonPattern>{mine[1]});
    saveUserPatterns(again, {});
    QVERIFY(loadUserPatterns(again).empty());
}

void TestCommonPatterns::damagedStoreGivesWhatCanBeRead()
{
    // The cases write raw bytes to the very file that a plain QSettings opens, going round
    // saveUserPatterns.
    const QString file = QSettings().fileName();
    const struct
    {
        const char* name;
        // The first case gives its length because it starts with a zero byte, where a plain string
        // would end.
        QByteArray content;
        // How many entries must survive. The last case announces two: the first has just a
        // description and is dropped, the second has a Boost form and stays, so 1 is kept. A count
        // of 1000000 with nothing behind it gives 0.
        int kept;
    } cases[] = {
        {"not a settings file", QByteArray("\x00\xff\xfe garbage [[[ \n=\n", 18), 0},
        {"a count without entries", "[patterns]\nuser\\size=1000000\n", 0},
        {"an entry without a form", "[patterns]\nuser\\size=2\nuser\\1\\description=x\nuser\\2\\boost=a+\n",
         1},
    };
    for (const auto& c : cases) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.content);
        // Closing writes out the buffered bytes before QSettings reads the file.
        out.close();
        QSettings settings;
        QCOMPARE(static_cast<int>(loadUserPatterns(settings).size()), c.kept);
        // And the dialog opens on it.
        CUIRegExpress dialog(kEngineBoost, {}, nullptr, &settings);
        // With 13 ready-made patterns the last case lists 13 + 1 = 14 rows, the other two 13.
        QCOMPARE(dialog.list()->topLevelItemCount(), static_cast<int>(builtInPatternTable().size()) + c.kept);
    }
}

void TestCommonPatterns::choosingAPatternGivesTheEnginesForm_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("taken");
    const BuiltInPattern& links =
        builtInPatternTable()[static_cast<std::size_t>(rowOf("匹配链接地址（href）"))];
    // Column 1 shows one form at a time, that of the dialog's engine, so the heading and the
    // expected text change together.
    QTest::newRow("Boost") << kEngineBoost << u"正则表达式（Boost）"_s << QString::fromUtf16(links.boost);
    QTest::newRow("MFC ATL") << kEngineATL << u"正则表达式（MFC ATL）"_s << QString::fromUtf16(links.atl);
}

void TestCommonPatterns::choosingAPatternGivesTheEnginesForm()
{
    QFETCH(int, engine);
    QFETCH(QString, heading);
    QFETCH(QString, taken);
    {
        QSettings settings;
        // This has to be stored before the dialog is made, which lists what it finds in the store.
        saveUserPatterns(settings, {{u"只有 Boost"_s, u"\\bfoo\\b"_s, QString(), QString()}});
    }
    QSettings store;
    CUIRegExpress dialog(engine, {}, nullptr, &store);
    QCOMPARE(dialog.list()->headerItem()->text(1), heading);
    const int links = rowOf("匹配链接地址（href）");
    QCOMPARE(rowItem(dialog, links)->text(1), taken);
    auto* ok = controlById<QPushButton>(&dialog, res::IDOK);

    // A pattern of the user's written for Boost alone offers nothing to the other engine.
    const int own = static_cast<int>(builtInPatternTable().size());
    dialog.list()->setCurrentItem(rowItem(dialog, own));
    QCOMPARE(ok->isEnabled(), engine == kEngineBoost);
    // Calls the double-click handler directly. On a row without a form for this engine it must
    // leave the dialog without a result, just as the disabled button does.
    dialog.OnDblclkList(rowItem(dialog, own));
    QCOMPARE(dialog.HasResult(), engine == kEngineBoost);

    dialog.list()->setCurrentItem(rowItem(dialog, links));
    QVERIFY(ok->isEnabled());
    // With Boost the double-click above has already left a result; choosing another row and
    // pressing OK must replace it.
    ok->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.GetResult(), taken);
}

void TestCommonPatterns::columnsFitTheirTexts()
{
    CUIRegExpress dialog(kEngineATL);
    // Shown because the widths of the list and its viewport are settled when the dialog is laid
    // out.
    dialog.show();
    QTreeWidget* list = dialog.list();
    const QFontMetrics metrics(list->font());
    for (int c = 0; c < 3; ++c) {
        int widest = 0;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            widest = std::max(widest, metrics.horizontalAdvance(list->topLevelItem(row)->text(c)));
        // The text width is the least a column needs; the cell's margins may make it wider. Column
        // headings are not measured here.
        QVERIFY2(list->columnWidth(c) >= widest,
                 qPrintable(u"column %1: %2 for %3"_s.arg(c).arg(list->columnWidth(c)).arg(widest)));
    }
    // The dialog opened wide enough for all three, or as wide as the screen allows (the list then
    // scrolls sideways).
    const int room = dialog.screen()->availableGeometry().width() * 9 / 10;
    // On a screen 1920 pixels wide the limit is 1920 * 9 / 10 = 1728: columns that do not fit are
    // accepted at exactly that dialog width and at no other.
    QVERIFY2(list->header()->length() <= list->viewport()->width() || dialog.width() == room,
             qPrintable(u"columns %1, list %2, dialog %3, room %4"_s.arg(list->header()->length())
                            .arg(list->viewport()->width())
                            .arg(dialog.width())
                            .arg(room)));
    // Each cell also says its whole text as a tip.
    QTreeWidgetItem* mobile = rowItem(dialog, rowOf("移动手机"));
    QCOMPARE(mobile->toolTip(2), mobile->text(2));
    // The cell shows one engine's form, the tip both. Index 2 has to stay the place of 移动手机 in the
    // table; if the entries move, it moves with them.
    QVERIFY(mobile->toolTip(1).contains(QString::fromUtf16(builtInPatternTable()[2].boost)));
    QVERIFY(mobile->toolTip(1).contains(QString::fromUtf16(builtInPatternTable()[2].atl)));
}

void TestCommonPatterns::addEditAndRemoveAreKept()
{
    // Also the row of the user's first pattern, since the user's patterns are listed after the
    // ready-made ones.
    const int builtIn = static_cast<int>(builtInPatternTable().size());
    {
        // Add: the pattern box's text is offered as the form for the engine chosen on the body page.
        QSettings store;
        CUIRegExpress dialog(kEngineATL, u"<h1>{[^<]*}"_s, nullptr, &store);
        auto* edit = controlById<QPushButton>(&dialog, res::IDC_REGEX_EDIT);
        auto* remove = controlById<QPushButton>(&dialog, res::IDC_REGEX_REMOVE);
        dialog.list()->setCurrentItem(rowItem(dialog, 0));
        QVERIFY(!edit->isEnabled() && !remove->isEnabled()); // the ready-made ones stay as they are
        bool shown = false;
        // The handler has to be set before the click: the click opens a modal dialog and does not
        // return until the handler has closed it. The flag shows that the handler ran, as its
        // checks would otherwise be skipped unnoticed.
        uitest::onNextModal<PatternEditDialog>([&](PatternEditDialog* editor) {
            shown = true;
            QCOMPARE(controlById<QLineEdit>(editor, res::IDC_PATTERN_ATL)->text(), u"<h1>{[^<]*}"_s);
            QCOMPARE(controlById<QLineEdit>(editor, res::IDC_PATTERN_BOOST)->text(), QString());
            // The blanks around the description must be gone once it is listed and stored.
            controlById<QLineEdit>(editor, res::IDC_PATTERN_DESCRIPTION)->setText(u"  一级标题 "_s);
            controlById<QLineEdit>(editor, res::IDC_PATTERN_BOOST)->setText(u"(?<=<h1>)[^<]*"_s);
            controlById<QPushButton>(editor, res::IDOK)->click();
        });
        controlById<QPushButton>(&dialog, res::IDC_REGEX_ADD)->click();
        QVERIFY(shown);
        QCOMPARE(dialog.list()->topLevelItemCount(), builtIn + 1);
        QCOMPARE(rowItem(dialog, builtIn)->text(0), u"一级标题"_s);
        // The test has not chosen a row since the Add, so the new one must have become the current
        // row by itself.
        QVERIFY(edit->isEnabled() && remove->isEnabled());
    }
    QSettings settings;
    const CommonPattern added{u"一级标题"_s, u"(?<=<h1>)[^<]*"_s, u"<h1>{[^<]*}"_s, QString()};
    QCOMPARE(loadUserPatterns(settings), std::vector<CommonPattern>{added});

    {
        // Kept across runs: a new dialog lists it, and Edit changes it for good.
        QSettings store;
        CUIRegExpress dialog(kEngineBoost, {}, nullptr, &store);
        // Added while the built-in engine was chosen, but listed here with its Boost form, so both
        // forms were stored.
        QCOMPARE(rowItem(dialog, builtIn)->text(1), added.boost);
        dialog.list()->setCurrentItem(rowItem(dialog, builtIn));
        uitest::onNextModal<PatternEditDialog>([&](PatternEditDialog* editor) {
            controlById<QLineEdit>(editor, res::IDC_PATTERN_REMARK)->setText(u"页面的主标题"_s);
            controlById<QPushButton>(editor, res::IDOK)->click();
        });
        controlById<QPushButton>(&dialog, res::IDC_REGEX_EDIT)->click();
        QCOMPARE(rowItem(dialog, builtIn)->text(2), u"页面的主标题"_s);
    }
    QSettings edited;
    // Read through a new object after the dialog is gone, so this checks the store and not the
    // list on screen.
    QCOMPARE(loadUserPatterns(edited).at(0).remark, u"页面的主标题"_s);

    {
        // Remove asks first; cancelling keeps it.
        QSettings store;
        CUIRegExpress dialog(kEngineBoost, {}, nullptr, &store);
        dialog.list()->setCurrentItem(rowItem(dialog, builtIn));
        // Refusing has to come first: once confirmed, there is no entry left to remove.
        for (const bool confirm : {false, true}) {
            // Picks the button by its role and not its text, so the test holds in whatever
            // language the box is shown.
            uitest::onNextModal<QMessageBox>([confirm](QMessageBox* box) {
                for (QAbstractButton* b : box->buttons())
                    if ((box->buttonRole(b) == QMessageBox::AcceptRole) == confirm)
                        b->click();
            });
            controlById<QPushButton>(&dialog, res::IDC_REGEX_REMOVE)->click();
            QCOMPARE(dialog.list()->topLevelItemCount(), builtIn + (confirm ? 0 : 1));
        }
    }
    QSettings removed;
    QVERIFY(loadUserPatterns(removed).empty());
}

void TestCommonPatterns::windowKeepsThemInItsSettingsFile()
{
    // The window's own settings file, as the program opens it: a pattern added from the body page's
    // button is there for the next run's window, and the file stays its owner's alone.
    const QString path = m_config.filePath(u"window/Tolvane.conf"_s);
    const int builtIn = static_cast<int>(builtInPatternTable().size());
    // Presses the body page's button and hands the dialog to act, which must close it, because the
    // click returns after that. The answer says whether the dialog opened at all.
    const auto openDialog = [](CTolvaneDlg& dlg, const std::function<void(CUIRegExpress*)>& act) {
        bool shown = false;
        uitest::onNextModal<CUIRegExpress>([&](CUIRegExpress* dialog) {
            shown = true;
            act(dialog);
        });
        controlById<QPushButton>(&dlg.bodyPage(), res::IDC_BODY_COMMON)->click();
        return shown;
    };
    {
        // Declared before the window that keeps a pointer to it, so it is destroyed after the
        // window.
        SettingsStore store(path);
        CTolvaneDlg dlg(&store);
        QVERIFY(openDialog(dlg, [](CUIRegExpress* dialog) {
            // Set from inside the outer handler, when the patterns dialog is already open, so the
            // next modal dialog is the editor.
            uitest::onNextModal<PatternEditDialog>([](PatternEditDialog* editor) {
                controlById<QLineEdit>(editor, res::IDC_PATTERN_DESCRIPTION)->setText(u"标题"_s);
                controlById<QLineEdit>(editor, res::IDC_PATTERN_BOOST)->setText(u"(?<=<title>)[^<]*"_s);
                controlById<QPushButton>(editor, res::IDOK)->click();
            });
            controlById<QPushButton>(dialog, res::IDC_REGEX_ADD)->click();
            // Leaving with Cancel must not undo the Add: the pattern is kept as soon as the editor
            // accepts it.
            dialog->reject();
        }));
    }
    // Masks out the read rights of the group and of others; nothing may remain.
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    SettingsStore store(path);
    CTolvaneDlg dlg(&store);
    QString listed;
    QVERIFY(openDialog(dlg, [&](CUIRegExpress* dialog) {
        // Copied out while the dialog exists. The comparison below expects the Boost form, so the
        // new window has to start with Boost as its engine.
        listed = dialog->list()->topLevelItem(builtIn)->text(1);
        dialog->reject();
    }));
    QCOMPARE(listed, u"(?<=<title>)[^<]*"_s);
}

void TestCommonPatterns::editorRefusesAPatternItCannotUse_data()
{
    QTest::addColumn<QString>("boost");
    QTest::addColumn<QString>("atl");
    QTest::addColumn<bool>("taken");
    QTest::newRow("no form") << QString() << QString() << false;
    // Without braces the built-in engine would collect nothing, so this form alone is refused
    // though it is not empty.
    QTest::newRow("MFC ATL without braces") << QString() << u"a+b"_s << false;
    QTest::newRow("Boost alone") << u"a+b"_s << QString() << true;
    QTest::newRow("MFC ATL alone") << QString() << u"{a+}b"_s << true;
}

void TestCommonPatterns::editorRefusesAPatternItCannotUse()
{
    QFETCH(QString, boost);
    QFETCH(QString, atl);
    QFETCH(bool, taken);
    PatternEditDialog editor({u"说明"_s, boost, atl, {}}, true);
    auto* note = controlById<QLabel>(&editor, res::IDC_PATTERN_NOTE);
    // Read before the click, because a refusal puts its reason in the same label.
    const QString hint = note->text();
    controlById<QPushButton>(&editor, res::IDOK)->click();
    // The dialog is not run, so its result stays Rejected unless OK accepts the pattern.
    QCOMPARE(editor.result() == QDialog::Accepted, taken);
    // A refusal says why in the dialog, which stays open.
    QCOMPARE(note->text() != hint, !taken);
}

// Makes the main function with a QApplication, which the widgets need. The moc file is included
// below because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestCommonPatterns)
#include "test_common_patterns.moc"
