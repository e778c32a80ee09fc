#pragma once

// ASCII-only text helpers for what the transport reads: header lines, charset labels, URL parts; and, in
// UTF-16, for names the program matches the same way (a method, a ProgID). They never look past ASCII, as
// HTTP and the web's label rules ask, so no locale can change their answer.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane::net {

inline char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

inline bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

inline bool equalsNoCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return asciiLower(x) == asciiLower(y);
           });
}

inline bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

inline std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char c) { return asciiLower(c); });
    return result;
}

inline std::u16string lowered(std::u16string_view text)
{
    std::u16string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char16_t c) { return asciiLower(c); });
    return result;
}

// The web's ASCII white space: tab, line feed, form feed, carriage return, space.
inline bool isAsciiWhitespace(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

inline std::string_view trimmedWhitespace(std::string_view text)
{
    while (!text.empty() && isAsciiWhitespace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiWhitespace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Calls onLine(line) for each line of `text` split at "\n" (a line keeps its "\r"), until it returns false.
template <typename OnLine> void forEachLine(std::string_view text, OnLine&& onLine)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (!onLine(text.substr(start, end - start)))
            return;
        start = end + 1;
    }
}

} // namespace tolvane::net
