#include "ui/pages/page_text_loader.h"

#include <algorithm>
#include <limits>
#include <new>

#include <QElapsedTimer>
#include <QTextDocument>

#include "platform/net/memory_advice.h"
#include "platform/ui/message_box.h"
#include "platform/ui/translation.h"
#include "ui/pages/document_retirement.h"
#include "ui/pages/page_text_edit.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A document's text and block tables grow by realloc. glibc serves blocks under its mmap threshold from
// the heap and raises that threshold, up to 32 MB, whenever a larger mapped block is freed (after one large
// fetch, always). A heap block grows by a copy into fresh memory, and touching fresh memory is slow: as a
// 100 MB body went in, single slices took 100 to 300 ms. With the threshold held at 1 MB, large buffers
// stay mapped and grow by remapping, without a copy.
void keepLargeBuffersMapped()
{
#if defined(__GLIBC__)
    static const bool once = [] { return mallopt(M_MMAP_THRESHOLD, 1024 * 1024) == 1; }();
    (void)once;
#endif
}

} // namespace

PageTextLoader::PageTextLoader(PageTextEdit* edit, SegmentWriter writer, QString text,
                               std::function<void()> finished)
    : QObject(edit), m_edit(edit), m_document(edit->document()), m_writer(std::move(writer)),
      m_finished(std::move(finished)), m_text(std::move(text))
{}

PageTextLoader::PageTextLoader(PageTextEdit* edit, SegmentWriter writer, QTextDocument* previous,
                               std::function<void()> finished)
    : QObject(edit), m_edit(edit), m_document(edit->document()), m_writer(std::move(writer)),
      m_finished(std::move(finished)), m_previous(previous), m_nextBlock(previous->begin())
{
    m_previous->setParent(this);
}

void PageTextLoader::start()
{
    keepLargeBuffersMapped();
    // Appending slices must not build an undo history of the whole text.
    m_document->setUndoRedoEnabled(false);
    if (writeSliceOrStop(kFirstSlice)) {
        finish();
        return;
    }
    if (m_over)
        return;
    m_ownCount = m_document->characterCount();
    m_wasReadOnly = m_edit->isReadOnly();
    m_edit->setReadOnly(true);
    m_madeReadOnly = true;
    connect(&m_timer, &QTimer::timeout, this, &PageTextLoader::step);
    m_timer.start(0);
}

bool PageTextLoader::writeSliceOrStop(qsizetype size)
{
    try {
        if (!m_edit->hasRoomFor(m_previous ? size : std::min(size, m_text.size() - m_position)))
            throw std::bad_alloc();
        return writeSlice(size);
    } catch (const std::bad_alloc&) {
        // The page keeps what went in; the rest of the text, the largest thing the loader holds, is let
        // go before the message needs memory. The message waits for the event loop, so that whoever
        // asked for the text hears of its end first.
        finish();
        platform::ui::messageBoxLater(platform::ui::outOfMemoryText(), m_edit);
        return false;
    }
}

bool PageTextLoader::writeSlice(qsizetype size)
{
    // One change for the whole slice: the layout then marks the new blocks for laying out when they show,
    // where a change inside one block (each segment as it is written) lays that block out at once.
    QTextCursor editBlock(m_document);
    editBlock.beginEditBlock();
    bool done = false;
    try {
        done = writeSliceText(size);
    } catch (...) {
        // A document left inside an edit block would never show a change again.
        editBlock.endEditBlock();
        throw;
    }
    editBlock.endEditBlock();
    return done;
}

bool PageTextLoader::writeSliceText(qsizetype size)
{
    if (!m_previous) {
        const qsizetype end = std::min(m_text.size(), m_position + size);
        m_writer.write(QStringView(m_text).sliced(m_position, end - m_position));
        m_position = end;
        // What went in is not read again: a large text would otherwise be held twice, as the string and
        // as the page, until its last slice. Only memory the loader holds alone.
        if (m_text.isDetached())
            tolvane::net::forgetPages(m_text.constData(),
                                      static_cast<std::size_t>(m_position) * sizeof(QChar));
        if (m_position < m_text.size())
            return false;
    } else {
        m_scratch.clear();
        while (m_nextBlock.isValid() && m_scratch.size() < size) {
            if (m_nextBlock != m_previous->begin() && !startsContinuation(m_nextBlock))
                m_scratch += u'\n';
            appendBlockPageText(m_nextBlock, m_scratch);
            m_nextBlock = m_nextBlock.next();
        }
        m_writer.write(m_scratch);
        if (m_nextBlock.isValid())
            return false;
    }
    m_writer.finish();
    return true;
}

bool PageTextLoader::stillOurs() const
{
    return m_document && m_edit->document() == m_document && m_document->characterCount() == m_ownCount;
}

void PageTextLoader::step()
{
    if (!stillOurs()) {
        finish();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    if (writeSliceOrStop(m_slice)) {
        finish();
        return;
    }
    if (m_over)
        return;
    m_ownCount = m_document->characterCount();
    // Aim at slices of about 10 ms, well under what a user notices even when the machine is busy with
    // something else. The cap keeps one quick turn from doubling the slice into a visible stall.
    const qint64 took = clock.elapsed();
    if (took < 5)
        m_slice = std::min<qsizetype>(m_slice * 2, kLargestSlice);
    else if (took > 12)
        m_slice = std::max<qsizetype>(m_slice / 2, 16 * 1024);
}

void PageTextLoader::complete()
{
    if (!m_over && stillOurs())
        writeSliceOrStop(std::numeric_limits<qsizetype>::max());
    finish();
}

void PageTextLoader::finish()
{
    if (m_over)
        return;
    m_over = true;
    m_timer.stop();
    if (m_document)
        m_document->setUndoRedoEnabled(true);
    if (m_madeReadOnly)
        m_edit->setReadOnly(m_wasReadOnly);
    m_text = QString();
    if (m_previous) {
        DocumentRetirement::retire(m_previous, m_edit);
        m_previous = nullptr;
    }
    if (auto finished = std::move(m_finished)) {
        m_finished = nullptr;
        finished();
    }
    deleteLater();
}
