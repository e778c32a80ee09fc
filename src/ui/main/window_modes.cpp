// Always on top, the floating box, and moving the window by its client area come with the window modes.
#include <QMouseEvent>

#include "ui/main/tolvane_dlg.h"

void CTolvaneDlg::OnTopmost() {}

void CTolvaneDlg::OnFloating() {}

void CTolvaneDlg::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
}

void CTolvaneDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    QDialog::mouseDoubleClickEvent(event);
}
