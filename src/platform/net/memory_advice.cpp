#include "platform/net/memory_advice.h"

#include <cstdint>
#include <sys/mman.h>

namespace tolvane::net {

void adviseHugePages(void* start, std::size_t bytes)
{
    constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
    if (start == nullptr || bytes < kHugePageAdviceThreshold)
        return;
    auto first = (reinterpret_cast<std::uintptr_t>(start) + hugePage - 1) & ~(hugePage - 1);
    auto last = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(hugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void forgetPages(const void* start, std::size_t bytes)
{
    constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
    if (start == nullptr)
        return;
    auto first = (reinterpret_cast<std::uintptr_t>(start) + hugePage - 1) & ~(hugePage - 1);
    auto last = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(hugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

} // namespace tolvane::net
