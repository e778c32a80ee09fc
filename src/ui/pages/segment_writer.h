#pragma once

#include <functional>
#include <vector>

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

// The character format property that marks a U+2028 (LINE SEPARATOR) as a character of the page text.
// Short lines share a block, each ended by a U+2028 that stands for the page text's line feed (see
// PageTextEdit); a U+2028 that the page text holds itself carries this property, and a format travels
// with its character through every edit, undo and redo.
inline constexpr int kTextLineSeparatorProperty = QTextFormat::UserProperty + 2;
inline constexpr char16_t kLineSeparator = 0x2028;

// A fresh continuation format, with a serial of its own.
QTextBlockFormat newContinuationFormat();
// Whether `block` continues the line of the block before it, judged from the formats alone.
bool startsContinuation(const QTextBlock& block);
// The offsets in `block`'s text `text` of the U+2028 that end a line of the page text, ascending.
std::vector<int> lineSeparatorsIn(const QTextBlock& block, QStringView text);
// The page text of `block` (without the break after it) appended to `text`.
void appendBlockPageText(const QTextBlock& block, QString& text);

// Writes page text into a document at a cursor. Short lines share a block, up to kGroupLength units and
// kGroupLines lines, each ended inside it by a U+2028: a block costs Qt about a hundred bytes, a U+2028
// two. A line that does not fit the block's room starts a block of its own, and one longer than the first
// segment's length shows as several blocks: the line's first block, of up to that length, keeps the format
// of the block it starts in or gets a plain one; each further block, of up to the segment length, is a
// continuation. Line breaks are what QTextCursor::insertText takes for one: "\r\n", '\n', '\r' and
// U+2029 (and the two frame marks U+FDD0 and U+FDD1). A U+2028 of the text goes in marked as the page
// text's own. A text may arrive in several pieces, cut anywhere, "\r\n" included: the writer carries the
// line it is in from one piece to the next.
class SegmentWriter
{
public:
    // The most units and lines one block of short lines holds: laying a block out costs as much as a
    // wrapped segment at most.
    static constexpr int kGroupLength = 4096;
    static constexpr int kGroupLines = 256;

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
    // Adds the line's units `text` to what goes in next.
    void add(QStringView text);
    // Puts in what was added, marking the page text's own U+2028.
    void flush();
    // Ends the line before the one whose first `content` units come next: inside the block when the line
    // fits its room, else with a block break.
    void endLine(qsizetype content);
    void breakLine();
    // The current line shares its block, but has grown past the block's room: the U+2028 in front of it
    // becomes a block break.
    void unjoin();

    QTextCursor m_cursor;
    int m_firstSegmentLength;
    int m_segmentLength;
    QString m_pending;          // units added, not yet in the document
    qsizetype m_segment = 0;    // units in the current block
    qsizetype m_line = 0;       // units in the current line, all its segments
    int m_blockLines = 1;       // lines in the current block, whole or begun
    qsizetype m_joinedAt = -1;  // the U+2028 in front of the current line: in m_pending, or
    bool m_joinWritten = false; // ... a document position once written
    bool m_inContinuation;
    bool m_lineDue = false; // a line ended; its break goes in with the next line
    bool m_pendingReturn = false;
    int m_longLine = 0;
    std::function<int()> m_reactToLongLine;
};
