// The fetch: Get, the Enter key and the progress bar's movement come with the fetch command.
#include "ui/main/tolvane_dlg.h"

void CTolvaneDlg::OnGet() {}

void CTolvaneDlg::FetchUrl(QString&, QString&, QString&) {}

bool FetchProgress(double)
{
    return true;
}
