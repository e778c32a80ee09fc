#pragma once

#include <optional>

#include <QByteArray>
#include <QPoint>
#include <QPointer>
#include <QString>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QWidget;

// Accepts text dragged from other programs onto a window and hands it to its owner. The drag events of
// the window and of every control in it feed the four operations; the owner implements OnTextDropped.
//
// Only text is taken. Files (local URLs, even when the source adds their names as text) and data without
// text get no effect, so the drag shows the no-drop cursor and never reaches Drop. The text is held, as
// UTF-8, from DragEnter until Drop or DragLeave, and discarded after either.
class TBTextTarget
{
public:
    // The most a drop delivers: the first this many bytes of the text's UTF-8 form, cut back to a whole
    // character.
    static constexpr qsizetype kMaxDropBytes = 4096;

    TBTextTarget() = default;
    TBTextTarget(const TBTextTarget&) = delete;
    TBTextTarget& operator=(const TBTextTarget&) = delete;
    // Stops the window's drags from coming here.
    virtual ~TBTextTarget();

    // Makes `window` take drops anywhere on it: its free area and every control in it, text areas and
    // edits included, also those made later. The controls' own drop handling never sees the drag, so a
    // drop on a text area comes here like one on the margins and leaves the area as it was. The
    // registration ends with the target, or with a registration of another window.
    void RegisterDragDrop(QWidget* window);

    // Each returns the effect to report: Qt::MoveAction while text is held, whatever keys are down and
    // wherever the point is; Qt::IgnoreAction otherwise.
    Qt::DropAction DragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint point);
    Qt::DropAction DragOver(Qt::KeyboardModifiers keys, QPoint point);
    void DragLeave();
    // Shows the held text in a message box, then hands it to OnTextDropped, and discards it. False, with
    // `effect` set to Qt::IgnoreAction, when nothing (or too much to read) is held.
    bool Drop(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint point, Qt::DropAction& effect);

    // The window's drag events, each fed to its operation and answered with the effect it reports.
    void feedDragEnter(QDragEnterEvent* event);
    void feedDragMove(QDragMoveEvent* event);
    void feedDragLeave(QDragLeaveEvent* event);
    void feedDrop(QDropEvent* event);

    bool holdsData() const { return m_held.has_value(); }

    // The first `maxBytes` bytes of `utf8` as text, ending before the first NUL byte (the text's end in
    // the 8-bit clipboard form) and never in the middle of a character.
    static QString textFromBytes(const QByteArray& utf8, qsizetype maxBytes);

protected:
    virtual void OnTextDropped(QString text) = 0;

private:
    std::optional<QByteArray> m_held;
    QPointer<QObject> m_forwarder; // owned by the registered window
};
