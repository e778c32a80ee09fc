/*
 * Reads, prints and bounds the size limit for response bodies. The environment's text goes through
 * parseByteSize and then clampedBodyLimit; text that holds no size counts as unset, so
 * bodyLimitFromEnvironment falls back to the default.
 */
#include "platform/net/body_limit.h"

#include <algorithm>
#include <cstdlib>

#include "platform/net/ascii_text.h"

namespace tolvane::net {

std::optional<std::uint64_t> parseByteSize(std::string_view text)
{
    text = trimmedWhitespace(text);
    std::size_t digits = 0;
    std::uint64_t number = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        // Keeps the next step from wrapping: at most 2^63 / 10 times ten plus 9 still fits 64
        // bits. The exact bound is tested at the end.
        if (number > (std::uint64_t{1} << 63) / 10)
            return std::nullopt;
        number = number * 10 + static_cast<std::uint64_t>(text[digits] - '0');
        ++digits;
    }
    if (digits == 0 || number == 0)
        return std::nullopt;
    std::string_view unit = trimmedWhitespace(text.substr(digits));
    std::uint64_t scale = 1;
    if (!unit.empty()) {
        switch (asciiLower(unit.front())) {
        case 'k':
            scale = kKiB;
            break;
        case 'm':
            scale = kMiB;
            break;
        case 'g':
            scale = kGiB;
            break;
        case 'b':
            break;
        default:
            return std::nullopt;
        }
        // A plain "b" stays in place to match below; K, M or G is taken off first, so "64 KiB"
        // leaves "iB" and gives 64 * 1024 = 65536.
        if (asciiLower(unit.front()) != 'b')
            unit.remove_prefix(1);
        if (!(unit.empty() || equalsNoCase(unit, "b") || equalsNoCase(unit, "ib")))
            return std::nullopt;
    }
    // Dividing the bound avoids a product that could overflow before it is compared.
    if (number > (std::uint64_t{1} << 63) / scale)
        return std::nullopt;
    return number * scale;
}

std::string byteSizeText(std::uint64_t bytes)
{
    // Zero divides evenly by every unit, so it is excluded here to print as "0 B".
    if (bytes != 0 && bytes % kGiB == 0)
        return std::to_string(bytes / kGiB) + " GiB";
    if (bytes != 0 && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    if (bytes != 0 && bytes % kKiB == 0)
        return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " B";
}

std::uint64_t clampedBodyLimit(std::uint64_t bytes)
{
    return std::clamp<std::uint64_t>(bytes, 1, kLargestBodyLimit);
}

std::optional<std::uint64_t> bodyLimitOfEnvironment()
{
    const char* value = std::getenv(kBodyLimitVariable);
    if (value == nullptr)
        return std::nullopt;
    const std::optional<std::uint64_t> size = parseByteSize(value);
    if (!size)
        return std::nullopt;
    // A size above the range is lowered, not refused: "8G" becomes 2 GiB.
    return clampedBodyLimit(*size);
}

std::uint64_t bodyLimitFromEnvironment()
{
    return bodyLimitOfEnvironment().value_or(kDefaultBodyLimit);
}

} // namespace tolvane::net
