#pragma once
// The X server's pointer driven through its XTEST extension, for the tests that run under xvfb-run and need
// a real hand on the mouse: a drag between two programs, a double-click and a move under a window manager.
// Include it after Qt's headers: Xlib's macros (None, Bool, Status, ...) must not meet them.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <QPoint>

namespace uitest {

// The pointer of the X server, moved and pressed through XTEST on a connection of its own. Each call
// waits until the server has carried it out, so the next one starts from where this one left the pointer.
class FakePointer
{
public:
    FakePointer() : m_display(XOpenDisplay(nullptr))
    {
        int event = 0, error = 0, major = 0, minor = 0;
        if (m_display && !XTestQueryExtension(m_display, &event, &error, &major, &minor)) {
            XCloseDisplay(m_display);
            m_display = nullptr;
        }
    }
    ~FakePointer()
    {
        if (!m_display)
            return;
        if (m_pressed) // a failed check must not leave the button down for the next case
            button(false);
        XCloseDisplay(m_display);
    }
    FakePointer(const FakePointer&) = delete;
    FakePointer& operator=(const FakePointer&) = delete;
    bool ready() const { return m_display != nullptr; }
    void moveTo(QPoint p)
    {
        XTestFakeMotionEvent(m_display, -1, p.x(), p.y(), CurrentTime);
        XSync(m_display, False);
    }
    void button(bool press)
    {
        XTestFakeButtonEvent(m_display, 1, press ? True : False, CurrentTime);
        XSync(m_display, False);
        m_pressed = press;
    }

private:
    Display* m_display;
    bool m_pressed = false;
};

} // namespace uitest
