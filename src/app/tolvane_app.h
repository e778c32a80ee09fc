#pragma once

#include <functional>

// The application object: starts the platform layer, shows the main dialog modally and ends the program
// when that closes. Needs a QApplication.
class CTolvaneApp
{
public:
    using PlatformStart = std::function<bool()>;

    // `startPlatform` starts the platform layer; the default is the real one.
    explicit CTolvaneApp(PlatformStart startPlatform = {});

    // Runs the whole program: false always, as there is no event loop after the main dialog.
    bool InitInstance();
    int ExitInstance();

private:
    PlatformStart m_startPlatform;
};
