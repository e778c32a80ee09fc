/*
 * Text passes from a write buffer to an unlinked temporary file and then into a read-only mapping
 * of it. The order is create(), any number of append() calls, then map(); clear() restarts the
 * filling, but only before map(). The descriptor and the mapping belong to the object until it is
 * destroyed.
 */
#include "platform/net/mapped_text.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tolvane::net {

namespace {

// Units gathered before one write: the page hands its text over in many short pieces.
constexpr std::size_t kBufferUnits = std::size_t{512} * 1024;

// write() may take only part of the data or be interrupted by a signal, so it is repeated from
// where it stopped.
bool writeAll(int fd, const char* data, std::size_t bytes)
{
    while (bytes > 0) {
        const ssize_t written = ::write(fd, data, bytes);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        bytes -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

MappedTextFile::~MappedTextFile()
{
    if (m_data)
        ::munmap(const_cast<char16_t*>(m_data), m_mappedBytes);
    if (m_fd >= 0)
        ::close(m_fd);
}

bool MappedTextFile::create(const std::string& folder)
{
    std::string name = folder + "/tolvane-search-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::unlink(name.c_str());
    m_fd = fd;
    return true;
}

bool MappedTextFile::clear()
{
    m_buffer.clear();
    m_units = 0;
    // Refused once mapped, since touching mapped pages beyond a shortened file raises SIGBUS.
    // ftruncate() leaves the file offset alone; without the seek, the next write would leave a gap
    // of zeros at the front.
    return m_fd >= 0 && !m_data && ::ftruncate(m_fd, 0) == 0 && ::lseek(m_fd, 0, SEEK_SET) == 0;
}

bool MappedTextFile::flush()
{
    if (!writeAll(m_fd, reinterpret_cast<const char*>(m_buffer.data()), m_buffer.size() * sizeof(char16_t)))
        return false;
    m_buffer.clear();
    return true;
}

bool MappedTextFile::append(const char16_t* units, std::size_t count)
{
    if (m_fd < 0 || m_data)
        return false;
    if (m_buffer.capacity() < kBufferUnits)
        m_buffer.reserve(kBufferUnits);
    m_units += count;
    while (count > 0) {
        // With 500,000 units waiting and 100,000 coming, 24,288 fill the buffer, it is flushed,
        // and 75,712 go round again.
        const std::size_t room = kBufferUnits - m_buffer.size();
        const std::size_t taken = count < room ? count : room;
        m_buffer.insert(m_buffer.end(), units, units + taken);
        units += taken;
        count -= taken;
        if (m_buffer.size() == kBufferUnits && !flush())
            return false;
    }
    return true;
}

bool MappedTextFile::map()
{
    if (m_fd < 0 || m_data)
        return false;
    // The zero unit is not counted in m_units, so text() leaves it out: three units map 8 bytes.
    // It also keeps the length above zero, which mmap() requires.
    m_buffer.push_back(u'\0');
    if (!flush())
        return false;
    // clear() would keep the capacity; the swap frees it.
    std::vector<char16_t>().swap(m_buffer);
    const std::size_t bytes = (m_units + 1) * sizeof(char16_t);
    void* data = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, m_fd, 0);
    if (data == MAP_FAILED)
        return false;
    m_data = static_cast<const char16_t*>(data);
    m_mappedBytes = bytes;
    return true;
}

void MappedTextFile::forgetReadPages() const
{
    // The mapping starts on a page; what it holds comes back from the file, so any part may go.
    if (m_data)
        ::madvise(const_cast<char16_t*>(m_data), m_mappedBytes, MADV_DONTNEED);
}

} // namespace tolvane::net
