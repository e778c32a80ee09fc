// libFuzzer target for reading a body as text: the charset prescan (the first 1024 bytes, then on in the
// head), the XML declaration, the UTF-8 check, detection, the choice of charset, and decoding by UTF-8
// and by a few iconv encodings (with and without the ASCII shortcut). The UTF-8 check 32 bytes a step
// must agree with the check a byte at a time; the UTF-8 decoder must give exactly as many units as it
// counts for a URL, and every text must stop before its first zero unit.
//
// Input: one byte that picks the header's encoding and the response's media type, then the body's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/net/charset_sniffing.h"
#include "platform/net/text_decoding.h"
#include "platform/net/utf8_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tolvane::net;
    static constexpr std::string_view kHeader[] = {
        "", "UTF-8", "GBK", "Shift_JIS", "UTF-16LE", "ISO-2022-JP", "x-user-defined", "windows-1252"};
    static constexpr std::string_view kMediaType[] = {"text/html", "", "application/json", "text/xml",
                                                      "application/atom+xml"};
    if (size == 0)
        return 0;
    const std::uint8_t pick = data[0];
    const std::string_view header = kHeader[pick % std::size(kHeader)];
    const std::string_view mediaType = kMediaType[(pick / std::size(kHeader)) % std::size(kMediaType)];
    ++data;
    --size;

    if (checkUtf8(data, size) != checkUtf8Scalar(data, size))
        std::abort();
    static_cast<void>(prescanForEncoding(data, size));
    static_cast<void>(xmlDeclarationEncoding(data, size));
    const CharsetDecision decision = sniffCharset(data, size, header, mediaType);
    std::u16string text;
    U16StringSink sink(text);
    const std::size_t skipped = decision.byteOrderMarkLength;
    if (!decodeInto(data + skipped, size - skipped, decision.encoding, sink) && canDecode(decision.encoding))
        std::abort();
    if (text.find(u'\0') != std::u16string::npos)
        std::abort();

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view beforeZero = bytes.substr(0, bytes.find('\0'));
    decodeInto(data, size, "UTF-8", sink);
    if (text.size() != utf16Length(beforeZero))
        std::abort();
    return 0;
}
