#include "http/typed_url.h"

#include "platform/net/idn.h"
#include "platform/net/text_decoding.h"

namespace {

bool isBlank(char16_t c)
{
    // ASCII white space, the no-break space and the ideographic space a Chinese input method types.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\u00A0' ||
           c == u'\u3000';
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Whether `text` starts with a scheme: letters, digits, "+", "-", "." from a letter on, then ":". What
// follows the colon decides between a scheme and a host with a port: "//" is a scheme's; digits up to the
// path (a port), or a user name before "@", are a host's.
bool namesScheme(std::u16string_view text)
{
    if (text.empty() || !isAsciiLetter(text[0]))
        return false;
    std::size_t colon = 1;
    while (colon < text.size() && (isAsciiLetter(text[colon]) || isAsciiDigit(text[colon]) ||
                                   text[colon] == u'+' || text[colon] == u'-' || text[colon] == u'.'))
        ++colon;
    if (colon >= text.size() || text[colon] != u':')
        return false;
    const std::u16string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) == u"//")
        return true;
    const std::u16string_view authority = rest.substr(0, rest.find_first_of(u"/?#"));
    if (authority.find(u'@') != std::u16string_view::npos)
        return false;
    for (char16_t c : authority) {
        if (!isAsciiDigit(c))
            return true;
    }
    return false;
}

} // namespace

std::u16string normalizeTypedUrl(std::u16string_view typed)
{
    while (!typed.empty() && isBlank(typed.front()))
        typed.remove_prefix(1);
    while (!typed.empty() && isBlank(typed.back()))
        typed.remove_suffix(1);
    if (namesScheme(typed))
        return std::u16string(typed);
    return u"http://" + std::u16string(typed);
}

std::u16string displayUrl(std::u16string_view url)
{
    const std::size_t slashes = url.find(u"://");
    if (slashes == std::u16string_view::npos)
        return std::u16string(url);
    const std::size_t hostStart = [&] {
        const std::size_t authorityStart = slashes + 3;
        const std::size_t authorityEnd = url.find_first_of(u"/?#", authorityStart);
        const std::size_t at = url.substr(0, authorityEnd).rfind(u'@');
        return at != std::u16string_view::npos && at >= authorityStart ? at + 1 : authorityStart;
    }();
    std::size_t hostEnd = url.find_first_of(u":/?#", hostStart);
    if (hostEnd == std::u16string_view::npos)
        hostEnd = url.size();
    if (hostStart < url.size() && url[hostStart] == u'[')
        return std::u16string(url); // an IPv6 address has no Unicode form
    const std::string host = tolvane::net::toUtf8(url.substr(hostStart, hostEnd - hostStart));
    const std::string shown = tolvane::net::unicodeHostName(host);
    if (shown == host)
        return std::u16string(url);
    const auto bytes = reinterpret_cast<const std::uint8_t*>(shown.data());
    return std::u16string(url.substr(0, hostStart)) + tolvane::net::decodeUtf8(bytes, shown.size()) +
           std::u16string(url.substr(hostEnd));
}
