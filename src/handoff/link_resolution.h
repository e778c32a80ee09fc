#pragma once

// From an extracted item to the address a download manager is given: the URL a browser would follow if
// the item were a link on the page it was found in. The pages keep the items as found; only what is
// handed over is resolved.

#include <string>
#include <string_view>

namespace tolvane::handoff {

// `text` with its HTML character references decoded: decimal (&#38;) and hexadecimal (&#x26;) ones and
// the named ones links carry (&amp; &lt; &gt; &quot; &apos; &nbsp;). A reference needs its ";"; one
// without, or one that names no character, stays as written. UTF-8 in and out.
std::string decodeCharacterReferences(std::string_view text);

// The address relative links of `document` are resolved against: the href of its first <base> element
// that has one, itself resolved against `pageUrl`, or else `pageUrl`. Empty when `pageUrl` is empty (no
// page, such as text typed into the body page).
std::string documentBase(std::u16string_view document, const std::string& pageUrl);
// The stretch of `document` that documentBase reads: the start of the first <base> element that has an
// href, up to the end of that href; empty when there is none. documentBase gives the same for it as for
// the whole document, so a caller that lets go of a large text can keep this instead.
std::u16string_view baseElement(std::u16string_view document);

// The Referer a browser sends for links on the page at `pageUrl`: its address without fragment, user name
// or password. Empty when there is no page or its address cannot be parsed.
std::string refererFor(const std::string& pageUrl);

// Why an item is not handed over.
enum class SkipReason
{
    None,      // handed over
    Scheme,    // a scheme that is not downloaded: javascript:, mailto:, data:, file:, ...
    LocalPath, // a drive path such as C:\dir\file
    NotAUrl,   // empty, or nothing a browser could follow
    NoPage,    // relative, and there is no page to resolve it against
};

struct ResolvedItem
{
    std::string url; // what goes out (UTF-8), when handed over
    SkipReason skip = SkipReason::None;
    std::string scheme; // with SkipReason::Scheme: the scheme in lower case, without its ":"

    bool handedOver() const { return skip == SkipReason::None; }
};

// `item` as a download address, resolved against `base` (documentBase): character references decoded
// first, then the white space and quotes around it trimmed (and tabs and line breaks inside dropped, as
// browsers drop them), then resolved by libcurl's URL parser. http, https and ftp addresses go out as
// parsed; magnet: links go out as written, since they name no server to resolve against.
ResolvedItem resolveItem(std::u16string_view item, const std::string& base);

} // namespace tolvane::handoff
