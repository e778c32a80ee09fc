#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::net {

// How the charset a body was decoded with was found, in the order the rules are tried.
enum class CharsetSource
{
    Header,         // the response's header named it
    ByteOrderMark,  // the body starts with a byte order mark
    Meta,           // a <meta charset> or <meta http-equiv="Content-Type"> (see prescanForEncoding)
    XmlDeclaration, // an XML type's body declares it: <?xml version="1.0" encoding="..."?>
    JsonType,       // a JSON type, whose text is UTF-8 (when its bytes are)
    ValidUtf8,      // nothing named one, and the body is valid UTF-8 beyond ASCII
    Detected,       // nothing named one, and uchardet recognised a legacy encoding
    Default,        // nothing named or recognised one: GB18030, the legacy encoding of the program's users
    Chosen,         // the caller or the user chose it
};

// The context under which the names of the sources are kept for translation.
inline constexpr const char* kCharsetSourceContext = "CharsetSource";

// The source's name as the status line shows it beside the charset, untranslated (kCharsetSourceContext).
const char* charsetSourceName(CharsetSource source);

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

// The media type of a head's first Content-Type line ("text/html"), in lower case without parameters;
// empty when there is none.
std::string mediaTypeFromHead(std::string_view head);

// The encoding an HTML body declares in a meta element (or a UTF-16 XML declaration), read the way an
// HTML parser prescans a byte stream before it decodes: first over the body's first 1024 bytes, as
// browsers do; then, where those declare nothing, on while the document is still in its head (until
// </head>, the first tag or text of the body, or kHeadScanBytes), so that a declaration after long
// comments, scripts or styles counts too. Empty when none is found.
std::string prescanForEncoding(const std::uint8_t* bytes, std::size_t size);

// How far the prescan reads on in the head. Real heads, inline scripts and styles included, fit well
// within it; the bound keeps a document that never leaves its head (one endless script, a page cut off
// in its head) from being read to its end for a declaration that would come too late anyway.
inline constexpr std::size_t kHeadScanBytes = 64 * 1024;

// The encoding an XML declaration at the start of the body names (<?xml version="1.0" encoding="gbk"?>),
// or UTF-16 for a declaration in UTF-16 without a byte order mark; empty when there is none.
std::string xmlDeclarationEncoding(const std::uint8_t* bytes, std::size_t size);

// The charset a body is decoded with when nobody chose one. `mediaType` is the response's, as
// mediaTypeFromHead gives it. In order:
//   JSON types (application/json, */*+json): a byte order mark, then UTF-8 when the bytes are UTF-8;
//   the header's encoding;
//   a byte order mark;
//   XML types (text/xml, application/xml, */*+xml): the XML declaration; any other type: a meta
//   declaration;
//   UTF-8 when the bytes are UTF-8 beyond ASCII (the last character may be cut off by the end);
//   a legacy encoding uchardet recognises (detectLegacyEncoding) where the bytes are not UTF-8;
//   GB18030.
CharsetDecision sniffCharset(const std::uint8_t* bytes, std::size_t size, std::string_view headerEncodingName,
                             std::string_view mediaType = {});

// The encodings a user may choose from for a body, in the order a menu shows them: the ones a user of
// such a tool meets, as far as this system's iconv decodes them.
const std::vector<std::string>& chosenEncodings();

} // namespace tolvane::net
