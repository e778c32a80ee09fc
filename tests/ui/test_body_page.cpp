// The body page: search, highlighting, Extract, the Enter key, the common patterns dialog and the
// line-number gutter, on real widgets. One program past 600 lines: every case drives the
// same page in the same window through the search helpers below, and a search's outcome (count, list,
// highlight, messages) is what most of them check.
#include <map>
#include <random>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

#include "body_page_window.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/tab_control.h"
#include "res/resource_ids.h"
#include "ui/main/tolvane_dlg.h"
#include "ui/pages/body_text_edit.h"
#include "ui/pages/highlight_ranges.h"
#include "ui/pages/line_number_gutter.h"
#include "ui/pages/search_text.h"
#include "ui/pages/ui_reg_express.h"
#include "ui/pages/ui_tab_html_body.h"
#include "ui_test_support.h"

using namespace Qt::StringLiterals;
using platform::ui::controlById;

namespace {

using uitest::countEdit;
using uitest::engineChoice;
using uitest::kSearchTimeoutMs;
using uitest::patternEdit;
using uitest::waitForOutcome;

// What a case reads off the body page after a search.
struct Outcome
{
    CUITabHtmlBody& page;

    // Runs Search, waits for its outcome and returns the texts of the message boxes it showed.
    QStringList search(const QString& pattern, const QString& engine = u"Boost"_s)
    {
        return uitest::search(page, pattern, engine);
    }
    QStringList items() const
    {
        QStringList list;
        for (const std::u16string_view item : page.extractedItems())
            list << QString::fromUtf16(item.data(), qsizetype(item.size()));
        return list;
    }
    // The highlighted stretches as texts, left to right.
    QStringList highlighted() const
    {
        const QString text = page.textEdit()->toPlainText();
        QStringList parts;
        for (const HighlightRange& r : page.textEdit()->highlights())
            parts << text.mid(r.start, r.length);
        return parts;
    }
};

// The body page alone, the size it has in the window: the subject of most cases.
struct Page : Outcome
{
    CUITabHtmlBody body;

    Page() : Outcome{body}
    {
        body.Create(nullptr);
        body.resize(850, 430);
        body.show();
    }
};

// The page inside its main dialog, which appends the extracted items and owns the URL box.
struct Window : uitest::BodyPageWindow, Outcome
{
    Window() : Outcome{BodyPageWindow::page} {}
    using Outcome::page;
    QString extracted() { return dlg.extractedPage().textEdit()->toPlainText(); }
};

// The highlighting done the slow and obvious way, to check FindHighlightRanges against: each item in list
// order, searched from the start ignoring case, each occurrence left to right without overlap, marked
// character by character, then the marked runs joined into ranges.
std::vector<HighlightRange> referenceRanges(const QString& text, const QStringList& items)
{
    std::vector<bool> marked(static_cast<std::size_t>(text.size()), false);
    for (const QString& item : items) {
        if (item.isEmpty())
            continue;
        for (qsizetype p = text.indexOf(item, 0, Qt::CaseInsensitive); p >= 0;
             p = text.indexOf(item, p + item.size(), Qt::CaseInsensitive)) {
            for (qsizetype i = p; i < p + item.size(); ++i)
                marked[static_cast<std::size_t>(i)] = true;
        }
    }
    std::vector<HighlightRange> ranges;
    for (int i = 0; i < static_cast<int>(marked.size()); ++i) {
        if (!marked[static_cast<std::size_t>(i)])
            continue;
        if (!ranges.empty() && ranges.back().start + ranges.back().length == i)
            ++ranges.back().length;
        else
            ranges.push_back({i, 1});
    }
    return ranges;
}

MatchResultList toList(const QStringList& items)
{
    MatchResultList list;
    for (const QString& item : items)
        list.append(item.toStdU16String());
    return list;
}

QString describe(const std::vector<HighlightRange>& ranges)
{
    QString s;
    for (const HighlightRange& r : ranges)
        s += u"[%1,%2)"_s.arg(r.start).arg(r.start + r.length);
    return s;
}

QString numberedLines(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += u"line %1 <a href=\"/p/%1\">x</a>\n"_s.arg(i);
    return text;
}

} // namespace

class TestBodyPage : public QObject
{
    Q_OBJECT
private slots:
    void engineChoiceAtStart();
    void searchOutcomes_data();
    void searchOutcomes();
    void failedOrEmptySearchLeavesNoCountOrHighlighting();
    void refusedPatternSaysWhyAndWhere_data();
    void refusedPatternSaysWhyAndWhere();
    void refusedPatternEditedMeanwhileIsLeftAlone();
    void everyOccurrenceOfAFoundTextIsHighlighted();
    void highlightRangesMarkEveryOccurrence_data();
    void highlightRangesMarkEveryOccurrence();
    void highlightRangesAgreeWithMarkingEachCharacterOnRandomTexts();
    void highlightRangesEndEarlyWhenCancelled();
    void highlightIsPaintedBoldBlackOnBlue();
    void largePageIsSearchedThroughAFile_data();
    void largePageIsSearchedThroughAFile();
    void highlightingFollowsEdits_data();
    void highlightingFollowsEdits();
    void runawaySearchEnds_data();
    void runawaySearchEnds();
    void clearKeepsPatternCountAndList();
    void extractAppendsTheListEachTime();
    void extractAsksOncePerPressAndNotDuringASearch();
    void enterRunsSearchOncePerPress_data();
    void enterRunsSearchOncePerPress();
    void f3StepsThroughTheHighlights_data();
    void f3StepsThroughTheHighlights();
    void currentMatchStandsOut_data();
    void currentMatchStandsOut();
    void commonPatternsDialogRows();
    void commonPatternsDoubleClickTakesThatRow();
    void commonPatternsWithoutAChoiceChangeNothing_data();
    void commonPatternsWithoutAChoiceChangeNothing();
    void gutterNumbersSitOnTheirLines();
};

void TestBodyPage::engineChoiceAtStart()
{
    Page w;
    QCOMPARE(engineChoice(w.page)->currentText(), u"Boost"_s);
    // Boost collects whole matches ignoring case; the built-in engine would collect nothing here.
    w.page.textEdit()->setPlainText(u"xx ABC yy"_s);
    const QStringList boxes = w.search(u"abc"_s, engineChoice(w.page)->currentText());
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'|')));
    QCOMPARE(w.items(), QStringList{u"ABC"_s});
}

