#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::net {

// How the charset a body was decoded with was found.
enum class CharsetSource
{
    Header,        // the response's header named it
    ByteOrderMark, // the body starts with a byte order mark
    Meta,          // a <meta charset> or <meta http-equiv="Content-Type"> in the body's first 1024 bytes
    Default,       // nothing named one: GB18030, the legacy encoding of the program's Chinese users
    Chosen,        // the caller or the user chose it
};

// The charset to decode a body with. `encoding` is an encoding's name as the web knows it ("UTF-8",
// "GBK", "Shift_JIS", "windows-1252"), or a name iconv knows that a header gave.
struct CharsetDecision
{
    std::string encoding;
    CharsetSource source = CharsetSource::Default;
    std::size_t byteOrderMarkLength = 0; // bytes at the start that are the mark, not text

    friend bool operator==(const CharsetDecision&, const CharsetDecision&) = default;
};

inline constexpr std::string_view kDefaultEncoding = "GB18030";

// The encoding a label names in the web's table of encoding labels ("gb2312", "x-gbk" -> "GBK";
// "latin1" -> "windows-1252"), after trimming white space and ignoring case; empty for a label the table
// does not know.
std::string encodingForLabel(std::string_view label);

// The encoding a charset label from a response header names: a label that starts with "utf-8" is UTF-8,
// then the web's table, then any other plain name iconv can decode ("cp936"); empty when none.
std::string encodingForHeaderLabel(std::string_view label);

// The charset parameter of a Content-Type value as browsers read it, quoted (charset="gbk") and spaced
// (charset = UTF-8) forms included; its encoding, or empty.
std::string encodingFromContentType(std::string_view value);

// The encoding a response head names: the label `charsetField` (what the header pattern found) when it
// names one, else the charset parameter of the head's first Content-Type line. Empty when neither does.
std::string headerEncoding(std::string_view charsetField, std::string_view head);

// The encoding a byte order mark at the start of the body names, with the mark's length; empty when the
// body starts with none.
CharsetDecision byteOrderMark(const std::uint8_t* bytes, std::size_t size);

// The encoding the body's first 1024 bytes declare in a meta element (or a UTF-16 XML declaration), read
// the way an HTML parser prescans a byte stream before it decodes; empty when they declare none.
std::string prescanForEncoding(const std::uint8_t* bytes, std::size_t size);

// The charset a body is decoded with when nobody chose one: the header's encoding always wins, then a
// byte order mark, then a meta declaration, then GB18030.
CharsetDecision sniffCharset(const std::uint8_t* bytes, std::size_t size,
                             std::string_view headerEncodingName);

// The encodings a user may choose from for a body, in the order a menu shows them: the ones a user of
// such a tool meets, as far as this system's iconv decodes them.
const std::vector<std::string>& chosenEncodings();

} // namespace tolvane::net
