// Text dropped on the main dialog comes with the drop target.
#include "ui/main/tolvane_dlg.h"

void CTolvaneDlg::OnTextDropped(QString) {}
