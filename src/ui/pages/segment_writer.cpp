#include "ui/pages/segment_writer.h"

#include <QTextBlock>
#include <QTextBlockFormat>

namespace {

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

} // namespace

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
}

void SegmentWriter::onLongLine(int length, std::function<int()> segmentLengthFromNow)
{
    m_longLine = length;
    m_reactToLongLine = std::move(segmentLengthFromNow);
}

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

void SegmentWriter::insert(QStringView text)
{
    if (!text.isEmpty())
        m_cursor.insertText(text.toString());
}

void SegmentWriter::breakLine()
{
    // A break typed inside a continuation would copy its format; a line starts plain.
    m_cursor.insertBlock(QTextBlockFormat());
    m_inContinuation = false;
    m_segment = 0;
    m_line = 0;
}

void SegmentWriter::write(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (m_pendingReturn && n > 0) {
        m_pendingReturn = false;
        breakLine();
        if (text[0] == u'\n')
            i = 1;
    }
    // Whole lines that fit go in together, in one insertText: `run` is where the text not yet written
    // starts.
    qsizetype run = i;
    while (i < n) {
        const qsizetype lineBreak = nextLineBreak(text, i);
        qsizetype content = lineBreak - i;
        if (m_reactToLongLine && m_line + content > m_longLine) {
            const auto react = std::move(m_reactToLongLine);
            m_reactToLongLine = nullptr;
            m_segmentLength = react();
        }
        for (;;) {
            const int limit = m_inContinuation ? m_segmentLength : m_firstSegmentLength;
            if (m_segment + content <= limit)
                break;
            const qsizetype cut = i + cutPoint(text.sliced(i, content), limit - m_segment);
            insert(text.sliced(run, cut - run));
            m_cursor.insertBlock(newContinuationFormat());
            m_inContinuation = true;
            m_line += cut - i;
            m_segment = 0;
            run = i = cut;
            content = lineBreak - i;
        }
        m_segment += content;
        m_line += content;
        if (lineBreak == n)
            break;
        if (text[lineBreak] == u'\r' && lineBreak + 1 == n) {
            // Perhaps the first half of "\r\n": the next piece tells.
            insert(text.sliced(run, lineBreak - run));
            m_pendingReturn = true;
            return;
        }
        const qsizetype next = lineBreak + (text[lineBreak] == u'\r' && text[lineBreak + 1] == u'\n' ? 2 : 1);
        if (m_inContinuation) {
            insert(text.sliced(run, lineBreak - run));
            breakLine();
            run = next;
        }
        m_segment = 0;
        m_line = 0;
        i = next;
    }
    insert(text.sliced(run));
}

void SegmentWriter::finish()
{
    if (m_pendingReturn) {
        m_pendingReturn = false;
        breakLine();
    }
}
