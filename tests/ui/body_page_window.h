#pragma once

// The main dialog shown at a fixed size with its body page in front, as the user meets the page: for the
// cases where the window takes part (Extract, Enter beside the URL box, Escape, the close box).

#include "ui/main/tolvane_dlg.h"
#include "ui/pages/ui_tab_html_body.h"
#include "window_controls.h"

namespace uitest {

struct BodyPageWindow
{
    CTolvaneDlg dlg;
    CUITabHtmlBody& page = dlg.bodyPage();

    BodyPageWindow()
    {
        dlg.resize(900, 700);
        dlg.show();
        tabControl(dlg)->setCurrentIndex(1);
        dlg.OnSelchangeTab();
    }
    BodyPageWindow(const BodyPageWindow&) = delete;
    BodyPageWindow& operator=(const BodyPageWindow&) = delete;
};

} // namespace uitest
