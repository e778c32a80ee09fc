#include "ui/pages/page_text_edit.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include "platform/net/memory_advice.h"
#include "platform/ui/message_box.h"
#include "platform/ui/translation.h"
#include "ui/pages/document_retirement.h"
#include "ui/pages/page_text_loader.h"

namespace {

// Automatic wrap turns on only early in a text, while fewer lines than this have arrived: laying a document
// out for a new width visits every block, and what the user reads should not change under his eyes.
constexpr int kAutoWrapLineLimit = 20000;

// Qt counts a block it has not laid out yet as one row, where a block of short lines shows one row for
// each of them: the scroll bar would cover only part of the text until every block had been laid out.
// Blocks that are not laid out count their rows as the U+2028 in them say, exactly without wrap.
class PageDocumentLayout : public QPlainTextDocumentLayout
{
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

protected:
    void documentChanged(int from, int removed, int added) override
    {
        QPlainTextDocumentLayout::documentChanged(from, removed, added);
        const QTextDocument* doc = document();
        // The blocks the change left; a removal leaves the one block it happened in.
        const QTextBlock last = doc->findBlock(from + std::max(added - 1, 0));
        bool changed = false;
        for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            if (block.isVisible() && (!layout || layout->lineCount() == 0)) {
                const int rows = 1 + int(block.text().count(QChar(kLineSeparator)));
                if (block.lineCount() != rows) {
                    block.setLineCount(rows);
                    changed = true;
                }
            }
            if (block == last)
                break;
        }
        if (changed)
            emit documentSizeChanged(documentSize());
    }
};

} // namespace

PageTextEdit::PageTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    replaceDocument(false);
}

PageTextEdit::~PageTextEdit()
{
    // The document and a running loader are children and go after this object: they must not call back.
    disconnect(document(), nullptr, this, nullptr);
}

QTextDocument* PageTextEdit::replaceDocument(bool sameText)
{
    aboutToReplaceDocument(sameText);
    QTextDocument* old = document();
    disconnect(old, nullptr, this, nullptr);
    // The edit owns its documents, not its text control: setDocument then hands the old one back instead of
    // deleting it, and the edit retires it a slice at a time.
    const bool owned = old->parent() == this;
    auto* fresh = new QTextDocument(this);
    fresh->setDocumentLayout(new PageDocumentLayout(fresh));
    fresh->setDefaultFont(font());
    fresh->setDocumentMargin(m_documentMargin);
    setDocument(fresh);
    m_breaks.clear();
    m_lineSeparators.clear();
    connect(fresh, &QTextDocument::contentsChange, this, &PageTextEdit::onContentsChange);
    return owned ? old : nullptr;
}

void PageTextEdit::setDocumentMargin(qreal margin)
{
    m_documentMargin = margin;
    document()->setDocumentMargin(margin);
}

void PageTextEdit::onContentsChange(int position, int removed, int added)
{
    // Breaks in the replaced text are gone; those after it move.
    const auto first = std::lower_bound(m_breaks.begin(), m_breaks.end(), position);
    const auto last = std::lower_bound(first, m_breaks.end(), position + removed);
    const auto kept = m_breaks.erase(first, last);
    for (auto it = kept; it != m_breaks.end(); ++it)
        *it += added - removed;
    // The block breaks of the new text, and the one right after it, whose block may follow another block
    // now. Only that one of them can be in the list already.
    std::vector<int> found;
    for (QTextBlock block = document()->findBlock(position).next();
         block.isValid() && block.position() - 1 <= position + added; block = block.next()) {
        if (startsContinuation(block))
            found.push_back(block.position() - 1);
    }
    auto at = std::lower_bound(m_breaks.begin(), m_breaks.end(), position);
    if (at != m_breaks.end() && *at == position + added)
        at = m_breaks.erase(at);
    m_breaks.insert(at, found.begin(), found.end());

    // Likewise the U+2028 that end lines inside blocks; only those in the new text can be new.
    const auto firstSeparator = std::lower_bound(m_lineSeparators.begin(), m_lineSeparators.end(), position);
    const auto lastSeparator = std::lower_bound(firstSeparator, m_lineSeparators.end(), position + removed);
    const auto keptSeparators = m_lineSeparators.erase(firstSeparator, lastSeparator);
    for (auto it = keptSeparators; it != m_lineSeparators.end(); ++it)
        *it += added - removed;
    std::vector<int> separators;
    if (added > 0) {
        for (QTextBlock block = document()->findBlock(position);
             block.isValid() && block.position() < position + added; block = block.next()) {
            const QString text = block.text();
            if (!text.contains(QChar(kLineSeparator)))
                continue;
            for (const int offset : lineSeparatorsIn(block, text)) {
                const int at = block.position() + offset;
                if (at >= position && at < position + added)
                    separators.push_back(at);
            }
        }
    }
    m_lineSeparators.insert(std::lower_bound(m_lineSeparators.begin(), m_lineSeparators.end(), position),
                            separators.begin(), separators.end());
    documentTextChanged(position, removed, added);
}

