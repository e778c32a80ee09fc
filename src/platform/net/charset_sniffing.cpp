#include "platform/net/charset_sniffing.h"

#include <algorithm>
#include <optional>

#include "platform/net/ascii_text.h"
#include "platform/net/charset_detection.h"
#include "platform/net/charset_label_table.h"
#include "platform/net/text_decoding.h"
#include "platform/net/translate_noop.h"
#include "platform/net/utf8_check.h"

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

// The prescan of an HTML byte stream for its encoding declaration, over at most `limit` bytes. Running out
// of bytes anywhere ends it without a result.
class Prescan
{
public:
    Prescan(const std::uint8_t* bytes, std::size_t size, std::size_t limit)
        : m_bytes(bytes), m_end(std::min(size, limit))
    {}

    // The prescan browsers run over the first 1024 bytes: every meta element counts, wherever it stands.
    std::string run();
    // The same reading, but only while the document is in its head: it ends without a result at the
    // first tag or text that belongs to the body, and skips what scripts, styles and titles hold.
    std::string runInHead();

private:
    struct Attribute
    {
        std::string name;
        std::string value;
    };

    bool at(std::size_t offset, std::string_view text, bool foldCase) const;
    bool isSpaceOrSlash(std::size_t position) const;
    bool isLetter(std::size_t position) const;
    // Past a comment that starts at m_position; false when it does not end within the bytes.
    bool skipComment();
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

bool Prescan::isLetter(std::size_t position) const
{
    if (position >= m_end)
        return false;
    const std::uint8_t c = m_bytes[position];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool Prescan::skipComment()
{
    // The comment ends at the first "-->", whose dashes may be those of "<!--".
    std::size_t p = m_position + 2;
    while (p + 2 < m_end && !at(p, "-->", false))
        ++p;
    if (p + 2 >= m_end)
        return false;
    m_position = p + 3;
    return true;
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
            if (!skipComment())
                return {};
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
        if (m_bytes[m_position] == '<' && isLetter(letter)) {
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

// Elements the HTML parser keeps in the head; any other start tag opens the body.
bool belongsInHead(std::string_view name)
{
    static constexpr std::string_view kHeadElements[] = {
        "base",     "basefont", "bgsound", "head",  "html",     "link", "meta",
        "noframes", "noscript", "script",  "style", "template", "title"};
    return std::find(std::begin(kHeadElements), std::end(kHeadElements), name) != std::end(kHeadElements);
}

// Elements whose content is text to the parser, not tags: a "<div>" in a script's string or a
// "<meta charset>" in a title is neither body content nor a declaration.
bool holdsOnlyText(std::string_view name)
{
    return name == "script" || name == "style" || name == "title" || name == "noscript" || name == "noframes";
}

std::string Prescan::runInHead()
{
    while (m_position < m_end) {
        const std::uint8_t c = m_bytes[m_position];
        if (at(m_position, "<!--", false)) {
            if (!skipComment())
                return {};
            continue;
        }
        if (at(m_position, "<meta", true) && isSpaceOrSlash(m_position + 5)) {
            m_position += 5;
            std::string encoding = meta();
            if (!encoding.empty())
                return encoding;
            if (m_position < m_end && m_bytes[m_position] == '>')
                ++m_position; // a meta that declares nothing (a viewport, a description)
            continue;
        }
        const bool closing = at(m_position, "</", false);
        const std::size_t letter = m_position + (closing ? 2 : 1);
        if (c == '<' && isLetter(letter)) {
            std::size_t nameEnd = letter;
            while (nameEnd < m_end && !isSpaceOrSlash(nameEnd) && m_bytes[nameEnd] != '>')
                ++nameEnd;
            const std::string name =
                lowered(std::string_view(reinterpret_cast<const char*>(m_bytes) + letter, nameEnd - letter));
            // </head> ends the head, and so does any tag of the body.
            if (!belongsInHead(name) || (closing && (name == "head" || name == "html")))
                return {};
            m_position = nameEnd;
            while (getAttribute()) {
            }
            if (m_position >= m_end)
                return {};
            ++m_position; // past ">"
            if (!closing && holdsOnlyText(name)) {
                // On to the element's end tag; the loop reads that tag next.
                const std::string endTag = "</" + name;
                while (m_position < m_end &&
                       !(at(m_position, endTag, true) && (isSpaceOrSlash(m_position + endTag.size()) ||
                                                          (m_position + endTag.size() < m_end &&
                                                           m_bytes[m_position + endTag.size()] == '>'))))
                    ++m_position;
            }
            continue;
        }
        if (at(m_position, "<!", false) || at(m_position, "</", false) || at(m_position, "<?", false)) {
            const std::uint8_t* end = std::find(m_bytes + m_position + 2, m_bytes + m_end, '>');
            if (end == m_bytes + m_end)
                return {};
            m_position = static_cast<std::size_t>(end - m_bytes) + 1;
            continue;
        }
        // Text, white space aside, is the body's.
        if (!isAsciiWhitespace(static_cast<char>(c)))
            return {};
        ++m_position;
    }
    return {};
}

enum class MediaKind
{
    Json,
    Xml,
    Other
};

MediaKind mediaKind(std::string_view mediaType)
{
    auto endsWith = [&](std::string_view suffix) {
        return mediaType.size() >= suffix.size() &&
               mediaType.substr(mediaType.size() - suffix.size()) == suffix;
    };
    if (mediaType == "application/json" || endsWith("+json"))
        return MediaKind::Json;
    if (mediaType == "text/xml" || mediaType == "application/xml" || endsWith("+xml"))
        return MediaKind::Xml;
    return MediaKind::Other;
}

// How many bytes at the end of the body start a character whose rest never came (a transfer cut short,
// a bound on the body's size): 0 when the body ends on a whole character.
std::size_t cutOffCharacter(const std::uint8_t* bytes, std::size_t size)
{
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const std::uint8_t byte = bytes[size - back];
        if (byte < 0x80)
            return 0;
        if (byte < 0xC0)
            continue; // a continuation byte: its lead is further back
        if (byte < 0xC2 || byte > 0xF4)
            return 0; // no lead that UTF-8 allows
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        if (needed <= back)
            return 0;
        if (back >= 2) {
            // The second byte must be one this lead allows.
            const std::uint8_t second = bytes[size - back + 1];
            const std::uint8_t low = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
            const std::uint8_t high = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
            if (second < low || second > high)
                return 0;
        }
        return back;
    }
    return 0;
}

// The body's UTF-8 check, its last character possibly cut off.
Utf8Check checkBodyUtf8(const std::uint8_t* bytes, std::size_t size)
{
    const std::size_t cut = cutOffCharacter(bytes, size);
    const Utf8Check check = checkUtf8(bytes, size - cut);
    return check == Utf8Check::Ascii && cut > 0 ? Utf8Check::Utf8 : check;
}

} // namespace

const char* charsetSourceName(CharsetSource source)
{
    switch (source) {
    case CharsetSource::Header:
        return TOLVANE_TRANSLATE_NOOP("CharsetSource", "响应头");
    case CharsetSource::ByteOrderMark:
        return TOLVANE_TRANSLATE_NOOP("CharsetSource", "BOM");
    case CharsetSource::Meta:
        return TOLVANE_TRANSLATE_NOOP("CharsetSource", "meta");
    case CharsetSource::XmlDeclaration:
        return TOLVANE_TRANSLATE_NOOP("CharsetSource", "XML 声明");
    case CharsetSource::JsonType:
        return TOLVANE_TRANSLATE_NOOP("CharsetSource", "JSON");
    case CharsetSource::ValidUtf8:
        return TOLVANE_TRANSLATE_NOOP("CharsetSource", "校验");
    case CharsetSource::Detected:
        return TOLVANE_TRANSLATE_NOOP("CharsetSource", "检测");
    case CharsetSource::Default:
        return TOLVANE_TRANSLATE_NOOP("CharsetSource", "默认");
    case CharsetSource::Chosen:
        return TOLVANE_TRANSLATE_NOOP("CharsetSource", "手动选择");
    }
    return "";
}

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

std::string mediaTypeFromHead(std::string_view head)
{
    std::string type;
    forEachLine(head, [&](std::string_view line) {
        if (!startsWithNoCase(line, "content-type:"))
            return true;
        std::string_view value = line.substr(13);
        value = trimmedWhitespace(value.substr(0, value.find(';')));
        type = lowered(value);
        return false;
    });
    return type;
}

std::string prescanForEncoding(const std::uint8_t* bytes, std::size_t size)
{
    if (bytes == nullptr)
        return {};
    std::string declared = Prescan(bytes, size, 1024).run();
    if (!declared.empty() || size <= 1024)
        return declared;
    return Prescan(bytes, size, kHeadScanBytes).runInHead();
}

std::string xmlDeclarationEncoding(const std::uint8_t* bytes, std::size_t size)
{
    if (bytes == nullptr)
        return {};
    const std::string_view text(reinterpret_cast<const char*>(bytes), std::min<std::size_t>(size, 1024));
    if (text.substr(0, 6) == std::string_view("<\0?\0x\0", 6))
        return "UTF-16LE";
    if (text.substr(0, 6) == std::string_view("\0<\0?\0x", 6))
        return "UTF-16BE";
    // XML allows nothing before its declaration; a feed with a blank line first is still read as meant.
    std::size_t start = 0;
    while (start < text.size() && isAsciiWhitespace(text[start]))
        ++start;
    if (text.substr(start, 5) != "<?xml" || start + 5 >= text.size() || !isAsciiWhitespace(text[start + 5]))
        return {};
    const std::size_t close = text.find("?>", start);
    if (close == std::string_view::npos)
        return {};
    const std::string_view declaration = text.substr(start + 5, close - start - 5);
    std::size_t p = declaration.find("encoding");
    if (p == std::string_view::npos)
        return {};
    p += 8;
    while (p < declaration.size() && isAsciiWhitespace(declaration[p]))
        ++p;
    if (p >= declaration.size() || declaration[p] != '=')
        return {};
    ++p;
    while (p < declaration.size() && isAsciiWhitespace(declaration[p]))
        ++p;
    if (p >= declaration.size() || (declaration[p] != '"' && declaration[p] != '\''))
        return {};
    const std::size_t end = declaration.find(declaration[p], p + 1);
    if (end == std::string_view::npos)
        return {};
    std::string encoding = encodingForHeaderLabel(declaration.substr(p + 1, end - p - 1));
    // Bytes that read as ASCII cannot be UTF-16, whatever the declaration says.
    if (encoding == "UTF-16LE" || encoding == "UTF-16BE")
        return "UTF-8";
    return encoding;
}

CharsetDecision sniffCharset(const std::uint8_t* bytes, std::size_t size, std::string_view headerEncodingName,
                             std::string_view mediaType)
{
    const MediaKind kind = mediaKind(mediaType);
    if (kind == MediaKind::Json && bytes != nullptr) {
        // JSON is UTF-8 by its standard, whatever the header says; a byte order mark still wins. JSON that
        // is not UTF-8 (an old API's GBK) is read as any other body would be.
        CharsetDecision mark = byteOrderMark(bytes, size);
        if (!mark.encoding.empty())
            return mark;
        // JSON text starts with ASCII, so a zero among its first four bytes is UTF-16 or UTF-32 without a
        // mark, as older JSON allowed: the header's charset says which.
        const std::uint8_t* const pastFourth = bytes + std::min<std::size_t>(size, 4);
        const bool wide = std::find(bytes, pastFourth, 0) != pastFourth;
        if (!wide && checkBodyUtf8(bytes, size) != Utf8Check::Invalid)
            return {"UTF-8", CharsetSource::JsonType, 0};
    }
    if (!headerEncodingName.empty())
        return {std::string(headerEncodingName), CharsetSource::Header, 0};
    if (bytes != nullptr) {
        CharsetDecision mark = byteOrderMark(bytes, size);
        if (!mark.encoding.empty())
            return mark;
        if (kind == MediaKind::Xml) {
            std::string declared = xmlDeclarationEncoding(bytes, size);
            if (!declared.empty())
                return {std::move(declared), CharsetSource::XmlDeclaration, 0};
        } else if (kind == MediaKind::Other) {
            std::string declared = prescanForEncoding(bytes, size);
            if (!declared.empty())
                return {std::move(declared), CharsetSource::Meta, 0};
        }
        // (JSON that got here is not UTF-8.)
        const Utf8Check utf8 = kind == MediaKind::Json ? Utf8Check::Invalid : checkBodyUtf8(bytes, size);
        if (utf8 == Utf8Check::Utf8)
            return {"UTF-8", CharsetSource::ValidUtf8, 0};
        if (utf8 == Utf8Check::Invalid) {
            std::string detected = detectLegacyEncoding(bytes, size);
            if (!detected.empty())
                return {std::move(detected), CharsetSource::Detected, 0};
        }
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
