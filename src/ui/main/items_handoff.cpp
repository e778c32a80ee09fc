// The internal commands 32771 (append the extracted items to the extracted content page) and 32772
// (hand them to the download manager) come with the hand-off.
#include "ui/main/tolvane_dlg.h"

void CTolvaneDlg::OnCommand() {}

void CTolvaneDlg::OnDownload() {}
