/*
 * Delivers numbered commands to the one registered window and reports whether it took them.
 */
#include "platform/ui/command_event.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace platform::ui {
namespace {

QPointer<QWidget>& mainWindowSlot()
{
    // QPointer turns null when the window is destroyed, so sendCommand then returns false.
    static QPointer<QWidget> window;
    return window;
}

} // namespace

QEvent::Type CommandEvent::eventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void setMainWindow(QWidget* window)
{
    mainWindowSlot() = window;
}

QWidget* mainWindow()
{
    return mainWindowSlot();
}

bool sendCommand(int command)
{
    QWidget* target = mainWindow();
    if (!target)
        return false;
    CommandEvent event(command);
    // A QEvent starts out accepted; without this reset an ignored command would count as handled.
    event.setAccepted(false);
    QCoreApplication::sendEvent(target, &event);
    return event.isAccepted();
}

} // namespace platform::ui
