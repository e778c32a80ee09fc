/*
 * Turns page text into document blocks and reads it back: short lines are joined in one block by
 * U+2028, long ones are spread over continuation blocks. write splits its input at line breaks and
 * holds each break back until the length of the next line shows whether endLine can join the two.
 * Units gather in m_pending through add and reach the document in flush, so anything that inserts
 * at the cursor directly has to flush first. finish comes last, or a break still held back is
 * lost.
 */
#include "ui/pages/segment_writer.h"

#include <algorithm>

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>

namespace {

// U+2028 is not a break here: one in the incoming text belongs to a line's content, and add marks
// it.
bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

qsizetype nextLineBreak(QStringView text, qsizetype from)
{
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = from; i < text.size(); ++i) {
        // Every break is below U+2029 or a C0 control: one compare rejects almost every unit.
        if ((data[i] < 0x2029 && data[i] > u'\r') || !isLineBreak(data[i]))
            continue;
        return i;
    }
    return text.size();
}

QTextCharFormat ownSeparatorFormat()
{
    QTextCharFormat format;
    format.setProperty(kTextLineSeparatorProperty, true);
    return format;
}

} // namespace

// Both the separators and the marked stretches come in ascending order, so one pass over each is
// enough. With U+2028 at offsets 3, 7 and 9 and a marked stretch from 7 up to 8, offset 3 lies
// before the stretch, 7 inside it and 9 after it, which gives 3 and 9.
std::vector<int> lineSeparatorsIn(const QTextBlock& block, QStringView text)
{
    std::vector<int> found;
    qsizetype at = text.indexOf(QChar(kLineSeparator));
    if (at < 0)
        return found;
    // The stretches of the page text's own U+2028, from the block's fragments: rare, and short.
    std::vector<std::pair<int, int>> own;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid() && fragment.charFormat().hasProperty(kTextLineSeparatorProperty)) {
            const int start = fragment.position() - block.position();
            own.emplace_back(start, start + fragment.length());
        }
    }
    auto stretch = own.begin();
    for (; at >= 0; at = text.indexOf(QChar(kLineSeparator), at + 1)) {
        while (stretch != own.end() && stretch->second <= at)
            ++stretch;
        if (stretch == own.end() || stretch->first > at)
            found.push_back(int(at));
    }
    return found;
}

// Each swap is one unit for one, so the offsets found in the block's own text stay valid while the
// line feeds go in.
void appendBlockPageText(const QTextBlock& block, QString& text)
{
    const QString own = block.text();
    const qsizetype start = text.size();
    text += own;
    for (const int at : lineSeparatorsIn(block, own))
        text[start + at] = u'\n';
}

QTextBlockFormat newContinuationFormat()
{
    // The window's thread is the only one that writes documents.
    static int serial = 0;
    QTextBlockFormat format;
    format.setProperty(kContinuationProperty, ++serial);
    return format;
}

bool startsContinuation(const QTextBlock& block)
{
    const QTextBlock previous = block.previous();
    // The cheap test first: almost every block has the format of the block before it.
    if (!previous.isValid() || previous.blockFormatIndex() == block.blockFormatIndex())
        return false;
    return block.blockFormat().hasProperty(kContinuationProperty);
}

SegmentWriter::SegmentWriter(QTextCursor cursor, int firstSegmentLength, int segmentLength,
                             bool inContinuation)
    : m_cursor(std::move(cursor)), m_firstSegmentLength(firstSegmentLength), m_segmentLength(segmentLength),
      m_inContinuation(inContinuation)
{
    m_segment = m_cursor.positionInBlock();
    m_line = m_segment;
    if (!m_inContinuation && m_segment > 0) {
        // Writing into a block of short lines: the line the cursor is in starts after the last U+2028 before
        // it, which becomes a block break if the line outgrows the block.
        const QTextBlock block = m_cursor.block();
        const QString text = block.text().first(m_segment);
        const std::vector<int> separators = lineSeparatorsIn(block, text);
        // For a block "abc", U+2028, "defghi" with the cursor at offset 10, the separator is at 3:
        // the current line has 10 - 3 - 1 = 6 units before the cursor, and the block holds 2
        // lines.
        if (!separators.empty()) {
            m_joinedAt = block.position() + separators.back();
            m_joinWritten = true;
            m_line = m_segment - separators.back() - 1;
            m_blockLines = int(separators.size()) + 1;
        }
    }
}

void SegmentWriter::onLongLine(int length, std::function<int()> segmentLengthFromNow)
{
    m_longLine = length;
    m_reactToLongLine = std::move(segmentLengthFromNow);
}

// Returns how many units of `line` stay in the current block. With a room of 4096 the search runs
// from 4096 down to 3585, and a space as unit number 4000 gives a cut at 4000. A result of 0 means
// the block is full and the whole rest moves on. `line` must be longer than `room`, since
// line[room] is read.
qsizetype SegmentWriter::cutPoint(QStringView line, qsizetype room)
{
    if (room <= 0)
        return 0;
    for (qsizetype k = room; k > room - room / 8; --k) {
        if (line[k - 1] == u'>' || line[k - 1] == u' ')
            return k;
    }
    return line[room - 1].isHighSurrogate() && line[room].isLowSurrogate() ? room - 1 : room;
}

