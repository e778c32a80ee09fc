#pragma once

#include <optional>
#include <vector>

#include <QTextCharFormat>

#include "ui/pages/highlight_ranges.h"
#include "ui/pages/page_text_edit.h"

class LineNumberGutter;

// The body page's text: a page text edit with the line-number gutter along its left edge, an overlay of
// highlighted ranges, and word wrap on its context menu.
//
// The highlighting is not written into the document as character formats. The page keeps a sorted list
// of ranges and the edit turns it into per-block formats only for the blocks it is about to paint, so a
// search with a hundred thousand occurrences costs nothing for the blocks nobody looks at. What the user
// sees is the same as formatted text: the ranges move with edits before them, shrink with deletions
// inside them and vanish when the whole text is replaced. They are kept in document positions, so that
// painting needs no conversion; the page sees them in page positions.
class BodyTextEdit : public PageTextEdit
{
    Q_OBJECT
public:
    explicit BodyTextEdit(QWidget* parent = nullptr);
    ~BodyTextEdit() override;

    // Replaces the highlighting, in page positions. `ranges` must be sorted by start and must not overlap.
    void setHighlights(const std::vector<HighlightRange>& ranges, const QTextCharFormat& format);
    // The highlighting, in page positions.
    std::vector<HighlightRange> highlights() const;

    // The selection is the current match (the stretch F3 stepped to): while it stays selected, it is
    // drawn in `format`'s colours instead of the selection's, which may lie close to the highlighting's.
    void markSelectionAsCurrentMatch(const QTextCharFormat& format);
    bool showsCurrentMatch() const { return m_currentMatch.has_value(); }

    // Counts every change of the text (not of its formats); a search compares it before and after.
    quint64 textRevision() const { return m_textRevision; }

    LineNumberGutter* gutter() const { return m_gutter; }

    // One number of the gutter as it is painted: the line it counts (from 1) and its baseline, in gutter
    // coordinates (which share their vertical axis with the viewport). A continuation of a line shows a
    // mark instead of the number.
    struct PaintedNumber
    {
        int number;
        int baseline;
        bool continuation = false;
    };
    // The numbers PaintLineNumbers draws for a gutter `height` pixels high, first to last.
    std::vector<PaintedNumber> visibleLineNumbers(int height) const;
    // Paints the strip: background and the numbers of the visible lines, each on its own line.
    void PaintLineNumbers(QPainter& painter, const QRect& area) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The standard menu, then "自动换行".
    void contextMenuEvent(QContextMenuEvent* event) override;
    void aboutToReplaceDocument(bool sameText) override;
    void documentTextChanged(int position, int removed, int added) override;
    void loadingEnded() override;

private:
    friend void InstallLineNumberGutter(BodyTextEdit* edit);
    // Gives each block that intersects the viewport rows [top, bottom] its share of the ranges, unless
    // it already has the current one.
    void applyFormatsToVisibleBlocks(int top, int bottom);
    void placeGutter();

    // The selection turns back to the palette's colours once it is no longer the current match.
    void forgetCurrentMatch();

    LineNumberGutter* m_gutter = nullptr;
    // The current match's bounds in the document, while it is selected.
    std::optional<std::pair<int, int>> m_currentMatch;
    std::vector<HighlightRange> m_ranges; // in document positions
    // While the text is shown again with another segment length: the highlighting, in page positions.
    std::optional<std::vector<HighlightRange>> m_pendingRanges;
    QTextCharFormat m_format;
    // Blocks carry the generation of the ranges they were formatted with in their user state; any change
    // of the ranges or the text starts a new one, so every block is formatted afresh when next painted.
    int m_generation = 0;
    quint64 m_textRevision = 0;
};
