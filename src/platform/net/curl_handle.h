#pragma once

#include <curl/curl.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::net {

// Sole owner of one libcurl easy handle, its multi handle and the header list the easy handle points at.
// libcurl keeps raw pointers to the list until the next curl_easy_setopt, so the list lives here beside
// the handle and is only ever replaced through setHeaderLines. Move-only; nothing leaks on any path.
class CurlHandle
{
public:
    CurlHandle();
    ~CurlHandle();
    CurlHandle(CurlHandle&& other) noexcept;
    CurlHandle& operator=(CurlHandle&& other) noexcept;
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    // False when libcurl could not make the handles (out of memory, or a failed global set-up).
    bool valid() const { return easy != nullptr && multi != nullptr; }

    // Replaces the request header list and points the easy handle at it. False when a list node could
    // not be had; the handle then carries no list at all.
    bool setHeaderLines(const std::vector<std::string>& lines);

    CURL* easy = nullptr;
    // The multi handle keeps the connection cache and the DNS cache, so one per session: later
    // transfers of the same session reuse its connections.
    CURLM* multi = nullptr;

private:
    void release() noexcept;

    curl_slist* headerList = nullptr;
};

struct CurlUrlDeleter
{
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
// Owner of one URL of libcurl's URL API; null when libcurl could not make it.
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// One part of `url` as curl_url_get gives it with `flags`; nothing when the URL has no such part.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned flags = 0);

} // namespace tolvane::net
