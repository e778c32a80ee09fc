#pragma once

#include <string>
#include <string_view>

namespace tolvane::cli {

// Where the results go: standard output, or a file. Text arrives as UTF-8 and is written as it stands, or
// as UTF-16LE without a byte order mark (the form the window saves) when asked.
class OutputSink
{
public:
    enum class Result
    {
        Written,
        ClosedPipe, // the reader went away (`| head`): nothing more needs writing
        Failed,     // errorNumber() says why
    };

    OutputSink() = default;
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    // Standard output when `path` is empty, else the file, created or emptied. False when it cannot be
    // opened; errorNumber() says why.
    bool open(const std::string& path, bool utf16);
    Result write(std::string_view utf8);
    int errorNumber() const { return error; }

private:
    int fd = 1;
    bool ownsFd = false;
    bool utf16 = false;
    int error = 0;
};

} // namespace tolvane::cli
