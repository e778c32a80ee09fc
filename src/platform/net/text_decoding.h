#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::net {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// Number of UTF-16 units the UTF-8 text decodes to (U+FFFD counted for each invalid sequence).
std::size_t utf16Length(std::string_view utf8);

// UTF-8 to UTF-16. Each maximal invalid subsequence becomes one U+FFFD, as browsers do.
// Decoding stops before the first zero byte: the decoded text ends at its first zero unit anyway.
std::u16string decodeUtf8(const std::uint8_t* bytes, std::size_t size);

// Decodes a response body by the charset the response named: "utf-8" in any case as the first five
// characters decodes as UTF-8; another name that iconv knows decodes as that charset; an unknown or
// empty name decodes as GB18030, the stand-in for the ANSI code page of the program's Chinese users.
// The result ends before its first zero unit. nullopt when no decoder could be had.
std::optional<std::u16string> decodeBody(const std::uint8_t* bytes, std::size_t size,
                                         std::u16string_view charset);

// The response header block as text: UTF-8 when it is valid UTF-8, else GB18030 (servers send
// non-ASCII header values in the page's legacy encoding).
std::u16string decodeHeaderBytes(std::string_view bytes);

} // namespace tolvane::net
