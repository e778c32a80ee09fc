#pragma once

// A figure of this process from /proc/self/status, in kilobytes as the kernel gives it ("VmSize",
// "VmRSS", "VmHWM", ...); 0 when the field is not there. The child tools that run under a lowered
// address-space limit set it from what the process holds.

#include <fstream>
#include <string>

namespace tolvane::test {

inline long processStatusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

} // namespace tolvane::test
