// The page text view on a line of two million characters and on a body of a hundred thousand lines: what
// it shows in segments must be, for everything the pages do with their text, the text a plain
// QPlainTextEdit holds. Each check compares the page with a plain document of the same text.
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/tab_control.h"
#include "regex/regexp_strategy.h"
#include "res/resource_ids.h"
#include "ui/pages/body_text_edit.h"
#include "ui/pages/highlight_ranges.h"
#include "ui/pages/line_number_gutter.h"
#include "ui/pages/page_text_edit.h"
#include "ui_test_support.h"
#include "window_controls.h"

using namespace Qt::StringLiterals;
using platform::ui::controlById;

namespace {

// Minified HTML with links, CJK text and a stretch of characters outside the basic plane that has no
// space or '>' to end a segment at, so that a cut must keep each surrogate pair whole.
QString longLine(qsizetype units)
{
    QString line;
    line.reserve(units + 200);
    for (int i = 0; line.size() < units; ++i) {
        line += u"<li class=\"item\"><a href=\"/item/%1.html\">条目 %1</a></li>"_s.arg(i);
        if (i % 500 == 250)
            line += u"\U0001D11E"_s.repeated(3000);
    }
    return line;
}

// A 2M-unit line between short lines with every kind of line end, and a second long line further on.
const QString& longLineText()
{
    static const QString text = u"<!DOCTYPE html>\r\n<html>\r<head>\u2029"_s + longLine(2'000'000) +
                                u"\n</head>\n<body>\n"_s + longLine(9'000) + u"\n</body></html>\n"_s;
    return text;
}

// A hundred thousand short lines with one long line in the middle: too far in to turn wrap on.
const QString& manyLinesText()
{
    static const QString text = [] {
        QString t;
        for (int i = 1; i <= 100'000; ++i) {
            t += u"line %1 <a href=\"/p/%1\">x</a>\n"_s.arg(i);
            if (i == 50'000)
                t += longLine(20'000) + u'\n';
        }
        return t;
    }();
    return text;
}

// What a plain QPlainTextEdit makes of `text`: its document, and that document's text with a line feed
// between blocks (the text its search saw).
struct PlainView
{
    QTextDocument document;
    QString text;
    explicit PlainView(const QString& shown)
    {
        document.setPlainText(shown);
        text = document.toRawText();
        text.replace(QChar::ParagraphSeparator, u'\n');
    }
    int lineOf(int position) const { return document.findBlock(position).blockNumber() + 1; }
    bool startsLine(int position) const { return document.findBlock(position).position() == position; }
};

QByteArray utf16le(const QString& text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// The body page alone, the size it has in the window.
struct Page
{
    CUITabHtmlBody page;
    BodyTextEdit* edit = nullptr;

    Page()
    {
        page.Create(nullptr);
        page.resize(852, 432);
        page.show();
        edit = page.textEdit();
    }

    bool show(const QString& text)
    {
        page.showText(text);
        return QTest::qWaitFor([this] { return !edit->isLoading(); }, 60000);
    }
    // The page's range [from, to) in page positions, selected.
    void select(int from, int to)
    {
        QTextCursor cursor(edit->document());
        cursor.setPosition(edit->documentPosition(from));
        cursor.setPosition(edit->documentPosition(to), QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    }
    [[nodiscard]] bool search(const QString& pattern)
    {
        uitest::engineChoice(page)->setCurrentIndex(uitest::engineChoice(page)->findText(u"Boost"_s));
        uitest::patternEdit(page)->setText(pattern);
        // The search runs on a worker; its end is the fact to wait on.
        QSignalSpy finished(&page, &CUITabHtmlBody::searchFinished);
        page.OnSearch();
        return !finished.isEmpty() || finished.wait(60000);
    }
};

// The blocks' display breaks must cost nothing in the text: every block fits a segment (the layout cost
// of a block is bounded), and no segment starts with the second half of a surrogate pair.
QString segmentProblem(const PageTextEdit* edit)
{
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (text.size() > (edit->isContinuation(block) ? edit->segmentLength() : PageTextEdit::kLongLine))
            return u"block %1 holds %2 units"_s.arg(block.blockNumber()).arg(text.size());
        if (edit->isContinuation(block) && !text.isEmpty() && text.front().isLowSurrogate())
            return u"block %1 starts inside a surrogate pair"_s.arg(block.blockNumber());
        // Only a line longer than kLongLine goes on in another block.
        if (edit->isContinuation(block)) {
            const auto [start, end] = edit->lineAround(edit->pagePosition(block.position()));
            if (end - start <= PageTextEdit::kLongLine)
                return u"block %1 goes on with a line of %2 units"_s.arg(block.blockNumber())
                    .arg(end - start);
        }
    }
    return {};
}

// Lines of every length up to a few thousand units, now and then a long one, ended by every kind of line
// end, some holding the text's own U+2028: several slices of a loading, so that lines join blocks and
// leave them again across slices.
QString randomLines(quint32 seed)
{
    QRandomGenerator random(seed);
    static const QString ends[] = {u"\n"_s, u"\r\n"_s, u"\r"_s, u"\u2029"_s};
    QString text;
    while (text.size() < 700'000) {
        const int kind = random.bounded(100);
        const int length = kind < 70   ? random.bounded(80)
                           : kind < 97 ? random.bounded(4200)
                                       : random.bounded(20'000);
        for (int i = 0; i < length; ++i)
            text += random.bounded(500) == 0 ? QChar(0x2028) : QChar(u'a' + random.bounded(26));
        text += ends[random.bounded(4)];
    }
    return text;
}

// The line number of the page text's last line, as the edit counts it.
int lastLineNumber(const PageTextEdit* edit)
{
    return edit->lineNumberAt(edit->document()->characterCount() - 1);
}

bool showsAContinuation(const PageTextEdit* edit)
{
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        if (edit->isContinuation(block))
            return true;
    }
    return false;
}

void join(std::vector<HighlightRange>& ranges, int start, int end)
{
    if (end <= start)
        return;
    if (!ranges.empty() && ranges.back().start + ranges.back().length == start)
        ranges.back().length += end - start;
    else
        ranges.push_back({start, end - start});
}

// Paints the view, then compares the highlighting its visible blocks' formats show, in page positions,
// with `expected` cut to the page text those blocks hold. Empty when they agree.
QString paintedDifference(BodyTextEdit* edit, const std::vector<HighlightRange>& expected)
{
    edit->viewport()->grab();
    std::vector<HighlightRange> painted;
    const QTextBlock first = edit->cursorForPosition(QPoint(0, 0)).block();
    const QTextBlock last = edit->cursorForPosition(QPoint(0, edit->viewport()->height() - 1)).block();
    for (QTextBlock block = first; block.isValid() && block.blockNumber() <= last.blockNumber();
         block = block.next()) {
        for (const QTextLayout::FormatRange& f : block.layout()->formats())
            join(painted, edit->pagePosition(block.position() + f.start),
                 edit->pagePosition(block.position() + f.start + f.length));
    }
    const int from = edit->pagePosition(first.position());
    const int to = edit->pagePosition(last.position() + last.length() - 1);
    std::vector<HighlightRange> shown;
    for (const HighlightRange& r : expected)
        join(shown, std::max(r.start, from), std::min(r.start + r.length, to));
    if (painted == shown)
        return {};
    const auto describe = [](const std::vector<HighlightRange>& ranges) {
        QString s;
        for (const HighlightRange& r : ranges)
            s += u"[%1,%2)"_s.arg(r.start).arg(r.start + r.length);
        return s;
    };
    return u"painted %1, expected %2"_s.arg(describe(painted), describe(shown));
}

} // namespace

class TestPageTextView : public QObject
{
    Q_OBJECT
private slots:
    void pageTextIsThePlainViewsText_data();
    void pageTextIsThePlainViewsText();
    void searchAndHighlightFallWhereThePlainViewHasThem_data();
    void searchAndHighlightFallWhereThePlainViewHasThem();
    void copyOfASelectionIsThePlainViewsText_data();
    void copyOfASelectionIsThePlainViewsText();
    void wrappedLinesAreNumberedAsThePlainViewNumbersThem();
    void editsChangeOnlyThePageText_data();
    void editsChangeOnlyThePageText();
    void editsOfLinesThatShareABlock_data();
    void editsOfLinesThatShareABlock();
    void aThirdClickSelectsTheLine();
    void wordWrapOnTheContextMenu();
    void aLargeTextArrivesASliceAtATime();
    void aReplacedTextIsTakenApartWhileTheNewOneShows();
};

void TestPageTextView::pageTextIsThePlainViewsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<bool>("segmented"); // a line is shown as several blocks
    QTest::addColumn<int>("blocks");     // the most blocks the edit may take for it
    QTest::newRow("2M-unit line") << longLineText() << true << true << 2000;
    QTest::newRow("100k lines") << manyLinesText() << false << true << 1000;
    QTest::newRow("line ends of every kind, split pairs")
        << u"a\r\nb\rc\u2029d\n\r\n"_s + QString(5000, u'x') + u"\u00a0\u2028\U0001D11E"_s + u"\r"_s << true
        << true << 4;
    QTest::newRow("lines up to 4096 units stay whole")
        << u"short\n"_s + QString(PageTextEdit::kLongLine, u'y') + u"\n"_s + QString(2000, u'z') << false
        << false << 3;
    // The first slice ends 500 units into a 3000-unit line, which joins the block of the lines before it and
    // must leave it once the rest arrives, rather than be cut.
    QTest::newRow("a line outgrows its block in the next slice")
        << (QString(99, u'a') + u'\n').repeated(2616) + QString(43, u'b') + u'\n' + QString(3000, u'z') +
               u"\nend\n"_s
        << false << false << 100;
    for (const quint32 seed : {1u, 2u, 3u})
        QTest::addRow("random lines, seed %u", seed) << randomLines(seed) << true << true << 2000;
    // The page text's own U+2028 among lines that share a block, at its ends and twice in a row.
    QTest::newRow("U+2028 of the text among short lines")
        << u"\u2028a\nb\u2028\u2028c\n\u2028\n\nd\u2028"_s.repeated(300) << false << false << 10;
}

void TestPageTextView::pageTextIsThePlainViewsText()
{
    QFETCH(QString, text);
    QFETCH(bool, wrapped);
    QFETCH(bool, segmented);
    QFETCH(int, blocks);
    const PlainView plain(text);

    Page w;
    QVERIFY(w.show(text));
    QCOMPARE(w.edit->pageText(), plain.text);
    QCOMPARE(lastLineNumber(w.edit), plain.document.blockCount());
    QCOMPARE(showsAContinuation(w.edit), segmented);
    // Short lines share blocks.
    QVERIFY2(w.edit->document()->blockCount() <= blocks,
             qPrintable(QString::number(w.edit->document()->blockCount())));
    QCOMPARE(w.edit->wordWrap(), wrapped);
    QCOMPARE(segmentProblem(w.edit), QString());

    // Copy and Save As take the page text, display breaks left out.
    QGuiApplication::clipboard()->clear();
    controlById<QPushButton>(&w.page, res::IDC_BODY_COPY)->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), plain.text);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"page.txt"_s);
    auto dialog = uitest::answerSaveDialog(path);
    controlById<QPushButton>(&w.page, res::IDC_BODY_SAVEAS)->click();
    QVERIFY(dialog->shown);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), utf16le(plain.text));
}

