#include "ui/pages/document_retirement.h"

#include <algorithm>
#include <new>

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Below this many blocks deleting the whole document takes a few milliseconds.
constexpr int kDeleteAtOnce = 20000;

} // namespace

void DocumentRetirement::retire(QTextDocument* document, QObject* parent)
{
    if (!document)
        return;
    if (document->blockCount() <= kDeleteAtOnce) {
        delete document;
        return;
    }
    new DocumentRetirement(document, parent);
}

DocumentRetirement::DocumentRetirement(QTextDocument* document, QObject* parent)
    : QObject(parent), m_document(document)
{
    // Its layout stays: taking it away visits every block at once.
    m_document->setParent(this);
    m_document->setUndoRedoEnabled(false);
    connect(&m_timer, &QTimer::timeout, this, &DocumentRetirement::step);
    m_timer.start(0);
}

void DocumentRetirement::step()
{
    if (m_document->blockCount() <= kDeleteAtOnce) {
        m_timer.stop();
        deleteLater();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const int keep = std::max(1, m_document->blockCount() - m_blocksPerStep);
    try {
        QTextCursor cursor(m_document);
        cursor.beginEditBlock();
        cursor.setPosition(m_document->findBlockByNumber(keep).position() - 1);
        cursor.setPosition(m_document->characterCount() - 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // Qt compacts what is left of the text here, in a copy as large as the text was.
        cursor.endEditBlock();
    } catch (const std::bad_alloc&) {
        // Taken apart at once, which needs no memory, only time.
        m_timer.stop();
        delete m_document;
        m_document = nullptr;
        deleteLater();
        return;
    }
    // Slices of about 5 ms.
    const qint64 took = clock.elapsed();
    if (took < 3)
        m_blocksPerStep = std::min(m_blocksPerStep * 2, 50000);
    else if (took > 8)
        m_blocksPerStep = std::max(m_blocksPerStep / 2, 500);
}