bool PageTextEdit::isContinuation(const QTextBlock& block) const
{
    return std::binary_search(m_breaks.begin(), m_breaks.end(), block.position() - 1);
}

int PageTextEdit::lineNumber(const QTextBlock& block) const
{
    const auto before =
        std::lower_bound(m_breaks.begin(), m_breaks.end(), block.position()) - m_breaks.begin();
    const auto separators =
        std::lower_bound(m_lineSeparators.begin(), m_lineSeparators.end(), block.position()) -
        m_lineSeparators.begin();
    return block.blockNumber() + 1 - static_cast<int>(before) + static_cast<int>(separators);
}

int PageTextEdit::lineNumberAt(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    const auto from = std::lower_bound(m_lineSeparators.begin(), m_lineSeparators.end(), block.position());
    const auto to = std::lower_bound(from, m_lineSeparators.end(), position);
    return lineNumber(block) + static_cast<int>(to - from);
}

void PageTextEdit::countRowsNotLaidOut()
{
    // A new width forgets every block's rows; those of a block of short lines are known without laying it
    // out (see PageDocumentLayout).
    bool changed = false;
    auto separator = m_lineSeparators.begin();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int end = block.position() + block.length();
        const auto from = std::lower_bound(separator, m_lineSeparators.end(), block.position());
        separator = std::lower_bound(from, m_lineSeparators.end(), end);
        if (!block.isVisible() || from == separator)
            continue;
        const QTextLayout* layout = block.layout();
        const int rows = 1 + static_cast<int>(separator - from);
        if ((!layout || layout->lineCount() == 0) && block.lineCount() != rows) {
            block.setLineCount(rows);
            changed = true;
        }
    }
    if (changed)
        emit document()->documentLayout()->documentSizeChanged(document()->documentLayout()->documentSize());
}

void PageTextEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    if (wordWrap())
        countRowsNotLaidOut();
}

bool PageTextEdit::endsGroupedLine(int position) const
{
    return std::binary_search(m_lineSeparators.begin(), m_lineSeparators.end(), position);
}

std::pair<int, int> PageTextEdit::lineAround(int position) const
{
    // In document positions. A line ends at a U+2028 that ends it or at a block break that is no display
    // break: back from `at` to the last such end, on to the next one.
    const int at = documentPosition(position);
    const QTextBlock block = document()->findBlock(at);
    int start = block.position();
    for (QTextBlock b = block;; b = b.previous()) {
        const int to = b == block ? at : b.position() + b.length() - 1;
        const auto after = std::lower_bound(m_lineSeparators.begin(), m_lineSeparators.end(), to);
        if (after != m_lineSeparators.begin() && *std::prev(after) >= b.position()) {
            start = *std::prev(after) + 1;
            break;
        }
        start = b.position();
        if (!isContinuation(b))
            break;
    }
    int end = at;
    for (QTextBlock b = block;; b = b.next()) {
        const int blockEnd = b.position() + b.length() - 1;
        const auto next = std::lower_bound(m_lineSeparators.begin(), m_lineSeparators.end(),
                                           b == block ? at : b.position());
        if (next != m_lineSeparators.end() && *next < blockEnd) {
            end = *next;
            break;
        }
        end = blockEnd;
        if (!b.next().isValid() || !isContinuation(b.next()))
            break;
    }
    return {pagePosition(start), pagePosition(end)};
}

int PageTextEdit::pagePosition(int documentPosition) const
{
    const auto before =
        std::lower_bound(m_breaks.begin(), m_breaks.end(), documentPosition) - m_breaks.begin();
    return documentPosition - static_cast<int>(before);
}

