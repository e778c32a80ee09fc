#pragma once

#include <functional>

#include <QStringView>
#include <QTextCursor>
#include <QTextFormat>

class QTextBlock;
class QTextBlockFormat;

// The block format property that marks a continuation: a block that goes on with the line of the block
// before it, after a display break that is not part of the page's text (see PageTextEdit). Its value is a
// serial number unique in the process, so that two continuations never share a format. A block that Qt
// splits off a continuation copies its format; sharing the serial with the block before it tells such a
// copy apart from a continuation.
inline constexpr int kContinuationProperty = QTextFormat::UserProperty + 1;

// A fresh continuation format, with a serial of its own.
QTextBlockFormat newContinuationFormat();
// Whether `block` continues the line of the block before it, judged from the formats alone.
bool startsContinuation(const QTextBlock& block);

// Writes page text into a document at a cursor, showing every line longer than the first segment's length
// as several blocks: the line's first block, of up to that length, keeps the format of the block it starts
// in or gets a plain one; each further block, of up to the segment length, is a continuation. Line breaks are
// what QTextCursor::insertText takes for one: "\r\n",
// '\n', '\r' and U+2029 (and the two frame marks U+FDD0 and U+FDD1). A text may arrive in several pieces,
// cut anywhere, "\r\n" included: the writer carries the line it is in from one piece to the next.
class SegmentWriter
{
public:
    // Writes at `cursor`, which the writer moves on as it writes. The block the cursor is in counts as the
    // start of the current segment.
    SegmentWriter(QTextCursor cursor, int firstSegmentLength, int segmentLength, bool inContinuation);

    // Runs once, as soon as a line is known to be longer than `length` units, before any more of it is
    // written; it returns the segment length to use from then on.
    void onLongLine(int length, std::function<int()> segmentLengthFromNow);

    void write(QStringView text);
    // Ends the text: a '\r' that closed the last piece is a line break after all.
    void finish();

    const QTextCursor& cursor() const { return m_cursor; }

private:
    // Where to cut a line's rest `line`, longer than `room`: after the last '>' or space in the last
    // eighth of the room, else at the room, but never between the two halves of a surrogate pair.
    static qsizetype cutPoint(QStringView line, qsizetype room);
    void insert(QStringView text);
    void breakLine();

    QTextCursor m_cursor;
    int m_firstSegmentLength;
    int m_segmentLength;
    qsizetype m_segment = 0; // units in the current block
    qsizetype m_line = 0;    // units in the current line, all its segments
    bool m_inContinuation;
    bool m_pendingReturn = false;
    int m_longLine = 0;
    std::function<int()> m_reactToLongLine;
};
