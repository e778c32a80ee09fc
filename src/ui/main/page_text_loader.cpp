#include "ui/main/page_text_loader.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

PageTextLoader::PageTextLoader(QPlainTextEdit* edit, QString text, std::function<void()> finished)
    : QObject(edit), m_edit(edit), m_text(std::move(text)), m_finished(std::move(finished))
{
    QTextDocument* doc = m_edit->document();
    m_undoWas = doc->isUndoRedoEnabled();
    // Appending slices must not build an undo history of the whole body.
    doc->setUndoRedoEnabled(false);
    m_position = sliceEnd(0, kFirstSlice);
    m_edit->setPlainText(m_text.left(m_position));
    m_ownCount = doc->characterCount();
    connect(&m_timer, &QTimer::timeout, this, &PageTextLoader::step);
    m_timer.start(0);
}

qsizetype PageTextLoader::sliceEnd(qsizetype from, qsizetype size) const
{
    if (m_text.size() - from <= size)
        return m_text.size();
    const qsizetype lineEnd = m_text.lastIndexOf(u'\n', from + size - 1);
    if (lineEnd >= from)
        return lineEnd + 1;
    // A single line longer than the slice: it has to go in whole.
    const qsizetype next = m_text.indexOf(u'\n', from + size);
    return next < 0 ? m_text.size() : next + 1;
}

void PageTextLoader::step()
{
    QTextDocument* doc = m_edit->document();
    if (m_position >= m_text.size() || doc->characterCount() != m_ownCount) {
        finish();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const qsizetype end = sliceEnd(m_position, m_slice);
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringView(m_text).sliced(m_position, end - m_position).toString());
    m_position = end;
    m_ownCount = doc->characterCount();
    // Aim at slices of about 15 ms. The cap keeps one slow turn (the machine busy with something else
    // just then) from doubling the slice into a visible stall.
    const qint64 took = clock.elapsed();
    if (took < 8)
        m_slice = std::min<qsizetype>(m_slice * 2, kLargestSlice);
    else if (took > 20)
        m_slice = std::max<qsizetype>(m_slice / 2, 16 * 1024);
}

void PageTextLoader::finish()
{
    m_timer.stop();
    QTextDocument* doc = m_edit->document();
    doc->setUndoRedoEnabled(m_undoWas);
    m_text.clear();
    if (auto finished = std::move(m_finished)) {
        m_finished = nullptr;
        finished();
    }
    deleteLater();
}