int PageTextEdit::documentPosition(int position) const
{
    // The k-th break (from 0) stands at page position m_breaks[k] - k; those below `position` lie before it.
    int lo = 0;
    int hi = static_cast<int>(m_breaks.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (m_breaks[static_cast<std::size_t>(mid)] - mid < position)
            lo = mid + 1;
        else
            hi = mid;
    }
    return position + lo;
}

template <class Out> void PageTextEdit::forEachPiece(int from, int to, Out&& out) const
{
    static constexpr char16_t lineFeed = u'\n';
    auto next = std::lower_bound(m_breaks.begin(), m_breaks.end(), from);
    auto separator = std::lower_bound(m_lineSeparators.begin(), m_lineSeparators.end(), from);
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = block.position();
        if (start > from) {
            // The block break in front of this block lies in the range: a line feed unless it is a break
            // of the display.
            while (next != m_breaks.end() && *next < start - 1)
                ++next;
            if (next == m_breaks.end() || *next != start - 1)
                out(&lineFeed, 1);
        }
        const QString text = block.text();
        const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
        qsizetype at = std::max(from - start, 0);
        const qsizetype end = std::min<qsizetype>(to - start, text.size());
        // A U+2028 that ends a line of the page text is its line feed.
        while (separator != m_lineSeparators.end() && *separator < start + end) {
            const qsizetype offset = *separator - start;
            if (offset >= at) {
                if (offset > at)
                    out(units + at, offset - at);
                out(&lineFeed, 1);
                at = offset + 1;
            }
            ++separator;
        }
        if (end > at)
            out(units + at, end - at);
    }
}

void PageTextEdit::prepareForText(std::u16string& text) const
{
    text.clear();
    const auto needed = static_cast<std::size_t>(document()->characterCount());
    if (text.capacity() < needed) {
        // Room to spare, so that the next text, a little longer, still fits; fresh memory is what costs.
        std::u16string().swap(text);
        text.reserve(needed + needed / 8);
        tolvane::net::adviseHugePages(text.data(), text.capacity() * sizeof(char16_t));
    }
}

void PageTextEdit::readText(std::u16string& text) const
{
    prepareForText(text);
    forEachPiece(0, document()->characterCount() - 1,
                 [&](const char16_t* units, qsizetype count) { text.append(units, std::size_t(count)); });
}

void PageTextEdit::readTextWithoutHolding(std::u16string& text) const
{
    class StringSink : public TextSink
    {
    public:
        StringSink(const PageTextEdit& page, std::u16string& text) : m_page(page), m_text(text) {}
        void restart(std::size_t) override { m_page.prepareForText(m_text); }
        void append(const char16_t* units, std::size_t count) override { m_text.append(units, count); }

    private:
        const PageTextEdit& m_page;
        std::u16string& m_text;
    } sink(*this, text);
    readTextWithoutHolding(sink);
}

void PageTextEdit::readTextWithoutHolding(TextSink& sink) const
{
    // About 10 ms of copying here.
    constexpr int kSlice = 2 * 1024 * 1024;
    QPointer<QTextDocument> document;
    int read = 0; // document positions copied so far
    QEventLoop loop;
    const auto readSlice = [&] {
        // Only a text still loading grows meanwhile, at its end: what was read stays.
        if (!document || document != this->document() || document->characterCount() - 1 < read) {
            document = this->document();
            sink.restart(static_cast<std::size_t>(document->characterCount()));
            read = 0;
        }
        const int end = document->characterCount() - 1;
        const int to = std::min(read + kSlice, end);
        forEachPiece(read, to,
                     [&](const char16_t* units, qsizetype count) { sink.append(units, std::size_t(count)); });
        read = to;
        if (read >= end)
            loop.quit();
    };
    readSlice();
    if (read >= document->characterCount() - 1)
        return;
    QTimer timer;
    connect(&timer, &QTimer::timeout, &loop, readSlice);
    timer.start(0);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void PageTextEdit::setPlainText(const QString& text)
{
    QPlainTextEdit::setPlainText(text);
    if (!text.contains(QChar(kLineSeparator)))
        return;
    // Qt's own insertion leaves every U+2028 plain, which the page reads as a line feed.
    QTextDocument* doc = document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCharFormat own;
    own.setProperty(kTextLineSeparatorProperty, true);
    QTextCursor cursor(doc);
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString line = block.text();
        for (qsizetype i = line.indexOf(QChar(kLineSeparator)); i >= 0;
             i = line.indexOf(QChar(kLineSeparator), i + 1)) {
            cursor.setPosition(block.position() + int(i));
            cursor.setPosition(block.position() + int(i) + 1, QTextCursor::KeepAnchor);
            cursor.setCharFormat(own);
        }
    }
    doc->setUndoRedoEnabled(undo);
}

