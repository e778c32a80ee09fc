#include "ui/pages/page_text_edit.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>

#include <QEventLoop>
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

// Automatic wrap turns on only while the text has fewer blocks than this: laying a document out for a new
// width visits every block, at about a microsecond each.
constexpr int kAutoWrapBlockLimit = 20000;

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
    fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh));
    fresh->setDefaultFont(font());
    fresh->setDocumentMargin(m_documentMargin);
    setDocument(fresh);
    m_breaks.clear();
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
    return block.blockNumber() + 1 - static_cast<int>(before);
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
        const qsizetype begin = std::max(from - start, 0);
        const qsizetype end = std::min<qsizetype>(to - start, text.size());
        if (end > begin)
            out(reinterpret_cast<const char16_t*>(text.utf16()) + begin, end - begin);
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
    // About 10 ms of copying here.
    constexpr int kSlice = 2 * 1024 * 1024;
    QPointer<QTextDocument> document;
    int read = 0; // document positions copied so far
    QEventLoop loop;
    const auto readSlice = [&] {
        // Only a text still loading grows meanwhile, at its end: what was read stays.
        if (!document || document != this->document() || document->characterCount() - 1 < read) {
            document = this->document();
            prepareForText(text);
            read = 0;
        }
        const int end = document->characterCount() - 1;
        const int to = std::min(read + kSlice, end);
        forEachPiece(read, to,
                     [&](const char16_t* units, qsizetype count) { text.append(units, std::size_t(count)); });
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

void PageTextEdit::keyPressEvent(QKeyEvent* event)
{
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
            if (document()->blockCount() <= kAutoWrapBlockLimit)
                setLineWrapMode(QPlainTextEdit::WidgetWidth);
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
    const int top = pagePosition(firstVisibleBlock().position());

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
        verticalScrollBar()->setValue(document()->findBlock(documentPosition(top)).firstLineNumber());
        loadingEnded();
    });
    m_loader->start();
}