void TestPageTextView::searchAndHighlightFallWhereThePlainViewHasThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("2M-unit line") << longLineText();
    QTest::newRow("100k lines") << manyLinesText();
}

void TestPageTextView::searchAndHighlightFallWhereThePlainViewHasThem()
{
    QFETCH(QString, text);
    const PlainView plain(text);
    const std::u16string plainText = plain.text.toStdU16String();
    // The links, and the runs of characters outside the basic plane, which the segments must cut.
    const QString pattern = u"href=\"[^\"]*\"|\U0001D11E+"_s;
    MatchResultList expectedItems;
    QVERIFY(CRegExpBoost().Search(pattern.toStdU16String(), plainText, expectedItems));
    const std::vector<HighlightRange> expected = FindHighlightRanges(plainText, expectedItems);

    Page w;
    QVERIFY(w.show(text));
    QVERIFY(w.search(pattern));
    QCOMPARE(w.page.extractedItems(), expectedItems);
    const std::vector<HighlightRange> ranges = w.edit->highlights();
    QVERIFY(ranges == expected);

    // As painted: at the first range, at a display break inside a range, at the last range.
    std::vector<int> places = {ranges.front().start, ranges.back().start};
    for (const HighlightRange& r : ranges) {
        const int from = w.edit->documentPosition(r.start);
        const int to = w.edit->documentPosition(r.start + r.length);
        if (to - from != r.length) {
            // The range holds a display break: the start of the block after the one it starts in.
            places.push_back(w.edit->pagePosition(w.edit->document()->findBlock(from).next().position()));
            break;
        }
    }
    QCOMPARE(places.size(), 3u);
    for (const int at : places) {
        w.select(at, at);
        w.edit->centerCursor();
        const QString difference = paintedDifference(w.edit, ranges);
        QVERIFY2(difference.isEmpty(), qPrintable(u"at %1: %2"_s.arg(at).arg(difference)));
    }
}

