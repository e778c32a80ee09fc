#pragma once

#include <optional>

#include <QPoint>
#include <QRect>
#include <QSize>

class QMouseEvent;
class QWidget;

// The main window's modes: always on top, and the floating box it shrinks to; and moving the window by
// its client area, which works in both. The window's check boxes and mouse events drive it.
class WindowModes
{
public:
    // `window` is the window the modes change; `minimumWindow` is the least it may be dragged to while it
    // has its frame, frame included.
    WindowModes(QWidget* window, QSize minimumWindow) : m_window(window), m_minimumWindow(minimumWindow) {}

    void setTopmost(bool on);

    // Strips the window's frame and shrinks it to `box`, a control at the corner of its client area; the
    // window's corner stays on the screen where it was.
    void enterFloating(QWidget* box);
    // Brings back the frame, the window states and the size from before floating, with the window's
    // corner where the box is now, always on top as `topmost` says. Before the first floating episode
    // nothing was saved, so there is nothing to go back to.
    void leaveFloating(QWidget* box, bool topmost);

    // Whether the window is the floating box now; and where it was before (its frame's corner, its client
    // size) and its states then, which is where it goes back to.
    bool isFloating() const;
    QRect rectBeforeFloating() const { return m_savedRect; }
    Qt::WindowStates statesBeforeFloating() const { return m_savedExStyle; }

    // Keeps the minimum while the user drags the border; the floating box has none.
    void applyMinimumSize();
    // The least height of the client area, whatever the window's frame: what the window's contents need.
    void setMinimumClientHeight(int height) { m_minimumClientHeight = height; }

    // The left button moves the window once the pointer has gone the desktop's drag distance with it
    // held: the window manager's own move, as if the caption had been grabbed, or, without one, the
    // window follows the mouse itself. A click that does not drag leaves the pointer to the window, so
    // two of them make the double-click that brings the floating box back.
    void mousePress(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);
    // Forgets the press: no move follows it.
    void cancelMove() { m_press.reset(); }

private:
    QWidget* m_window;
    QSize m_minimumWindow;
    int m_minimumClientHeight = 0;
    // Written when floating begins, read when it ends.
    Qt::WindowFlags m_savedStyle;
    Qt::WindowStates m_savedExStyle;
    QRect m_savedRect; // the window's corner on the screen and its client size
    // From a press of the left button to its release: where it was pressed on the screen, the press
    // point's offset from the window's corner, and whether the window follows the mouse itself.
    struct Press
    {
        QPoint at;
        QPoint offset;
        bool following = false;
    };
    std::optional<Press> m_press;
};
