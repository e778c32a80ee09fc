#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::net {

enum class UrlScheme
{
    Http = 1,
    Https = 2
};

struct UrlParts
{
    UrlScheme scheme = UrlScheme::Http;
    std::string host;       // as on the wire: a name in its ASCII (IDNA) form; an IPv6 address in brackets
    unsigned port = 0;      // the scheme's default when the URL names none
    std::string path;       // path with query, as it goes into the request line
    std::string requestUrl; // scheme, host, the port when the URL names one, path: what the transfer asks for
};

struct UrlSplit
{
    bool ok = false;
    std::uint32_t error = 0; // WinHTTP number when !ok
    UrlParts parts;
};

// Host names keep to 259 UTF-16 units and paths (query and fragment included) to 1299; a longer one
// fails the split with 12005 (invalid URL) instead of going on the wire.
inline constexpr std::size_t maxHostUnits = 259;
inline constexpr std::size_t maxPathUnits = 1299;

// Splits an absolute http or https URL. User name, password and login options in the URL are dropped
// from the request URL: credentials are never sent because a link carried them. The fragment never
// travels. Spaces and non-ASCII characters are percent-encoded as browsers send them: a space is %20
// everywhere, also in the query, where "+" would read as a literal plus. A host name in any script goes
// in its ASCII form (IDNA); one that has none fails with 12005.
UrlSplit splitUrl(const std::u16string& url);

// `reference` (a redirect's Location: absolute, or relative to `base`) as a request URL, by the same
// rules as splitUrl, without its length limits. A scheme other than http or https fails with 12006.
UrlSplit resolveUrl(const std::string& base, std::string_view reference);

// `link`, a link's address as a page writes it (character references already decoded), resolved against
// the absolute URL `base` (empty: `link` must be absolute) as a browser follows a link: scheme-relative,
// root-relative, relative with
// "./" and "../", query-only and fragment-only forms, or absolute. The result is the absolute URL with
// spaces and non-ASCII characters escaped as browsers send them and the fragment kept; nothing when
// `base` or the result cannot be parsed. Any scheme libcurl's parser reads is resolved; which ones to
// use is the caller's choice.
std::optional<std::string> resolveLink(const std::string& base, std::string_view link);

// Whether two splits name the same server: scheme, host (case aside) and port.
bool sameOrigin(const UrlParts& a, const UrlParts& b);

} // namespace tolvane::net
