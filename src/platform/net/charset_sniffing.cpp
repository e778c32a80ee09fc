#include "platform/net/charset_sniffing.h"

#include <algorithm>
#include <optional>

#include "platform/net/ascii_text.h"
#include "platform/net/charset_label_table.h"
#include "platform/net/text_decoding.h"

namespace tolvane::net {

namespace {

using charset_labels::kLabels;
using charset_labels::LabelRow;

// The charset a meta element's content attribute (or a Content-Type value) names, as HTML extracts it:
// the first "charset" followed, after optional white space, by "=", then a quoted value or one that ends at
// white space or ";". nullopt when there is none.
std::optional<std::string> charsetParameter(std::string_view text)
{
    const std::string folded = lowered(text);
    std::size_t position = 0;
    while (true) {
        const std::size_t found = folded.find("charset", position);
        if (found == std::string::npos)
            return std::nullopt;
        std::size_t p = found + 7;
        while (p < text.size() && isAsciiWhitespace(text[p]))
            ++p;
        if (p >= text.size() || text[p] != '=') {
            position = p;
            continue;
        }
        ++p;
        while (p < text.size() && isAsciiWhitespace(text[p]))
            ++p;
        if (p >= text.size())
            return std::nullopt;
        if (text[p] == '"' || text[p] == '\'') {
            const std::size_t close = text.find(text[p], p + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            return std::string(text.substr(p + 1, close - p - 1));
        }
        std::size_t end = p;
        while (end < text.size() && !isAsciiWhitespace(text[end]) && text[end] != ';')
            ++end;
        return std::string(text.substr(p, end - p));
    }
}

// The prescan of an HTML byte stream for its encoding declaration, over at most 1024 bytes. Running out of
// bytes anywhere ends it without a result.
class Prescan
{
public:
    Prescan(const std::uint8_t* bytes, std::size_t size)
        : m_bytes(bytes), m_end(std::min<std::size_t>(size, 1024))
    {}

    std::string run();

private:
    struct Attribute
    {
        std::string name;
        std::string value;
    };

    bool at(std::size_t offset, std::string_view text, bool foldCase) const;
    bool isSpaceOrSlash(std::size_t position) const;
    std::optional<Attribute> getAttribute();
    // The encoding of a <meta> at m_position (just past "<meta"), or empty.
    std::string meta();

    const std::uint8_t* m_bytes;
    std::size_t m_end;
    std::size_t m_position = 0;
};

bool Prescan::at(std::size_t offset, std::string_view text, bool foldCase) const
{
    if (offset + text.size() > m_end)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = static_cast<char>(m_bytes[offset + i]);
        if (foldCase)
            c = asciiLower(c);
        if (c != text[i])
            return false;
    }
    return true;
}

bool Prescan::isSpaceOrSlash(std::size_t position) const
{
    if (position >= m_end)
        return false;
    const char c = static_cast<char>(m_bytes[position]);
    return isAsciiWhitespace(c) || c == '/';
}

std::optional<Prescan::Attribute> Prescan::getAttribute()
{
    auto byte = [this] { return static_cast<char>(m_bytes[m_position]); };
    while (m_position < m_end && (isAsciiWhitespace(byte()) || byte() == '/'))
        ++m_position;
    if (m_position >= m_end || byte() == '>')
        return std::nullopt;
    Attribute attribute;
    // The name, up to "=", white space, "/" or ">".
    while (true) {
        if (m_position >= m_end)
            return std::nullopt;
        const char c = byte();
        if (c == '=' && !attribute.name.empty())
            break;
        if (isAsciiWhitespace(c)) {
            while (m_position < m_end && isAsciiWhitespace(byte()))
                ++m_position;
            if (m_position >= m_end)
                return std::nullopt;
            if (byte() != '=')
                return attribute;
            break;
        }
        if (c == '/' || c == '>')
            return attribute;
        attribute.name += asciiLower(c);
        ++m_position;
    }
    ++m_position; // past "="
    while (m_position < m_end && isAsciiWhitespace(byte()))
        ++m_position;
    if (m_position >= m_end)
        return std::nullopt;
    const char first = byte();
    if (first == '"' || first == '\'') {
        while (true) {
            ++m_position;
            if (m_position >= m_end)
                return std::nullopt;
            if (byte() == first) {
                ++m_position;
                return attribute;
            }
            attribute.value += asciiLower(byte());
        }
    }
    if (first == '>')
        return attribute;
    while (true) {
        if (m_position >= m_end)
            return std::nullopt;
        const char c = byte();
        if (isAsciiWhitespace(c) || c == '>')
            return attribute;
        attribute.value += asciiLower(c);
        ++m_position;
    }
}

std::string Prescan::meta()
{
    std::vector<std::string> seen;
    bool gotPragma = false;
    enum class Need
    {
        Unknown,
        Pragma,
        NoPragma
    } need = Need::Unknown;
    std::optional<std::string> charset; // set: a declaration was read; empty string: one that names nothing
    while (std::optional<Attribute> attribute = getAttribute()) {
        if (std::find(seen.begin(), seen.end(), attribute->name) != seen.end())
            continue;
        seen.push_back(attribute->name);
        if (attribute->name == "http-equiv") {
            if (attribute->value == "content-type")
                gotPragma = true;
        } else if (attribute->name == "content") {
            if (!charset) {
                if (std::optional<std::string> label = charsetParameter(attribute->value)) {
                    std::string encoding = encodingForLabel(*label);
                    if (!encoding.empty()) {
                        charset = std::move(encoding);
                        need = Need::Pragma;
                    }
                }
            }
        } else if (attribute->name == "charset") {
            charset = encodingForLabel(attribute->value);
            need = Need::NoPragma;
        }
    }
    // Bytes ran out inside the element: no declaration.
    if (m_position >= m_end)
        return {};
    if (need == Need::Unknown || (need == Need::Pragma && !gotPragma) || !charset || charset->empty() ||
        !canDecode(*charset))
        return {};
    // Bytes that a prescan can read as ASCII cannot be UTF-16, whatever the page claims.
    if (*charset == "UTF-16LE" || *charset == "UTF-16BE")
        return "UTF-8";
    if (*charset == "x-user-defined")
        return "windows-1252";
    return *charset;
}

std::string Prescan::run()
{
    // A UTF-16 XML declaration ("<?x" in either byte order).
    if (at(0, std::string_view("<\0?\0x\0", 6), false))
        return "UTF-16LE";
    if (at(0, std::string_view("\0<\0?\0x", 6), false))
        return "UTF-16BE";
    while (m_position < m_end) {
        if (at(m_position, "<!--", false)) {
            // The comment ends at the first "-->", whose dashes may be those of "<!--".
            std::size_t p = m_position + 2;
            while (p + 2 < m_end && !at(p, "-->", false))
                ++p;
            if (p + 2 >= m_end)
                return {};
            m_position = p + 3;
            continue;
        }
        if (at(m_position, "<meta", true) && isSpaceOrSlash(m_position + 5)) {
            m_position += 5;
            std::string encoding = meta();
            if (!encoding.empty())
                return encoding;
            continue;
        }
        const bool closing = at(m_position, "</", false);
        const std::size_t letter = m_position + (closing ? 2 : 1);
        if (m_bytes[m_position] == '<' && letter < m_end &&
            ((m_bytes[letter] >= 'a' && m_bytes[letter] <= 'z') ||
             (m_bytes[letter] >= 'A' && m_bytes[letter] <= 'Z'))) {
            // Any other tag: skip its name and attributes, which may hold a ">" in quotes.
            m_position = letter;
            while (m_position < m_end && !isAsciiWhitespace(static_cast<char>(m_bytes[m_position])) &&
                   m_bytes[m_position] != '>')
                ++m_position;
            while (getAttribute()) {
            }
            if (m_position >= m_end)
                return {};
            continue;
        }
        if (at(m_position, "<!", false) || at(m_position, "</", false) || at(m_position, "<?", false)) {
            const std::size_t close = m_position + 2;
            const std::uint8_t* end = std::find(m_bytes + close, m_bytes + m_end, '>');
            if (end == m_bytes + m_end)
                return {};
            m_position = static_cast<std::size_t>(end - m_bytes) + 1;
            continue;
        }
        ++m_position;
    }
    return {};
}

} // namespace

std::string encodingForLabel(std::string_view label)
{
    const std::string key = lowered(trimmedWhitespace(label));
    const auto* end = std::end(kLabels);
    const auto* row = std::lower_bound(std::begin(kLabels), end, key,
                                       [](const LabelRow& r, const std::string& k) { return r.label < k; });
    if (row == end || row->label != key)
        return {};
    return std::string(row->encoding);
}

std::string encodingForHeaderLabel(std::string_view label)
{
    label = trimmedWhitespace(label);
    if (label.empty())
        return {};
    if (startsWithNoCase(label, "utf-8"))
        return "UTF-8";
    std::string encoding = encodingForLabel(label);
    if (!encoding.empty())
        return canDecode(encoding) ? encoding : std::string();
    // A name outside the web's table that iconv still knows ("cp936", "euc-tw"): the server said it, and
    // it decodes.
    if (canDecode(label))
        return std::string(label);
    return {};
}

std::string encodingFromContentType(std::string_view value)
{
    std::optional<std::string> label = charsetParameter(value);
    return label ? encodingForHeaderLabel(*label) : std::string();
}

std::string headerEncoding(std::string_view charsetField, std::string_view head)
{
    std::string encoding = encodingForHeaderLabel(charsetField);
    if (!encoding.empty())
        return encoding;
    forEachLine(head, [&](std::string_view line) {
        if (!startsWithNoCase(line, "content-type:"))
            return true;
        encoding = encodingFromContentType(line.substr(13));
        return false;
    });
    return encoding;
}

CharsetDecision byteOrderMark(const std::uint8_t* bytes, std::size_t size)
{
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return {"UTF-8", CharsetSource::ByteOrderMark, 3};
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return {"UTF-16BE", CharsetSource::ByteOrderMark, 2};
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return {"UTF-16LE", CharsetSource::ByteOrderMark, 2};
    return {};
}

std::string prescanForEncoding(const std::uint8_t* bytes, std::size_t size)
{
    if (bytes == nullptr)
        return {};
    return Prescan(bytes, size).run();
}

CharsetDecision sniffCharset(const std::uint8_t* bytes, std::size_t size, std::string_view headerEncodingName)
{
    if (!headerEncodingName.empty())
        return {std::string(headerEncodingName), CharsetSource::Header, 0};
    if (bytes != nullptr) {
        CharsetDecision mark = byteOrderMark(bytes, size);
        if (!mark.encoding.empty())
            return mark;
        std::string declared = prescanForEncoding(bytes, size);
        if (!declared.empty())
            return {std::move(declared), CharsetSource::Meta, 0};
    }
    return {std::string(kDefaultEncoding), CharsetSource::Default, 0};
}

const std::vector<std::string>& chosenEncodings()
{
    static const std::vector<std::string> available = [] {
        static constexpr std::string_view kOffered[] = {
            "UTF-8",        "GB18030",      "GBK",          "Big5",         "Shift_JIS",
            "EUC-JP",       "ISO-2022-JP",  "EUC-KR",       "windows-1252", "ISO-8859-1",
            "ISO-8859-2",   "ISO-8859-15",  "windows-1250", "windows-1251", "KOI8-R",
            "KOI8-U",       "windows-1253", "windows-1254", "windows-1255", "windows-1256",
            "windows-1257", "windows-1258", "windows-874",  "UTF-16LE",     "UTF-16BE",
        };
        std::vector<std::string> names;
        for (std::string_view name : kOffered) {
            if (canDecode(name))
                names.emplace_back(name);
        }
        return names;
    }();
    return available;
}

} // namespace tolvane::net