void TestBodyPage::searchOutcomes_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("highlighted");

    const QString abc = u"1 abc 2 ABC 3"_s;
    const QStringList none;
    QTest::newRow("ATL braces: case-sensitive count, both highlighted")
        << u"MFC ATL"_s << u"{abc}"_s << abc << none << QStringList{u"abc"_s} << u"1"_s
        << QStringList{u"abc"_s, u"ABC"_s};
    QTest::newRow("ATL without braces collects nothing")
        << u"MFC ATL"_s << u"abc"_s << abc << QStringList{QString::fromUtf8(CUITabHtmlBody::kNothingFound)}
        << none << u"0"_s << none;
    QTest::newRow("Boost whole matches, duplicates kept")
        << u"Boost"_s << u"[0-9]"_s << abc << none << QStringList{u"1"_s, u"2"_s, u"3"_s} << u"3"_s
        << QStringList{u"1"_s, u"2"_s, u"3"_s};
    QTest::newRow("Boost href values")
        << u"Boost"_s << u"href=\"[^\"]*\""_s << u"<a HREF=\"/x\">\n<a href=\"/y\">"_s << none
        << QStringList{u"HREF=\"/x\""_s, u"href=\"/y\""_s} << u"2"_s
        << QStringList{u"HREF=\"/x\""_s, u"href=\"/y\""_s};
}

void TestBodyPage::searchOutcomes()
{
    QFETCH(QString, engine);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, items);
    QFETCH(QString, count);
    QFETCH(QStringList, highlighted);

    Page w;
    w.page.textEdit()->setPlainText(text);
    QCOMPARE(w.search(pattern, engine), boxes);
    QCOMPARE(w.items(), items);
    QCOMPARE(countEdit(w.page)->text(), count);
    QCOMPARE(w.highlighted(), highlighted);
    QCOMPARE(w.page.textEdit()->toPlainText(), text);
    if (!items.isEmpty()) {
        QCOMPARE(w.page.textEdit()->textCursor().position(), 0);
        QVERIFY(!w.page.textEdit()->textCursor().hasSelection());
    }
}

void TestBodyPage::failedOrEmptySearchLeavesNoCountOrHighlighting()
{
    Window w;
    w.page.textEdit()->setPlainText(u"cat dog cat bird"_s);
    const struct
    {
        QString pattern;
        QString engine;
        const char* message;
    } failures[] = {
        {u"zebra"_s, u"Boost"_s, CUITabHtmlBody::kNothingFound},
        {u"dog"_s, u"MFC ATL"_s, CUITabHtmlBody::kNothingFound},
        {u"(dog"_s, u"Boost"_s, CUITabHtmlBody::kSearchFailed},
    };
    for (const auto& f : failures) {
        QVERIFY(w.search(u"cat"_s).isEmpty());
        QCOMPARE(countEdit(w.page)->text(), u"2"_s);
        QCOMPARE(w.highlighted(), (QStringList{u"cat"_s, u"cat"_s}));

        // The message stays (a refused pattern's says more on the lines below), and nothing of the
        // earlier search is left beside the empty list.
        const QStringList boxes = w.search(f.pattern, f.engine);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].section(u'\n', 0, 0), QString::fromUtf8(f.message));
        QCOMPARE(countEdit(w.page)->text(), u"0"_s);
        QVERIFY(w.highlighted().isEmpty());
        QVERIFY(w.items().isEmpty());
    }
    // The list is empty now, so Extract appends nothing.
    w.page.OnExtract();
    QCOMPARE(w.extracted(), QString());
}

void TestBodyPage::refusedPatternSaysWhyAndWhere_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("character"); // the place named, counted from 1
    QTest::addColumn<int>("start");     // the selection in the pattern box, in UTF-16 units
    QTest::addColumn<QString>("selected");

    const auto row = [](const char* name, const char* engine, const QString& pattern, const char* reason,
                        int character, int start, const QString& selected) {
        QTest::newRow(name) << QString::fromUtf8(engine) << pattern << QString::fromUtf8(reason) << character
                            << start << selected;
    };
    row("Boost missing )", "Boost", u"ab(c"_s, "“(”和“)”不成对。", 3, 2, u"("_s);
    row("Boost extra )", "Boost", u"a(b))"_s, "“(”和“)”不成对。", 5, 4, u")"_s);
    row("Boost open class", "Boost", u"x[ab"_s, "“[”和“]”不成对。", 2, 1, u"["_s);
    row("Boost leading *", "Boost", u"*x"_s, "“*”、“+”、“?”或“{”前面没有可以重复的内容。", 1, 0, u"*"_s);
    row("Boost trailing backslash", "Boost", u"ab\\"_s, "无效的转义，或表达式以反斜杠结尾。", 3, 2, u"\\"_s);
    row("Boost bad count", "Boost", u"a{2,1}"_s, "“{}”中的重复次数无效。", 2, 1, u"{"_s);
    // What the issue met: under MFC ATL "*x" was taken and found nothing.
    row("ATL leading *", "MFC ATL", u"*x"_s, "“*”、“+”或“?”前面没有可以重复的内容。", 1, 0, u"*"_s);
    row("ATL + after a bar", "MFC ATL", u"a|+b"_s, "“*”、“+”或“?”前面没有可以重复的内容。", 3, 2, u"+"_s);
    row("ATL missing )", "MFC ATL", u"ab(c"_s, "“(”没有对应的“)”。", 3, 2, u"("_s);
    row("ATL missing }", "MFC ATL", u"{ab"_s, "“{”没有对应的“}”。", 1, 0, u"{"_s);
    row("ATL open class", "MFC ATL", u"x[ab"_s, "字符集合没有以“]”结束，或其中的“-”缺少范围的终点。", 2, 1,
        u"["_s);
    row("ATL empty class", "MFC ATL", u"[]"_s, "字符集合“[]”或“[^]”是空的。", 1, 0, u"["_s);
    row("ATL reversed range", "MFC ATL", u"a[z-a]"_s, "字符范围的终点小于起点。", 3, 2, u"z"_s);
    row("ATL unknown group", "MFC ATL", u"{a}\\1"_s, "反向引用的编号没有对应在它之前出现的“{”组。", 4, 3,
        u"\\"_s);
    // A character beyond the BMP counts once in the message, though it is two units in the box.
    row("ATL after an emoji", "MFC ATL", u"\U0001F600(?)"_s, "“*”、“+”或“?”前面没有可以重复的内容。", 3, 3,
        u"?"_s);
}