void TestPageTextView::copyOfASelectionIsThePlainViewsText_data()
{
    // Page positions, -1 for the end of the text. The 2M-unit line starts at page position 30, after three
    // short lines.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("aroundBreak"); // from and to count from the first display break
    QTest::newRow("inside a segment") << 40 << 900 << false;
    QTest::newRow("across one display break") << -100 << 100 << true;
    QTest::newRow("up to a display break") << -100 << 0 << true;
    QTest::newRow("from a display break") << 0 << 100 << true;
    QTest::newRow("across many display breaks") << 100 << 1'000'000 << false;
    QTest::newRow("across line breaks and display breaks") << 0 << 2'000'100 << false;
    QTest::newRow("to the end") << 1'999'000 << -1 << false;
}

void TestPageTextView::copyOfASelectionIsThePlainViewsText()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, aroundBreak);
    const PlainView plain(longLineText());
    if (to < 0)
        to = int(plain.text.size());

    Page w;
    QVERIFY(w.show(longLineText()));
    if (aroundBreak) {
        const QTextBlock second = w.edit->document()->findBlockByNumber(4);
        QVERIFY(w.edit->isContinuation(second));
        from += w.edit->pagePosition(second.position());
        to += w.edit->pagePosition(second.position());
    }
    w.select(from, to);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(w.edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), plain.text.mid(from, to - from));
}

