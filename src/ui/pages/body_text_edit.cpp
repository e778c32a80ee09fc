#include "ui/pages/body_text_edit.h"

#include <algorithm>
#include <memory>

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextLayout>

#include "ui/pages/line_number_gutter.h"

BodyTextEdit::BodyTextEdit(QWidget* parent) : PageTextEdit(parent)
{
    m_gutter = new LineNumberGutter(this);
    setAutoWrap(true);
    // The strip follows the text: scrolled with it, repainted with it.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
    connect(this, &QPlainTextEdit::blockCountChanged, m_gutter, qOverload<>(&QWidget::update));
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] {
        const QTextCursor c = textCursor();
        if (m_currentMatch && *m_currentMatch != std::pair(c.selectionStart(), c.selectionEnd()))
            forgetCurrentMatch();
    });
}

void BodyTextEdit::markSelectionAsCurrentMatch(const QTextCharFormat& format)
{
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return;
    m_currentMatch = std::pair(c.selectionStart(), c.selectionEnd());
    // The edit draws its selection in the palette's highlight colours, with the focus (Active) or
    // without it (Inactive: F3 is pressed in the pattern box as often as in the text).
    QPalette colours;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setBrush(group, QPalette::Highlight, format.background());
        colours.setBrush(group, QPalette::HighlightedText, format.foreground());
    }
    setPalette(colours);
}

void BodyTextEdit::forgetCurrentMatch()
{
    m_currentMatch.reset();
    // Back to the colours the edit inherits.
    setPalette(QPalette());
}

BodyTextEdit::~BodyTextEdit() = default;

void BodyTextEdit::setHighlights(const std::vector<HighlightRange>& ranges, const QTextCharFormat& format)
{
    m_ranges.clear();
    m_ranges.reserve(ranges.size());
    for (const HighlightRange& r : ranges) {
        const int start = documentPosition(r.start);
        m_ranges.push_back({start, documentPosition(r.start + r.length) - start});
    }
    m_pendingRanges.reset();
    m_format = format;
    ++m_generation;
    viewport()->update();
}

std::vector<HighlightRange> BodyTextEdit::highlights() const
{
    std::vector<HighlightRange> ranges;
    ranges.reserve(m_ranges.size());
    for (const HighlightRange& r : m_ranges) {
        const int start = pagePosition(r.start);
        const int end = pagePosition(r.start + r.length);
        if (end > start)
            ranges.push_back({start, end - start});
    }
    return ranges;
}

void BodyTextEdit::aboutToReplaceDocument(bool sameText)
{
    if (m_currentMatch)
        forgetCurrentMatch();
    if (sameText)
        m_pendingRanges = highlights();
    else
        ++m_textRevision; // also when the new text is empty, and so brings no change of its own
    m_ranges.clear();
    ++m_generation;
}

void BodyTextEdit::loadingEnded()
{
    if (m_pendingRanges)
        setHighlights(*m_pendingRanges, m_format);
}

void BodyTextEdit::documentTextChanged(int position, int charsRemoved, int charsAdded)
{
    if (m_currentMatch)
        forgetCurrentMatch();
    ++m_textRevision;
    ++m_generation;
    if (m_ranges.empty())
        return;
    const int removedEnd = position + charsRemoved;
    const int delta = charsAdded - charsRemoved;
    std::vector<HighlightRange> kept;
    kept.reserve(m_ranges.size());
    for (const HighlightRange& r : m_ranges) {
        const int start = r.start;
        const int end = r.start + r.length;
        if (end <= position) {
            kept.push_back(r);
            continue;
        }
        // Wholly inside the replaced text: gone, as formatted text would be. This is also how replacing
        // the whole text (a fetch, Clear) removes every range.
        if (start >= position && end <= removedEnd && charsRemoved > 0)
            continue;
        // Text typed inside a range takes its format, text typed in front of it does not.
        const int newStart =
            start < position ? start : (start >= removedEnd ? start + delta : position + charsAdded);
        const int newEnd = end >= removedEnd ? end + delta : position;
        if (newEnd > newStart)
            kept.push_back({newStart, newEnd - newStart});
    }
    m_ranges = std::move(kept);
}

