#include <QApplication>

#include "app/tolvane_app.h"
#include "build_info.h"

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tolvane"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(tolvane::kVersion));
    // Ties the windows to tolvane.desktop, so the desktop shows the right name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tolvane"));
    CTolvaneApp theApp;
    theApp.InitInstance();
    return theApp.ExitInstance();
}
