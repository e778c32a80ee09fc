#include "platform/net/url_split.h"

#include <charconv>
#include <curl/curl.h>

#include "platform/net/curl_handle.h"
#include "platform/net/text_decoding.h"
#include "platform/net/winhttp_errors.h"

namespace tolvane::net {

namespace {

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
    // command adds "http://" itself). Spaces and non-ASCII characters are accepted and percent-encoded
    // on the way out, as a browser would send them.
    std::string utf8 = toUtf8(text);
    CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, utf8.c_str(),
                                  CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE);
    if (code != CURLUE_OK) {
        // A text without "scheme://" names no scheme at all, which is what the caller must hear about,
        // whatever part of it the parser stumbled over first.
        result.error =
            utf8.find("://") == std::string::npos ? WinHttpUnrecognizedScheme : winErrorFromUrlCode(code);
        return result;
    }

    const std::optional<std::string> scheme = urlPart(handle.get(), CURLUPART_SCHEME);
    if (scheme == "http") {
        result.parts.scheme = UrlScheme::Http;
    } else if (scheme == "https") {
        result.parts.scheme = UrlScheme::Https;
    } else {
        result.error = WinHttpUnrecognizedScheme;
        return result;
    }

    const std::optional<std::string> host = urlPart(handle.get(), CURLUPART_HOST);
    const std::optional<std::string> port = urlPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host || host->empty() || !port) {
        result.error = WinHttpInvalidUrl;
        return result;
    }
    std::string path = urlPart(handle.get(), CURLUPART_PATH).value_or(std::string());
    std::string query = urlPart(handle.get(), CURLUPART_QUERY).value_or(std::string());
    const std::string fragment = urlPart(handle.get(), CURLUPART_FRAGMENT).value_or(std::string());
    upperCaseEscapes(path);
    upperCaseEscapes(query);

    std::size_t pathUnits = utf16Length(path);
    if (!query.empty())
        pathUnits += 1 + utf16Length(query);
    if (!fragment.empty())
        pathUnits += 1 + utf16Length(fragment);
    if (utf16Length(*host) > maxHostUnits || pathUnits > maxPathUnits) {
        result.error = WinHttpInvalidUrl;
        return result;
    }

    unsigned long portNumber = 0;
    auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), portNumber);
    if (error != std::errc() || end != port->data() + port->size() || portNumber == 0 || portNumber > 65535) {
        result.error = WinHttpInvalidUrl;
        return result;
    }
    result.parts.host = *host;
    result.parts.port = static_cast<unsigned>(portNumber);
    result.parts.path = path.empty() ? std::string("/") : path;
    if (!query.empty())
        result.parts.path += "?" + query;
    result.parts.requestUrl = *scheme + "://" + *host + ":" + *port + result.parts.path;
    result.ok = true;
    return result;
}

} // namespace tolvane::net