void BodyTextEdit::applyFormatsToVisibleBlocks(int top, int bottom)
{
    QTextDocument* doc = document();
    // Laying a block out again after its formats changed asks the edit to repaint that block; the paint
    // that asked for the formats is about to draw it anyway.
    const QSignalBlocker quiet(doc->documentLayout());
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF geometry = blockBoundingGeometry(block).translated(offset);
        if (geometry.top() > bottom)
            break;
        if (!block.isVisible() || geometry.bottom() < top || block.userState() == m_generation)
            continue;
        const int blockStart = block.position();
        const int blockEnd = blockStart + block.length() - 1; // without the block separator
        QList<QTextLayout::FormatRange> formats;
        auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), blockStart,
                                   [](int pos, const HighlightRange& r) { return pos < r.start; });
        if (it != m_ranges.begin() && std::prev(it)->start + std::prev(it)->length > blockStart)
            --it;
        for (; it != m_ranges.end() && it->start < blockEnd; ++it) {
            const int from = std::max(it->start, blockStart);
            const int to = std::min(it->start + it->length, blockEnd);
            if (to > from)
                formats.append({from - blockStart, to - from, m_format});
        }
        QTextLayout* layout = block.layout();
        if (!(formats.isEmpty() && layout->formats().isEmpty())) {
            layout->setFormats(formats);
            doc->markContentsDirty(blockStart, block.length());
        }
        block.setUserState(m_generation);
    }
}

void BodyTextEdit::paintEvent(QPaintEvent* event)
{
    applyFormatsToVisibleBlocks(event->rect().top(), event->rect().bottom());
    QPlainTextEdit::paintEvent(event);
}

void BodyTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    const std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    menu->addSeparator();
    QAction* wrap = menu->addAction(tr("自动换行"));
    wrap->setCheckable(true);
    wrap->setChecked(wordWrap());
    // Another segment length needs the whole text again; not while it is still arriving.
    wrap->setEnabled(!isLoading());
    if (menu->exec(event->globalPos()) == wrap)
        setWordWrap(wrap->isChecked());
}

void BodyTextEdit::resizeEvent(QResizeEvent* event)
{
    PageTextEdit::resizeEvent(event);
    placeGutter();
}

void BodyTextEdit::placeGutter()
{
    // Beside the viewport, over the margin reserved for it; the viewport excludes the scroll bars, so the
    // strip does too.
    const QRect view = viewport()->geometry();
    m_gutter->setGeometry(view.left() - viewportMargins().left(), view.top(), kGutterWidth, view.height());
}

std::vector<BodyTextEdit::PaintedNumber> BodyTextEdit::visibleLineNumbers(int height) const
{
    std::vector<PaintedNumber> numbers;
    const int ascent = fontMetrics().ascent();
    const int descent = fontMetrics().descent();
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF geometry = blockBoundingGeometry(block).translated(offset);
        if (geometry.top() > height)
            break;
        if (!block.isVisible() || geometry.bottom() < 0)
            continue;
        // The first row of the block's layout holds the number, and so does every row that starts after a
        // U+2028 ending a line; its baseline is the text's baseline.
        const QTextLayout* layout = block.layout();
        int number = lineNumber(block);
        if (!layout || layout->lineCount() == 0) {
            numbers.push_back({number, qRound(geometry.top()) + ascent, isContinuation(block)});
            continue;
        }
        for (int row = 0; row < layout->lineCount(); ++row) {
            const QTextLine line = layout->lineAt(row);
            const bool startsLine = row > 0 && endsGroupedLine(block.position() + line.textStart() - 1);
            if (row > 0 && !startsLine)
                continue;
            const int baseline = qRound(geometry.top() + line.y() + line.ascent());
            if (startsLine)
                ++number;
            if (baseline - ascent > height)
                break;
            if (baseline + descent < 0)
                continue; // above the strip
            numbers.push_back({number, baseline, row == 0 && isContinuation(block)});
        }
    }
    return numbers;
}

void BodyTextEdit::PaintLineNumbers(QPainter& painter, const QRect& area) const
{
    painter.fillRect(area, QColor::fromRgb(kGutterBackground));
    painter.setPen(Qt::black);
    painter.setFont(font());
    const QFontMetrics metrics = painter.fontMetrics();
    // A continuation's mark, a small hooked arrow, stands where the last digit of a number would.
    const int digit = metrics.horizontalAdvance(u'0');
    const int markLeft = kGutterNumberX + 3 * digit + 1;
    const int markRight = kGutterNumberX + 4 * digit - 1;
    const int markHeight = metrics.xHeight();
    for (const PaintedNumber& n : visibleLineNumbers(m_gutter->height())) {
        if (n.baseline + metrics.descent() < area.top() || n.baseline - metrics.ascent() > area.bottom())
            continue;
        if (!n.continuation) {
            painter.drawText(kGutterNumberX, n.baseline, QString::asprintf("%4u", unsigned(n.number)));
            continue;
        }
        const int y = n.baseline - 1;
        painter.drawLine(markLeft, y - markHeight, markLeft, y);
        painter.drawLine(markLeft, y, markRight, y);
        painter.drawLine(markRight - 2, y - 2, markRight, y);
        painter.drawLine(markRight - 2, y + 2, markRight, y);
    }
}
