// HttpClient's body text: the charset as a browser finds it, the kept bytes decoded again, the body
// buffer, and the decoders against the web's decoder and iconv.

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <iconv.h>
#include <string>
#include <vector>

#include "fetch_support.h"
#include "http/http_client.h"
#include "platform/net/byte_buffer.h"
#include "platform/net/charset_sniffing.h"
#include "platform/net/text_decoding.h"
#include "support/test_http_server.h"

using tolvane::test::fetch;
using tolvane::test::Fetched;
using tolvane::test::httpResponse;
using tolvane::test::Reply;
using tolvane::test::TestHttpServer;
using tolvane::test::wide;

TEST(HttpClientTest, BodyIsDecodedByTheNamedCharset)
{
    struct Case
    {
        const char* charsetHeader; // nullptr: no charset at all
        std::string body;
        std::u16string text;
    };
    const Case cases[] = {
        {"utf-8", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80", u"中文 \U0001F600"},
        {"UTF-8", "caf\xC3\xA9", u"café"},
        {"utf8", "\xE4\xB8\xAD", u"中"},
        {"gbk", "\xD6\xD0\xCE\xC4", u"中文"},
        {"GB2312", "\xD6\xD0\xCE\xC4", u"中文"},
        {"gb2312", "\x81\x40", u"丂"}, // a GBK character outside GB2312, common on pages labelled gb2312
        {nullptr, "\xD6\xD0\xCE\xC4", u"中文"},
        {"big5", "\xA4\xA4\xA4\xE5", u"中文"},
        {"iso-8859-1", "caf\xE9", u"café"},
        {"x-no-such-charset", "\xD6\xD0\xCE\xC4", u"中文"},
        {"utf-8",
         "a\xFF"
         "b\xE4\xB8",
         u"a\uFFFDb\uFFFD"},
        {"shift_jis", "\x93\xFA\x96\x7B", u"日本"},
        // ASCII between multibyte sequences, trail bytes in the ASCII range, broken sequences.
        {"gbk",
         "a\x81\x40"
         "b\xD6\xD0"
         "c",
         u"a丂b中c"},
        {nullptr, "x\x81\x30\x81\x30y", u"x\u0080y"},
        {"big5",
         "A\xA4\x40"
         "B",
         u"A一B"},
        {nullptr,
         "a\xFF"
         "b\x81",
         u"a\uFFFDb\uFFFD"},
        {"windows-1252",
         "\x80"
         "1",
         u"€1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charsetHeader != nullptr ? c.charsetHeader : "(none)");
        std::string headers = "Content-Type: text/plain";
        if (c.charsetHeader != nullptr)
            headers += std::string("; charset=") + c.charsetHeader;
        headers += "\r\n";
        Fetched result = fetch({{httpResponse(200, headers, c.body)}});
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.body, c.text);
    }
}

// Where the header names no charset, the body is read as a browser reads it: a byte order mark, then a
// declaration in the first 1024 bytes, then GB18030. A charset in the header always wins, also in the
// quoted and spaced forms that the header field's pattern does not read; `charset` keeps what that
// pattern found.
TEST(HttpClientTest, CharsetIsFoundAsBrowsersFindIt)
{
    using tolvane::net::CharsetSource;
    const std::string utf8Page = "<body>\xE4\xB8\xAD\xE6\x96\x87</body>";
    const std::string gbkPage = "<body>\xD6\xD0\xCE\xC4</body>";
    struct Case
    {
        const char* name;
        std::string contentType; // the Content-Type line's value, empty for none
        std::string body;
        std::u16string text;
        std::u16string charsetField;
        std::u16string used;
        CharsetSource source;
    };
    const Case cases[] = {
        {"meta charset", "text/html", "<meta charset=\"utf-8\">" + utf8Page,
         u"<meta charset=\"utf-8\"><body>中文</body>", u"", u"UTF-8", CharsetSource::Meta},
        {"meta http-equiv", "text/html",
         "<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=UTF-8'>" + utf8Page,
         u"<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=UTF-8'><body>中文</body>", u"",
         u"UTF-8", CharsetSource::Meta},
        {"meta gb2312 is GBK", "", "<meta charset=gb2312>" + gbkPage,
         u"<meta charset=gb2312><body>中文</body>", u"", u"GBK", CharsetSource::Meta},
        {"content without http-equiv says nothing", "text/html",
         "<meta content=\"text/html; charset=utf-8\">" + gbkPage,
         u"<meta content=\"text/html; charset=utf-8\"><body>中文</body>", u"", u"GB18030",
         CharsetSource::Default},
        {"a declaration in a comment does not count", "text/html",
         "<!-- <meta charset=\"big5\"> --><meta charset=\"utf-8\">" + utf8Page,
         u"<!-- <meta charset=\"big5\"> --><meta charset=\"utf-8\"><body>中文</body>", u"", u"UTF-8",
         CharsetSource::Meta},
        {"a declaration past 1024 bytes does not count", "text/html",
         std::string(1020, ' ') + "<meta charset=\"utf-8\">",
         std::u16string(1020, u' ') + u"<meta charset=\"utf-8\">", u"", u"GB18030", CharsetSource::Default},
        {"an unknown label counts as none", "text/html", "<meta charset=\"klingon\">" + gbkPage,
         u"<meta charset=\"klingon\"><body>中文</body>", u"", u"GB18030", CharsetSource::Default},
        {"a UTF-16 declaration in ASCII bytes is UTF-8", "text/html", "<meta charset=utf-16>" + utf8Page,
         u"<meta charset=utf-16><body>中文</body>", u"", u"UTF-8", CharsetSource::Meta},
        {"the header wins over the page", "text/html; charset=gbk", "<meta charset=\"utf-8\">" + gbkPage,
         u"<meta charset=\"utf-8\"><body>中文</body>", u"gbk", u"GBK", CharsetSource::Header},
        {"quoted in the header", "text/html; charset=\"utf-8\"", utf8Page, u"<body>中文</body>", u"",
         u"UTF-8", CharsetSource::Header},
        {"spaced in the header", "text/html; charset = UTF-8", utf8Page, u"<body>中文</body>", u"", u"UTF-8",
         CharsetSource::Header},
        {"an unknown header label gives way to the page", "text/html; charset=x-no-such",
         "<meta charset=utf-8>" + utf8Page, u"<meta charset=utf-8><body>中文</body>", u"x-no-such", u"UTF-8",
         CharsetSource::Meta},
        {"UTF-8 byte order mark", "text/html", "\xEF\xBB\xBF" + gbkPage.substr(0, 6) + "\xE4\xB8\xAD",
         u"<body>中", u"", u"UTF-8", CharsetSource::ByteOrderMark},
        {"UTF-16LE byte order mark", "", std::string("\xFF\xFE<\0p\0>\0-N", 10), u"<p>中", u"", u"UTF-16LE",
         CharsetSource::ByteOrderMark},
        {"UTF-16BE byte order mark", "text/plain", std::string("\xFE\xFF\0aN-", 6), u"a中", u"", u"UTF-16BE",
         CharsetSource::ByteOrderMark},
        {"nothing named", "text/html", gbkPage, u"<body>中文</body>", u"", u"GB18030",
         CharsetSource::Default},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        const std::string headers = c.contentType.empty() ? "" : "Content-Type: " + c.contentType + "\r\n";
        server.setReply({httpResponse(200, headers, c.body)});
        HttpClient client(wide(server.url("/")));
        ASSERT_TRUE(client.Exchange(u"GET"));
        EXPECT_EQ(client.BodyText(), c.text);
        EXPECT_EQ(client.getCharset(), c.charsetField);
        EXPECT_EQ(client.getCharsetUsed(), c.used);
        EXPECT_EQ(client.getCharsetSource(), c.source);
    }
}

// The prescan reads a meta element's attributes as an HTML parser does before it decodes anything.
TEST(HttpClientTest, PrescanReadsMetaAttributesAsAParserDoes)
{
    struct Case
    {
        std::string bytes;
        std::string encoding;
    };
    const Case cases[] = {
        {"<meta charset=utf-8>", "UTF-8"},
        {"<meta/charset=utf-8>", "UTF-8"},
        {"<meta charset = ' Shift_JIS '>", "Shift_JIS"},
        {"<metax charset=utf-8>", ""},
        {"<meta charset=\"x-gbk\" charset=\"utf-8\">", "GBK"}, // a repeated attribute is ignored
        {"<meta http-equiv=content-type content=\"charset='big5'\">", "Big5"},
        {"<meta content=\"charset=big5\" http-equiv=\"Content-Type\">", "Big5"},
        {"<meta http-equiv=refresh content=\"charset=big5\">", ""},
        {"<meta charset=\"\" content=\"charset=big5\" http-equiv=content-type>", ""},
        {"<div title='<meta charset=big5>'><meta charset=euc-kr>", "EUC-KR"},
        {"<!--> <meta charset=koi8-r>", "KOI8-R"},
        {"<?xml version='1.0'?><meta charset=latin1>", "windows-1252"},
        {"<meta charset=x-user-defined>", "windows-1252"},
        {"<meta charset=\"utf-8", ""}, // cut off: no declaration
        {std::string("<\0?\0x\0m\0l\0", 10), "UTF-16LE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(tolvane::net::prescanForEncoding(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                                   c.bytes.size()),
                  c.encoding);
    }
}

// The kept bytes decode again by any charset, without a request: the charset choice of the body page.
TEST(HttpClientTest, KeptBodyDecodesAgainByAnotherCharset)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "Content-Type: text/html\r\n", "<p>\xE4\xB8\xAD\xE6\x96\x87</p>")});
    HttpClient client(wide(server.url("/")));
    ASSERT_TRUE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getCharsetUsed(), u"GB18030");
    const std::u16string mojibake = client.BodyText();
    const ReceivedBody body = client.TakeBody();
    EXPECT_EQ(client.getBodyBytes(), nullptr);

    struct Case
    {
        std::string chosen;
        std::u16string text;
        std::string used;
        tolvane::net::CharsetSource source;
    };
    const Case cases[] = {
        {"UTF-8", u"<p>中文</p>", "UTF-8", tolvane::net::CharsetSource::Chosen},
        {"windows-1252", u"<p>ä¸\u00ADæ–‡</p>", "windows-1252", tolvane::net::CharsetSource::Chosen},
        {"", mojibake, "GB18030", tolvane::net::CharsetSource::Default},
        {"x-not-decodable", mojibake, "GB18030", tolvane::net::CharsetSource::Default},
    };
    std::u16string text;
    tolvane::net::U16StringSink sink(text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const tolvane::net::CharsetDecision used = DecodeReceivedBody(body, c.chosen, sink);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(used.encoding, c.used);
        EXPECT_EQ(used.source, c.source);
    }
    EXPECT_EQ(server.requestCount(), 1u);
    // Every encoding a user may choose decodes here.
    for (const std::string& name : tolvane::net::chosenEncodings())
        EXPECT_EQ(DecodeReceivedBody(body, name, sink).encoding, name);
    EXPECT_GE(tolvane::net::chosenEncodings().size(), 10u);
}

