#include "platform/net/byte_buffer.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

#include "platform/net/memory_advice.h"

namespace tolvane::net {

namespace {

std::size_t pageRounded(std::size_t bytes)
{
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

} // namespace

ByteBuffer::~ByteBuffer()
{
    release();
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_capacity(std::exchange(other.m_capacity, 0))
{}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void ByteBuffer::release() noexcept
{
    if (m_data != nullptr)
        ::munmap(m_data, m_capacity);
    m_data = nullptr;
    m_capacity = 0;
}

bool ByteBuffer::reserve(std::size_t bytes)
{
    if (bytes <= m_capacity)
        return true;
    const std::size_t size = pageRounded(bytes);
    if (size < bytes)
        return false; // the rounding overflowed
    void* mapped = MAP_FAILED;
    if (m_data != nullptr)
        mapped = ::mremap(m_data, m_capacity, size, MREMAP_MAYMOVE);
    if (mapped == MAP_FAILED) {
        // A fresh mapping, and the content copied over where the pages could not be moved (the
        // mapping was split, say).
        mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return false;
        if (m_data != nullptr) {
            std::memcpy(mapped, m_data, m_capacity);
            ::munmap(m_data, m_capacity);
        }
    }
    m_data = static_cast<std::uint8_t*>(mapped);
    m_capacity = size;
    // The advice covers the whole mapping, so that it stays one piece that mremap can move.
    if (m_capacity >= kHugePageAdviceThreshold)
        ::madvise(m_data, m_capacity, MADV_HUGEPAGE);
    return true;
}

} // namespace tolvane::net
