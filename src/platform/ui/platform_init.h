#pragma once

namespace platform::ui {

// Starts the services the dialogs rely on beyond the widgets themselves: the internal command event and
// the clipboard. False when the windowing platform does not provide them; the application then tells the
// user and ends.
bool initializePlatform();

} // namespace platform::ui
