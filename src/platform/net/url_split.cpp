#include "platform/net/url_split.h"

#include <algorithm>
#include <charconv>
#include <curl/curl.h>

#include "platform/net/ascii_text.h"
#include "platform/net/curl_handle.h"
#include "platform/net/idn.h"
#include "platform/net/text_decoding.h"
#include "platform/net/winhttp_errors.h"

namespace tolvane::net {

namespace {

// libcurl's parser with URL encoding turns a space in the query into "+", which a server reads as a plus
// sign; a browser sends %20, so every space is escaped before the parser sees it.
std::string withEscapedSpaces(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == ' ')
            escaped += "%20";
        else
            escaped += c;
    }
    return escaped;
}

// Percent-escapes in upper case, as browsers send them (libcurl writes its own in lower case).
void upperCaseEscapes(std::string& text)
{
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        for (std::size_t j = i + 1; j <= i + 2; ++j) {
            if (text[j] >= 'a' && text[j] <= 'f')
                text[j] = static_cast<char>(text[j] - 'a' + 'A');
        }
    }
}

constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;

// The request URL of a parsed URL: built from its scheme, host, port, path and query alone, so that
// user name, password, login options and fragment never reach the wire.
UrlSplit splitParsed(CURLU* handle, bool checkLimits)
{
    UrlSplit result;
    const std::optional<std::string> scheme = urlPart(handle, CURLUPART_SCHEME);
    if (scheme == "http") {
        result.parts.scheme = UrlScheme::Http;
    } else if (scheme == "https") {
        result.parts.scheme = UrlScheme::Https;
    } else {
        result.error = WinHttpUnrecognizedScheme;
        return result;
    }

    const std::optional<std::string> host = urlPart(handle, CURLUPART_HOST);
    const std::optional<std::string> port = urlPart(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    // Only a port the URL names itself goes into the request URL.
    const std::optional<std::string> namedPort = urlPart(handle, CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
    if (!host || host->empty() || !port) {
        result.error = WinHttpInvalidUrl;
        return result;
    }
    std::string path = urlPart(handle, CURLUPART_PATH).value_or(std::string());
    std::string query = urlPart(handle, CURLUPART_QUERY).value_or(std::string());
    const std::string fragment = urlPart(handle, CURLUPART_FRAGMENT).value_or(std::string());
    upperCaseEscapes(path);
    upperCaseEscapes(query);

    if (checkLimits) {
        std::size_t pathUnits = utf16Length(path);
        if (!query.empty())
            pathUnits += 1 + utf16Length(query);
        if (!fragment.empty())
            pathUnits += 1 + utf16Length(fragment);
        if (utf16Length(*host) > maxHostUnits || pathUnits > maxPathUnits) {
            result.error = WinHttpInvalidUrl;
            return result;
        }
    }

    unsigned long portNumber = 0;
    auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), portNumber);
    if (error != std::errc() || end != port->data() + port->size() || portNumber == 0 || portNumber > 65535) {
        result.error = WinHttpInvalidUrl;
        return result;
    }
    // The name goes on the wire in its ASCII form, converted here rather than by libcurl, whose
    // conversion depends on the process locale.
    const std::optional<std::string> wireHost = asciiHostName(*host);
    if (!wireHost) {
        result.error = WinHttpInvalidUrl;
        return result;
    }
    result.parts.host = *wireHost;
    result.parts.port = static_cast<unsigned>(portNumber);
    result.parts.path = path.empty() ? std::string("/") : path;
    if (!query.empty())
        result.parts.path += "?" + query;
    result.parts.requestUrl =
        *scheme + "://" + *wireHost + (namedPort ? ":" + *namedPort : "") + result.parts.path;
    result.ok = true;
    return result;
}

} // namespace

UrlSplit splitUrl(const std::u16string& url)
{
    UrlSplit result;
    // The URL ends at its first zero unit, as a C string would.
    std::u16string_view text(url.c_str());
    const CurlUrl handle(curl_url());
    if (!handle) {
        result.error = ErrorNotEnoughMemory;
        return result;
    }
    // A scheme is required: HttpClient takes what it is given as a URL and guesses nothing (the fetch
    // command adds "http://" itself). Non-ASCII characters are percent-encoded on the way out.
    const std::string utf8 = withEscapedSpaces(toUtf8(text));
    CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, utf8.c_str(), kParseFlags);
    if (code != CURLUE_OK) {
        // A text without "scheme://" names no scheme at all, which is what the caller must hear about,
        // whatever part of it the parser stumbled over first.
        result.error =
            utf8.find("://") == std::string::npos ? WinHttpUnrecognizedScheme : winErrorFromUrlCode(code);
        return result;
    }
    return splitParsed(handle.get(), true);
}

UrlSplit resolveUrl(const std::string& base, std::string_view reference)
{
    UrlSplit result;
    const CurlUrl handle(curl_url());
    if (!handle) {
        result.error = ErrorNotEnoughMemory;
        return result;
    }
    const std::string escaped = withEscapedSpaces(reference);
    if (curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), kParseFlags) != CURLUE_OK) {
        result.error = WinHttpInvalidUrl;
        return result;
    }
    const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, escaped.c_str(), kParseFlags);
    if (code != CURLUE_OK) {
        result.error = winErrorFromUrlCode(code);
        return result;
    }
    return splitParsed(handle.get(), false);
}

std::optional<std::string> resolveLink(const std::string& base, std::string_view link)
{
    const CurlUrl handle(curl_url());
    if (!handle)
        return std::nullopt;
    if (!base.empty() && curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), kParseFlags) != CURLUE_OK)
        return std::nullopt;
    CURLUcode code;
    if (!link.empty() && link.front() == '#') {
        // A fragment-only reference is the base document itself with that fragment; libcurl's joining
        // would take it for a path and drop the base's last segment and query. The fragment is kept as
        // libcurl keeps one in an absolute URL: only its spaces escaped.
        code = curl_url_set(handle.get(), CURLUPART_FRAGMENT, withEscapedSpaces(link.substr(1)).c_str(), 0);
    } else {
        code = curl_url_set(handle.get(), CURLUPART_URL, withEscapedSpaces(link).c_str(), kParseFlags);
    }
    if (code != CURLUE_OK)
        return std::nullopt;
    std::optional<std::string> url = urlPart(handle.get(), CURLUPART_URL);
    if (url)
        upperCaseEscapes(*url);
    return url;
}

bool sameOrigin(const UrlParts& a, const UrlParts& b)
{
    return a.scheme == b.scheme && a.port == b.port && equalsNoCase(a.host, b.host);
}

} // namespace tolvane::net
