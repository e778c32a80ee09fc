#include "handoff/link_resolution.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/net/ascii_text.h"
#include "platform/net/curl_handle.h"
#include "platform/net/text_decoding.h"
#include "platform/net/url_split.h"

namespace tolvane::handoff {
namespace {

using net::asciiLower;
using net::equalsNoCase;
using net::isAsciiWhitespace;

struct NamedReference
{
    std::string_view name;
    std::string_view text;
};
constexpr std::array kNamedReferences{
    NamedReference{"amp", "&"},   NamedReference{"lt", "<"},   NamedReference{"gt", ">"},
    NamedReference{"quot", "\""}, NamedReference{"apos", "'"}, NamedReference{"nbsp", "\xC2\xA0"},
};

int digitValue(char c, int radix)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (asciiLower(c) >= 'a' && asciiLower(c) <= 'f')
        value = asciiLower(c) - 'a' + 10;
    return value < radix ? value : -1;
}

// The character reference at the start of `text` (which begins with "&"): what it stands for and how
// many characters it takes, or nothing when it is not one.
std::optional<std::pair<std::string, std::size_t>> referenceAt(std::string_view text)
{
    // The longest reference worth reading ("&#x0010FFFF;" with a few leading zeros); looking no further
    // keeps a long item full of "&" from being read over and over.
    constexpr std::size_t kLongest = 32;
    const std::size_t semicolon = text.substr(0, kLongest).find(';');
    if (semicolon == std::string_view::npos || semicolon < 2)
        return std::nullopt;
    const std::string_view body = text.substr(1, semicolon - 1);
    if (body.front() != '#') {
        for (const NamedReference& named : kNamedReferences) {
            if (body == named.name)
                return std::pair{std::string(named.text), semicolon + 1};
        }
        return std::nullopt;
    }
    const bool hex = body.size() > 1 && asciiLower(body[1]) == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty())
        return std::nullopt;
    char32_t value = 0;
    for (char c : digits) {
        const int digit = digitValue(c, hex ? 16 : 10);
        if (digit < 0)
            return std::nullopt;
        // Held above the last code point, so that a long run of digits cannot overflow.
        value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
    }
    // What browsers make of a reference to no character: the replacement character.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        value = 0xFFFD;
    std::string decoded;
    net::appendUtf8(decoded, value);
    return std::pair{std::move(decoded), semicolon + 1};
}

bool isTrimmed(char c)
{
    return isAsciiWhitespace(c) || c == '"' || c == '\'';
}

// The item's text as a link's address: references decoded, quotes and white space around it trimmed,
// tabs and line breaks inside dropped.
std::string cleanedLink(std::u16string_view item)
{
    const std::string decoded = decodeCharacterReferences(net::toUtf8(item));
    std::string_view text = decoded;
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    std::string link;
    link.reserve(text.size());
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r')
            link += c;
    }
    return link;
}

bool isAsciiLetter(char c)
{
    return asciiLower(c) >= 'a' && asciiLower(c) <= 'z';
}

// The scheme a link names ("http" of "http://..."), as written; empty when it names none.
std::string_view schemeOf(std::string_view link)
{
    if (link.empty() || !isAsciiLetter(link.front()))
        return {};
    for (std::size_t i = 1; i < link.size(); ++i) {
        const char c = link[i];
        if (c == ':')
            return link.substr(0, i);
        if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return {};
    }
    return {};
}

bool isDownloadScheme(std::string_view scheme)
{
    return equalsNoCase(scheme, "http") || equalsNoCase(scheme, "https") || equalsNoCase(scheme, "ftp");
}

bool startsWithNoCase(std::u16string_view text, std::string_view ascii)
{
    if (text.size() < ascii.size())
        return false;
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        if (text[i] > 0x7F || asciiLower(static_cast<char>(text[i])) != ascii[i])
            return false;
    }
    return true;
}

bool isSpace16(char16_t c)
{
    return c < 0x80 && isAsciiWhitespace(static_cast<char>(c));
}

struct BaseHref
{
    std::u16string_view value;   // as written
    std::u16string_view element; // from the element's "<" to the end of the value, its quote included
};

