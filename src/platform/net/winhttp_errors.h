#pragma once

#include <cstdint>
#include <curl/curl.h>

namespace tolvane::net {

// The Windows error numbers that HttpClient reports in lastError. The client's own numbers come first,
// then WinHTTP's, which stand for libcurl's failures so that callers see one numbering throughout.
enum WinError : std::uint32_t
{
    ErrorPathNotFound = 3,
    ErrorNotEnoughMemory = 8,
    ErrorInvalidData = 13,
    ErrorInvalidParameter = 87,
    WinHttpOutOfHandles = 12001,
    WinHttpTimeout = 12002,
    WinHttpInternalError = 12004,
    WinHttpInvalidUrl = 12005,
    WinHttpUnrecognizedScheme = 12006,
    WinHttpNameNotResolved = 12007,
    WinHttpOperationCancelled = 12017,
    WinHttpCannotConnect = 12029,
    WinHttpConnectionError = 12030,
    WinHttpLoginFailure = 12015,
    WinHttpHeaderNotFound = 12150,
    WinHttpInvalidServerResponse = 12152,
    WinHttpRedirectFailed = 12156,
    WinHttpSecureFailure = 12175,
    WinHttpHeaderSizeOverflow = 12183,
};

// One table from libcurl's result codes to the WinHTTP number of the failure the user would have met.
// CURLE_OK gives 0; a code without a closer match gives 12004 (internal error).
std::uint32_t winErrorFromCurl(CURLcode code);

} // namespace tolvane::net
