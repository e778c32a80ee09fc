#pragma once

#include <QString>

namespace platform::ui {

// Every message the program shows goes through here: a modal box with the warning icon, the
// application's title, the text as it stands and one OK button, over the active window.
void messageBox(const QString& text);

} // namespace platform::ui