// The href attribute of the first <base> element that has one.
std::optional<BaseHref> findBaseHref(std::u16string_view document)
{
    // Each tag's attributes are read once: the search goes on after the tag, so the document is read in
    // one pass whatever it holds.
    for (std::size_t at = document.find(u'<'); at != std::u16string_view::npos;
         at = document.find(u'<', at)) {
        const std::u16string_view tag = document.substr(at + 1);
        ++at;
        if (!startsWithNoCase(tag, "base") || tag.size() == 4 ||
            !(isSpace16(tag[4]) || tag[4] == u'/' || tag[4] == u'>'))
            continue;
        // The attributes, read as the HTML tokenizer reads them.
        std::size_t i = 4;
        const auto skipSpace = [&] {
            while (i < tag.size() && (isSpace16(tag[i]) || tag[i] == u'/'))
                ++i;
        };
        for (;;) {
            skipSpace();
            if (i >= tag.size() || tag[i] == u'>') {
                at += std::min(i, tag.size());
                break;
            }
            const std::size_t nameStart = i;
            while (i < tag.size() && !isSpace16(tag[i]) && tag[i] != u'/' && tag[i] != u'>' && tag[i] != u'=')
                ++i;
            const std::u16string_view name = tag.substr(nameStart, i - nameStart);
            while (i < tag.size() && isSpace16(tag[i]))
                ++i;
            std::u16string_view value;
            if (i < tag.size() && tag[i] == u'=') {
                ++i;
                while (i < tag.size() && isSpace16(tag[i]))
                    ++i;
                if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) {
                    const char16_t quote = tag[i++];
                    const std::size_t end = std::min(tag.find(quote, i), tag.size());
                    value = tag.substr(i, end - i);
                    i = end + 1;
                } else {
                    const std::size_t start = i;
                    while (i < tag.size() && !isSpace16(tag[i]) && tag[i] != u'>')
                        ++i;
                    value = tag.substr(start, i - start);
                }
            }
            if (name.size() == 4 && startsWithNoCase(name, "href"))
                return BaseHref{
                    value, document.substr(tag.data() - document.data() - 1, 1 + std::min(i, tag.size()))};
        }
    }
    return std::nullopt;
}

} // namespace

std::string decodeCharacterReferences(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            if (auto reference = referenceAt(text.substr(i))) {
                decoded += reference->first;
                i += reference->second;
                continue;
            }
        }
        decoded += text[i++];
    }
    return decoded;
}

std::string documentBase(std::u16string_view document, const std::string& pageUrl)
{
    if (pageUrl.empty())
        return {};
    if (const std::optional<BaseHref> href = findBaseHref(document)) {
        const std::string link =
            std::string(net::trimmedWhitespace(decodeCharacterReferences(net::toUtf8(href->value))));
        // A base a browser cannot use leaves the page's own address in force.
        if (std::optional<std::string> base = net::resolveLink(pageUrl, link))
            return *base;
    }
    return pageUrl;
}

std::u16string_view baseElement(std::u16string_view document)
{
    const std::optional<BaseHref> href = findBaseHref(document);
    return href ? href->element : std::u16string_view();
}

std::string refererFor(const std::string& pageUrl)
{
    const net::CurlUrl url(curl_url());
    if (pageUrl.empty() || !url ||
        curl_url_set(url.get(), CURLUPART_URL, pageUrl.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return {};
    for (const CURLUPart part : {CURLUPART_FRAGMENT, CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS})
        curl_url_set(url.get(), part, nullptr, 0);
    return net::urlPart(url.get(), CURLUPART_URL).value_or(std::string());
}

ResolvedItem resolveItem(std::u16string_view item, const std::string& base)
{
    ResolvedItem resolved;
    const std::string link = cleanedLink(item);
    if (link.empty()) {
        resolved.skip = SkipReason::NotAUrl;
        return resolved;
    }
    const std::string_view scheme = schemeOf(link);
    if (scheme.size() == 1) {
        resolved.skip = SkipReason::LocalPath;
        return resolved;
    }
    if (equalsNoCase(scheme, "magnet")) {
        resolved.url = link;
        return resolved;
    }
    if (!scheme.empty() && !isDownloadScheme(scheme)) {
        resolved.skip = SkipReason::Scheme;
        resolved.scheme = net::lowered(scheme);
        return resolved;
    }
    if (scheme.empty() && base.empty()) {
        resolved.skip = SkipReason::NoPage;
        return resolved;
    }
    std::optional<std::string> url = net::resolveLink(base, link);
    if (!url) {
        resolved.skip = SkipReason::NotAUrl;
        return resolved;
    }
    // A relative link on a page that is not http, https or ftp resolves to that page's scheme.
    const std::string_view resolvedScheme = schemeOf(*url);
    if (!isDownloadScheme(resolvedScheme)) {
        resolved.skip = SkipReason::Scheme;
        resolved.scheme = net::lowered(resolvedScheme);
        return resolved;
    }
    resolved.url = std::move(*url);
    return resolved;
}

} // namespace tolvane::handoff
