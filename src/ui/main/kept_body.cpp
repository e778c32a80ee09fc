#include "ui/main/kept_body.h"

#include <new>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

bool writeAll(QTemporaryFile& file, const std::uint8_t* data, std::size_t length)
{
    while (length > 0) {
        const qint64 wrote = file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(length));
        if (wrote <= 0)
            return false;
        data += wrote;
        length -= static_cast<std::size_t>(wrote);
    }
    return file.flush();
}

} // namespace

KeptBody::KeptBody(ReceivedBody body, std::size_t fileFrom) : m_body(std::move(body))
{
    if (m_body.length < fileFrom || m_body.bytes.empty())
        return;
    // Unnamed where the system allows it (it never appears in the folder and goes with the process), and
    // in any case created for this user alone.
    // A temporary folder that does not exist reads as none at all.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/tolvane-body-XXXXXX"));
    if (!file->open() || !writeAll(*file, m_body.bytes.data(), m_body.length))
        return; // a full or missing disk: the bytes stay where they are
    m_file = std::move(file);
    m_body.bytes = tolvane::net::ByteBuffer();
}

KeptBody::~KeptBody() = default;

bool KeptBody::decode(std::string_view chosen, tolvane::net::TextSink& text,
                      tolvane::net::CharsetDecision& used) const
{
    if (!m_file) {
        used = DecodeReceivedBody(m_body, chosen, text);
        return true;
    }
    ReceivedBody body;
    if (!load(body))
        return false;
    used = DecodeReceivedBody(body, chosen, text);
    return true;
}

bool KeptBody::load(ReceivedBody& out) const
{
    out.length = m_body.length;
    out.namedEncoding = m_body.namedEncoding;
    out.encodingFixed = m_body.encodingFixed;
    out.mediaType = m_body.mediaType;
    // Decoding reads a zero after the last byte; fresh memory reads as zero.
    if (!out.bytes.reserve(std::size_t{m_body.length} + 1))
        throw std::bad_alloc();
    const std::lock_guard lock(m_fileLock);
    if (!m_file->seek(0))
        return false;
    std::size_t read = 0;
    while (read < m_body.length) {
        const qint64 got = m_file->read(reinterpret_cast<char*>(out.bytes.data()) + read,
                                        static_cast<qint64>(m_body.length - read));
        if (got <= 0)
            return false;
        read += static_cast<std::size_t>(got);
    }
    return true;
}

tolvane::net::ByteBuffer KeptBody::takeBuffer()
{
    return std::move(m_body.bytes);
}
