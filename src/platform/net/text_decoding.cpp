#include "platform/net/text_decoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

#include "platform/net/memory_advice.h"

namespace tolvane::net {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// Decodes one UTF-8 sequence at p (p < end). Returns the bytes consumed: a whole valid sequence, or for
// an invalid one its longest valid prefix (at least one byte), in which case *invalid is set.
inline std::size_t decodeSequence(const std::uint8_t* p, const std::uint8_t* end, char32_t& codePoint,
                                  bool& invalid)
{
    const std::uint8_t lead = p[0];
    invalid = false;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F; // U+D800..U+DFFF are not characters
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        invalid = true;
        codePoint = replacementCharacter;
        return 1;
    }
    std::size_t i = 1;
    for (; i < length; ++i) {
        if (p + i >= end)
            break;
        const std::uint8_t byte = p[i];
        if (byte < low || byte > high)
            break;
        low = 0x80;
        high = 0xBF;
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    if (i < length) {
        invalid = true;
        codePoint = replacementCharacter;
    }
    return i;
}

inline bool allAscii8(const std::uint8_t* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

// One pass of the UTF-8 decoder: counts the units when out is null, else writes them.
std::size_t utf8Pass(const std::uint8_t* p, const std::uint8_t* end, char16_t* out, bool* sawInvalid)
{
    std::size_t units = 0;
    while (p < end) {
        if (end - p >= 8 && allAscii8(p)) {
            if (out != nullptr) {
                for (int i = 0; i < 8; ++i)
                    out[units + i] = p[i];
            }
            units += 8;
            p += 8;
            continue;
        }
        char32_t codePoint;
        bool invalid;
        p += decodeSequence(p, end, codePoint, invalid);
        if (invalid && sawInvalid != nullptr)
            *sawInvalid = true;
        if (codePoint >= 0x10000) {
            if (out != nullptr) {
                codePoint -= 0x10000;
                out[units] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
                out[units + 1] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
            }
            units += 2;
        } else {
            if (out != nullptr)
                out[units] = static_cast<char16_t>(codePoint);
            units += 1;
        }
    }
    return units;
}

void truncateAtZero(std::u16string& text)
{
    std::size_t zero = text.find(u'\0');
    if (zero != std::u16string::npos)
        text.resize(zero);
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The iconv name for a charset label, or empty when the label cannot name a charset. Labels reach
// iconv_open only in this plain form, so a suffix such as "//IGNORE" can never ride in on a header.
std::string iconvNameFor(std::u16string_view charset)
{
    std::string name;
    for (char16_t c : charset) {
        bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                     c == u'-' || c == u'_' || c == u'.' || c == u':';
        if (!plain)
            return {};
        name += asciiLower(static_cast<char>(c));
    }
    // Pages labelled GB2312 or GBK routinely carry characters outside those sets; GB18030 is the superset
    // of both and decodes their valid text identically, as browsers do.
    if (name == "gb2312" || name == "gbk" || name == "x-gbk" || name == "cp936" || name == "gb_2312-80")
        return "GB18030";
    return name;
}

// Charsets in which a byte below 0x80 is always that ASCII character unless it follows a byte of 0x80
// or above (a trail byte). Runs of ASCII between multibyte sequences are then widened here, and only
// the sequences themselves go through iconv: for mostly-ASCII HTML that is most of the page.
bool asciiTransparent(const std::string& name)
{
    for (const char* prefix : {"gb18030", "big5", "euc-", "euc", "iso-8859-", "iso8859", "windows-125",
                               "cp125", "koi8-", "latin", "us-ascii", "ascii"}) {
        if (name.rfind(prefix, 0) == 0)
            return true;
    }
    return name == "GB18030";
}

struct IconvHandle
{
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    explicit IconvHandle(const char* from) : cd(iconv_open("UTF-16LE", from)) {}
    ~IconvHandle()
    {
        if (ok())
            iconv_close(cd);
    }
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// Collects decoded units in a small block that is appended to the text when full, so that the text is
// written once, front to back, and never reallocated while it stays within its reserve.
class UnitWriter
{
public:
    explicit UnitWriter(std::u16string& text) : text(text) {}
    ~UnitWriter() { flush(); }

    void put(char16_t unit)
    {
        if (used == capacity)
            flush();
        block[used++] = unit;
    }
    void flush()
    {
        text.append(block, used);
        used = 0;
    }
    // Converts one run of bytes through iconv; an invalid byte becomes U+FFFD and conversion goes on
    // after it, a sequence cut off at the end of the run becomes one U+FFFD.
    void convert(iconv_t cd, const std::uint8_t* bytes, std::size_t size)
    {
        char* in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes));
        std::size_t inLeft = size;
        while (inLeft > 0) {
            if (used == capacity)
                flush();
            char* out = reinterpret_cast<char*>(block + used);
            std::size_t outLeft = (capacity - used) * sizeof(char16_t);
            std::size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
            int error = errno;
            used = capacity - outLeft / sizeof(char16_t);
            if (rc != static_cast<std::size_t>(-1) || error == E2BIG)
                continue;
            put(static_cast<char16_t>(replacementCharacter));
            if (error != EILSEQ)
                break;
            ++in;
            --inLeft;
        }
        char* out = reinterpret_cast<char*>(block + used);
        std::size_t outLeft = (capacity - used) * sizeof(char16_t);
        iconv(cd, nullptr, nullptr, &out, &outLeft);
        used = capacity - outLeft / sizeof(char16_t);
    }

private:
    static constexpr std::size_t capacity = 16384;
    std::u16string& text;
    char16_t block[capacity];
    std::size_t used = 0;
};

std::optional<std::u16string> decodeWithIconv(const std::uint8_t* bytes, std::size_t size, const char* name)
{
    IconvHandle handle(name);
    if (!handle.ok())
        return std::nullopt;
    std::u16string text;
    // A reserve of one unit per byte covers these charsets; pages past what is written cost nothing.
    text.reserve(size + 1);
    adviseHugePages(text.data(), (size + 1) * sizeof(char16_t));
    {
        UnitWriter writer(text);
        if (!asciiTransparent(name)) {
            writer.convert(handle.cd, bytes, size);
            writer.flush();
            return text;
        }
        std::size_t position = 0;
        while (position < size) {
            while (position + 8 <= size && allAscii8(bytes + position)) {
                for (int i = 0; i < 8; ++i)
                    writer.put(bytes[position + i]);
                position += 8;
            }
            while (position < size && bytes[position] < 0x80)
                writer.put(bytes[position++]);
            if (position == size)
                break;
            // The multibyte run ends at an ASCII byte that follows an ASCII byte: a trail byte always
            // follows a byte of 0x80 or above.
            std::size_t end = position + 1;
            while (end < size && (bytes[end] >= 0x80 || bytes[end - 1] >= 0x80))
                ++end;
            writer.convert(handle.cd, bytes + position, end - position);
            position = end;
        }
    }
    return text;
}

} // namespace

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = replacementCharacter;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view utf8)
{
    auto p = reinterpret_cast<const std::uint8_t*>(utf8.data());
    return utf8Pass(p, p + utf8.size(), nullptr, nullptr);
}

