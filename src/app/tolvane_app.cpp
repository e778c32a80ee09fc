#include "app/tolvane_app.h"

#include <QApplication>

#include "platform/ui/fonts.h"
#include "platform/ui/message_box.h"
#include "platform/ui/platform_init.h"
#include "res/app_icon.h"
#include "res/app_strings.h"
#include "ui/main/settings_store.h"
#include "ui/main/tolvane_dlg.h"

CTolvaneApp::CTolvaneApp(PlatformStart startPlatform)
    : m_startPlatform(startPlatform ? std::move(startPlatform)
                                    : PlatformStart(platform::ui::initializePlatform))
{}

bool CTolvaneApp::InitInstance()
{
    platform::ui::setMessageBoxTitle(QString::fromUtf8(res::kAppTitle));
    if (!m_startPlatform()) {
        platform::ui::messageBox(QCoreApplication::translate("CTolvaneApp", res::kPlatformInitFailed));
        return false;
    }
    // The standard controls and the rich text control need no start-up in Qt; what remains of their
    // set-up is the default font every dialog starts from.
    QApplication::setFont(platform::ui::applicationFont());
    QApplication::setWindowIcon(res::applicationIcon());
    // What the user set and fetched last time, under a name the user recognises in the configuration
    // folder.
    QCoreApplication::setOrganizationName(QString::fromLatin1(SettingsStore::kName));
    SettingsStore settings;

    CTolvaneDlg dlg(&settings);
    dlg.exec();
    return false;
}

int CTolvaneApp::ExitInstance()
{
    return 0;
}