// A body's buffer grows without losing a byte through the sizes where it is advised onto huge pages, from
// sizes that are whole huge pages and sizes that are not.
TEST(HttpClientTest, BodyBufferKeepsItsBytesAsItGrows)
{
    for (const std::size_t start : {std::size_t{10240}, std::size_t{5} << 20, std::size_t{3} << 21}) {
        SCOPED_TRACE(start);
        tolvane::net::ByteBuffer buffer;
        std::size_t filled = 0;
        for (std::size_t capacity = start; capacity <= (std::size_t{40} << 20); capacity *= 2) {
            ASSERT_TRUE(buffer.reserve(capacity));
            ASSERT_GE(buffer.capacity(), capacity);
            for (; filled < capacity; ++filled)
                buffer.data()[filled] = static_cast<std::uint8_t>(filled * 7 + filled / 4096);
        }
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < filled; ++i)
            wrong += buffer.data()[i] != static_cast<std::uint8_t>(i * 7 + i / 4096);
        EXPECT_EQ(wrong, 0u);
        const std::uint8_t* storage = buffer.data();
        tolvane::net::ByteBuffer moved = std::move(buffer);
        EXPECT_EQ(moved.data(), storage);
        EXPECT_TRUE(buffer.empty());
    }
}

// The window decodes each body straight into the storage its page takes and reads the next body into the
// previous one's buffer. Neither may change what arrives: a shorter body in a longer one's buffer keeps
// nothing of the longer, and the completeness test reads the caller's text.
TEST(HttpClientTest, CallersStorageHoldsExactlyTheBody)
{
    TestHttpServer server;
    server.setReplies(
        {{httpResponse(200, "Content-Type: text/plain; charset=utf-8\r\n", std::string(50000, 'a'))},
         {httpResponse(200, "", "<html>short")},
         {httpResponse(200, "", "<html>short")},
         {httpResponse(200, "", "<html>short</html>")}});
    std::u16string text;
    tolvane::net::U16StringSink sink(text);
    std::vector<std::uint32_t> lengthsAtHead;

    HttpClient first(wide(server.url("/")));
    first.setBodyTextSink(&sink);
    first.setHeadCallback([&](const HttpClient& c) { lengthsAtHead.push_back(c.getContentLength()); });
    ASSERT_TRUE(first.Exchange(u"GET"));
    EXPECT_EQ(text, std::u16string(50000, u'a'));
    EXPECT_TRUE(first.BodyText().empty());
    ReceivedBody kept = first.TakeBody();
    const std::uint8_t* storage = kept.bytes.data();

    HttpClient second(wide(server.url("/")));
    second.setBodyTextSink(&sink);
    second.setHeadCallback([&](const HttpClient& c) { lengthsAtHead.push_back(c.getContentLength()); });
    second.setBodyBuffer(std::move(kept.bytes));
    ASSERT_TRUE(second.Exchange(u"GET"));
    EXPECT_EQ(server.requestCount(), 4u) << "two incomplete pages, then a whole one";
    EXPECT_EQ(second.getLastError(), 13u);
    EXPECT_EQ(text, u"<html>short</html>");
    EXPECT_EQ(second.getBodyBytes(), storage);
    EXPECT_EQ(second.getBodyBytes()[second.getBodyLength()], 0);
    EXPECT_EQ(lengthsAtHead, (std::vector<std::uint32_t>{50000, 11, 11, 18}));
}

