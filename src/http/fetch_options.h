#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class HttpClient;

// The context under which the texts of the request settings are kept for translation.
inline constexpr const char* kFetchOptionsTextContext = "FetchOptions";

inline constexpr std::u16string_view kDefaultUserAgent = u"WinHttpClient";

// What a user sets for every request of a fetch: the window's request settings and the command line's
// -A, -H and -b hold one of these, and applyFetchOptions hands it to the client that fetches.
struct FetchOptions
{
    std::u16string userAgent{kDefaultUserAgent};
    // One "Name: value" a line; lines end in LF or CR LF; empty lines are ignored.
    std::u16string extraHeaders;
    // The Cookie header's value ("a=1; b=2"), sent only to the host the user named.
    std::u16string cookies;
    // The most one body may hold, in bytes (HttpClient::setBodyLimit); 0 leaves the client's own
    // (TOLVANE_MAX_BODY, else 1 GiB).
    std::uint64_t bodyLimit = 0;
    // Further settings of a whole fetch (a bound on the body, a proxy, a time limit) belong here too, each
    // with its part in applyFetchOptions.

    friend bool operator==(const FetchOptions&, const FetchOptions&) = default;
};

// A user agent a user may pick instead of typing one. `name` is untranslated (kFetchOptionsTextContext).
struct UserAgentPreset
{
    const char* name;
    std::u16string_view userAgent;
};

// The default first, then current desktop and mobile browsers.
std::span<const UserAgentPreset> userAgentPresets();

// What is wrong with one line of the extra headers: its number (from 1, empty lines counted) and why,
// untranslated (kFetchOptionsTextContext).
struct HeaderLineProblem
{
    std::size_t line;
    const char* reason;

    // Reasons are equal by their text: the same sentence need not sit at one address in every part of
    // the program (a sanitizer build keeps each copy of a literal apart).
    friend bool operator==(const HeaderLineProblem& a, const HeaderLineProblem& b)
    {
        return a.line == b.line &&
               (a.reason == b.reason || (a.reason && b.reason && std::strcmp(a.reason, b.reason) == 0));
    }
};

// Checks extra header text as a dialog does while the user types and as the command line checks -H: each
// line needs a name of token characters, a colon, and a value without a line break or other control
// character. Empty when every line is sound.
std::vector<HeaderLineProblem> checkExtraHeaders(std::u16string_view text);

// Why a user agent or cookie text cannot go in its one header line (a line break or another control
// character), untranslated; null when it can.
const char* userAgentProblem(std::u16string_view userAgent);
const char* cookieTextProblem(std::u16string_view cookies);

// The extra header text without the lines that carry credentials (Authorization, Proxy-Authorization
// and Cookie, a line the checks refuse included), the other lines as written: what may be kept in a file.
std::u16string withoutCredentialLines(std::u16string_view text);

// Sets the options on `client`, for every attempt of its exchanges: the user agent, the sound lines of
// the extra headers (a line checkExtraHeaders refuses is never sent), the cookies and the body limit.
// Authorization and Cookie lines go only to the host the client's URL names, also across redirects.
void applyFetchOptions(const FetchOptions& options, HttpClient& client);