void TestBodyPage::refusedPatternSaysWhyAndWhere()
{
    QFETCH(QString, engine);
    QFETCH(QString, pattern);
    QFETCH(QString, reason);
    QFETCH(int, character);
    QFETCH(int, start);
    QFETCH(QString, selected);

    Page w;
    w.page.textEdit()->setPlainText(u"ab abc x"_s);
    QVERIFY(w.search(u"ab"_s).isEmpty());
    engineChoice(w.page)->setFocus();
    // The search's own sentence first, then what is wrong and where.
    const QStringList boxes = w.search(pattern, engine);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].split(u'\n'), (QStringList{QString::fromUtf8(CUITabHtmlBody::kSearchFailed), reason,
                                                 u"位置：第 %1 个字符。"_s.arg(character)}));
    // The pattern box holds the focus with the place selected.
    QLineEdit* box = patternEdit(w.page);
    QCOMPARE(w.page.focusWidget(), box);
    QCOMPARE(box->text(), pattern);
    QCOMPARE(box->selectionStart(), start);
    QCOMPARE(box->selectedText(), selected);
    // Nothing of the earlier search stays.
    QVERIFY(w.items().isEmpty());
    QCOMPARE(countEdit(w.page)->text(), u"0"_s);
    QVERIFY(w.highlighted().isEmpty());
}

void TestBodyPage::refusedPatternEditedMeanwhileIsLeftAlone()
{
    // The box changed after the search started: its new text is the user's, and no place in it is the
    // refused one.
    Page w;
    w.page.textEdit()->setPlainText(u"ab"_s);
    patternEdit(w.page)->setText(u"ab(c"_s);
    uitest::MessageBoxWatch boxes;
    QSignalSpy finished(&w.page, &CUITabHtmlBody::searchFinished);
    w.page.OnSearch();
    patternEdit(w.page)->setText(u"ab(c)"_s);
    patternEdit(w.page)->setCursorPosition(1);
    QVERIFY(waitForOutcome(finished));
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(boxes.texts[0].startsWith(QString::fromUtf8(CUITabHtmlBody::kSearchFailed)));
    QVERIFY(!patternEdit(w.page)->hasSelectedText());
    QCOMPARE(patternEdit(w.page)->cursorPosition(), 1);
}

void TestBodyPage::everyOccurrenceOfAFoundTextIsHighlighted()
{
    Page w;
    // The pattern matches once; the found text occurs ten times in several letter cases.
    QString text = u"key=Foo;"_s;
    const QStringList spellings = {u"foo"_s, u"FOO"_s, u"fOo"_s};
    for (int i = 0; i < 9; ++i)
        text += u" %1 |"_s.arg(spellings[i % 3]);
    w.page.textEdit()->setPlainText(text);
    QVERIFY(w.search(u"key={[A-Za-z]+}"_s, u"MFC ATL"_s).isEmpty());
    QCOMPARE(w.items(), QStringList{u"Foo"_s});
    QCOMPARE(countEdit(w.page)->text(), u"1"_s);
    const QStringList parts = w.highlighted();
    QCOMPARE(parts.size(), 10);
    for (const QString& part : parts)
        QCOMPARE(part.toLower(), u"foo"_s);
}

void TestBodyPage::highlightRangesMarkEveryOccurrence_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("ranges");

    QTest::newRow("one item, several cases")
        << u"ab AB aB x"_s << QStringList{u"ab"_s} << u"[0,2)[3,5)[6,8)"_s;
    QTest::newRow("no overlap within one item") << u"aaaaa"_s << QStringList{u"aa"_s} << u"[0,4)"_s;
    QTest::newRow("overlapping items add up") << u"xabcx"_s << QStringList{u"ab"_s, u"bc"_s} << u"[1,4)"_s;
    QTest::newRow("an item inside another") << u"abcabc"_s << QStringList{u"b"_s, u"abc"_s} << u"[0,6)"_s;
    QTest::newRow("repeated and empty items")
        << u"a-b-a"_s << QStringList{u"a"_s, u""_s, u"A"_s, u"a"_s} << u"[0,1)[4,5)"_s;
    QTest::newRow("item longer than the text") << u"ab"_s << QStringList{u"abc"_s} << QString();
    QTest::newRow("across lines") << u"a\nb a\nb"_s << QStringList{u"a\nB"_s} << u"[0,3)[4,7)"_s;
    QTest::newRow("non-ASCII letters")
        << u"Σσ ÄÖ äö"_s << QStringList{u"σΣ"_s, u"äö"_s} << u"[0,2)[3,5)[6,8)"_s;
    QTest::newRow("outside the basic plane")
        << u"\U00010400-\U00010428"_s << QStringList{u"\U00010428"_s} << u"[0,2)[3,5)"_s;
}

void TestBodyPage::highlightRangesMarkEveryOccurrence()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QFETCH(QString, ranges);
    const std::u16string units = text.toStdU16String();
    QCOMPARE(describe(FindHighlightRanges(units, toList(items))), ranges);
    // Told of the reading as for a text in a mapped file, with the same ranges.
    int reads = 0;
    QCOMPARE(describe(FindHighlightRanges(units, toList(items), nullptr, {[&reads] { ++reads; }, 1})),
             ranges);
    QVERIFY(reads > 0 || ranges.isEmpty());
}

void TestBodyPage::highlightRangesAgreeWithMarkingEachCharacterOnRandomTexts()
{
    // A small alphabet makes items overlap each other and themselves often.
    std::mt19937 random(20261216);
    const QString alphabet = u"abAB-"_s;
    const auto randomText = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += alphabet[std::uniform_int_distribution<int>(0, int(alphabet.size()) - 1)(random)];
        return s;
    };
    for (int round = 0; round < 2000; ++round) {
        const QString text = randomText(std::uniform_int_distribution<int>(0, 40)(random));
        QStringList items;
        const int itemCount = std::uniform_int_distribution<int>(1, 5)(random);
        for (int i = 0; i < itemCount; ++i)
            items << randomText(std::uniform_int_distribution<int>(0, 4)(random));
        const auto expected = referenceRanges(text, items);
        const auto actual = FindHighlightRanges(text.toStdU16String(), toList(items));
        QVERIFY2(actual == expected, qPrintable(u"text %1 items %2: %3 instead of %4"_s.arg(
                                         text, items.join(u','), describe(actual), describe(expected))));
    }
}

