/*
 * Creates, moves and frees a session's libcurl handles and swaps their header list. When the
 * global set-up fails the constructor leaves both handles null, and such an object can still be
 * moved and destroyed. The destructor and move assignment both tear down through release();
 * urlPart stands apart and copies one piece out of a parsed URL.
 */
#include "platform/net/curl_handle.h"

#include <memory>
#include <utility>

namespace tolvane::net {

namespace {

bool globalInit()
{
    // Once per process; a function-local static makes the first call thread-safe.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

} // namespace

CurlHandle::CurlHandle()
{
    if (!globalInit())
        return;
    easy = curl_easy_init();
    multi = curl_multi_init();
}

CurlHandle::~CurlHandle()
{
    release();
}

CurlHandle::CurlHandle(CurlHandle&& other) noexcept
    : easy(std::exchange(other.easy, nullptr)), multi(std::exchange(other.multi, nullptr)),
      headerList(std::exchange(other.headerList, nullptr))
{}

CurlHandle& CurlHandle::operator=(CurlHandle&& other) noexcept
{
    if (this != &other) {
        release();
        easy = std::exchange(other.easy, nullptr);
        multi = std::exchange(other.multi, nullptr);
        headerList = std::exchange(other.headerList, nullptr);
    }
    return *this;
}

bool CurlHandle::setHeaderLines(const std::vector<std::string>& lines)
{
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr) {
            // A failed append leaves the nodes gathered so far untouched, so they have to be freed
            // here.
            curl_slist_free_all(list);
            list = nullptr;
            break;
        }
        list = grown;
    }
    // The easy handle gets the new list before the old one is freed, otherwise it would be left
    // pointing at freed memory. After a failed append this passes null, which drops the old lines
    // too.
    if (easy != nullptr)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    curl_slist_free_all(headerList);
    headerList = list;
    return list != nullptr || lines.empty();
}

void CurlHandle::release() noexcept
{
    // The easy handle must leave the multi handle before either is cleaned up; removing a handle that
    // is not attached is harmless.
    if (multi != nullptr && easy != nullptr)
        curl_multi_remove_handle(multi, easy);
    if (easy != nullptr)
        curl_easy_cleanup(easy);
    if (multi != nullptr)
        curl_multi_cleanup(multi);
    curl_slist_free_all(headerList);
    easy = nullptr;
    multi = nullptr;
    headerList = nullptr;
}

std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned flags)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK)
        return std::nullopt;
    // The text belongs to the caller and needs curl_free; the owner frees it even if building the
    // string throws.
    const std::unique_ptr<char, void (*)(void*)> owned(text, &curl_free);
    return std::string(text != nullptr ? text : "");
}

} // namespace tolvane::net