std::u16string decodeUtf8(const std::uint8_t* bytes, std::size_t size)
{
    const std::uint8_t* end = static_cast<const std::uint8_t*>(std::memchr(bytes, 0, size));
    if (end == nullptr)
        end = bytes + size;
    std::u16string text;
    // Two passes: counting first keeps the text at its exact size, which matters for bodies of 100 MB.
    std::size_t units = utf8Pass(bytes, end, nullptr, nullptr);
    text.reserve(units);
    adviseHugePages(text.data(), units * sizeof(char16_t));
    text.resize(units);
    utf8Pass(bytes, end, text.data(), nullptr);
    return text;
}

std::optional<std::u16string> decodeBody(const std::uint8_t* bytes, std::size_t size,
                                         std::u16string_view charset)
{
    static const std::uint8_t empty = 0;
    if (bytes == nullptr) {
        bytes = &empty;
        size = 0;
    }
    bool utf8 = charset.size() >= 5;
    for (std::size_t i = 0; utf8 && i < 5; ++i)
        utf8 = asciiLower(static_cast<char>(charset[i] < 0x80 ? charset[i] : 0)) == "utf-8"[i];
    std::string name = iconvNameFor(charset);
    if (utf8 || name == "utf8")
        return decodeUtf8(bytes, size);

    if (!name.empty()) {
        std::optional<std::u16string> text = decodeWithIconv(bytes, size, name.c_str());
        if (text) {
            truncateAtZero(*text);
            return text;
        }
    }
    std::optional<std::u16string> text = decodeWithIconv(bytes, size, "GB18030");
    if (text)
        truncateAtZero(*text);
    return text;
}

std::u16string decodeHeaderBytes(std::string_view bytes)
{
    auto p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    bool invalid = false;
    utf8Pass(p, p + bytes.size(), nullptr, &invalid);
    if (!invalid)
        return decodeUtf8(p, bytes.size());
    std::optional<std::u16string> text = decodeWithIconv(p, bytes.size(), "GB18030");
    if (!text)
        return decodeUtf8(p, bytes.size());
    truncateAtZero(*text);
    return *text;
}

} // namespace tolvane::net
