#include "platform/net/winhttp_errors.h"

#include <algorithm>
#include <iterator>

#include "platform/net/translate_noop.h"

namespace tolvane::net {

namespace {

constexpr char kNameNotResolved[] =
    TOLVANE_TRANSLATE_NOOP("FetchErrors", "找不到服务器：无法解析网址中的主机名。");
constexpr char kCannotConnect[] = TOLVANE_TRANSLATE_NOOP("FetchErrors", "无法连接到服务器：连接被拒绝。");
constexpr char kTimeout[] = TOLVANE_TRANSLATE_NOOP("FetchErrors", "连接超时：服务器没有及时响应。");
constexpr char kSecureFailure[] =
    TOLVANE_TRANSLATE_NOOP("FetchErrors", "无法建立安全连接：服务器的证书不受信任，或安全握手失败。");
constexpr char kInvalidUrl[] = TOLVANE_TRANSLATE_NOOP("FetchErrors", "网址无效，请检查输入的网址。");
constexpr char kNotEnoughMemory[] = TOLVANE_TRANSLATE_NOOP("FetchErrors", "内存不足");
constexpr char kBodyTooLarge[] = TOLVANE_TRANSLATE_NOOP("FetchErrors", "响应内容超过 %2，只保留了前 %2");
constexpr char kUnaskedCoding[] =
    TOLVANE_TRANSLATE_NOOP("FetchErrors", "响应使用了未请求的传输编码“%2”，没有读取响应内容。");

constexpr CurlFailure kCurlFailures[] = {
    {CURLE_OPERATION_TIMEDOUT, WinHttpTimeout, false, kTimeout},
    {CURLE_COULDNT_RESOLVE_HOST, WinHttpNameNotResolved, true, kNameNotResolved},
    {CURLE_COULDNT_RESOLVE_PROXY, WinHttpNameNotResolved, true, kNameNotResolved},
    {CURLE_COULDNT_CONNECT, WinHttpCannotConnect, true, kCannotConnect},
    {CURLE_PROXY, WinHttpCannotConnect, true, kCannotConnect},
    {CURLE_SSL_CONNECT_ERROR, WinHttpSecureFailure, true, kSecureFailure},
    {CURLE_PEER_FAILED_VERIFICATION, WinHttpSecureFailure, true, kSecureFailure},
    {CURLE_SSL_CERTPROBLEM, WinHttpSecureFailure, true, kSecureFailure},
    {CURLE_SSL_CIPHER, WinHttpSecureFailure, true, kSecureFailure},
    {CURLE_SSL_CACERT_BADFILE, WinHttpSecureFailure, true, kSecureFailure},
    {CURLE_SSL_ISSUER_ERROR, WinHttpSecureFailure, true, kSecureFailure},
    {CURLE_SSL_CRL_BADFILE, WinHttpSecureFailure, true, kSecureFailure},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, WinHttpSecureFailure, true, kSecureFailure},
    {CURLE_SSL_INVALIDCERTSTATUS, WinHttpSecureFailure, true, kSecureFailure},
    // Failures of the local TLS set-up or of the closing handshake: whether the request left depends on
    // when they struck, so the transfer's own progress decides.
    {CURLE_SSL_ENGINE_NOTFOUND, WinHttpSecureFailure, false, kSecureFailure},
    {CURLE_SSL_ENGINE_SETFAILED, WinHttpSecureFailure, false, kSecureFailure},
    {CURLE_SSL_ENGINE_INITFAILED, WinHttpSecureFailure, false, kSecureFailure},
    {CURLE_SSL_SHUTDOWN_FAILED, WinHttpSecureFailure, false, kSecureFailure},
    {CURLE_USE_SSL_FAILED, WinHttpSecureFailure, false, kSecureFailure},
    {CURLE_URL_MALFORMAT, WinHttpInvalidUrl, true, kInvalidUrl},
    {CURLE_UNSUPPORTED_PROTOCOL, WinHttpUnrecognizedScheme, true, kInvalidUrl},
    {CURLE_ABORTED_BY_CALLBACK, WinHttpOperationCancelled, false, nullptr},
    {CURLE_GOT_NOTHING, WinHttpInvalidServerResponse, false, nullptr},
    {CURLE_WEIRD_SERVER_REPLY, WinHttpInvalidServerResponse, false, nullptr},
    {CURLE_HTTP2, WinHttpInvalidServerResponse, false, nullptr},
    // libcurl's word for a coding it cannot undo; the transport refuses every coding it was not asked
    // for before libcurl sees the body.
    {CURLE_BAD_CONTENT_ENCODING, ErrorNotSupported, false, kUnaskedCoding},
    {CURLE_SEND_ERROR, WinHttpConnectionError, false, nullptr},
    {CURLE_RECV_ERROR, WinHttpConnectionError, false, nullptr},
    {CURLE_PARTIAL_FILE, WinHttpConnectionError, false, nullptr},
    {CURLE_TOO_MANY_REDIRECTS, WinHttpRedirectFailed, false, nullptr},
    {CURLE_LOGIN_DENIED, WinHttpLoginFailure, false, nullptr},
    {CURLE_AUTH_ERROR, WinHttpLoginFailure, false, nullptr},
    {CURLE_OUT_OF_MEMORY, ErrorNotEnoughMemory, false, kNotEnoughMemory},
    // The body limit is the client's own (HttpClient::setBodyLimit); libcurl's word for it.
    {CURLE_FILESIZE_EXCEEDED, ErrorFileTooLarge, false, kBodyTooLarge},
};

// The user's sentence is looked up by number, so every row of a number must carry the same one, and a
// code may have only one row.
constexpr bool tableIsConsistent()
{
    for (const CurlFailure& a : kCurlFailures) {
        for (const CurlFailure& b : kCurlFailures) {
            if (&a != &b && (a.code == b.code || (a.error == b.error && a.message != b.message)))
                return false;
        }
    }
    return true;
}
static_assert(tableIsConsistent());

} // namespace

CurlFailure curlFailure(CURLcode code)
{
    if (code == CURLE_OK)
        return {CURLE_OK, 0, false, nullptr};
    const auto row = std::find_if(std::begin(kCurlFailures), std::end(kCurlFailures),
                                  [code](const CurlFailure& f) { return f.code == code; });
    if (row == std::end(kCurlFailures))
        return {code, WinHttpInternalError, false, nullptr};
    return *row;
}

std::uint32_t winErrorFromUrlCode(CURLUcode code)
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

const char* failureMessageText(std::uint32_t error)
{
    for (const CurlFailure& f : kCurlFailures) {
        if (f.error == error && f.message != nullptr)
            return f.message;
    }
    return TOLVANE_TRANSLATE_NOOP("FetchErrors", "获取失败，错误代码：%1。");
}

} // namespace tolvane::net
