/*
 * Both calls shrink a byte range to the 2 MB pages wholly inside it and pass that to madvise,
 * ignoring the result.
 */
#include "platform/net/memory_advice.h"

#include <cstdint>
#include <sys/mman.h>

namespace tolvane::net {

namespace {

// Gives `advice` for the whole 2 MB pages inside [start, start + bytes).
void adviseWholeHugePages(const void* start, std::size_t bytes, int advice)
{
    constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
    if (start == nullptr)
        return;
    // The start rounds up and the end down: 6 MB from address 3 MB gives 4 MB to 8 MB.
    const auto first = (reinterpret_cast<std::uintptr_t>(start) + hugePage - 1) & ~(hugePage - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(hugePage - 1);
    // A short range can round to last below first, where the subtraction would wrap.
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, advice);
}

} // namespace

void adviseHugePages(void* start, std::size_t bytes)
{
    if (bytes >= kHugePageAdviceThreshold)
        adviseWholeHugePages(start, bytes, MADV_HUGEPAGE);
}

void forgetPages(const void* start, std::size_t bytes)
{
    adviseWholeHugePages(start, bytes, MADV_DONTNEED);
}

} // namespace tolvane::net
