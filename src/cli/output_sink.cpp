/*
 * Writes result text to a descriptor that is standard output until open() replaces it, converting
 * to UTF-16LE first if asked.
 */
#include "cli/output_sink.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/net/text_decoding.h"

namespace tolvane::cli {

OutputSink::~OutputSink()
{
    // Standard output is not this object's to close.
    if (ownsFd)
        ::close(fd);
}

bool OutputSink::open(const std::string& path, bool asUtf16)
{
    utf16 = asUtf16;
    if (path.empty())
        return true;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return false;
    }
    ownsFd = true;
    return true;
}

OutputSink::Result OutputSink::write(std::string_view utf8)
{
    std::string converted;
    if (utf16) {
        const std::u16string units =
            net::decodeUtf8(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
        converted.reserve(units.size() * 2);
        for (char16_t unit : units) {
            // Low byte first: U+4E2D goes out as 2D 4E.
            converted.push_back(static_cast<char>(unit & 0xFF));
            converted.push_back(static_cast<char>(unit >> 8));
        }
        utf8 = converted;
    }
    while (!utf8.empty()) {
        const ssize_t written = ::write(fd, utf8.data(), utf8.size());
        if (written < 0) {
            // A signal interrupted the call before anything was written, so the same remainder is
            // tried again.
            if (errno == EINTR)
                continue;
            error = errno;
            // EPIPE arrives here as an error because runFetches ignores SIGPIPE, which would
            // otherwise end the process.
            return error == EPIPE ? Result::ClosedPipe : Result::Failed;
        }
        // write may take only part of the text; the loop continues with the rest.
        utf8.remove_prefix(static_cast<std::size_t>(written));
    }
    return Result::Written;
}

} // namespace tolvane::cli
