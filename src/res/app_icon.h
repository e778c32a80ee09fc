#pragma once

#include <QIcon>

namespace res {

// Icon 128: the application icon in 16, 32 and 48 pixels, rendered from tolvane.svg when Tolvane is built.
QIcon applicationIcon();

} // namespace res