void TestPageTextView::wrappedLinesAreNumberedAsThePlainViewNumbersThem()
{
    const PlainView plain(longLineText());
    Page w;
    QVERIFY(w.show(longLineText()));
    QVERIFY(w.edit->wordWrap());
    LineNumberGutter* gutter = w.edit->gutter();
    int continuations = 0;
    // The top, inside the long line, its end, the lines after it.
    for (const int at : {0, 1'000'000, 1'999'990, int(plain.text.size()) - 5}) {
        w.select(at, at);
        w.edit->centerCursor();
        QApplication::processEvents();
        const auto numbers = w.edit->visibleLineNumbers(gutter->height());
        QVERIFY(!numbers.empty());
        const int top = w.edit->pagePosition(w.edit->cursorForPosition(QPoint(0, 0)).position());
        QVERIFY(numbers.front().number <= plain.lineOf(top) + 1);
        const QImage strip = gutter->grab().toImage();
        int previous = 0;
        for (const auto& n : numbers) {
            // The number stands on the row where its line starts, or the mark where a line goes on after a
            // display break; each line once, in order.
            const int position =
                w.edit->pagePosition(w.edit->cursorForPosition(QPoint(0, n.baseline - 2)).position());
            QCOMPARE(n.number, plain.lineOf(position));
            QCOMPARE(n.continuation, !plain.startsLine(position));
            QVERIFY(previous == 0 || n.number == previous + (n.continuation ? 0 : 1));
            previous = n.number;
            continuations += n.continuation ? 1 : 0;
            if (n.baseline < 2 || n.baseline + 2 >= strip.height())
                continue;
            // Something is drawn on the row: the number or the continuation's mark.
            bool ink = false;
            for (int x = 0; x < kGutterWidth && !ink; ++x)
                ink = strip.pixelColor(x, n.baseline - 2).lightness() < 100;
            QVERIFY2(ink, qPrintable(u"nothing drawn for line %1"_s.arg(n.number)));
        }
    }
    QVERIFY(continuations > 0);
}