void TestBodyPage::highlightRangesEndEarlyWhenCancelled()
{
    // Enough items and text that every stage of the work (folding, sorting, building, scanning) passes
    // the flag many times.
    std::u16string text;
    MatchResultList items;
    for (int i = 0; i < 20000; ++i) {
        const std::u16string item = u"item-" + QString::number(i).toStdU16String();
        text += item + u" ";
        items.append(item);
    }
    std::atomic<bool> cancel{false};
    QCOMPARE(FindHighlightRanges(text, items, &cancel).size(), items.size());
    cancel = true;
    QVERIFY(FindHighlightRanges(text, items, &cancel).empty());
}

void TestBodyPage::highlightIsPaintedBoldBlackOnBlue()
{
    Page w;
    BodyTextEdit* edit = w.page.textEdit();
    // Far down a long body: the blocks there are formatted only once they are painted.
    edit->setPlainText(numberedLines(3000));
    QVERIFY(w.search(u"/p/2500\""_s).isEmpty());
    const QTextBlock block = edit->document()->findBlockByNumber(2499);
    edit->setTextCursor(QTextCursor(block));
    edit->centerCursor();
    const QImage image = edit->viewport()->grab().toImage();

    const int at = int(block.text().indexOf(u"/p/2500\""_s));
    QTextCursor inside(block);
    inside.setPosition(block.position() + at + 2);
    const QColor blue(116, 208, 241);
    const auto bluePixels = [&](const QRect& caret) {
        int count = 0;
        for (int x = caret.left() + 2; x < caret.left() + 30; ++x)
            count += image.pixelColor(x, caret.top() + 1) == blue ? 1 : 0;
        return count;
    };
    QVERIFY(bluePixels(edit->cursorRect(inside)) > 10);
    // The line's start is not highlighted.
    QCOMPARE(bluePixels(edit->cursorRect(QTextCursor(block))), 0);

    const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    QCOMPARE(formats.size(), 1);
    QCOMPARE(formats[0].start, at);
    QCOMPARE(formats[0].length, 8);
    QCOMPARE(formats[0].format.fontWeight(), int(QFont::Bold));
    QCOMPARE(formats[0].format.foreground().color(), QColor(Qt::black));
    QCOMPARE(formats[0].format.background().color(), blue);
}

void TestBodyPage::highlightingFollowsEdits_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QStringList>("highlighted");

    // The text is "one two one" with both "one" highlighted.
    QTest::newRow("typing in front moves them") << 0 << 0 << u"xx"_s << QStringList{u"one"_s, u"one"_s};
    QTest::newRow("typing inside widens one") << 1 << 0 << u"Z"_s << QStringList{u"oZne"_s, u"one"_s};
    QTest::newRow("deleting part shrinks one") << 0 << 2 << QString() << QStringList{u"e"_s, u"one"_s};
    QTest::newRow("replacing one removes it") << 8 << 3 << u"six"_s << QStringList{u"one"_s};
    QTest::newRow("replacing all removes all") << 0 << 11 << u"one two one"_s << QStringList{};
}

void TestBodyPage::highlightingFollowsEdits()
{
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QFETCH(QStringList, highlighted);

    Page w;
    w.page.textEdit()->setPlainText(u"one two one"_s);
    QVERIFY(w.search(u"one"_s).isEmpty());
    QTextCursor cursor(w.page.textEdit()->document());
    cursor.setPosition(position);
    cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
    cursor.insertText(inserted);
    QCOMPARE(w.highlighted(), highlighted);

    // Clear and a new text remove everything.
    w.page.textEdit()->setPlainText(u"one"_s);
    QVERIFY(w.page.textEdit()->highlights().empty());
}

void TestBodyPage::runawaySearchEnds_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("warmUp"); // a search that finds all the "a" as one item
    QTest::addColumn<QString>("how");

    // Both patterns try about 2^40 ways to split 40 "a" before each start fails. In the built-in one the
    // backreference makes every attempt depend on what was captured, so that no engine can leave out
    // attempts by remembering those that failed.
    const struct
    {
        QString engine;
        QString pattern;
        QString warmUp;
    } engines[] = {{u"Boost"_s, u"(a*)*b"_s, u"a+"_s}, {u"MFC ATL"_s, u"{a+}+\\0b"_s, u"{a+}"_s}};
    for (const auto& e : engines) {
        for (const QString& how : {u"Stop"_s, u"close box"_s, u"Escape"_s, u"typing in the body"_s})
            QTest::addRow("%s, %s", qPrintable(e.engine), qPrintable(how))
                << e.engine << e.pattern << e.warmUp << how;
    }
}

