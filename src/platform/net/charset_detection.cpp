#include "platform/net/charset_detection.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <uchardet/uchardet.h>

#include "platform/net/ascii_text.h"
#include "platform/net/charset_sniffing.h"
#include "platform/net/text_decoding.h"

namespace tolvane::net {

namespace {

struct DetectorFree
{
    void operator()(uchardet_t detector) const { uchardet_delete(detector); }
};

// The web's encoding for one of uchardet's names, or empty. Its "UHC" is the Korean code page that the
// web names EUC-KR; the Unicode encodings are not legacy ones and are never taken from a guess.
std::string webEncodingFor(std::string_view name)
{
    if (equalsNoCase(name, "UHC"))
        return "EUC-KR";
    std::string encoding = encodingForLabel(name);
    if (encoding.empty() || encoding == "UTF-8" || encoding == "UTF-16LE" || encoding == "UTF-16BE" ||
        !canDecode(encoding))
        return {};
    return encoding;
}

} // namespace

std::string detectLegacyEncoding(const std::uint8_t* bytes, std::size_t size)
{
    if (bytes == nullptr)
        return {};
    const std::uint8_t* start = std::find_if(bytes, bytes + size, [](std::uint8_t b) { return b >= 0x80; });
    const std::size_t length = std::min<std::size_t>(kDetectionSampleBytes, bytes + size - start);
    const std::size_t beyondAscii = static_cast<std::size_t>(
        std::count_if(start, start + length, [](std::uint8_t b) { return b >= 0x80; }));
    if (beyondAscii < kDetectionMinimumBytes)
        return {};
    const std::unique_ptr<uchardet, DetectorFree> detector(uchardet_new());
    if (!detector)
        return {};
    if (uchardet_handle_data(detector.get(), reinterpret_cast<const char*>(start), length) != 0)
        return {};
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    return name == nullptr ? std::string() : webEncodingFor(name);
}

} // namespace tolvane::net
