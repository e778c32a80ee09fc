#pragma once

#include <QString>

class QWidget;

namespace platform::ui {

// Every message the program shows goes through here: a modal box with the warning icon, the
// application's title, the text as it stands and one OK button, over the active window; when none of the
// program's windows is active (the user works in another program), over `owner`'s window.
void messageBox(const QString& text, QWidget* owner = nullptr);
// The same box, once the event loop next has a turn: for code in the middle of work that the box's own
// event loop must not re-enter. Nothing when `owner` is gone by then.
void messageBoxLater(const QString& text, QWidget* owner);

// The title every message box carries: the program's name, which the application (or a window that may
// run without it) sets before its first message. Empty until then.
void setMessageBoxTitle(const QString& title);

} // namespace platform::ui