void TestBodyPage::runawaySearchEnds()
{
    QFETCH(QString, engine);
    QFETCH(QString, pattern);
    QFETCH(QString, warmUp);
    QFETCH(QString, how);

    Window w;
    w.dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.dlg));
    w.page.textEdit()->setPlainText(QString(40, u'a'));
    // An earlier search's count and highlighting, which the stopped one must not leave behind.
    QVERIFY(w.search(warmUp, engine).isEmpty());
    QCOMPARE(countEdit(w.page)->text(), u"1"_s);
    QCOMPARE(w.highlighted().size(), 1);

    uitest::MessageBoxWatch boxes;
    QSignalSpy finished(&w.page, &CUITabHtmlBody::searchFinished);
    auto* searchButton = controlById<QPushButton>(&w.page, res::IDC_BODY_SEARCH);
    patternEdit(w.page)->setText(pattern);
    QTest::mouseClick(searchButton, Qt::LeftButton);
    QVERIFY(w.page.isSearching());
    // After a moment the page shows that the search runs: its time and a Stop button.
    QTRY_VERIFY_WITH_TIMEOUT(uitest::stopSearchButton(w.page)->isVisible(), kSearchTimeoutMs);
    QVERIFY2(uitest::searchStatus(w.page)->text().startsWith(u"搜索中 "_s),
             qPrintable(uitest::searchStatus(w.page)->text()));
    QVERIFY(uitest::searchBusy(w.page)->isVisible());
    QVERIFY(!searchButton->isEnabled());

    // The window takes input meanwhile, and at once: the typed text is in the URL box while the search
    // still runs, so nothing is left to be replayed later.
    const QString url = uitest::urlBox(w.dlg)->text();
    QTest::keyClicks(uitest::urlBox(w.dlg), u"/x"_s);
    QCOMPARE(uitest::urlBox(w.dlg)->text(), url + u"/x"_s);
    // Another press of Search, here Enter in the pattern box, neither starts a search nor waits for one.
    patternEdit(w.page)->setFocus();
    QTest::keyClick(patternEdit(w.page), Qt::Key_Return);
    QVERIFY(w.page.isSearching());
    QVERIFY(finished.isEmpty());

    if (how == u"Stop"_s) {
        QTest::mouseClick(uitest::stopSearchButton(w.page), Qt::LeftButton);
    } else if (how == u"close box"_s) {
        w.dlg.close();
        QVERIFY(!w.dlg.isVisible());
    } else if (how == u"Escape"_s) {
        // Escape stops the search, then asks before ending the program; the recorder's answer keeps it.
        QTest::keyClick(uitest::urlBox(w.dlg), Qt::Key_Escape);
        QVERIFY(w.dlg.isVisible());
    } else {
        QTest::keyClicks(w.page.textEdit(), u"b"_s);
    }
    QVERIFY(waitForOutcome(finished));
    QCOMPARE(finished.count(), 1);
    QVERIFY(!w.page.isSearching());

    // No message, nothing found, nothing highlighted, and the page says why.
    const QStringList expectedBoxes =
        how == u"Escape"_s ? QStringList{u"退出 Tolvane？页面上的内容将丢失。"_s} : QStringList{};
    QCOMPARE(boxes.texts, expectedBoxes);
    QCOMPARE(countEdit(w.page)->text(), u"0"_s);
    QVERIFY(w.items().isEmpty());
    QVERIFY(w.highlighted().isEmpty());
    QCOMPARE(uitest::searchStatus(w.page)->text(),
             how == u"typing in the body"_s ? u"正文已改变，搜索已停止"_s : u"搜索已停止"_s);
    QVERIFY(!uitest::stopSearchButton(w.page)->isVisible());
    if (how == u"close box"_s)
        return;

    // The window goes on as before: the typed URL is there once, and the next search runs.
    QCOMPARE(uitest::urlBox(w.dlg)->text(), url + u"/x"_s);
    QVERIFY(searchButton->isEnabled());
    QVERIFY(w.search(warmUp, engine).isEmpty());
    QCOMPARE(countEdit(w.page)->text(), u"1"_s);
    QCOMPARE(uitest::searchStatus(w.page)->text(), QString());
}

void TestBodyPage::clearKeepsPatternCountAndList()
{
    Window w;
    w.page.textEdit()->setPlainText(u"a1 b2 c3"_s);
    QVERIFY(w.search(u"[a-z][0-9]"_s).isEmpty());
    controlById<QPushButton>(&w.page, res::IDC_BODY_CLEAR)->click();
    QCOMPARE(w.page.textEdit()->toPlainText(), QString());
    QVERIFY(w.page.textEdit()->highlights().empty());
    QCOMPARE(patternEdit(w.page)->text(), u"[a-z][0-9]"_s);
    QCOMPARE(countEdit(w.page)->text(), u"3"_s);
    QCOMPARE(w.items(), (QStringList{u"a1"_s, u"b2"_s, u"c3"_s}));
    // Extract after Clear still hands on the last search's items.
    w.page.OnExtract();
    QCOMPARE(w.extracted(), u"a1\nb2\nc3\n"_s);
}

void TestBodyPage::largePageIsSearchedThroughAFile_data()
{
    QTest::addColumn<bool>("folderWritable");
    QTest::newRow("through a temporary file") << true;
    // Not a folder: no file can be made there, whoever runs the test.
    QTest::newRow("no file can be made: in memory") << false;
}

// A page past the size from which its search copy goes to a temporary file: the search finds, counts,
// highlights and extracts exactly what it does from memory, and the file leaves nothing in its folder.
// Where no file can be made, the copy is held in memory and the links copied out of it, as for any page.
void TestBodyPage::largePageIsSearchedThroughAFile()
{
    QFETCH(bool, folderWritable);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const bool hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", folderWritable ? folder.path().toLocal8Bit() : QByteArray("/dev/null"));
    const auto restore = qScopeGuard([&] {
        if (hadTemp)
            qputenv("TMPDIR", oldTemp);
        else
            qunsetenv("TMPDIR");
    });

    QString text;
    int links = 0;
    while (std::size_t(text.size()) < kMappedSearchTextUnits)
        text += u"<li><a href=\"/item/%1.html\">Item %1</a></li>\n"_s.arg(links++);
    Window w;
    w.page.textEdit()->setPlainText(text);
    QCOMPARE(w.search(u"href=\"[^\"]*\""_s), QStringList());
    QCOMPARE(countEdit(w.page)->text(), QString::number(links));
    const MatchResultList& items = w.page.extractedItems();
    QCOMPARE(int(items.size()), links);
    QVERIFY(items[0] == u"href=\"/item/0.html\"");
    QVERIFY(items[items.size() - 1] == u"href=\"/item/%1.html\""_s.arg(links - 1).toStdU16String());
    // Kept as places in the file's text; copied out of a text held in memory.
    QCOMPARE(bool(items.source()), folderWritable);
    QVERIFY(QDir(folder.path()).isEmpty());
    const std::vector<HighlightRange> ranges = w.page.textEdit()->highlights();
    QCOMPARE(int(ranges.size()), links);
    QCOMPARE(text.mid(ranges.back().start, ranges.back().length), u"href=\"/item/%1.html\""_s.arg(links - 1));

    controlById<QPushButton>(&w.page, res::IDC_BODY_EXTRACT)->click();
    const QString extracted = w.extracted();
    QCOMPARE(int(extracted.count(u'\n')), links);
    QVERIFY(extracted.endsWith(u"href=\"/item/%1.html\"\n"_s.arg(links - 1)));
}

