#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>

#include "http/http_client.h"

class QTemporaryFile;

// The bytes of the body the body page shows, kept so that it can be decoded again by another charset
// without asking the server. Nothing reads them unless the user picks a charset, so a large body does not
// stay in memory beside its page: its bytes go to an unnamed temporary file, readable only by this
// process, and come back for the moment a charset choice decodes them. Where no such file can be written
// the bytes stay in memory, as with a small body.
class KeptBody
{
public:
    // Bodies from this size on go to a file.
    static constexpr std::size_t kFileFrom = std::size_t{16} << 20;

    // On the thread that fetched: writing a large body takes a moment.
    explicit KeptBody(ReceivedBody body, std::size_t fileFrom = kFileFrom);
    ~KeptBody();
    KeptBody(const KeptBody&) = delete;
    KeptBody& operator=(const KeptBody&) = delete;

    // Decodes the body into `text` as DecodeReceivedBody does, from any thread; false, nothing written,
    // when the file cannot be read back. Throws std::bad_alloc when memory for the bytes or the text
    // cannot be had.
    bool decode(std::string_view chosen, tolvane::net::TextSink& text,
                tolvane::net::CharsetDecision& used) const;
    // Whether the bytes wait in a file rather than in memory.
    bool inFile() const { return m_file != nullptr; }
    // The memory of bytes kept in memory, for the next fetch to fill; empty when they are in a file.
    tolvane::net::ByteBuffer takeBuffer();

private:
    // The body with its bytes read back from the file into `out`.
    bool load(ReceivedBody& out) const;

    ReceivedBody m_body; // without bytes when they are in the file
    std::unique_ptr<QTemporaryFile> m_file;
    mutable std::mutex m_fileLock; // one reader at a time: a read is a seek and a read
};