TEST(HttpClientTest, Utf8DecodingReplacesEachInvalidSequence)
{
    struct Case
    {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong
        {"\xED\xA0\x80x", u"\uFFFD\uFFFD\uFFFDx"},         // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\xE4\xB8"
         "a",
         u"\uFFFDa"}, // cut short
        {"12345678\xE4\xB8\xAD"
         "12345678",
         u"12345678中12345678"},
        {std::string("ab\0cd", 5), u"ab"},
    };
    for (const Case& c : cases) {
        auto bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        EXPECT_EQ(tolvane::net::decodeUtf8(bytes, c.bytes.size()), c.text);
    }
}

// The decoder against the web's UTF-8 decoder written out plainly, on random bytes that mix ASCII, valid
// and broken sequences of every length, long enough to cross the decoder's internal blocks.
TEST(HttpClientTest, Utf8DecodingAgreesWithTheWebsDecoder)
{
    const auto reference = [](const std::string& bytes) {
        std::u16string text;
        const auto put = [&](char32_t c) {
            if (c >= 0x10000) {
                text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                text += static_cast<char16_t>(c);
            }
        };
        char32_t codePoint = 0;
        int needed = 0, seen = 0;
        unsigned lower = 0x80, upper = 0xBF;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const unsigned byte = static_cast<unsigned char>(bytes[i]);
            if (needed == 0) {
                if (byte == 0)
                    return text;
                if (byte < 0x80) {
                    put(byte);
                } else if (byte >= 0xC2 && byte <= 0xDF) {
                    needed = 1;
                    codePoint = byte & 0x1F;
                } else if (byte >= 0xE0 && byte <= 0xEF) {
                    lower = byte == 0xE0 ? 0xA0 : 0x80;
                    upper = byte == 0xED ? 0x9F : 0xBF;
                    needed = 2;
                    codePoint = byte & 0xF;
                } else if (byte >= 0xF0 && byte <= 0xF4) {
                    lower = byte == 0xF0 ? 0x90 : 0x80;
                    upper = byte == 0xF4 ? 0x8F : 0xBF;
                    needed = 3;
                    codePoint = byte & 0x7;
                } else {
                    put(0xFFFD);
                }
                continue;
            }
            if (byte < lower || byte > upper) {
                codePoint = needed = seen = 0;
                lower = 0x80;
                upper = 0xBF;
                put(0xFFFD);
                --i; // the byte starts afresh
                continue;
            }
            lower = 0x80;
            upper = 0xBF;
            codePoint = (codePoint << 6) | (byte & 0x3F);
            if (++seen == needed) {
                put(codePoint);
                codePoint = needed = seen = 0;
            }
        }
        if (needed != 0)
            put(0xFFFD);
        return text;
    };
    const std::string pieces[] = {"a",        "<p>",      "\xC3\xA9",    "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                  "\xE4\xB8", "\xC3",     "\x80",        "\xFF",         "\xED\xA0\x80",
                                  "\xE0\x80", "\xF4\x90", "\xEF\xBF\xBF"};
    unsigned seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 40; ++round) {
        std::string bytes;
        const std::size_t length = round < 20 ? next() % 64 : 40000 + next() % 20000;
        while (bytes.size() < length) {
            // Mostly one kind at a time, as real text comes.
            const std::string& piece = pieces[(next() >> 8) % std::size(pieces)];
            for (unsigned n = (next() >> 8) % 40; n > 0; --n)
                bytes += piece;
        }
        SCOPED_TRACE(round);
        const auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        ASSERT_EQ(tolvane::net::decodeUtf8(data, bytes.size()), reference(bytes));
    }
}

