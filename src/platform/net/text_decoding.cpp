#include "platform/net/text_decoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/net/ascii_text.h"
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

// Widens the ASCII bytes at the start of p[0..n) into out; returns how many there were.
std::size_t widenAscii(const std::uint8_t* p, std::size_t n, char16_t* out)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (_mm_movemask_epi8(bytes) != 0)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; i + 8 <= n && allAscii8(p + i); i += 8) {
        for (int k = 0; k < 8; ++k)
            out[i + k] = p[i + k];
    }
    for (; i < n && p[i] < 0x80; ++i)
        out[i] = p[i];
    return i;
}

// Counts the units of UTF-8 text and whether any sequence was invalid.
std::size_t utf8Units(const std::uint8_t* p, const std::uint8_t* end, bool* sawInvalid)
{
    std::size_t units = 0;
    while (p < end) {
        if (end - p >= 8 && allAscii8(p)) {
            units += 8;
            p += 8;
            continue;
        }
        char32_t codePoint;
        bool invalid;
        p += decodeSequence(p, end, codePoint, invalid);
        if (invalid && sawInvalid != nullptr)
            *sawInvalid = true;
        units += codePoint >= 0x10000 ? 2 : 1;
    }
    return units;
}

enum class Decoder
{
    Utf8,
    UserDefined, // x-user-defined: bytes from 0x80 map to U+F780 onwards
    Iconv,
};

struct DecoderChoice
{
    Decoder kind = Decoder::Iconv;
    std::string iconvName;
    // A byte below 0x80 is always that ASCII character unless it follows a byte of 0x80 or above (a
    // trail byte). Runs of ASCII between multibyte sequences are then widened here, and only the
    // sequences themselves go through iconv: for mostly-ASCII HTML that is most of the page. Such
    // encodings also never hold a zero byte inside a character, so the text ends at the first zero byte.
    bool asciiTransparent = false;
};

// How an encoding's name is decoded. iconv's own names for the web's encodings: GBK pages routinely carry
// characters outside GBK, and GB18030 (the superset) decodes their valid text identically; Big5,
// Shift_JIS and EUC-KR are, as browsers decode them, Big5-HKSCS, Windows-31J and Windows-949.
DecoderChoice decoderFor(std::string_view encoding)
{
    struct Row
    {
        std::string_view encoding;
        const char* iconvName;
        bool asciiTransparent;
    };
    static constexpr Row kRows[] = {
        {"GBK", "GB18030", true},
        {"gb18030", "GB18030", true},
        {"Big5", "BIG5-HKSCS", true},
        {"Shift_JIS", "WINDOWS-31J", true},
        {"EUC-JP", "EUC-JP", true},
        {"EUC-KR", "CP949", true},
        {"ISO-2022-JP", "ISO-2022-JP", false},
        {"ISO-2022-KR", "ISO-2022-KR", false},
        {"ISO-2022-CN", "ISO-2022-CN", false},
        {"ISO-2022-CN-EXT", "ISO-2022-CN-EXT", false},
        {"HZ-GB-2312", "HZ", false},
        {"UTF-16LE", "UTF-16LE", false},
        {"UTF-16BE", "UTF-16BE", false},
        {"IBM866", "IBM866", true},
        {"ISO-8859-8-I", "ISO-8859-8", true},
        {"macintosh", "MACINTOSH", true},
        {"x-mac-cyrillic", "MAC-CYRILLIC", true},
        {"windows-874", "CP874", true},
    };
    if (equalsNoCase(encoding, "utf-8") || equalsNoCase(encoding, "utf8"))
        return {Decoder::Utf8, {}, true};
    if (equalsNoCase(encoding, "x-user-defined"))
        return {Decoder::UserDefined, {}, true};
    for (const Row& row : kRows) {
        if (equalsNoCase(encoding, row.encoding))
            return {Decoder::Iconv, row.iconvName, row.asciiTransparent};
    }
    // The single-byte families by their own names ("windows-1251", "ISO-8859-2", "KOI8-R") and the
    // East Asian ones a header may name in iconv's spelling ("cp936", "euc-tw"); any other name iconv
    // knows is decoded without the ASCII shortcut.
    DecoderChoice choice{Decoder::Iconv, {}, false};
    for (char c : encoding) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == ':';
        // Names reach iconv_open only in this plain form, so a suffix such as "//IGNORE" can never ride
        // in on a header.
        if (!plain)
            return {Decoder::Iconv, {}, false};
        choice.iconvName += c;
    }
    if (startsWithNoCase(encoding, "windows-125"))
        choice.iconvName = "CP125" + std::string(encoding.substr(11));
    for (std::string_view prefix :
         {"gb18030", "gbk", "gb2312", "cp936", "big5", "euc-", "iso-8859-", "iso8859", "cp125", "windows-125",
          "koi8-", "latin", "us-ascii", "ascii"}) {
        if (startsWithNoCase(encoding, prefix))
            choice.asciiTransparent = true;
    }
    return choice;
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
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// Collects decoded units in a small block that is appended to the sink when full, so that the sink's
// storage is written once, front to back.
class UnitWriter
{
public:
    // The last block goes to the sink by flush(), never by the destructor: an append that fails while an
    // exception is under way would end the program.
    explicit UnitWriter(TextSink& sink) : m_sink(sink) {}
    UnitWriter(const UnitWriter&) = delete;
    UnitWriter& operator=(const UnitWriter&) = delete;

