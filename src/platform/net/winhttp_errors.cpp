#include "platform/net/winhttp_errors.h"

namespace tolvane::net {

std::uint32_t winErrorFromCurl(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return 0;
    case CURLE_OPERATION_TIMEDOUT:
        return WinHttpTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return WinHttpNameNotResolved;
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
        return WinHttpCannotConnect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return WinHttpSecureFailure;
    case CURLE_URL_MALFORMAT:
        return WinHttpInvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return WinHttpUnrecognizedScheme;
    case CURLE_ABORTED_BY_CALLBACK:
        return WinHttpOperationCancelled;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_BAD_CONTENT_ENCODING:
        return WinHttpInvalidServerResponse;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return WinHttpConnectionError;
    case CURLE_TOO_MANY_REDIRECTS:
        return WinHttpRedirectFailed;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return WinHttpLoginFailure;
    case CURLE_OUT_OF_MEMORY:
        return ErrorNotEnoughMemory;
    default:
        return WinHttpInternalError;
    }
}

} // namespace tolvane::net