QString PageTextEdit::pageText() const
{
    QString text;
    text.reserve(document()->characterCount());
    tolvane::net::adviseHugePages(text.data(), static_cast<std::size_t>(text.capacity()) * sizeof(QChar));
    forEachPiece(0, document()->characterCount() - 1, [&](const char16_t* units, qsizetype count) {
        text.append(reinterpret_cast<const QChar*>(units), count);
    });
    return text;
}

QMimeData* PageTextEdit::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    QString text;
    try {
        text.reserve(cursor.selectionEnd() - cursor.selectionStart());
        forEachPiece(cursor.selectionStart(), cursor.selectionEnd(),
                     [&](const char16_t* units, qsizetype count) {
                         text.append(reinterpret_cast<const QChar*>(units), count);
                     });
    } catch (const std::bad_alloc&) {
        // An empty clipboard rather than a part of the selection.
        text = QString();
        platform::ui::messageBoxLater(platform::ui::outOfMemoryText(), window());
        return new QMimeData;
    }
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

SegmentWriter PageTextEdit::writerAt(const QTextCursor& cursor) const
{
    return SegmentWriter(cursor, kLongLine, segmentLength(), isContinuation(cursor.block()));
}

void PageTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText() || isReadOnly())
        return;
    // As Qt would, but a long line goes in as segments; one step to undo.
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    SegmentWriter writer = writerAt(cursor);
    writer.write(source->text());
    writer.finish();
    cursor = writer.cursor();
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

bool PageTextEdit::stepOverBreaks(QTextCursor& cursor, bool forwards) const
{
    bool stepped = false;
    if (forwards) {
        while (cursor.atBlockEnd() && cursor.block().next().isValid() &&
               isContinuation(cursor.block().next())) {
            cursor.setPosition(cursor.position() + 1);
            stepped = true;
        }
    } else {
        while (cursor.atBlockStart() && isContinuation(cursor.block())) {
            cursor.setPosition(cursor.position() - 1);
            stepped = true;
        }
    }
    return stepped;
}

void PageTextEdit::typeText(const QString& text)
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    SegmentWriter writer = writerAt(cursor);
    writer.write(text);
    writer.finish();
    cursor = writer.cursor();
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void PageTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Text that Qt would insert itself holds no U+2028 that it would take for the page text's own.
    if (!isReadOnly() && event->preeditString().isEmpty() && event->replacementLength() == 0 &&
        event->commitString().contains(QChar(kLineSeparator))) {
        typeText(event->commitString());
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void PageTextEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    m_doubleClickAt = event->position().toPoint();
    m_doubleClickTime = QDateTime::currentMSecsSinceEpoch();
}