    void put(char16_t unit)
    {
        if (m_used == kCapacity)
            flush();
        m_block[m_used++] = unit;
    }
    void putCodePoint(char32_t codePoint)
    {
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            put(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            put(static_cast<char16_t>(codePoint));
        }
    }
    // Widens the ASCII bytes at the start of [p, end); returns the first byte that is not ASCII (or end).
    const std::uint8_t* putAscii(const std::uint8_t* p, const std::uint8_t* end)
    {
        while (p < end) {
            if (m_used == kCapacity)
                flush();
            const std::size_t room =
                std::min<std::size_t>(kCapacity - m_used, static_cast<std::size_t>(end - p));
            const std::size_t done = widenAscii(p, room, m_block + m_used);
            m_used += done;
            p += done;
            if (done < room)
                break;
        }
        return p;
    }
    void flush()
    {
        if (m_used > 0)
            m_sink.append(m_block, m_used);
        m_used = 0;
    }
    // The free part of the block, flushed first when fewer than `atLeast` units are free: a decoder
    // writes there directly and then commits what it wrote.
    char16_t* space(std::size_t atLeast, std::size_t& room)
    {
        if (kCapacity - m_used < atLeast)
            flush();
        room = kCapacity - m_used;
        return m_block + m_used;
    }
    void commit(std::size_t units) { m_used += units; }
    // Converts one run of bytes through iconv; an invalid byte becomes U+FFFD and conversion goes on
    // after it. A sequence cut off by the end of the text becomes one U+FFFD; one cut off by the end of a
    // run (`moreFollows`: bytes that cannot continue it come next) is an invalid byte like any other.
    void convert(iconv_t cd, const std::uint8_t* bytes, std::size_t size, bool moreFollows)
    {
        char* in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes));
        std::size_t inLeft = size;
        while (inLeft > 0) {
            if (m_used == kCapacity)
                flush();
            char* out = reinterpret_cast<char*>(m_block + m_used);
            std::size_t outLeft = (kCapacity - m_used) * sizeof(char16_t);
            std::size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
            int error = errno;
            m_used = kCapacity - outLeft / sizeof(char16_t);
            if (rc != static_cast<std::size_t>(-1) || error == E2BIG)
                continue;
            put(static_cast<char16_t>(replacementCharacter));
            if (error != EILSEQ && !(error == EINVAL && moreFollows))
                break;
            ++in;
            --inLeft;
        }
        if (m_used == kCapacity)
            flush();
        char* out = reinterpret_cast<char*>(m_block + m_used);
        std::size_t outLeft = (kCapacity - m_used) * sizeof(char16_t);
        iconv(cd, nullptr, nullptr, &out, &outLeft);
        m_used = kCapacity - outLeft / sizeof(char16_t);
    }

private:
    static constexpr std::size_t kCapacity = 16384;
    TextSink& m_sink;
    char16_t m_block[kCapacity];
    std::size_t m_used = 0;
};