void TestBodyPage::extractAppendsTheListEachTime()
{
    Window w;
    QPlainTextEdit* target = w.dlg.extractedPage().textEdit();
    target->setPlainText(u"typed"_s);
    w.page.textEdit()->setPlainText(u"x=1 y=22 x=1"_s);
    QVERIFY(w.search(u"{[a-z]}={[0-9]+}"_s, u"MFC ATL"_s).isEmpty());
    auto* extract = controlById<QPushButton>(&w.page, res::IDC_BODY_EXTRACT);
    extract->click();
    extract->click();
    const QString once = u"x\n1\ny\n22\nx\n1\n"_s;
    QCOMPARE(w.extracted(), u"typed"_s + once + once);
    // Not undoable, and the body page stays in front.
    QVERIFY(!target->document()->isUndoAvailable());
    QCOMPARE(uitest::tabControl(w.dlg)->currentIndex(), 1);
    QVERIFY(w.page.isVisible());
    QCOMPARE(w.items().size(), 6);
}

void TestBodyPage::extractAsksOncePerPressAndNotDuringASearch()
{
    Page w;
    QSignalSpy asked(&w.page, &CUITabHtmlBody::extractRequested);
    auto* extract = controlById<QPushButton>(&w.page, res::IDC_BODY_EXTRACT);
    extract->click();
    extract->click();
    QCOMPARE(asked.count(), 2);

    // While a search runs its list is not yet the search's: Extract asks for nothing.
    w.page.textEdit()->setPlainText(QString(40, u'a'));
    patternEdit(w.page)->setText(u"(a*)*b"_s);
    QSignalSpy finished(&w.page, &CUITabHtmlBody::searchFinished);
    w.page.OnSearch();
    QVERIFY(w.page.isSearching());
    w.page.OnExtract();
    QCOMPARE(asked.count(), 2);
    w.page.OnStopSearch();
    QVERIFY(waitForOutcome(finished));
}

void TestBodyPage::enterRunsSearchOncePerPress_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("key");
    QTest::newRow("pattern edit") << res::IDC_BODY_PATTERN << int(Qt::Key_Return);
    QTest::newRow("body text") << res::IDC_BODY_TEXT << int(Qt::Key_Return);
    QTest::newRow("body text, keypad") << res::IDC_BODY_TEXT << int(Qt::Key_Enter);
    QTest::newRow("engine choice") << res::IDC_BODY_ENGINE << int(Qt::Key_Return);
    QTest::newRow("Extract button") << res::IDC_BODY_EXTRACT << int(Qt::Key_Return);
    QTest::newRow("Clear button") << res::IDC_BODY_CLEAR << int(Qt::Key_Return);
}

void TestBodyPage::enterRunsSearchOncePerPress()
{
    QFETCH(int, control);
    QFETCH(int, key);

    Window w;
    w.dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.dlg));
    const QString text = u"alpha\nbeta"_s;
    w.page.textEdit()->setPlainText(text);
    // A pattern that finds nothing shows one box per search: the boxes count the searches.
    patternEdit(w.page)->setText(u"zzz"_s);
    QWidget* target = controlById<QWidget>(&w.page, control);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    const QString url = uitest::urlBox(w.dlg)->text();

    uitest::MessageBoxWatch boxes;
    QSignalSpy finished(&w.page, &CUITabHtmlBody::searchFinished);
    // The press starts the search. The release, once the search is over, starts none.
    QTest::keyPress(target, Qt::Key(key));
    QVERIFY(w.page.isSearching());
    QVERIFY(waitForOutcome(finished));
    // The message box took the activation; the window gets it back with the focus where it was.
    w.dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.dlg));
    QCOMPARE(QApplication::focusWidget(), target);
    QTest::keyRelease(target, Qt::Key(key));
    QVERIFY(!w.page.isSearching());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(boxes.texts, QStringList{QString::fromUtf8(CUITabHtmlBody::kNothingFound)});
    // No line break, no button pressed (Clear would empty the text, Extract would append), and the URL
    // box stays as it was.
    QCOMPARE(w.page.textEdit()->toPlainText(), text);
    QCOMPARE(w.extracted(), QString());
    QCOMPARE(uitest::urlBox(w.dlg)->text(), url);
}

void TestBodyPage::f3StepsThroughTheHighlights_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("loaded"); // shown as a fetched body is, long lines in segments

    QString lines;
    for (int i = 0; i < 300; ++i)
        lines += u"filler line %1\n"_s.arg(i);
    QTest::newRow("far apart on short lines")
        << u"needle first\n"_s + lines + u"the middle needle\n"_s + lines + u"last NEEDLE"_s << false;
    // One straddles the break after the line's first segment, one starts a segment, in either wrap mode.
    QString line(3 * PageTextEdit::kLongLine, u'x');
    line.replace(0, 6, u"needle"_s);
    line.replace(PageTextEdit::kLongLine - 3, 6, u"needle"_s);
    line.replace(2 * PageTextEdit::kLongLine, 6, u"NEEDLE"_s);
    QTest::newRow("one long line in segments") << line << true;
}

void TestBodyPage::f3StepsThroughTheHighlights()
{
    QFETCH(QString, text);
    QFETCH(bool, loaded);
    Window w;
    w.dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.dlg));
    BodyTextEdit* body = w.page.textEdit();
    if (loaded) {
        bool shown = false;
        body->showText(text, [&shown] { shown = true; });
        QTRY_VERIFY_WITH_TIMEOUT(shown, kSearchTimeoutMs);
        QVERIFY(body->document()->blockCount() > 1);
    } else {
        body->setPlainText(text);
    }
    QVERIFY(w.search(u"needle"_s).isEmpty());
    const std::vector<HighlightRange> ranges = body->highlights();
    QCOMPARE(ranges.size(), std::size_t(3));
    // Keys on the main dialog's controls leave the body alone.
    uitest::urlBox(w.dlg)->setFocus();
    QTest::keyClick(uitest::urlBox(w.dlg), Qt::Key_F3);
    QVERIFY(!body->textCursor().hasSelection());

    patternEdit(w.page)->setFocus();
    // From the caret at the start: forwards through all three and round, then backwards.
    const struct
    {
        Qt::KeyboardModifiers keys;
        int range;
    } steps[] = {{Qt::NoModifier, 0},    {Qt::NoModifier, 1},    {Qt::NoModifier, 2},   {Qt::NoModifier, 0},
                 {Qt::ShiftModifier, 2}, {Qt::ShiftModifier, 1}, {Qt::ShiftModifier, 0}};
    for (const auto& step : steps) {
        QTest::keyClick(patternEdit(w.page), Qt::Key_F3, step.keys);
        const QTextCursor selected = body->textCursor();
        const HighlightRange want = ranges[static_cast<std::size_t>(step.range)];
        QCOMPARE(body->pagePosition(selected.selectionStart()), want.start);
        QCOMPARE(body->pagePosition(selected.selectionEnd()), want.start + want.length);
        // The selection holds the occurrence and no more (a display break inside it is no text).
        QCOMPARE(selected.selectedText().remove(QChar::ParagraphSeparator).toLower(), u"needle"_s);
        // Scrolled into view: the selection's end is inside the visible part of the text.
        QVERIFY2(body->viewport()->rect().contains(body->cursorRect()),
                 qPrintable(u"range %1 not in view"_s.arg(step.range)));
    }
    QCOMPARE(QApplication::focusWidget(), patternEdit(w.page));
}