void SegmentWriter::add(QStringView text)
{
    for (;;) {
        const qsizetype own = text.indexOf(QChar(kLineSeparator));
        if (own < 0) {
            m_pending += text;
            return;
        }
        // What came before the separator has to go in first to keep the order, and on its own,
        // since only the separator may carry the mark.
        m_pending += text.first(own);
        flush();
        m_cursor.insertText(QString(QChar(kLineSeparator)), ownSeparatorFormat());
        text = text.sliced(own + 1);
    }
}

void SegmentWriter::flush()
{
    if (m_pending.isEmpty())
        return;
    // m_joinedAt changes from an index in m_pending to a document position, which must happen
    // before the insertion moves the cursor: index 5 with the cursor at 200 becomes 205.
    if (m_joinedAt >= 0 && !m_joinWritten) {
        m_joinedAt += m_cursor.position();
        m_joinWritten = true;
    }
    // In the plain format whatever stands before the cursor: a character typed after the page text's own
    // U+2028 would take its mark.
    m_cursor.insertText(m_pending, QTextCharFormat());
    m_pending.clear();
}

void SegmentWriter::breakLine()
{
    // A break typed inside a continuation would copy its format; a line starts plain.
    m_cursor.insertBlock(QTextBlockFormat());
    m_inContinuation = false;
    m_segment = 0;
    m_line = 0;
}

// The 1 in the size test is the separator itself: 100 units in the block and 50 to come need 151.
// A block break goes into m_pending as '\n', so that many lines can reach the document in one
// insertion; only after a continuation is the block inserted directly, to give it a plain format.
void SegmentWriter::endLine(qsizetype content)
{
    m_lineDue = false;
    m_line = 0;
    const qsizetype room = std::min(kGroupLength, m_firstSegmentLength);
    if (!m_inContinuation && m_blockLines < kGroupLines && m_segment + 1 + content <= room) {
        m_pending += QChar(kLineSeparator);
        m_joinedAt = m_pending.size() - 1;
        m_joinWritten = false;
        ++m_segment;
        ++m_blockLines;
        return;
    }
    m_joinedAt = -1;
    m_blockLines = 1;
    if (m_inContinuation) {
        flush();
        breakLine();
        return;
    }
    m_pending += u'\n';
    m_segment = 0;
}

// The separator is either still in m_pending or already in the document, where a second cursor
// replaces it so that m_cursor stays at the writing end. Afterwards the block holds just the
// current line, so its unit count is that of the line.
void SegmentWriter::unjoin()
{
    if (!m_joinWritten) {
        m_pending[m_joinedAt] = u'\n';
    } else {
        QTextCursor separator(m_cursor.document());
        separator.setPosition(int(m_joinedAt));
        separator.setPosition(int(m_joinedAt) + 1, QTextCursor::KeepAnchor);
        separator.insertText(QStringLiteral("\n"), QTextCharFormat());
    }
    m_joinedAt = -1;
    m_segment = m_line;
    m_blockLines = 1;
}

void SegmentWriter::write(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // The '\r' has already counted as a break, so a '\n' at the start of this piece belongs to it
    // and is skipped. An empty piece leaves the question open.
    if (m_pendingReturn && n > 0) {
        m_pendingReturn = false;
        if (text[0] == u'\n')
            i = 1;
    }
    const qsizetype room = std::min(kGroupLength, m_firstSegmentLength);
    while (i < n) {
        const qsizetype lineBreak = nextLineBreak(text, i);
        qsizetype content = lineBreak - i;
        if (m_lineDue)
            endLine(content);
        else if (m_joinedAt >= 0 && m_segment + content > room)
            unjoin();
        if (m_reactToLongLine && m_line + content > m_longLine) {
            // Cleared before the call, so that it cannot run a second time.
            const auto react = std::move(m_reactToLongLine);
            m_reactToLongLine = nullptr;
            m_segmentLength = react();
        }
        // Each round fills the current block and opens a continuation, until the rest fits. A line
        // that gets here too long is no longer joined to the one before it, because the room for
        // joining is at most the first segment's length.
        for (;;) {
            const int limit = m_inContinuation ? m_segmentLength : m_firstSegmentLength;
            if (m_segment + content <= limit)
                break;
            const qsizetype cut = i + cutPoint(text.sliced(i, content), limit - m_segment);
            add(text.sliced(i, cut - i));
            flush();
            m_cursor.insertBlock(newContinuationFormat());
            m_inContinuation = true;
            m_line += cut - i;
            m_segment = 0;
            i = cut;
            content = lineBreak - i;
        }
        add(text.sliced(i, content));
        m_segment += content;
        m_line += content;
        if (lineBreak == n)
            break;
        m_lineDue = true;
        if (text[lineBreak] == u'\r' && lineBreak + 1 == n) {
            // Perhaps the first half of "\r\n": the next piece tells.
            m_pendingReturn = true;
            break;
        }
        i = lineBreak + (text[lineBreak] == u'\r' && text[lineBreak + 1] == u'\n' ? 2 : 1);
    }
    flush();
}

void SegmentWriter::finish()
{
    m_pendingReturn = false;
    // Nothing follows the last break, so it is ended as if an empty line came next.
    if (m_lineDue)
        endLine(0);
    flush();
}
