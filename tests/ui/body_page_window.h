#pragma once

// The main dialog shown at a fixed size with its body page in front, as the user meets the page: the
// page's commands reach the dialog, and its message boxes have their owner.

#include "platform/ui/command_event.h"
#include "platform/ui/tab_control.h"
#include "ui/main/tolvane_dlg.h"
#include "ui/pages/ui_tab_html_body.h"

namespace uitest {

struct BodyPageWindow
{
    CTolvaneDlg dlg;
    CUITabHtmlBody& page = dlg.m_tabHtmlBody;

    BodyPageWindow()
    {
        platform::ui::setMainWindow(&dlg);
        dlg.resize(900, 700);
        dlg.show();
        dlg.m_tabCtrl->setCurrentIndex(1);
        dlg.OnSelchangeTab();
    }
    ~BodyPageWindow() { platform::ui::setMainWindow(nullptr); }
    BodyPageWindow(const BodyPageWindow&) = delete;
    BodyPageWindow& operator=(const BodyPageWindow&) = delete;
};

} // namespace uitest
