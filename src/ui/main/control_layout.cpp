// Resizing: the anchored layout pass of the controls comes with the layout; the pages follow the tab
// control already.
#include <QResizeEvent>

#include "ui/main/tolvane_dlg.h"

void CTolvaneDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    PlacePages();
}
