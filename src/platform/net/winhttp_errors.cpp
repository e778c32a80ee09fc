/*
 * Translates libcurl's result codes into the client's error numbers, and those numbers into
 * sentences for the user, through two constant tables. A failed transfer's code goes through
 * curlFailure and a failed URL parse through winErrorFromUrlCode; either number then finds its
 * sentence in failureMessageText. Both lookups have a fallback, so an unlisted code or number
 * still gets an answer. The tables are checked against each other at compile time, and nothing
 * here changes at run time, so the functions can be called in any order.
 */
#include "platform/net/winhttp_errors.h"

#include <algorithm>
#include <iterator>

#include "platform/net/translate_noop.h"

namespace tolvane::net {

namespace {

// One row per number, each with a sentence that says what failed. A new number gets a row here; the test
// of the table walks every number an exchange can end with.
constexpr FailureText kFailureTexts[] = {
    {ErrorPathNotFound, TOLVANE_TRANSLATE_NOOP("FetchErrors", "网址为空：请输入要获取的网址。")},
    {ErrorNotEnoughMemory, TOLVANE_TRANSLATE_NOOP("FetchErrors", "内存不足")},
    {ErrorInvalidData, TOLVANE_TRANSLATE_NOOP("FetchErrors", "页面不完整：三次获取都缺少结尾的 </html>。")},
    {ErrorNotSupported,
     TOLVANE_TRANSLATE_NOOP("FetchErrors", "响应使用了未请求的传输编码“%2”，没有读取响应内容。")},
    {ErrorInvalidParameter,
     TOLVANE_TRANSLATE_NOOP("FetchErrors",
                            "请求设置无效：请求方法、附加请求头、Cookie 或代理的写法不正确。")},
    {ErrorFileTooLarge, TOLVANE_TRANSLATE_NOOP("FetchErrors", "响应内容超过 %2，只保留了前 %2")},
    {WinHttpOutOfHandles, TOLVANE_TRANSLATE_NOOP("FetchErrors", "无法建立网络会话。")},
    {WinHttpTimeout, TOLVANE_TRANSLATE_NOOP("FetchErrors", "连接超时：服务器没有及时响应。")},
    {WinHttpInternalError, TOLVANE_TRANSLATE_NOOP("FetchErrors", "网络库内部错误，获取未能完成。")},
    {WinHttpInvalidUrl, TOLVANE_TRANSLATE_NOOP("FetchErrors", "网址无效，请检查输入的网址。")},
    {WinHttpUnrecognizedScheme,
     TOLVANE_TRANSLATE_NOOP("FetchErrors", "不支持的网址协议：只能获取 http:// 和 https:// 开头的网址。")},
    {WinHttpNameNotResolved, TOLVANE_TRANSLATE_NOOP("FetchErrors", "找不到服务器：无法解析网址中的主机名。")},
    {WinHttpLoginFailure,
     TOLVANE_TRANSLATE_NOOP("FetchErrors", "登录失败：服务器或代理没有接受所给的用户名和密码。")},
    {WinHttpOperationCancelled, TOLVANE_TRANSLATE_NOOP("FetchErrors", "获取已取消。")},
    {WinHttpCannotConnect, TOLVANE_TRANSLATE_NOOP("FetchErrors", "无法连接到服务器：连接被拒绝。")},
    {WinHttpConnectionError,
     TOLVANE_TRANSLATE_NOOP("FetchErrors", "连接中断：传输途中与服务器的连接断开了。")},
    {WinHttpInvalidServerResponse,
     TOLVANE_TRANSLATE_NOOP("FetchErrors", "服务器的响应无效：不是可读的 HTTP 响应。")},
    {WinHttpRedirectFailed, TOLVANE_TRANSLATE_NOOP("FetchErrors", "重定向次数过多（超过 10 次）")},
    {WinHttpSecureFailure,
     TOLVANE_TRANSLATE_NOOP("FetchErrors", "无法建立安全连接：服务器的证书不受信任，或安全握手失败。")},
    {WinHttpHeaderSizeOverflow, TOLVANE_TRANSLATE_NOOP("FetchErrors", "服务器的响应头过大，无法读取。")},
};

// Each row gives a libcurl code, the number reported for it, and whether the code alone settles
// that the request never left; false leaves that to the transfer's progress. Several codes may
// share a number: CURLE_COULDNT_CONNECT and CURLE_PROXY both become WinHttpCannotConnect.
constexpr CurlFailure kCurlFailures[] = {
    {CURLE_OPERATION_TIMEDOUT, WinHttpTimeout, false},
    {CURLE_COULDNT_RESOLVE_HOST, WinHttpNameNotResolved, true},
    {CURLE_COULDNT_RESOLVE_PROXY, WinHttpNameNotResolved, true},
    {CURLE_COULDNT_CONNECT, WinHttpCannotConnect, true},
    {CURLE_PROXY, WinHttpCannotConnect, true},
    {CURLE_SSL_CONNECT_ERROR, WinHttpSecureFailure, true},
    {CURLE_PEER_FAILED_VERIFICATION, WinHttpSecureFailure, true},
    {CURLE_SSL_CERTPROBLEM, WinHttpSecureFailure, true},
    {CURLE_SSL_CIPHER, WinHttpSecureFailure, true},
    {CURLE_SSL_CACERT_BADFILE, WinHttpSecureFailure, true},
    {CURLE_SSL_ISSUER_ERROR, WinHttpSecureFailure, true},
    {CURLE_SSL_CRL_BADFILE, WinHttpSecureFailure, true},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, WinHttpSecureFailure, true},
    {CURLE_SSL_INVALIDCERTSTATUS, WinHttpSecureFailure, true},
    // Failures of the local TLS set-up or of the closing handshake: whether the request left depends on
    // when they struck, so the transfer's own progress decides.
    {CURLE_SSL_ENGINE_NOTFOUND, WinHttpSecureFailure, false},
    {CURLE_SSL_ENGINE_SETFAILED, WinHttpSecureFailure, false},
    {CURLE_SSL_ENGINE_INITFAILED, WinHttpSecureFailure, false},
    {CURLE_SSL_SHUTDOWN_FAILED, WinHttpSecureFailure, false},
    {CURLE_USE_SSL_FAILED, WinHttpSecureFailure, false},
    {CURLE_URL_MALFORMAT, WinHttpInvalidUrl, true},
    {CURLE_UNSUPPORTED_PROTOCOL, WinHttpUnrecognizedScheme, true},
    {CURLE_ABORTED_BY_CALLBACK, WinHttpOperationCancelled, false},
    {CURLE_GOT_NOTHING, WinHttpInvalidServerResponse, false},
    {CURLE_WEIRD_SERVER_REPLY, WinHttpInvalidServerResponse, false},
    {CURLE_HTTP2, WinHttpInvalidServerResponse, false},
    // libcurl's word for a coding it cannot undo; the transport refuses every coding it was not asked
    // for before libcurl sees the body.
    {CURLE_BAD_CONTENT_ENCODING, ErrorNotSupported, false},
    {CURLE_SEND_ERROR, WinHttpConnectionError, false},
    {CURLE_RECV_ERROR, WinHttpConnectionError, false},
    {CURLE_PARTIAL_FILE, WinHttpConnectionError, false},
    {CURLE_TOO_MANY_REDIRECTS, WinHttpRedirectFailed, false},
    {CURLE_LOGIN_DENIED, WinHttpLoginFailure, false},
    {CURLE_AUTH_ERROR, WinHttpLoginFailure, false},
    {CURLE_OUT_OF_MEMORY, ErrorNotEnoughMemory, false},
    // The body limit is the client's own (HttpClient::setBodyLimit); libcurl's word for it.
    {CURLE_FILESIZE_EXCEEDED, ErrorFileTooLarge, false},
};

// A code has one row, a number one sentence, and every number libcurl's codes map to has its sentence.
constexpr bool tablesAreConsistent()
{
    // A plain loop, so that it can run during constant evaluation.
    auto hasText = [](std::uint32_t error) {
        for (const FailureText& t : kFailureTexts) {
            if (t.error == error)
                return true;
        }
        return false;
    };
    for (const CurlFailure& a : kCurlFailures) {
        if (!hasText(a.error))
            return false;
        for (const CurlFailure& b : kCurlFailures) {
            // Comparing addresses keeps a row from counting as its own duplicate. A real duplicate
            // would go unnoticed at run time, because the lookup stops at the first match.
            if (&a != &b && a.code == b.code)
                return false;
        }
    }
    for (const FailureText& a : kFailureTexts) {
        for (const FailureText& b : kFailureTexts) {
            if (&a != &b && a.error == b.error)
                return false;
        }
    }
    // No row of kCurlFailures carries this number, so the loop above does not cover it;
    // curlFailure returns it for codes without a row.
    return hasText(WinHttpInternalError);
}
// Only numbers that libcurl codes map to are covered. Removing the sentence of another one, such
// as ErrorInvalidData, still compiles and leaves users with the general text that shows a code.
static_assert(tablesAreConsistent());

} // namespace

