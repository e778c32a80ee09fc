/*
 * Builds one QIcon from three embedded PNGs, letting Qt choose by size.
 */
#include "res/app_icon.h"

namespace res {

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/tolvane/icons/tolvane-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace res