void decodeUtf8Bytes(const std::uint8_t* p, const std::uint8_t* end, UnitWriter& writer)
{
    while (p < end) {
        p = writer.putAscii(p, end);
        if (p == end)
            break;
        // Runs of two- and three-byte sequences (most non-Latin text) are decoded here without a call
        // per character; anything else, and anything invalid, goes through decodeSequence.
        std::size_t room = 0;
        char16_t* out = writer.space(64, room);
        char16_t* const outStart = out;
        char16_t* const outEnd = out + room - 2;
        while (out < outEnd && end - p >= 3) {
            const std::uint8_t lead = p[0];
            if (lead < 0x80)
                break;
            if ((lead & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
                const char16_t unit =
                    static_cast<char16_t>(((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
                // Overlong forms and surrogates are not characters.
                if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF))
                    break;
                *out++ = unit;
                p += 3;
            } else if (lead >= 0xC2 && lead <= 0xDF && (p[1] & 0xC0) == 0x80) {
                *out++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (p[1] & 0x3F));
                p += 2;
            } else {
                break;
            }
        }
        writer.commit(static_cast<std::size_t>(out - outStart));
        if (p == end || *p < 0x80 || out != outStart)
            continue;
        char32_t codePoint;
        bool invalid;
        p += decodeSequence(p, end, codePoint, invalid);
        writer.putCodePoint(codePoint);
    }
}

// The two-byte characters of an East Asian encoding, each decoded once through iconv, so that most of a
// CJK page is decoded by a table lookup. A pair is in the table only when iconv takes both bytes as one
// character and gives one unit for it; 0 marks every other pair (a longer sequence, a single-byte
// character before another, an invalid pair), which is left to iconv.
class PairTable
{
public:
    // The table of an encoding that has one, made on first use; null for the others.
    static const PairTable* of(const std::string& iconvName)
    {
        static constexpr const char* kDoubleByte[] = {"GB18030", "BIG5-HKSCS", "WINDOWS-31J", "CP949",
                                                      "EUC-JP"};
        if (std::none_of(std::begin(kDoubleByte), std::end(kDoubleByte),
                         [&](const char* name) { return iconvName == name; }))
            return nullptr;
        static std::mutex mutex;
        static std::map<std::string, std::unique_ptr<PairTable>> tables;
        std::lock_guard lock(mutex);
        std::unique_ptr<PairTable>& table = tables[iconvName];
        if (!table)
            table = std::make_unique<PairTable>(iconvName.c_str());
        return table->m_units.empty() ? nullptr : table.get();
    }

    explicit PairTable(const char* iconvName)
    {
        IconvHandle handle(iconvName);
        if (!handle.ok())
            return;
        m_units.assign(128 * 256, 0);
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                char16_t units[4] = {};
                char* in = pair;
                std::size_t inLeft = 2;
                char* out = reinterpret_cast<char*>(units);
                std::size_t outLeft = sizeof units;
                iconv(handle.cd, nullptr, nullptr, nullptr, nullptr);
                const std::size_t rc = iconv(handle.cd, &in, &inLeft, &out, &outLeft);
                if (rc == static_cast<std::size_t>(-1) || inLeft != 0)
                    continue;
                iconv(handle.cd, nullptr, nullptr, &out, &outLeft);
                const std::size_t produced = (sizeof units - outLeft) / sizeof(char16_t);
                if (produced == 1 && units[0] != 0 && (units[0] < 0xD800 || units[0] > 0xDFFF))
                    m_units[(lead - 0x80) * 256 + trail] = units[0];
            }
        }
    }

    char16_t lookup(std::uint8_t lead, std::uint8_t trail) const
    {
        return lead >= 0x80 ? m_units[(lead - 0x80) * 256u + trail] : char16_t(0);
    }

private:
    std::vector<char16_t> m_units;
};

