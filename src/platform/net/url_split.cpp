#include "platform/net/url_split.h"

#include <charconv>
#include <curl/curl.h>
#include <memory>

#include "platform/net/text_decoding.h"
#include "platform/net/winhttp_errors.h"

namespace tolvane::net {

namespace {

struct UrlDeleter
{
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

struct CurlText
{
    char* text = nullptr;
    ~CurlText() { curl_free(text); }
    std::string value() const { return text != nullptr ? std::string(text) : std::string(); }
};

bool getPart(CURLU* handle, CURLUPart part, unsigned flags, std::string& out)
{
    CurlText text;
    CURLUcode code = curl_url_get(handle, part, &text.text, flags);
    if (code != CURLUE_OK)
        return false;
    out = text.value();
    return true;
}

std::uint32_t errorOf(CURLUcode code)
{
    switch (code) {
    case CURLUE_UNSUPPORTED_SCHEME:
    case CURLUE_BAD_SCHEME:
    case CURLUE_NO_SCHEME:
        return WinHttpUnrecognizedScheme;
    case CURLUE_OUT_OF_MEMORY:
        return ErrorNotEnoughMemory;
    default:
        return WinHttpInvalidUrl;
    }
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

} // namespace

UrlSplit splitUrl(const std::u16string& url)
{
    UrlSplit result;
    // The URL ends at its first zero unit, as a C string would.
    std::u16string_view text(url.c_str());
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle) {
        result.error = ErrorNotEnoughMemory;
        return result;
    }
    // A scheme is required (the platform refused "example.com" too); spaces and non-ASCII characters
    // are accepted and percent-encoded on the way out, as a browser would send them.
    std::string utf8 = toUtf8(text);
    CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, utf8.c_str(),
                                  CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE);
    if (code != CURLUE_OK) {
        // A text without "scheme://" is a name the platform could not place, not a malformed URL.
        result.error = utf8.find("://") == std::string::npos ? WinHttpUnrecognizedScheme : errorOf(code);
        return result;
    }

    std::string scheme;
    if (!getPart(handle.get(), CURLUPART_SCHEME, 0, scheme)) {
        result.error = WinHttpUnrecognizedScheme;
        return result;
    }
    if (scheme == "http") {
        result.parts.scheme = UrlScheme::Http;
    } else if (scheme == "https") {
        result.parts.scheme = UrlScheme::Https;
    } else {
        result.error = WinHttpUnrecognizedScheme;
        return result;
    }

    std::string host, port, path, query, fragment;
    if (!getPart(handle.get(), CURLUPART_HOST, 0, host) || host.empty()) {
        result.error = WinHttpInvalidUrl;
        return result;
    }
    if (!getPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, port)) {
        result.error = WinHttpInvalidUrl;
        return result;
    }
    getPart(handle.get(), CURLUPART_PATH, 0, path);
    getPart(handle.get(), CURLUPART_QUERY, 0, query);
    getPart(handle.get(), CURLUPART_FRAGMENT, 0, fragment);
    upperCaseEscapes(path);
    upperCaseEscapes(query);

    std::size_t pathUnits = utf16Length(path);
    if (!query.empty())
        pathUnits += 1 + utf16Length(query);
    if (!fragment.empty())
        pathUnits += 1 + utf16Length(fragment);
    if (utf16Length(host) > maxHostUnits || pathUnits > maxPathUnits) {
        result.error = WinHttpInvalidUrl;
        return result;
    }

    unsigned long portNumber = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), portNumber);
    if (error != std::errc() || end != port.data() + port.size() || portNumber == 0 || portNumber > 65535) {
        result.error = WinHttpInvalidUrl;
        return result;
    }
    result.parts.host = host;
    result.parts.port = static_cast<unsigned>(portNumber);
    result.parts.path = path.empty() ? std::string("/") : path;
    if (!query.empty())
        result.parts.path += "?" + query;
    result.parts.requestUrl = scheme + "://" + host + ":" + port + result.parts.path;
    result.ok = true;
    return result;
}

} // namespace tolvane::net