void PageTextEdit::mousePressEvent(QMouseEvent* event)
{
    const bool third =
        event->button() == Qt::LeftButton && m_doubleClickTime >= 0 &&
        QDateTime::currentMSecsSinceEpoch() - m_doubleClickTime < QApplication::doubleClickInterval() &&
        (event->position().toPoint() - m_doubleClickAt).manhattanLength() < QApplication::startDragDistance();
    m_doubleClickTime = -1;
    if (!third) {
        QPlainTextEdit::mousePressEvent(event);
        return;
    }
    // The line and its line feed, as a third click selects a line anywhere.
    const int at = pagePosition(cursorForPosition(event->position().toPoint()).position());
    const auto [start, end] = lineAround(at);
    const int last = document()->characterCount() - 1;
    QTextCursor cursor(document());
    cursor.setPosition(documentPosition(start));
    cursor.setPosition(std::min(documentPosition(end) + 1, last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    event->accept();
}

void PageTextEdit::keyPressEvent(QKeyEvent* event)
{
    if (!isReadOnly() && event->text().contains(QChar(kLineSeparator))) {
        typeText(event->text());
        event->accept();
        return;
    }
    const bool backspace = event->key() == Qt::Key_Backspace;
    if ((backspace || event->key() == Qt::Key_Delete) && event->modifiers() == Qt::NoModifier &&
        !isReadOnly() && !textCursor().hasSelection()) {
        // At a display break the key takes the page text's character beyond it, as the user sees the line.
        QTextCursor cursor = textCursor();
        if (stepOverBreaks(cursor, !backspace)) {
            if (backspace)
                cursor.deletePreviousChar();
            else
                cursor.deleteChar();
            setTextCursor(cursor);
            ensureCursorVisible();
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PageTextEdit::showText(QString text, std::function<void()> shown)
{
    stopLoading();
    DocumentRetirement::retire(replaceDocument(false), this);
    if (m_autoWrap)
        setLineWrapMode(QPlainTextEdit::NoWrap);

    QTextCursor end(document());
    SegmentWriter writer = writerAt(end);
    if (m_autoWrap) {
        writer.onLongLine(kLongLine, [this] {
            // Early in the text a new layout is cheap; later the text stays unwrapped.
            if (lineNumberAt(document()->characterCount() - 1) <= kAutoWrapLineLimit) {
                setLineWrapMode(QPlainTextEdit::WidgetWidth);
                countRowsNotLaidOut();
            }
            return segmentLength();
        });
    }
    m_loader = new PageTextLoader(this, std::move(writer), std::move(text), [this, shown = std::move(shown)] {
        m_loader = nullptr;
        loadingEnded();
        if (shown)
            shown();
    });
    m_loader->start();
}

void PageTextEdit::stopLoading()
{
    if (m_loader)
        m_loader->cancel();
}

bool PageTextEdit::hasRoomFor(qsizetype units) const
{
    // The document's text buffer and its block and fragment tables grow by doubling: as much again as
    // they hold may be asked for at once. A new unit takes two bytes, and with its share of a block and
    // the tables' doubling, a few more.
    const QTextDocument* doc = document();
    const auto bytes = static_cast<std::size_t>(doc->characterCount()) * 2 +
                       static_cast<std::size_t>(doc->blockCount()) * 64 + static_cast<std::size_t>(units) * 8;
    // Mapped and given back untouched, so asking costs no memory; the mapping is what a large allocation
    // of Qt's would be.
    void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED)
        return false;
    munmap(room, bytes);
    return true;
}

void PageTextEdit::appendText(const QString& text)
{
    if (m_loader)
        m_loader->complete();
    if (!hasRoomFor(text.size()))
        throw std::bad_alloc();
    QTextDocument* doc = document();
    // Switching undo off empties the history as well: steps recorded before it would no longer fit the
    // text.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    SegmentWriter writer = writerAt(end);
    writer.write(text);
    writer.finish();
    setTextCursor(writer.cursor());
    doc->setUndoRedoEnabled(undo);
}

void PageTextEdit::setWordWrap(bool wrap)
{
    if (wrap == wordWrap() || isLoading())
        return;
    // Where the user is, in page positions: the selection and the line at the top.
    const int anchor = pagePosition(textCursor().anchor());
    const int caret = pagePosition(textCursor().position());
    const int top = pagePosition(cursorForPosition(QPoint(0, fontMetrics().height() / 2)).position());

    QTextDocument* old = replaceDocument(true);
    Q_ASSERT(old); // the constructor replaced the text control's own document
    // The new document is still empty: the new mode costs nothing to lay out.
    setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    const QTextCursor end(document());
    m_loader = new PageTextLoader(this, writerAt(end), old, [this, anchor, caret, top] {
        m_loader = nullptr;
        const int last = document()->characterCount() - 1;
        QTextCursor cursor(document());
        cursor.setPosition(std::min(documentPosition(anchor), last));
        cursor.setPosition(std::min(documentPosition(caret), last), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        // The row that holds the top position: its block's first row, and the rows before it in the block.
        const int topAt = std::min(documentPosition(top), last);
        const QTextBlock block = document()->findBlock(topAt);
        document()->documentLayout()->blockBoundingRect(block); // lays the block out
        const QTextLine row = block.layout()->lineForTextPosition(topAt - block.position());
        verticalScrollBar()->setValue(block.firstLineNumber() + (row.isValid() ? row.lineNumber() : 0));
        loadingEnded();
    });
    m_loader->start();
}
