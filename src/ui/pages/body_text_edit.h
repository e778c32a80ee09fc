#pragma once

#include <string>
#include <vector>

#include <QPlainTextEdit>
#include <QTextCharFormat>

#include "ui/pages/highlight_ranges.h"

class LineNumberGutter;

// The body page's text: a plain text edit with the line-number gutter along its left edge and an overlay
// of highlighted ranges.
//
// The highlighting is not written into the document as character formats. The page keeps a sorted list
// of ranges and the edit turns it into per-block formats only for the blocks it is about to paint, so a
// search with a hundred thousand occurrences costs nothing for the blocks nobody looks at. What the user
// sees is the same as formatted text: the ranges move with edits before them, shrink with deletions
// inside them and vanish when the whole text is replaced.
class BodyTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit BodyTextEdit(QWidget* parent = nullptr);
    ~BodyTextEdit() override;

    // Replaces the highlighting. `ranges` must be sorted by start and must not overlap.
    void setHighlights(std::vector<HighlightRange> ranges, const QTextCharFormat& format);
    const std::vector<HighlightRange>& highlights() const { return m_ranges; }

    // Counts every change of the text (not of its formats); a search compares it before and after.
    quint64 textRevision() const { return m_textRevision; }

    // The text as the search sees it: one line feed between lines, every other character as the
    // document holds it, so positions in it are positions in the document. Written into `text`, whose
    // memory the caller keeps from search to search: fresh memory of a large body's size costs more
    // than filling it.
    void readText(std::u16string& text) const;

    LineNumberGutter* gutter() const { return m_gutter; }

    // One number of the gutter as it is painted: the line it counts (from 1) and its baseline, in gutter
    // coordinates (which share their vertical axis with the viewport).
    struct PaintedNumber
    {
        int number;
        int baseline;
    };
    // The numbers PaintLineNumbers draws for a gutter `height` pixels high, first to last.
    std::vector<PaintedNumber> visibleLineNumbers(int height) const;
    // Paints the strip: background and the numbers of the visible lines, each on its own line.
    void PaintLineNumbers(QPainter& painter, const QRect& area) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend bool InstallLineNumberGutter(BodyTextEdit* edit);
    void onContentsChange(int position, int charsRemoved, int charsAdded);
    // Gives each block that intersects the viewport rows [top, bottom] its share of the ranges, unless
    // it already has the current one.
    void applyFormatsToVisibleBlocks(int top, int bottom);
    void placeGutter();

    LineNumberGutter* m_gutter = nullptr;
    std::vector<HighlightRange> m_ranges;
    QTextCharFormat m_format;
    // Blocks carry the generation of the ranges they were formatted with in their user state; any change
    // of the ranges or the text starts a new one, so every block is formatted afresh when next painted.
    int m_generation = 0;
    quint64 m_textRevision = 0;
};