void TestPageTextView::editsChangeOnlyThePageText_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("Backspace at a display break") << u"backspace"_s;
    QTest::newRow("Delete before a display break") << u"delete"_s;
    QTest::newRow("typing in a continuation") << u"type"_s;
    QTest::newRow("pasting lines into a continuation") << u"paste"_s;
    QTest::newRow("cutting across display breaks") << u"cut"_s;
    QTest::newRow("a line break inserted by code into a continuation") << u"code"_s;
}

void TestPageTextView::editsChangeOnlyThePageText()
{
    QFETCH(QString, edit);
    const QString shown = u"head\n"_s + longLine(30'000) + u"\ntail\n"_s;
    QString expected = PlainView(shown).text;
    const QString original = expected;

    Page w;
    QVERIFY(w.show(shown));
    PageTextEdit* e = w.edit;
    e->setFocus();
    // The third segment of the long line, and the page position where it starts.
    QTextBlock segment = e->document()->findBlockByNumber(3);
    QVERIFY(e->isContinuation(segment));
    const int breakAt = e->pagePosition(segment.position());
    const auto caretAt = [&](int documentPosition) {
        QTextCursor cursor(e->document());
        cursor.setPosition(documentPosition);
        e->setTextCursor(cursor);
    };

    if (edit == u"backspace") {
        caretAt(segment.position());
        QTest::keyClick(e, Qt::Key_Backspace);
        expected.remove(breakAt - 1, 1);
    } else if (edit == u"delete") {
        caretAt(segment.position() - 1);
        QTest::keyClick(e, Qt::Key_Delete);
        expected.remove(breakAt, 1);
    } else if (edit == u"type") {
        caretAt(segment.position() + 10);
        QTest::keyClicks(e, u"xyz"_s);
        expected.insert(breakAt + 10, u"xyz"_s);
    } else if (edit == u"paste") {
        QGuiApplication::clipboard()->setText(u"A\nB\r\nC"_s);
        caretAt(segment.position() + 10);
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        expected.insert(breakAt + 10, u"A\nB\nC"_s);
    } else if (edit == u"cut") {
        w.select(breakAt - 100, breakAt + 9000);
        QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected.mid(breakAt - 100, 9100));
        expected.remove(breakAt - 100, 9100);
    } else {
        QTextCursor cursor(e->document());
        cursor.setPosition(segment.position() + 10);
        cursor.insertText(u"\n"_s);
        expected.insert(breakAt + 10, u'\n');
    }
    QCOMPARE(e->pageText(), expected);
    QCOMPARE(lastLineNumber(e), PlainView(expected).document.blockCount());
    // Undo brings back the text and its display breaks; redo the edit.
    const int blocks = int(std::count(original.begin(), original.end(), u'\n'));
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(e->pageText(), original);
    QCOMPARE(lastLineNumber(e), blocks + 1);
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(e->pageText(), expected);
}

void TestPageTextView::editsOfLinesThatShareABlock_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("Backspace at a line's start joins it to the line before") << u"backspace"_s;
    QTest::newRow("Delete at a line's end") << u"delete"_s;
    QTest::newRow("Enter inside a line") << u"enter"_s;
    QTest::newRow("a U+2028 typed is the text's own") << u"type"_s;
    QTest::newRow("pasting lines and a U+2028") << u"paste"_s;
    QTest::newRow("cutting across lines and blocks") << u"cut"_s;
}

