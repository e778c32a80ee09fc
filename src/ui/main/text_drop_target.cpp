#include "ui/main/text_drop_target.h"

#include <limits>

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include "platform/ui/message_box.h"

namespace {

// The text the data carries, or nothing. File managers put the files' names or URLs beside the file
// list as text; such a drag is a file drag and is refused like any other data without text.
std::optional<QString> draggedText(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                return std::nullopt;
    }
    if (!data->hasFormat(QStringLiteral("text/plain")))
        return std::nullopt;
    return data->text();
}

// Takes the drag with `effect`; Qt::IgnoreAction refuses it, and the source shows the no-drop cursor.
void answerDrag(QDropEvent* event, Qt::DropAction effect)
{
    if (effect == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(effect);
    event->accept();
}

} // namespace

void TBTextTarget::RegisterDragDrop(QWidget* window)
{
    window->setAcceptDrops(true);
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
        edit->setAcceptDrops(false);
}

Qt::DropAction TBTextTarget::DragEnter(const QMimeData* data, Qt::KeyboardModifiers, QPoint)
{
    const std::optional<QString> text = draggedText(data);
    if (!text)
        return Qt::IgnoreAction;
    m_held = text->toUtf8();
    return Qt::MoveAction;
}

Qt::DropAction TBTextTarget::DragOver(Qt::KeyboardModifiers, QPoint)
{
    return m_held ? Qt::MoveAction : Qt::IgnoreAction;
}

void TBTextTarget::DragLeave()
{
    m_held.reset();
}

bool TBTextTarget::Drop(const QMimeData*, Qt::KeyboardModifiers, QPoint, Qt::DropAction& effect)
{
    if (!m_held) {
        effect = Qt::IgnoreAction;
        return false;
    }
    if (m_held->size() >= std::numeric_limits<qint32>::max()) {
        m_held.reset();
        effect = Qt::IgnoreAction;
        return false;
    }
    const QString text = textFromBytes(*m_held, kMaxDropBytes);
    // The data goes before the box opens: the box runs an event loop, in which another drag may begin.
    m_held.reset();
    platform::ui::messageBox(text);
    try {
        OnTextDropped(text);
    } catch (...) {
        // The drop has ended for the source either way; a failing owner must not undo that.
    }
    effect = Qt::MoveAction;
    return true;
}

QString TBTextTarget::textFromBytes(const QByteArray& utf8, qsizetype maxBytes)
{
    qsizetype end = std::min(utf8.size(), maxBytes);
    // Back to the first byte of the character the cut falls in; continuation bytes are 10xxxxxx.
    while (end > 0 && end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    const qsizetype nul = utf8.indexOf('\0');
    if (nul >= 0 && nul < end)
        end = nul;
    return QString::fromUtf8(utf8.constData(), end);
}

void TBTextTarget::feedDragEnter(QDragEnterEvent* event)
{
    answerDrag(event, DragEnter(event->mimeData(), event->modifiers(), event->position().toPoint()));
}

void TBTextTarget::feedDragMove(QDragMoveEvent* event)
{
    answerDrag(event, DragOver(event->modifiers(), event->position().toPoint()));
}

void TBTextTarget::feedDragLeave(QDragLeaveEvent* event)
{
    DragLeave();
    event->accept();
}

void TBTextTarget::feedDrop(QDropEvent* event)
{
    Qt::DropAction effect = Qt::IgnoreAction;
    Drop(event->mimeData(), event->modifiers(), event->position().toPoint(), effect);
    answerDrag(event, effect);
}
