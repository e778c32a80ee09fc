// The window modes: always on top, the floating box, and moving the window by its client area.
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

#include "ui/main/tolvane_dlg.h"

namespace {

// Changes the flags of a shown window in place. QWidget::setWindowFlags would hide the window first,
// and hiding a dialog that runs modally ends its exec(), that is the program.
void changeWindowFlags(QWidget* window, Qt::WindowFlags flags)
{
    window->overrideWindowFlags(flags);
    if (QWindow* handle = window->windowHandle())
        handle->setFlags(flags);
}

} // namespace

void CTolvaneDlg::OnTopmost()
{
    changeWindowFlags(this, windowFlags().setFlag(Qt::WindowStaysOnTopHint, m_chkTopmost->isChecked()));
}

void CTolvaneDlg::OnFloating()
{
    if (m_chkFloating->isChecked()) {
        const QPoint corner = frameGeometry().topLeft();
        m_savedStyle = windowFlags();
        m_savedExStyle = windowState();
        // The saved rectangle: the window's corner on the screen and its client size, which brings the
        // frame's size back with the frame.
        m_savedRect = QRect(corner, size());
        if (m_savedExStyle & (Qt::WindowMaximized | Qt::WindowFullScreen))
            setWindowState(m_savedExStyle & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        changeWindowFlags(this, m_savedStyle | Qt::FramelessWindowHint);
        m_floatFrame->show();
        m_floatFrame->raise();
        applyMinimumSize();
        resize(m_floatFrame->size());
        move(corner);
        return;
    }
    // Leaving. Before the first floating episode nothing was saved, so there is nothing to go back to.
    if (m_savedRect.isNull())
        return;
    const QPoint corner = frameGeometry().topLeft();
    // Always-on-top is the check box's, whatever it was when the window began to float.
    Qt::WindowFlags flags = m_savedStyle;
    flags.setFlag(Qt::WindowStaysOnTopHint, m_chkTopmost->isChecked());
    flags.setFlag(Qt::FramelessWindowHint, false);
    changeWindowFlags(this, flags);
    m_floatFrame->hide();
    applyMinimumSize();
    resize(m_savedRect.size());
    move(corner);
    if (m_savedExStyle != windowState())
        setWindowState(m_savedExStyle);
}

void CTolvaneDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The window manager's own move, as if the caption had been grabbed. Without one (no window
        // manager, or one that does not offer it) the window follows the mouse itself.
        QWindow* handle = windowHandle();
        if (handle && handle->startSystemMove())
            m_moveOffset.reset();
        else
            m_moveOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void CTolvaneDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (m_moveOffset && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *m_moveOffset);
    QDialog::mouseMoveEvent(event);
}

void CTolvaneDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_moveOffset.reset();
    QDialog::mouseReleaseEvent(event);
}

void CTolvaneDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_moveOffset.reset();
    m_chkFloating->setChecked(false);
    OnFloating();
    QDialog::mouseDoubleClickEvent(event);
}

void CTolvaneDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // The window manager's frame becomes known once the window is on the screen.
    applyMinimumSize();
}
