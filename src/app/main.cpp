#include <cstdio>

#include "build_info.h"

int main()
{
    std::printf("Tolvane %s: the window comes with the application.\n", tolvane::versionString());
    return 0;
}
