#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane::net {

// Bytes in an anonymous mapping of their own. Growing moves the mapping's pages (mremap) instead of
// copying them into fresh ones, so a body of 100 MB never exists twice while it arrives, and pages that
// were never written cost no memory. A buffer that is handed on to the next fetch is written into pages
// that are already there, which spares the cost of touching fresh memory (page faults dominate the cost
// of holding a large body). Large buffers are advised onto huge pages. Move-only.
class ByteBuffer
{
public:
    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // Room for at least `bytes` bytes, the content kept. False, and the buffer unchanged, when the memory
    // cannot be had. Fresh bytes read as zero.
    bool reserve(std::size_t bytes);

    std::uint8_t* data() { return m_data; }
    const std::uint8_t* data() const { return m_data; }
    std::size_t capacity() const { return m_capacity; }
    bool empty() const { return m_data == nullptr; }

private:
    void release() noexcept;

    std::uint8_t* m_data = nullptr;
    std::size_t m_capacity = 0;
};

} // namespace tolvane::net