CurlFailure curlFailure(CURLcode code)
{
    // Success has no row, so without this test it would come out as WinHttpInternalError.
    if (code == CURLE_OK)
        return {CURLE_OK, 0, false};
    const auto row = std::find_if(std::begin(kCurlFailures), std::end(kCurlFailures),
                                  [code](const CurlFailure& f) { return f.code == code; });
    // The original code is kept beside the general number, and the flag stays false because
    // nothing is known about how far the request got.
    if (row == std::end(kCurlFailures))
        return {code, WinHttpInternalError, false};
    return *row;
}

// For failures only: CURLUE_OK would fall to the default and come out as an invalid URL, so
// splitUrl and resolveUrl test for success first. CURLUcode is a separate enumeration from
// CURLcode, and its values must not be looked up in kCurlFailures.
std::uint32_t winErrorFromUrlCode(CURLUcode code)
{
    switch (code) {
    case CURLUE_UNSUPPORTED_SCHEME:
    case CURLUE_BAD_SCHEME:
    case CURLUE_NO_SCHEME:
        // The same number splitParsed gives a URL that parses but is neither http nor https, so
        // both cases show the user one sentence.
        return WinHttpUnrecognizedScheme;
    case CURLUE_OUT_OF_MEMORY:
        return ErrorNotEnoughMemory;
    default:
        return WinHttpInvalidUrl;
    }
}

// The span views the static table itself, so it stays valid for the whole run. The fallback
// sentence of failureMessageText is not among its rows.
std::span<const FailureText> failureTexts()
{
    return kFailureTexts;
}

// Returns the untranslated literal, which nobody has to free. Placeholders are still in it:
// ErrorFileTooLarge, for example, yields a sentence with %2 twice.
const char* failureMessageText(std::uint32_t error)
{
    for (const FailureText& t : kFailureTexts) {
        if (t.error == error)
            return t.message;
    }
    // Marked for translation here because it has no table row. It uses %1 for the number, whereas
    // the table's sentences use only %2.
    return TOLVANE_TRANSLATE_NOOP("FetchErrors", "获取失败，错误代码：%1。");
}

} // namespace tolvane::net