void TestPageTextView::editsOfLinesThatShareABlock()
{
    QFETCH(QString, edit);
    QString shown;
    for (int i = 1; i <= 400; ++i)
        shown += u"line %1\n"_s.arg(i);
    QString expected = shown;
    Page w;
    QVERIFY(w.show(shown));
    PageTextEdit* e = w.edit;
    QVERIFY(e->document()->blockCount() < 10);
    e->setFocus();
    // Line 200 starts at page position `at`.
    const int at = int(shown.indexOf(u"line 200\n"_s));
    const auto caretAt = [&](int position) { w.select(position, position); };

    if (edit == u"backspace") {
        caretAt(at);
        QTest::keyClick(e, Qt::Key_Backspace);
        expected.remove(at - 1, 1);
    } else if (edit == u"delete") {
        caretAt(at - 1);
        QTest::keyClick(e, Qt::Key_Delete);
        expected.remove(at - 1, 1);
    } else if (edit == u"enter") {
        caretAt(at + 4);
        QTest::keyClick(e, Qt::Key_Return);
        expected.insert(at + 4, u'\n');
    } else if (edit == u"type") {
        caretAt(at + 4);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(0x2028)));
        QApplication::sendEvent(e, &press);
        expected.insert(at + 4, QChar(0x2028));
    } else if (edit == u"paste") {
        QGuiApplication::clipboard()->setText(u"A\nB\u2028C\r\n"_s);
        caretAt(at + 4);
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        expected.insert(at + 4, u"A\nB\u2028C\n"_s);
    } else {
        w.select(at - 3, at + 1500);
        QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected.mid(at - 3, 1503));
        expected.remove(at - 3, 1503);
    }
    QCOMPARE(e->pageText(), expected);
    QCOMPARE(lastLineNumber(e), PlainView(expected).document.blockCount());
    // Undo and redo keep which U+2028 are line feeds and which the text's own.
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(e->pageText(), shown);
    QCOMPARE(lastLineNumber(e), 401);
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(e->pageText(), expected);
    QCOMPARE(lastLineNumber(e), PlainView(expected).document.blockCount());
}

