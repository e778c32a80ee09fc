/*
 * Checks the request settings a user types and hands settings to an HttpClient. The header text
 * goes through one line splitter and one line check, both for the report in checkExtraHeaders and
 * for the request in applyFetchOptions, so a line reported as bad is also left out. The agent and
 * the cookies go on as given; their checks are separate calls. withoutCredentialLines splits by
 * itself, because it returns the remaining lines with their line ends.
 */
#include "http/fetch_options.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "http/http_client.h"
#include "platform/net/translate_noop.h"

namespace {

// The first entry uses the constant that a new FetchOptions starts with, so untouched settings
// match entry 0.
constexpr UserAgentPreset kPresets[] = {
    {TOLVANE_TRANSLATE_NOOP("FetchOptions", "WinHttpClient（默认）"), kDefaultUserAgent},
    {TOLVANE_TRANSLATE_NOOP("FetchOptions", "桌面浏览器：Chrome（Windows）"),
     u"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 "
     u"Safari/537.36"},
    {TOLVANE_TRANSLATE_NOOP("FetchOptions", "桌面浏览器：Firefox（Windows）"),
     u"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:133.0) Gecko/20100101 Firefox/133.0"},
    {TOLVANE_TRANSLATE_NOOP("FetchOptions", "手机浏览器：Chrome（Android）"),
     u"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Mobile "
     u"Safari/537.36"},
    {TOLVANE_TRANSLATE_NOOP("FetchOptions", "手机浏览器：Safari（iPhone）"),
     u"Mozilla/5.0 (iPhone; CPU iPhone OS 18_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     u"Version/18.1 Mobile/15E148 Safari/604.1"},
};

constexpr const char* kNoColon = TOLVANE_TRANSLATE_NOOP("FetchOptions", "缺少冒号：每行应写作“名称: 值”。");
constexpr const char* kNoName = TOLVANE_TRANSLATE_NOOP("FetchOptions", "冒号前缺少名称。");
constexpr const char* kBadName =
    TOLVANE_TRANSLATE_NOOP("FetchOptions", "名称中有不允许的字符：只能用英文字母、数字和 !#$%&'*+-.^_`|~。");
constexpr const char* kLineBreak = TOLVANE_TRANSLATE_NOOP("FetchOptions", "值中不能有回车符或换行符。");
constexpr const char* kControl = TOLVANE_TRANSLATE_NOOP("FetchOptions", "值中不能有控制字符。");

bool isTokenCharacter(char16_t c)
{
    // The range test must come before the cast: U+0121 would narrow to 0x21 and pass as "!". Zero
    // is excluded because strchr also finds the terminator.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           (c < 0x80 && c != 0 && std::strchr("!#$%&'*+-.^_`|~", static_cast<char>(c)) != nullptr);
}

// A value goes out in one header line: no line break, and no other control character than the tab.
const char* valueProblem(std::u16string_view value)
{
    for (char16_t c : value) {
        if (c == u'\r' || c == u'\n')
            return kLineBreak;
    }
    // A second pass, so that a line break is the reason given even when another control character
    // stands before it.
    for (char16_t c : value) {
        if ((c < 0x20 && c != u'\t') || c == 0x7F)
            return kControl;
    }
    return nullptr;
}

const char* lineProblem(std::u16string_view line)
{
    const std::size_t colon = line.find(u':');
    if (colon == std::u16string_view::npos)
        return kNoColon;
    if (colon == 0)
        return kNoName;
    // A blank is no token character, so "Name : x" is refused. Later colons belong to the value,
    // and an empty value passes.
    for (char16_t c : line.substr(0, colon)) {
        if (!isTokenCharacter(c))
            return kBadName;
    }
    return valueProblem(line.substr(colon + 1));
}

// Calls onLine(number, line) for each line of the header text: split at LF, a CR before the LF dropped,
// empty lines skipped but counted.
template <typename OnLine> void forEachHeaderLine(std::u16string_view text, OnLine&& onLine)
{
    std::size_t number = 0;
    std::size_t start = 0;
    // At start == size the pass sees an empty last line, which is counted but not reported; substr
    // still accepts that position. Only one CR is dropped, so "a: b\r\r\n" keeps a CR and fails
    // the value check.
    while (start <= text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        std::u16string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        ++number;
        if (!line.empty())
            onLine(number, line);
        start = end + 1;
    }
}

// Whether `line` is a header of one of `names`, in any case, with or without blanks before its colon.
bool namesOneOf(std::u16string_view line, std::initializer_list<std::u16string_view> names)
{
    const std::size_t colon = line.find(u':');
    if (colon == std::u16string_view::npos)
        return false;
    std::u16string_view name = line.substr(0, colon);
    while (!name.empty() && (name.front() == u' ' || name.front() == u'\t'))
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == u' ' || name.back() == u'\t'))
        name.remove_suffix(1);
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    for (std::u16string_view wanted : names) {
        // The sizes must match first, since this form of std::equal reads as many characters from
        // the wanted name as the other name has.
        if (name.size() == wanted.size() &&
            std::equal(name.begin(), name.end(), wanted.begin(),
                       [&](char16_t a, char16_t b) { return lower(a) == lower(b); }))
            return true;
    }
    return false;
}

} // namespace

std::span<const UserAgentPreset> userAgentPresets()
{
    return kPresets;
}

std::vector<HeaderLineProblem> checkExtraHeaders(std::u16string_view text)
{
    std::vector<HeaderLineProblem> problems;
    forEachHeaderLine(text, [&](std::size_t number, std::u16string_view line) {
        if (const char* reason = lineProblem(line))
            problems.push_back({number, reason});
    });
    return problems;
}

const char* userAgentProblem(std::u16string_view userAgent)
{
    return valueProblem(userAgent);
}

const char* cookieTextProblem(std::u16string_view cookies)
{
    return valueProblem(cookies);
}

std::u16string withoutCredentialLines(std::u16string_view text)
{
    std::u16string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        // The end lies past the LF, so a kept line carries its own line ending and a last line
        // without one gains none.
        end = end == std::u16string_view::npos ? text.size() : end + 1;
        const std::u16string_view line = text.substr(start, end - start);
        if (!namesOneOf(line, {u"authorization", u"proxy-authorization", u"cookie"}))
            kept += line;
        start = end;
    }
    return kept;
}

void applyFetchOptions(const FetchOptions& options, HttpClient& client)
{
    client.setUserAgent(options.userAgent);
    std::u16string lines;
    forEachHeaderLine(options.extraHeaders, [&](std::size_t, std::u16string_view line) {
        // "A: 1\n\nbad\nB: 2" becomes "A: 1\r\nB: 2": the line without a colon is dropped, and CR
        // LF stands only between lines. Repeated names stay separate here; the client joins their
        // values with "; " when it builds the request.
        if (lineProblem(line) != nullptr)
            return;
        if (!lines.empty())
            lines += u"\r\n";
        lines += line;
    });
    client.setExtraHeaders(std::move(lines));
    client.setRequestCookies(options.cookies);
    if (options.bodyLimit != 0)
        client.setBodyLimit(options.bodyLimit);
}
