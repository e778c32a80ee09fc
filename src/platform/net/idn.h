#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::net {

// Host names in any script, converted by libidn2 from UTF-8 itself, so the process locale (the C locale
// of a command-line caller, a UTF-8 one under Qt) never changes the answer. libcurl's own conversion
// reads the host in the locale's encoding and refuses a Chinese name in the C locale.

// The host as it goes on the wire: a name with non-ASCII characters in its ASCII form (IDNA, "中文.example"
// -> "xn--fiq228c.example"), as browsers map it (non-transitional, so "faß.de" keeps its ß; a name that
// mapping refuses gets the transitional one, as curl does). An ASCII host is returned unchanged. nullopt
// for a name that has no ASCII form.
std::optional<std::string> asciiHostName(std::string_view utf8Host);

// The host for display: every "xn--" label back in Unicode where the whole name converts and converts
// back to the same ASCII form; otherwise the host unchanged.
std::string unicodeHostName(std::string_view asciiHost);

} // namespace tolvane::net
