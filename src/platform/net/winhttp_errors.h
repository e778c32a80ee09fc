#pragma once

#include <cstdint>
#include <curl/curl.h>
#include <span>

namespace tolvane::net {

// The context under which the sentences below are kept for translation.
inline constexpr const char* kFailureTextContext = "FetchErrors";

// The Windows error numbers that HttpClient reports in lastError. The client's own numbers come first,
// then WinHTTP's, which stand for libcurl's failures so that callers see one numbering throughout.
enum WinError : std::uint32_t
{
    ErrorPathNotFound = 3,
    ErrorNotEnoughMemory = 8,
    ErrorInvalidData = 13,
    ErrorNotSupported = 50, // a transfer coding the client did not ask for
    ErrorInvalidParameter = 87,
    ErrorFileTooLarge = 223, // a body past the body limit
    WinHttpOutOfHandles = 12001,
    WinHttpTimeout = 12002,
    WinHttpInternalError = 12004,
    WinHttpInvalidUrl = 12005,
    WinHttpUnrecognizedScheme = 12006,
    WinHttpNameNotResolved = 12007,
    WinHttpLoginFailure = 12015,
    WinHttpOperationCancelled = 12017,
    WinHttpCannotConnect = 12029,
    WinHttpConnectionError = 12030,
    WinHttpInvalidServerResponse = 12152,
    WinHttpRedirectFailed = 12156,
    WinHttpSecureFailure = 12175,
    WinHttpHeaderSizeOverflow = 12183,
};

// What one of libcurl's failures means to Tolvane: its number, and whether it counts as a failed send.
// Every mapping from libcurl's transfer codes goes through the one table of these in winhttp_errors.cpp.
struct CurlFailure
{
    CURLcode code;
    std::uint32_t error;
    // The failure can only happen before the request leaves (no name, no connection, no TLS, no proxy
    // tunnel): the send failed, whatever libcurl wrote on the way, and the proxy fallback may try again.
    bool beforeSend;
};

// The row for `code`. CURLE_OK gives 0 and a code without a row of its own gives 12004 (internal error),
// neither before the send.
CurlFailure curlFailure(CURLcode code);

inline std::uint32_t winErrorFromCurl(CURLcode code)
{
    return curlFailure(code).error;
}

// The number for a URL that libcurl's URL parser refused: a scheme it cannot place is an unrecognised
// scheme, anything else an invalid URL.
std::uint32_t winErrorFromUrlCode(CURLUcode code);

// What the user is told about one number: the sentence, untranslated (UTF-8, a text of
// kFailureTextContext).
struct FailureText
{
    std::uint32_t error;
    const char* message;
};

// Every number an exchange can end with, each with its own sentence: the one table of the user's
// failure texts. A number added to WinError gets its row there.
std::span<const FailureText> failureTexts();

// The sentence a user is shown for `error`, a number of this numbering, untranslated: a text of
// kFailureTextContext in which "%1", where it occurs, stands for the number and "%2" for the failure's
// detail (HttpClient::getFailureDetail: the body limit, the refused transfer coding). A number outside the
// table (none that an exchange ends with) gets the general "获取失败，错误代码：%1。".
const char* failureMessageText(std::uint32_t error);

} // namespace tolvane::net
