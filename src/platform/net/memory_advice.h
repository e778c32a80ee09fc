#pragma once

#include <cstddef>

namespace tolvane::net {

// Asks the kernel for transparent huge pages on a large buffer that is about to be written. Touching fresh
// memory one 4 KB page at a time dominates the cost of holding a large body (measured: 100 MB of new
// pages cost several times the transfer itself on a virtual machine); 2 MB pages need far fewer faults.
// Buffers under a few megabytes are left alone. Advice only: failure changes nothing. Only the whole
// huge pages inside the range are advised, which splits the mapping around them: a mapping that is to
// grow by mremap must be advised whole instead (see ByteBuffer).
void adviseHugePages(void* start, std::size_t bytes);

// Gives the memory of the whole 2 MB stretches inside [start, start + bytes) back to the system, for a
// buffer that is read once from its start and is still held while the rest is read: a large text that a
// page takes in a slice at a time. What was given back reads as zeros. The caller owns the memory alone;
// the stretches are whole huge pages, so that a buffer advised them is not split into small pages.
void forgetPages(const void* start, std::size_t bytes);

// The size from which buffers are worth huge pages.
inline constexpr std::size_t kHugePageAdviceThreshold = 4 * 1024 * 1024;

} // namespace tolvane::net
