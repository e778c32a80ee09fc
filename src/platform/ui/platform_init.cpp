#include "platform/ui/platform_init.h"

#include <QApplication>
#include <QClipboard>

#include "platform/ui/command_event.h"

namespace platform::ui {

bool initializePlatform()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    // registerEventType() gives -1 once the user event range is used up.
    if (static_cast<int>(CommandEvent::eventType()) < QEvent::User)
        return false;
    return QGuiApplication::clipboard() != nullptr && !QGuiApplication::platformName().isEmpty();
}

} // namespace platform::ui
