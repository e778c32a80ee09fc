#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::net {

// A UTF-16 text written to a temporary file and mapped back in to be read. The pages of such a text are
// the file's: the system can drop them whenever memory is short and reads them again when they are used,
// so a copy as large as the body costs this process only the part it reads at the moment. Used for the
// copy of a large page that a search runs over.
//
// Filled from one thread, then read from any; forgetReadPages() may run while others read.
class MappedTextFile
{
public:
    MappedTextFile() = default;
    ~MappedTextFile();
    MappedTextFile(const MappedTextFile&) = delete;
    MappedTextFile& operator=(const MappedTextFile&) = delete;

    // Makes the file in `folder`, already taken out of the folder so that nothing is left behind whatever
    // happens to the process. False when no file can be made there.
    bool create(const std::string& folder);
    // Empties the file again.
    bool clear();
    // Writes the units after those written before. False when the file cannot take them (a full disk).
    bool append(const char16_t* units, std::size_t count);
    // Maps the text written in, followed by one zero unit, for reading; nothing more may be appended.
    // False when it cannot be mapped.
    bool map();

    // What map() mapped; empty before.
    std::u16string_view text() const
    {
        return m_data ? std::u16string_view(m_data, m_units) : std::u16string_view();
    }
    // Lets the system take back the memory of the pages read so far; a page read again comes back from the
    // file with the same units.
    void forgetReadPages() const;

private:
    bool flush();

    int m_fd = -1;
    std::vector<char16_t> m_buffer;
    std::size_t m_units = 0; // written, buffered ones included
    const char16_t* m_data = nullptr;
    std::size_t m_mappedBytes = 0;
};

} // namespace tolvane::net
