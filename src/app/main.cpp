#include <QApplication>
#include <QLocale>

#include "app/tolvane_app.h"
#include "build_info.h"
#include "platform/ui/translation.h"

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tolvane"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(tolvane::kVersion));
    // Ties the windows to tolvane.desktop, so the desktop shows the right name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tolvane"));
    // The user's languages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) choose the interface's, before any
    // window takes its texts.
    const platform::ui::InterfaceTranslation translation(QLocale::system().uiLanguages());
    CTolvaneApp theApp;
    theApp.InitInstance();
    return theApp.ExitInstance();
}