// The East Asian decoders (a table of two-byte characters, iconv for the rest, ASCII widened between)
// against iconv over the whole text with the same rules: an invalid byte is one U+FFFD and decoding goes
// on after it, a sequence cut off at the end is one U+FFFD, the text ends before its first zero unit.
TEST(HttpClientTest, EastAsianDecodingAgreesWithIconvOverTheWholeText)
{
    const auto reference = [](const char* iconvName, const std::string& bytes) {
        iconv_t cd = ::iconv_open("UTF-16LE", iconvName);
        std::u16string text(bytes.size() * 2 + 8, u'\0');
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        char* out = reinterpret_cast<char*>(text.data());
        std::size_t outLeft = text.size() * sizeof(char16_t);
        while (inLeft > 0) {
            if (::iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
                break;
            const int error = errno;
            *reinterpret_cast<char16_t*>(out) = 0xFFFD;
            out += sizeof(char16_t);
            outLeft -= sizeof(char16_t);
            if (error != EILSEQ)
                break;
            ++in;
            --inLeft;
        }
        ::iconv_close(cd);
        text.resize(text.size() - outLeft / sizeof(char16_t));
        return text.substr(0, text.find(u'\0'));
    };
    struct Case
    {
        const char* encoding;
        const char* iconvName;
    };
    const Case cases[] = {{"GBK", "GB18030"},
                          {"Big5", "BIG5-HKSCS"},
                          {"Shift_JIS", "WINDOWS-31J"},
                          {"EUC-KR", "CP949"},
                          {"EUC-JP", "EUC-JP"}};
    unsigned seed = 777;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (const Case& c : cases) {
        for (int round = 0; round < 30; ++round) {
            // Mostly pairs of high bytes, with ASCII letters and digits, single high bytes and the odd
            // zero byte between: valid characters, broken ones, four-byte forms.
            std::string bytes;
            const std::size_t length = next() % 3000;
            while (bytes.size() < length) {
                const unsigned kind = next() % 20;
                if (kind < 12) {
                    bytes += static_cast<char>(0x81 + next() % 126);
                    bytes += static_cast<char>(0x40 + next() % 191);
                } else if (kind < 16) {
                    bytes += static_cast<char>("ab01"[next() % 4]);
                } else if (kind < 19) {
                    bytes += static_cast<char>(0x80 + next() % 128);
                } else {
                    bytes += round % 5 == 0 ? '\0' : '3';
                }
            }
            SCOPED_TRACE(std::string(c.encoding) + " round " + std::to_string(round));
            std::u16string text;
            tolvane::net::U16StringSink sink(text);
            ASSERT_TRUE(tolvane::net::decodeInto(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                 bytes.size(), c.encoding, sink));
            ASSERT_EQ(text, reference(c.iconvName, bytes));
        }
    }
}