void TestBodyPage::currentMatchStandsOut_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light page") << false;
    QTest::newRow("dark page") << true;
}

void TestBodyPage::currentMatchStandsOut()
{
    QFETCH(bool, dark);
    Window w;
    if (dark) {
        // Dark colours whose selection blue lies next to the highlighting's.
        QPalette palette = w.dlg.palette();
        palette.setColor(QPalette::Base, QColor(35, 35, 35));
        palette.setColor(QPalette::Text, QColor(230, 230, 230));
        palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
        palette.setColor(QPalette::HighlightedText, QColor(20, 20, 20));
        w.dlg.setPalette(palette);
    }
    w.dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.dlg));
    BodyTextEdit* body = w.page.textEdit();
    body->setPlainText(u"needle one\nneedle two\nneedle three"_s);
    QVERIFY(w.search(u"needle"_s).isEmpty());
    // F3 from the pattern box (the text without the focus), then from the text itself.
    for (QWidget* from : {static_cast<QWidget*>(patternEdit(w.page)), static_cast<QWidget*>(body)}) {
        from->setFocus();
        body->setTextCursor(QTextCursor(body->document()));
        QTest::keyClick(from, Qt::Key_F3);
        QTest::keyClick(from, Qt::Key_F3);
        QVERIFY(body->showsCurrentMatch());

        // The colour that fills most of each occurrence's line stretch, as painted.
        const QImage painted = body->viewport()->grab().toImage();
        const auto fill = [&](int line) {
            QTextCursor start(body->document()->findBlockByNumber(line));
            QTextCursor end = start;
            end.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 6);
            const QRect area(body->cursorRect(start).topLeft() + QPoint(2, 1),
                             body->cursorRect(end).bottomLeft() - QPoint(2, 1));
            std::map<QRgb, int> counts;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    ++counts[painted.pixel(x, y)];
            return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                          })->first);
        };
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        };
        const QColor current = fill(1);
        QCOMPARE(current, CUITabHtmlBody::currentMatchFormat().background().color());
        QVERIFY2(distance(current, fill(0)) > 200 && distance(current, fill(2)) > 200,
                 qPrintable(u"%1 against %2 and %3"_s.arg(current.name(), fill(0).name(), fill(2).name())));
        QVERIFY(distance(current, body->palette().color(QPalette::Base)) > 200);
    }

    // Once the selection moves on, it is drawn in the page's own colours again.
    QTextCursor elsewhere(body->document());
    elsewhere.movePosition(QTextCursor::End);
    elsewhere.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 3);
    body->setTextCursor(elsewhere);
    QVERIFY(!body->showsCurrentMatch());
    QCOMPARE(body->palette().color(QPalette::Active, QPalette::Highlight),
             w.dlg.palette().color(QPalette::Active, QPalette::Highlight));
}

void TestBodyPage::commonPatternsDialogRows()
{
    CUIRegExpress dialog;
    QCOMPARE(dialog.windowTitle(), u"常用的正则表达式"_s);
    QTreeWidget* list = dialog.list();
    // The ten patterns the dialog always had, then links, images and mail links; the Boost forms shown,
    // Boost being the engine at start.
    QCOMPARE(list->topLevelItemCount(), 13);
    QCOMPARE(list->headerItem()->text(0), u"说明"_s);
    QCOMPARE(list->headerItem()->text(1), u"正则表达式（Boost）"_s);
    QCOMPARE(list->headerItem()->text(2), u"备注"_s);
    QVERIFY(list->selectedItems().isEmpty());

    // The URL pattern's letters, the bar before 18[278] and the IP pattern's escaped dots are mended.
    const struct
    {
        int row;
        QString description, pattern, remark;
    } expected[] = {
        {0, u"匹配常用的URL"_s, u"[a-zA-Z]+://[^\\s^\"]*"_s, u"http://, ftp:// 等都能匹配"_s},
        {1, u"匹配Email地址"_s, u"\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*"_s,
         u"评注：tolvane@example.com"_s},
        {2, u"移动手机"_s, u"^0{0,1}(13[4-9]|147|15[0-2]|15[7-9]|18[278])[0-9]{8}"_s,
         u"134、135、136、137、138、139、147、150、151、152、157、158、159、182、187、188"_s},
        {3, u"电信手机"_s, u"^0{0,1}(133|153|180|189)[0-9]{8}"_s, u"133、153、180、189"_s},
        {4, u"联通手机"_s, u"^0{0,1}(13[0-2]|15[56]|18[56])[0-9]{8}"_s,
         u"130、131、132、155、156、185、186"_s},
        {5, u"匹配国内电话号码"_s, u"\\d{3}-\\d{8}|\\d{4}-\\d{7}"_s,
         u"匹配形式如 0511-4405222 或 021-87888822"_s},
        {6, u"匹配腾讯QQ号"_s, u"[1-9][0-9]{4,}"_s, u"腾讯QQ号从10000开始"_s},
        {7, u"匹配中国邮政编码"_s, u"[1-9]\\d{5}(?!\\d)"_s, u"中国邮政编码为6位数字"_s},
        {8, u"匹配身份证"_s, u"\\d{15}(\\d\\d[0-9xX])?"_s, u"中国的身份证为15位或18位"_s},
        {9, u"匹配ip地址"_s, u"(?<!\\d)\\d{1,3}(\\.\\d{1,3}){3}(?!\\d)"_s, u"提取ip地址时有用"_s},
    };
    for (const auto& row : expected) {
        const QTreeWidgetItem* item = list->topLevelItem(row.row);
        QCOMPARE(item->text(0), row.description);
        QCOMPARE(item->text(1), row.pattern);
        QCOMPARE(item->text(2), row.remark);
    }
    // Each column as wide as its widest text: nothing is cut, and the initial widths are gone.
    for (int c = 0; c < 3; ++c) {
        int widest = 0;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            widest =
                std::max(widest, list->fontMetrics().horizontalAdvance(list->topLevelItem(row)->text(c)));
        QVERIFY2(list->columnWidth(c) >= widest && list->columnWidth(c) < widest + 40,
                 qPrintable(u"column %1: %2 for %3"_s.arg(c).arg(list->columnWidth(c)).arg(widest)));
    }

    // Resizable: the list grows with the dialog and the buttons keep to the bottom right corner.
    dialog.show();
    auto* ok = controlById<QPushButton>(&dialog, res::IDOK);
    const QRect listBefore = list->geometry();
    const int okRight = dialog.width() - ok->geometry().right();
    const int okBottom = dialog.height() - ok->geometry().bottom();
    dialog.resize(dialog.width() + 100, dialog.height() + 60);
    QCOMPARE(list->geometry().width(), listBefore.width() + 100);
    QCOMPARE(list->geometry().height(), listBefore.height() + 60);
    QCOMPARE(dialog.width() - ok->geometry().right(), okRight);
    QCOMPARE(dialog.height() - ok->geometry().bottom(), okBottom);
}