void decodeWithIconv(iconv_t cd, const DecoderChoice& choice, const std::uint8_t* bytes, std::size_t size,
                     UnitWriter& writer)
{
    if (!choice.asciiTransparent) {
        writer.convert(cd, bytes, size, false);
        return;
    }
    const PairTable* pairs = PairTable::of(choice.iconvName);
    const std::uint8_t* p = bytes;
    const std::uint8_t* end = bytes + size;
    while (p < end) {
        p = writer.putAscii(p, end);
        if (p == end)
            break;
        // The multibyte run ends at an ASCII byte that follows an ASCII byte: a trail byte always follows
        // a byte of 0x80 or above. A run starts on a character's first byte, and so does every pair
        // the table decodes; the rest of the run from the first pair it does not know goes to iconv.
        const std::uint8_t* runEnd = p + 1;
        while (runEnd < end && (*runEnd >= 0x80 || runEnd[-1] >= 0x80))
            ++runEnd;
        if (pairs != nullptr) {
            while (p < runEnd) {
                // On a character's first byte, a byte below 0x80 is that character: the digit or letter
                // that ends most runs needs no call of iconv.
                if (*p < 0x80) {
                    writer.put(*p++);
                    continue;
                }
                const char16_t unit = runEnd - p >= 2 ? pairs->lookup(p[0], p[1]) : char16_t(0);
                if (unit == 0)
                    break;
                writer.put(unit);
                p += 2;
            }
        }
        if (p < runEnd)
            writer.convert(cd, p, static_cast<std::size_t>(runEnd - p), runEnd < end);
        p = runEnd;
    }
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
        appendUtf8(out, c);
    }
    return out;
}

void appendUtf8(std::string& out, char32_t c)
{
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

std::size_t utf16Length(std::string_view utf8)
{
    auto p = reinterpret_cast<const std::uint8_t*>(utf8.data());
    return utf8Units(p, p + utf8.size(), nullptr);
}

void U16StringSink::start(std::size_t units)
{
    // Storage that must grow is given up first, so that the new room is what this text needs: growing a
    // string in place would double what it had, and both would exist while the text moves.
    if (units > m_text.capacity())
        std::u16string().swap(m_text);
    m_text.clear();
    m_text.reserve(units);
    adviseHugePages(m_text.data(), units * sizeof(char16_t));
}

bool canDecode(std::string_view encoding)
{
    const DecoderChoice choice = decoderFor(encoding);
    if (choice.kind != Decoder::Iconv)
        return true;
    return !choice.iconvName.empty() && IconvHandle(choice.iconvName.c_str()).ok();
}

bool decodeInto(const std::uint8_t* bytes, std::size_t size, std::string_view encoding, TextSink& sink)
{
    static const std::uint8_t empty = 0;
    if (bytes == nullptr) {
        bytes = &empty;
        size = 0;
    }
    const DecoderChoice choice = decoderFor(encoding);
    std::optional<IconvHandle> handle;
    if (choice.kind == Decoder::Iconv) {
        if (choice.iconvName.empty())
            return false;
        handle.emplace(choice.iconvName.c_str());
        if (!handle->ok())
            return false;
    }
    // Where a zero byte is always the zero character, the text ends before it and nothing after it
    // needs decoding.
    if (choice.asciiTransparent) {
        if (const void* zero = std::memchr(bytes, 0, size))
            size = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes);
    }
    // One unit per byte covers every encoding offered here (a UTF-16 body needs half); pages of the
    // room that are never written cost nothing.
    sink.start(size);
    {
        UnitWriter writer(sink);
        switch (choice.kind) {
        case Decoder::Utf8:
            decodeUtf8Bytes(bytes, bytes + size, writer);
            break;
        case Decoder::UserDefined:
            for (std::size_t i = 0; i < size; ++i)
                writer.put(bytes[i] < 0x80 ? bytes[i] : static_cast<char16_t>(0xF780 + bytes[i] - 0x80));
            break;
        case Decoder::Iconv:
            decodeWithIconv(handle->cd, choice, bytes, size, writer);
            break;
        }
        writer.flush();
    }
    if (!choice.asciiTransparent) {
        const std::u16string_view text = sink.text();
        const std::size_t zero = text.find(u'\0');
        if (zero != std::u16string_view::npos)
            sink.truncate(zero);
    }
    return true;
}

std::u16string decodeUtf8(const std::uint8_t* bytes, std::size_t size)
{
    std::u16string text;
    U16StringSink sink(text);
    decodeInto(bytes, size, "UTF-8", sink);
    return text;
}

std::u16string decodeHeaderBytes(std::string_view bytes)
{
    auto p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    bool invalid = false;
    utf8Units(p, p + bytes.size(), &invalid);
    std::u16string text;
    U16StringSink sink(text);
    if (invalid && decodeInto(p, bytes.size(), "GB18030", sink))
        return text;
    decodeInto(p, bytes.size(), "UTF-8", sink);
    return text;
}

} // namespace tolvane::net
