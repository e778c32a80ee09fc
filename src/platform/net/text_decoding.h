#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::net {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);
// Appends the code point `c` (at most U+10FFFF, no surrogate) in UTF-8.
void appendUtf8(std::string& out, char32_t c);

// Number of UTF-16 units the UTF-8 text decodes to (U+FFFD counted for each invalid sequence).
std::size_t utf16Length(std::string_view utf8);

// Storage for decoded text that its caller owns, so that a body is decoded straight into the string
// that keeps it (a QString in the window) instead of into a text that is then copied.
class TextSink
{
public:
    virtual ~TextSink() = default;
    // Empties the text and makes room for about `units` units, so that the appends that follow within
    // that room never move it.
    virtual void start(std::size_t units) = 0;
    virtual void append(const char16_t* units, std::size_t count) = 0;
    // Keeps the first `units` units.
    virtual void truncate(std::size_t units) = 0;
    virtual std::u16string_view text() const = 0;
};

// A sink over a std::u16string. Its storage is kept from one text to the next.
class U16StringSink final : public TextSink
{
public:
    explicit U16StringSink(std::u16string& target) : m_text(target) {}
    void start(std::size_t units) override;
    void append(const char16_t* units, std::size_t count) override { m_text.append(units, count); }
    void truncate(std::size_t units) override { m_text.resize(units); }
    std::u16string_view text() const override { return m_text; }

private:
    std::u16string& m_text;
};

// Whether text in `encoding` (an encoding's name as CharsetDecision carries it: "UTF-8", "GBK",
// "Shift_JIS", or a name iconv knows) can be decoded here.
bool canDecode(std::string_view encoding);

// Decodes `bytes` as `encoding` into `sink`. Each byte sequence that is not valid in the encoding becomes
// U+FFFD, as browsers do. The text ends before its first zero unit. False, the sink untouched, when no
// decoder for the encoding could be had.
bool decodeInto(const std::uint8_t* bytes, std::size_t size, std::string_view encoding, TextSink& sink);

// UTF-8 to UTF-16, by decodeInto.
std::u16string decodeUtf8(const std::uint8_t* bytes, std::size_t size);

// The response header block as text: UTF-8 when it is valid UTF-8, else GB18030 (servers send
// non-ASCII header values in the page's legacy encoding).
std::u16string decodeHeaderBytes(std::string_view bytes);

} // namespace tolvane::net
