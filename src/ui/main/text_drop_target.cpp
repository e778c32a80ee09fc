#include "ui/main/text_drop_target.h"

#include <limits>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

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

// Hands the drag events of a window and of everything in it to one target. It watches the whole
// application, so controls made after the registration are covered, and it sees each event before the
// control it is for: a text area that takes drops of its own never gets one.
class DropForwarder : public QObject
{
public:
    DropForwarder(QWidget* window, TBTextTarget* target) : QObject(window), m_window(window), m_target(target)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            break;
        default:
            return false;
        }
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != m_window)
            return false;
        switch (event->type()) {
        case QEvent::DragEnter:
            m_target->feedDragEnter(static_cast<QDragEnterEvent*>(event));
            break;
        case QEvent::DragMove:
            m_target->feedDragMove(static_cast<QDragMoveEvent*>(event));
            break;
        case QEvent::DragLeave:
            m_target->feedDragLeave(static_cast<QDragLeaveEvent*>(event));
            break;
        default:
            m_target->feedDrop(static_cast<QDropEvent*>(event));
            break;
        }
        return true;
    }

private:
    QWidget* m_window;
    TBTextTarget* m_target;
};

} // namespace

TBTextTarget::~TBTextTarget()
{
    delete m_forwarder;
}

void TBTextTarget::RegisterDragDrop(QWidget* window)
{
    // Controls that take no drops leave the drag to their window, which must take it to see it at all.
    window->setAcceptDrops(true);
    delete m_forwarder;
    m_forwarder = new DropForwarder(window, this);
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
    platform::ui::messageBox(text, m_forwarder ? qobject_cast<QWidget*>(m_forwarder->parent()) : nullptr);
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
