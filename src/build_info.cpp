/*
 * Hands out the version constant from the build header through a function.
 */
#include "build_info.h"

namespace tolvane {
const char* versionString() { return kVersion; }
}  // namespace tolvane