void TestPageTextView::aThirdClickSelectsTheLine()
{
    // Short lines sharing a block, then a long line shown as segments.
    const QString shown = u"first\nsecond line\nthird\n"_s + longLine(10'000) + u"\nlast"_s;
    Page w;
    QVERIFY(w.show(shown));
    w.edit->setWordWrap(false);
    QVERIFY(QTest::qWaitFor([&] { return !w.edit->isLoading(); }, 60000));
    const auto tripleClickAt = [&](int position) {
        w.select(position, position);
        w.edit->ensureCursorVisible();
        const QPoint point = w.edit->cursorRect().center() + QPoint(1, 0);
        QTest::mouseDClick(w.edit->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseClick(w.edit->viewport(), Qt::LeftButton, {}, point);
        const QTextCursor c = w.edit->textCursor();
        return w.edit->pageText().mid(w.edit->pagePosition(c.selectionStart()),
                                      w.edit->pagePosition(c.selectionEnd()) -
                                          w.edit->pagePosition(c.selectionStart()));
    };
    QCOMPARE(tripleClickAt(8), u"second line\n"_s);
    // In the long line's third segment: the whole line.
    const int longStart = int(shown.indexOf(u"<li"_s));
    QCOMPARE(tripleClickAt(longStart + 2500), longLine(10'000) + u'\n');
    QCOMPARE(tripleClickAt(int(shown.size()) - 2), u"last"_s);
}

void TestPageTextView::wordWrapOnTheContextMenu()
{
    Page w;
    QVERIFY(w.show(longLineText()));
    QVERIFY(w.search(u"item/1234\\.html"_s));
    const std::vector<HighlightRange> highlighted = w.edit->highlights();
    QCOMPARE(highlighted.size(), 1u);
    w.select(highlighted[0].start, highlighted[0].start + 9);

    // From the menu: shown checked, as the text has a long line; choosing it unwraps.
    const auto chooseWrap = [&](bool& checked, bool& enabled) {
        bool shown = false;
        uitest::onNextPopupMenu([&](QMenu* menu) {
            shown = true;
            for (QAction* a : menu->actions()) {
                if (a->text() != u"自动换行"_s)
                    continue;
                checked = a->isChecked();
                enabled = a->isEnabled();
                menu->setActiveAction(a);
            }
            QTest::keyClick(menu, enabled ? Qt::Key_Return : Qt::Key_Escape);
        });
        const QPoint at(100, 100);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, w.edit->viewport()->mapToGlobal(at));
        QApplication::sendEvent(w.edit->viewport(), &event);
        return shown;
    };
    bool checked = false;
    bool enabled = false;
    QVERIFY(chooseWrap(checked, enabled));
    QVERIFY(checked);
    QVERIFY(enabled);
    QVERIFY(QTest::qWaitFor([&] { return !w.edit->isLoading(); }, 60000));
    QVERIFY(!w.edit->wordWrap());
    QCOMPARE(w.edit->segmentLength(), PageTextEdit::kUnwrappedSegment);
    QCOMPARE(segmentProblem(w.edit), QString());
    // The same text, highlighting and selection.
    QCOMPARE(w.edit->pageText(), PlainView(longLineText()).text);
    QVERIFY(w.edit->highlights() == highlighted);
    QCOMPARE(w.edit->pagePosition(w.edit->textCursor().selectionStart()), highlighted[0].start);
    QCOMPARE(w.edit->pagePosition(w.edit->textCursor().selectionEnd()), highlighted[0].start + 9);

    // While a text arrives the choice is not offered.
    w.page.showText(manyLinesText());
    QVERIFY(w.edit->isLoading());
    QVERIFY(chooseWrap(checked, enabled));
    QVERIFY(!enabled);
    QVERIFY(QTest::qWaitFor([&] { return !w.edit->isLoading(); }, 60000));
    // Its long line comes too late to turn wrap on.
    QVERIFY(chooseWrap(checked, enabled));
    QVERIFY(!checked);
    QVERIFY(QTest::qWaitFor([&] { return !w.edit->isLoading(); }, 60000));
    QVERIFY(w.edit->wordWrap());
    QCOMPARE(w.edit->pageText(), PlainView(manyLinesText()).text);
}

void TestPageTextView::aLargeTextArrivesASliceAtATime()
{
    Page w;
    int shown = 0;
    w.page.showText(manyLinesText(), [&] { ++shown; });
    // The first lines show and the view scrolls before the last slice is in; the page takes no typing.
    QVERIFY(w.edit->isLoading());
    QVERIFY(w.edit->isReadOnly());
    // The line on the top row (its middle: the row above may end on the edge).
    const auto topLine = [&] {
        const int at = w.edit->cursorForPosition(QPoint(0, w.edit->fontMetrics().height() / 2)).position();
        const auto [start, end] = w.edit->lineAround(w.edit->pagePosition(at));
        return std::pair(w.edit->lineNumberAt(at), w.edit->pageText().mid(start, end - start));
    };
    QCOMPARE(topLine(), std::pair(1, u"line 1 <a href=\"/p/1\">x</a>"_s));
    // The scroll bar counts rows, also of lines that share a block.
    w.edit->verticalScrollBar()->setValue(1000);
    QCOMPARE(topLine(), std::pair(1001, u"line 1001 <a href=\"/p/1001\">x</a>"_s));
    QVERIFY(w.edit->isLoading());
    QVERIFY(QTest::qWaitFor([&] { return !w.edit->isLoading(); }, 60000));
    QCOMPARE(shown, 1);
    QVERIFY(!w.edit->isReadOnly());
    QCOMPARE(w.edit->pageText(), PlainView(manyLinesText()).text);

    // Clear while a text arrives ends it there, once.
    w.page.showText(manyLinesText(), [&] { ++shown; });
    controlById<QPushButton>(&w.page, res::IDC_BODY_CLEAR)->click();
    QCOMPARE(shown, 2);
    QCOMPARE(w.edit->pageText(), QString());
    QVERIFY(!w.edit->isLoading());
    QVERIFY(!w.edit->isReadOnly());
}

void TestPageTextView::aReplacedTextIsTakenApartWhileTheNewOneShows()
{
    Page w;
    // A line to a block, as the edit once held every line: many blocks make a document slow to take apart.
    w.edit->setPlainText(manyLinesText());
    QPointer<QTextDocument> old = w.edit->document();
    const int blocks = old->blockCount();
    QVERIFY(w.show(u"new"_s));
    // One turn of the event loop takes a slice of the old text apart.
    QCoreApplication::processEvents();
    QVERIFY(old);
    QVERIFY(old->blockCount() < blocks);
    QCOMPARE(w.edit->pageText(), u"new"_s);
    QVERIFY(QTest::qWaitFor([&] { return old.isNull(); }, 60000));
    QCOMPARE(w.edit->pageText(), u"new"_s);
}

QTEST_MAIN(TestPageTextView)
#include "test_page_text_view.moc"
