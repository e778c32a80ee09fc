/*
 * Checks for a QApplication first, because the clipboard may only be asked for once one exists.
 */
#include "platform/ui/platform_init.h"

#include <QApplication>
#include <QClipboard>

namespace platform::ui {

bool initializePlatform()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::clipboard() != nullptr && !QGuiApplication::platformName().isEmpty();
}

} // namespace platform::ui
