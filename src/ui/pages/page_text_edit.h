#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QPlainTextEdit>

#include "ui/pages/segment_writer.h"

class PageTextLoader;
class QTextBlock;

// The text of a result page: a plain text edit that stays quick however long the text's lines are.
//
// Qt lays a block out whole, on every change, click and paint of it, so one line of two million
// characters costs seconds each time. The edit therefore shows a line longer than kLongLine as several
// blocks, its segments: the first of up to kLongLine units, the others of up to segmentLength(). Every
// segment after a line's first is a continuation: the block break in front of it is a display break, not
// part of the page's text. The page text, which the page searches,
// highlights, copies and saves, is the document with a line feed for every other block break and nothing
// for a display break. Page positions count its units; document positions count the document's, display
// breaks included.
//
// Short lines share a block (see SegmentWriter): inside a block a U+2028 stands for the page text's line
// feed, unless its character format marks it as the page text's own U+2028. Qt keeps about a hundred bytes
// for every block, so a page of short lines held as one block each would cost half as much again as its
// text; grouped, the page costs its text and little more. Qt shows a U+2028 as the start of a new row, so
// the page shows every line on its own row as before.
//
// The user edits the page as any text; Backspace and Delete step over a display break to the character
// beyond it, so no edit can turn a display break into part of the page text or lose one of its line feeds.
class PageTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    // Segment lengths: wrapped at the window's width a segment's end is an early line end, so segments are
    // long; unwrapped a segment is one row that is laid out whole however little of it shows, so they are
    // short. A line up to kLongLine units stays whole either way, as the page always showed it.
    static constexpr int kWrappedSegment = 4096;
    static constexpr int kUnwrappedSegment = 1024;
    static constexpr int kLongLine = kWrappedSegment;

    explicit PageTextEdit(QWidget* parent = nullptr);
    ~PageTextEdit() override;

    // Replaces the page's text with `text` without holding the window: up to a slice goes in at once, the
    // rest a slice per turn of the event loop while the page paints and scrolls; the page takes no typing
    // meanwhile. The text replaced goes the same way. `shown` runs once, when the text is all in (before
    // showText returns if it fits a slice) or its loading ended early (another text, stopLoading()); not
    // when the edit is destroyed.
    void showText(QString text, std::function<void()> shown = {});
    // Ends a loading where it stands.
    void stopLoading();
    bool isLoading() const { return m_loader != nullptr; }

    // Appends `text` to the page text at once, as a loaded text is shown; not undoable. Throws
    // std::bad_alloc, the page unchanged, when the memory for it cannot be had (hasRoomFor).
    void appendText(const QString& text);

    // Whether the memory that `units` more units of page text take can be had now: the text, its blocks,
    // and the growth of the tables Qt keeps the whole document's text and blocks in. Qt's text document
    // does not survive an allocation that fails inside it (it goes on with the null pointer), so whoever
    // puts a large text into a page asks first.
    bool hasRoomFor(qsizetype units) const;

    // As QPlainTextEdit's, each line a block of its own, at once, and not undoable; a U+2028 in `text`
    // stays the page text's own.
    void setPlainText(const QString& text);

    // The page text.
    QString pageText() const;
    // The page text written into `text`, whose memory the caller keeps from call to call: fresh memory of a
    // large body's size costs more than filling it.
    void readText(std::u16string& text) const;
    // As readText, a few megabytes per turn of a local event loop that takes no user input, so that the
    // window keeps painting while a large text is copied. A text still loading is read on as it grows;
    // another text, shown meanwhile, is read from its start.
    void readTextWithoutHolding(std::u16string& text) const;
    // Where readTextWithoutHolding hands the page text.
    class TextSink
    {
    public:
        virtual ~TextSink() = default;
        // The text starts (again) from its beginning; about `units` units follow.
        virtual void restart(std::size_t units) = 0;
        virtual void append(const char16_t* units, std::size_t count) = 0;
    };
    void readTextWithoutHolding(TextSink& sink) const;

    int pagePosition(int documentPosition) const;
    // The first document position of page position `position`; at a display break, before it.
    int documentPosition(int position) const;
    bool isContinuation(const QTextBlock& block) const;
    // The line of the page text that `block` shows first, from 1.
    int lineNumber(const QTextBlock& block) const;
    // The line of the page text that holds document position `position`, from 1.
    int lineNumberAt(int position) const;
    // Whether the character at document position `position` is a U+2028 that ends a line of the page text.
    bool endsGroupedLine(int position) const;
    // The stretch of the page text's line that holds page position `position`, from its first unit to its
    // line feed, if any, in page positions.
    std::pair<int, int> lineAround(int position) const;

    bool wordWrap() const { return lineWrapMode() == QPlainTextEdit::WidgetWidth; }
    // Wraps lines at the edit's width, or not. The page text is shown again with the segment length of
    // the new mode, a slice at a time as showText does; highlighting, the caret and the line at the top
    // stay. Not while a text is loading.
    void setWordWrap(bool wrap);
    // With automatic wrap, each text shown starts unwrapped and turns wrap on when a line longer than
    // kLongLine arrives early in it (while it is still cheap to lay the text out again).
    void setAutoWrap(bool automatic) { m_autoWrap = automatic; }
    int segmentLength() const { return wordWrap() ? kWrappedSegment : kUnwrappedSegment; }

    // The margin of every document the edit shows.
    void setDocumentMargin(qreal margin);

protected:
    // For a subclass that keeps things in document positions. Before the document is replaced; with
    // `sameText`, the new one shows the same page text (setWordWrap), else a new text.
    virtual void aboutToReplaceDocument(bool /*sameText*/) {}
    // A change of the document's text, in document positions as QTextDocument::contentsChange gives it,
    // once the display breaks are up to date.
    virtual void documentTextChanged(int /*position*/, int /*removed*/, int /*added*/) {}
    // A loading ended, all in or not.
    virtual void loadingEnded() {}

    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A third click selects the line of the page text, which may share its block with others.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Shows a new, empty document. Returns the one it replaced when the edit owns it, else null.
    QTextDocument* replaceDocument(bool sameText);
    void onContentsChange(int position, int removed, int added);
    SegmentWriter writerAt(const QTextCursor& cursor) const;
    // Calls out(units, count) for the pieces of the page text between two document positions, in order.
    template <class Out> void forEachPiece(int from, int to, Out&& out) const;
    // Makes `text` empty, with room for the whole page text.
    void prepareForText(std::u16string& text) const;
    // Steps `cursor` over the display breaks next to it, backwards or forwards; false if there were none.
    bool stepOverBreaks(QTextCursor& cursor, bool forwards) const;
    // Gives the blocks that are not laid out the rows their lines take without wrap.
    void countRowsNotLaidOut();
    // Puts `text`, typed, in place of the selection as page text: a U+2028 in it is the page text's own.
    void typeText(const QString& text);

    // Document positions of the display breaks, ascending.
    std::vector<int> m_breaks;
    // Document positions of the U+2028 that end a line of the page text inside a block, ascending.
    std::vector<int> m_lineSeparators;
    // Where and when the last double click was, for telling a third click.
    QPoint m_doubleClickAt;
    qint64 m_doubleClickTime = -1;
    PageTextLoader* m_loader = nullptr; // while a text is loading
    qreal m_documentMargin = 4;
    bool m_autoWrap = false;
};
