/*
 * Both directions go through libidn2 and keep no state between calls. A host to be sent is tried
 * with one mapping and then a second, while a host to be shown is converted and then checked by
 * running the result back through asciiHostName. A name that cannot be converted gives nullopt in
 * the first direction and the input itself in the second.
 */
#include "platform/net/idn.h"

#include <cstdlib>
#include <idn2.h>
#include <memory>

#include "platform/net/ascii_text.h"

namespace tolvane::net {

namespace {

struct IdnFree
{
    void operator()(char* text) const { idn2_free(text); }
};
using IdnText = std::unique_ptr<char, IdnFree>;

bool isAscii(std::string_view text)
{
    for (char c : text) {
        // Where char is signed, bytes from 0x80 are negative and would pass as ASCII without the
        // cast.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

std::optional<std::string> lookup(const std::string& host, int flags)
{
    char* converted = nullptr;
    if (idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(host.c_str()),
                       reinterpret_cast<std::uint8_t**>(&converted), flags) != IDN2_OK)
        return std::nullopt;
    // The string is libidn2's allocation; it gets its owner before the copy below, which may
    // throw.
    IdnText owner(converted);
    return std::string(converted);
}

} // namespace

std::optional<std::string> asciiHostName(std::string_view utf8Host)
{
    if (isAscii(utf8Host))
        return std::string(utf8Host);
    const std::string host(utf8Host);
    // A zero byte would end the name early in libidn2.
    if (host.find('\0') != std::string::npos)
        return std::nullopt;
    if (std::optional<std::string> converted = lookup(host, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL))
        return converted;
    return lookup(host, IDN2_NFC_INPUT | IDN2_TRANSITIONAL);
}

std::string unicodeHostName(std::string_view asciiHost)
{
    const std::string host(asciiHost);
    if (!isAscii(host) || host.find('\0') != std::string::npos ||
        lowered(host).find("xn--") == std::string::npos)
        return host;
    char* converted = nullptr;
    if (idn2_to_unicode_8z8z(host.c_str(), &converted, 0) != IDN2_OK)
        return host;
    IdnText owner(converted);
    // Shown only when it stands for the very name that was asked for.
    const std::optional<std::string> back = asciiHostName(converted);
    // Case is ignored: "XN--FIQ228C.example" may come back as "xn--fiq228c.example".
    if (!back || lowered(*back) != lowered(host))
        return host;
    return std::string(converted);
}

} // namespace tolvane::net