void TestBodyPage::commonPatternsDoubleClickTakesThatRow()
{
    Page w;
    patternEdit(w.page)->setText(u"old"_s);
    engineChoice(w.page)->setCurrentIndex(1);
    w.page.textEdit()->setPlainText(u"body"_s);
    bool shown = false;
    uitest::onNextModal<CUIRegExpress>([&](CUIRegExpress* dialog) {
        shown = true;
        QTreeWidget* list = dialog->list();
        const QRect row = list->visualItemRect(list->topLevelItem(5));
        // A double-click starts with a click of its own.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    });
    uitest::MessageBoxWatch boxes;
    controlById<QPushButton>(&w.page, res::IDC_BODY_COMMON)->click();
    QVERIFY(shown);
    // The form for the engine chosen on the page, MFC ATL, which collects what its braces capture.
    QCOMPARE(patternEdit(w.page)->text(),
             u"{(\\d\\d\\d-\\d\\d\\d\\d\\d\\d\\d\\d)|(\\d\\d\\d\\d-\\d\\d\\d\\d\\d\\d\\d)}"_s);
    // The engine stays, and no search ran.
    QCOMPARE(engineChoice(w.page)->currentIndex(), 1);
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(countEdit(w.page)->text(), QString());
}

void TestBodyPage::commonPatternsWithoutAChoiceChangeNothing_data()
{
    QTest::addColumn<bool>("select");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("OK with no row selected") << false << res::IDOK << u"old"_s;
    QTest::newRow("Cancel with a row selected") << true << res::IDCANCEL << u"old"_s;
    QTest::newRow("OK with a row selected") << true << res::IDOK << u"[1-9][0-9]{4,}"_s;
}

void TestBodyPage::commonPatternsWithoutAChoiceChangeNothing()
{
    QFETCH(bool, select);
    QFETCH(int, button);
    QFETCH(QString, pattern);

    Page w;
    patternEdit(w.page)->setText(u"old"_s);
    bool shown = false;
    uitest::onNextModal<CUIRegExpress>([&](CUIRegExpress* dialog) {
        shown = true;
        if (select)
            dialog->list()->setCurrentItem(dialog->list()->topLevelItem(6));
        controlById<QPushButton>(dialog, button)->click();
    });
    w.page.OnRegExpress();
    QVERIFY(shown);
    QCOMPARE(patternEdit(w.page)->text(), pattern);
    QCOMPARE(engineChoice(w.page)->currentIndex(), 0);
}

void TestBodyPage::gutterNumbersSitOnTheirLines()
{
    Page w;
    BodyTextEdit* edit = w.page.textEdit();
    edit->setPlainText(numberedLines(20000));
    QVERIFY(w.search(u"line 1\\d\\d\\b"_s).isEmpty());
    LineNumberGutter* gutter = edit->gutter();
    QCOMPARE(gutter->width(), kGutterWidth);

    for (const int firstLine : {0, 99, 12345, 19990}) {
        edit->verticalScrollBar()->setValue(firstLine);
        QApplication::processEvents();
        const int top = edit->verticalScrollBar()->value();
        QVERIFY(top > 0 || firstLine == 0);
        const auto numbers = edit->visibleLineNumbers(gutter->height());
        QVERIFY(!numbers.empty());
        QCOMPARE(numbers.front().number, top + 1);
        int expected = top + 1;
        for (const auto& n : numbers) {
            QCOMPARE(n.number, expected++);
            // On the line it counts: within the rectangle the edit gives a caret on that line.
            const QTextBlock block = edit->document()->findBlockByNumber(n.number - 1);
            const QRect line = edit->cursorRect(QTextCursor(block));
            QVERIFY2(line.top() <= n.baseline && n.baseline <= line.bottom() + 1,
                     qPrintable(u"line %1: baseline %2, caret %3..%4"_s.arg(n.number)
                                    .arg(n.baseline)
                                    .arg(line.top())
                                    .arg(line.bottom())));
        }
        // Only the visible lines: the last one starts inside the strip.
        QVERIFY(numbers.back().baseline - edit->fontMetrics().ascent() <= gutter->height());

        // The strip's colour behind the numbers, and ink on the first number's line.
        const QImage image = gutter->grab().toImage();
        QCOMPARE(image.pixelColor(kGutterWidth - 1, 0), QColor::fromRgb(kGutterBackground));
        bool ink = false;
        const int y = numbers.front().baseline - 3;
        for (int x = 0; x < kGutterWidth && !ink; ++x)
            ink = image.pixelColor(x, y).lightness() < 100;
        QVERIFY2(ink, qPrintable(u"no number painted at y %1 for line %2"_s.arg(y).arg(top + 1)));
    }
    // The text keeps 5 pixels of its own background between the strip and the first character.
    const QRect first = edit->cursorRect(
        QTextCursor(edit->document()->findBlockByNumber(edit->verticalScrollBar()->value())));
    QCOMPARE(edit->viewport()->x() - edit->contentsRect().x(), kGutterWidth);
    QVERIFY(first.left() >= kGutterLeftMargin - kGutterWidth - 1);
}

QTEST_MAIN(TestBodyPage)
#include "test_body_page.moc"
