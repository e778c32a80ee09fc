#pragma once

namespace platform::ui {

// Checks the services the dialogs rely on beyond the widgets themselves: a widget application on a
// windowing platform, and its clipboard. False when the platform does not provide them; the application
// then tells the user and ends.
bool initializePlatform();

} // namespace platform::ui
