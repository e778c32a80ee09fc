#include "ui/main/window_modes.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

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

void WindowModes::setTopmost(bool on)
{
    changeWindowFlags(m_window, m_window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on));
}

void WindowModes::enterFloating(QWidget* box)
{
    const QPoint corner = m_window->frameGeometry().topLeft();
    m_savedStyle = m_window->windowFlags();
    m_savedExStyle = m_window->windowState();
    // The client size brings the frame's size back with the frame.
    m_savedRect = QRect(corner, m_window->size());
    if (m_savedExStyle & (Qt::WindowMaximized | Qt::WindowFullScreen))
        m_window->setWindowState(m_savedExStyle & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    changeWindowFlags(m_window, m_savedStyle | Qt::FramelessWindowHint);
    box->show();
    box->raise();
    applyMinimumSize();
    m_window->resize(box->size());
    m_window->move(corner);
}

void WindowModes::leaveFloating(QWidget* box, bool topmost)
{
    if (m_savedRect.isNull())
        return;
    const QPoint corner = m_window->frameGeometry().topLeft();
    // Always-on-top is the check box's, whatever it was when the window began to float.
    Qt::WindowFlags flags = m_savedStyle;
    flags.setFlag(Qt::WindowStaysOnTopHint, topmost);
    flags.setFlag(Qt::FramelessWindowHint, false);
    changeWindowFlags(m_window, flags);
    box->hide();
    applyMinimumSize();
    m_window->resize(m_savedRect.size());
    m_window->move(corner);
    if (m_savedExStyle != m_window->windowState())
        m_window->setWindowState(m_savedExStyle);
}

bool WindowModes::isFloating() const
{
    return m_window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

void WindowModes::applyMinimumSize()
{
    // The window manager owns the border drag; given the minimum it keeps the edge opposite the dragged
    // one where it is (see platform::ui::constrainBorderDrag). Qt's minimum is the client's, so the
    // frame the window manager adds is taken off.
    if (m_window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        m_window->setMinimumSize(0, 0);
        return;
    }
    const QSize frame = m_window->frameGeometry().size() - m_window->geometry().size();
    m_window->setMinimumSize((m_minimumWindow - frame).expandedTo(QSize(0, m_minimumClientHeight)));
}

void WindowModes::mousePress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Handing the press to the window manager at once would let it take the release and the next press
    // from the window too, and with them the double-click.
    const QPoint at = event->globalPosition().toPoint();
    m_press = Press{at, at - m_window->frameGeometry().topLeft()};
}

void WindowModes::mouseMove(QMouseEvent* event)
{
    if (!m_press || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->globalPosition().toPoint();
    if (!m_press->following) {
        if ((at - m_press->at).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
            return;
        QWindow* handle = m_window->windowHandle();
        if (handle && handle->startSystemMove()) {
            m_press.reset(); // the window manager moves the window from here to the release
            return;
        }
        m_press->following = true;
    }
    m_window->move(at - m_press->offset);
}

void WindowModes::mouseRelease(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_press.reset();
}
