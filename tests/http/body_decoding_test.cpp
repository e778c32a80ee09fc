// HttpClient's body text: the charset as a browser finds it, the kept bytes decoded again, the body
// buffer, and the decoders against the web's decoder and iconv.

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <iconv.h>
#include <memory>
#include <string>
#include <vector>

#include "fetch_support.h"
#include "http/http_client.h"
#include "platform/net/byte_buffer.h"
#include "platform/net/charset_detection.h"
#include "platform/net/charset_sniffing.h"
#include "platform/net/text_decoding.h"
#include "platform/net/utf8_check.h"
#include "support/test_http_server.h"

using tolvane::test::fetch;
using tolvane::test::Fetched;
using tolvane::test::httpResponse;
using tolvane::test::Reply;
using tolvane::test::TestHttpServer;
using tolvane::test::wide;

namespace {

// `utf8` in the encoding iconv knows as `iconvName`.
std::string encoded(const char* iconvName, std::string_view utf8)
{
    iconv_t cd = ::iconv_open(iconvName, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << iconvName;
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    EXPECT_NE(::iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<std::size_t>(-1)) << iconvName;
    ::iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// A client that fetched `body` with the Content-Type `contentType` (no such line when empty) from a fresh
// server; null when the exchange failed.
std::unique_ptr<HttpClient> fetchTyped(const std::string& contentType, const std::string& body)
{
    TestHttpServer server;
    const std::string headers = contentType.empty() ? "" : "Content-Type: " + contentType + "\r\n";
    server.setReply({httpResponse(200, headers, body)});
    auto client = std::make_unique<HttpClient>(wide(server.url("/")));
    if (!client->Exchange(u"GET"))
        return nullptr;
    return client;
}

std::string prescanned(const std::string& bytes)
{
    return tolvane::net::prescanForEncoding(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            bytes.size());
}

std::u16string utf16(std::string_view utf8)
{
    return tolvane::net::decodeUtf8(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
}

// The web's UTF-8 decoder written out plainly: the text up to the first zero byte (or, with
// `throughZero`, all of it), and whether any sequence was invalid.
std::u16string webUtf8(const std::string& bytes, bool* invalid = nullptr, bool throughZero = false)
{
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
            if (byte == 0 && !throughZero)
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
                if (invalid != nullptr)
                    *invalid = true;
            }
            continue;
        }
        if (byte < lower || byte > upper) {
            codePoint = needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            put(0xFFFD);
            if (invalid != nullptr)
                *invalid = true;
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
    if (needed != 0) {
        put(0xFFFD);
        if (invalid != nullptr)
            *invalid = true;
    }
    return text;
}

// Chinese text long enough for the detector (well over kDetectionMinimumBytes in GBK).
constexpr std::string_view kChineseText =
    "北京市人民政府今天发布通知，要求各区加强冬季供暖保障工作，确保居民家中温度达标。";

} // namespace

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
        {"a declaration past 1024 bytes counts while the head goes on", "text/html",
         std::string(1020, ' ') + "<meta charset=\"big5\">",
         std::u16string(1020, u' ') + u"<meta charset=\"big5\">", u"", u"Big5", CharsetSource::Meta},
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
        const std::unique_ptr<HttpClient> fetched = fetchTyped(c.contentType, c.body);
        ASSERT_TRUE(fetched);
        HttpClient& client = *fetched;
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
        EXPECT_EQ(prescanned(c.bytes), c.encoding);
    }
}

// Where the first 1024 bytes declare nothing, the prescan reads on while the document is in its head:
// past comments, scripts, styles and titles (whose content is text, not tags), up to kHeadScanBytes. It
// stops at </head> and at the first tag or text of the body.
TEST(HttpClientTest, PrescanReadsOnWhileInTheHead)
{
    const std::string filler(1100, 'x');
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string encoding;
    };
    const Case cases[] = {
        {"after a long comment", "<!DOCTYPE html><html><head><!--" + filler + "--><meta charset=gbk>", "GBK"},
        {"after metas that declare nothing",
         "<html lang=zh><head><meta name=viewport content='width=device-width'><meta name=description "
         "content=\"" +
             filler + "\"/>\n<meta charset=utf-8>",
         "UTF-8"},
        {"after a long script whose strings hold tags and a declaration",
         "<head><script>var s = '<div>" + filler +
             "</div><meta charset=big5>';</script>\n"
             "<meta charset=shift_jis>",
         "Shift_JIS"},
        {"after a title, a style and links",
         "<HEAD><title>a < b</title><style>p > a {}" + filler +
             "</STYLE ><link rel=x href=y>"
             "<meta http-equiv=Content-Type content='text/html; charset=euc-kr'>",
         "EUC-KR"},
        {"across the 1024th byte", std::string(1010, ' ') + "<meta charset=\"windows-1251\">",
         "windows-1251"},
        {"after </head>", "<head><title>" + filler + "</title></head><meta charset=big5>", ""},
        {"after a body tag", "<head><!--" + filler + "--><div><meta charset=big5>", ""},
        {"after text", "<head><!--" + filler + "-->words <meta charset=big5>", ""},
        {"after an unknown end tag", "<head><!--" + filler + "--></p><meta charset=big5>", ""},
        {"within the bound", "<head><!--" + std::string(60000, 'x') + "--><meta charset=big5>", "Big5"},
        {"past the bound", "<head><!--" + std::string(70000, 'x') + "--><meta charset=big5>", ""},
        {"a script that never ends", "<head><script>" + filler + "<meta charset=big5>", ""},
        // A declaration in the first 1024 bytes counts wherever it stands, as before.
        {"in the body, early", "<body><p>text</p><meta charset=big5>", "Big5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prescanned(c.bytes), c.encoding);
    }
}

// The rules after the header and the byte order mark, through the client: what the body declares for its
// type, then UTF-8, then detection, then GB18030. Each case names a text the body must show.
TEST(HttpClientTest, CharsetRulesFollowTheBodysType)
{
    using tolvane::net::CharsetSource;
    const std::string gbkText = encoded("GB18030", kChineseText);
    const std::string sjisText =
        encoded("SHIFT_JIS", "日本語のテキストです。東京は日本の首都です。今日はいい天気ですね。");
    const std::string filler(1100, ' ');
    struct Case
    {
        const char* name;
        std::string contentType; // empty: no Content-Type line
        std::string body;
        std::string used;
        CharsetSource source;
        std::u16string shows;
    };
    const Case cases[] = {
        // Undeclared bodies.
        {"UTF-8 beyond ASCII", "text/html", "<p>中文</p>", "UTF-8", CharsetSource::ValidUtf8, u"<p>中文</p>"},
        {"UTF-8 cut off in its last character", "", "<p>中文\xE4\xB8", "UTF-8", CharsetSource::ValidUtf8,
         u"中文\uFFFD"},
        {"ASCII only", "text/plain", "plain text", "GB18030", CharsetSource::Default, u"plain text"},
        {"a few GBK characters", "text/html", "<p>\xD6\xD0\xCE\xC4</p>", "GB18030", CharsetSource::Default,
         u"<p>中文</p>"},
        {"a GBK page", "text/html", "<p>" + gbkText + "</p>", "GB18030", CharsetSource::Detected,
         utf16(kChineseText)},
        {"a Shift_JIS page", "text/html", "<p>" + sjisText + "</p>", "Shift_JIS", CharsetSource::Detected,
         u"東京は日本の首都です"},
        // What the body declares comes first.
        {"a late meta in the head", "text/html", "<head>" + filler + "<meta charset=gbk></head>" + gbkText,
         "GBK", CharsetSource::Meta, utf16(kChineseText)},
        {"a meta outweighs valid UTF-8", "text/html", "<meta charset=windows-1252>\xC3\xA9", "windows-1252",
         CharsetSource::Meta, u"Ã©"},
        {"the header outweighs detection", "text/html; charset=windows-1252", sjisText, "windows-1252",
         CharsetSource::Header, u"“ú–{Œê"},
        // JSON is UTF-8 whatever the header says; a byte order mark still wins; JSON that is not UTF-8
        // is read as any other body.
        {"JSON", "application/json", "{\"名\":\"中文\"}", "UTF-8", CharsetSource::JsonType, u"中文"},
        {"JSON labelled otherwise", "application/json; charset=gbk", "{\"名\":\"中文\"}", "UTF-8",
         CharsetSource::JsonType, u"中文"},
        {"JSON, ASCII only", "Application/JSON", "{\"a\":1}", "UTF-8", CharsetSource::JsonType, u"{\"a\":1}"},
        {"a +json type", "application/problem+json", "{\"t\":\"é\"}", "UTF-8", CharsetSource::JsonType, u"é"},
        {"JSON with a byte order mark", "application/json; charset=utf-8", std::string("\xFF\xFE{\0}\0", 6),
         "UTF-16LE", CharsetSource::ByteOrderMark, u"{}"},
        {"JSON in UTF-16 without a mark, labelled", "application/json; charset=utf-16le",
         std::string("{\0}\0", 4), "UTF-16LE", CharsetSource::Header, u"{}"},
        {"JSON in GBK, labelled", "application/json; charset=gbk", "{\"a\":\"" + gbkText + "\"}", "GBK",
         CharsetSource::Header, utf16(kChineseText)},
        {"JSON in GBK, unlabelled", "application/json", "{\"a\":\"\xD6\xD0\xCE\xC4\"}", "GB18030",
         CharsetSource::Default, u"中文"},
        // XML types read their declaration, and no meta.
        {"an XML declaration", "application/xml",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r>" + sjisText + "</r>", "Shift_JIS",
         CharsetSource::XmlDeclaration, u"東京は日本の首都です"},
        {"single quotes after a blank line", "text/xml",
         "\r\n<?xml version='1.0' encoding='gb2312' standalone='yes'?><r>" + gbkText + "</r>", "GBK",
         CharsetSource::XmlDeclaration, utf16(kChineseText)},
        {"a +xml type", "application/rss+xml",
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>\xCF\xF0</r>", "windows-1251",
         CharsetSource::XmlDeclaration, u"Пр"},
        {"the header outweighs the declaration", "text/xml; charset=utf-8",
         "<?xml version=\"1.0\" encoding=\"gbk\"?><r>中文</r>", "UTF-8", CharsetSource::Header, u"中文"},
        {"XML without a declaration", "application/xml", "<r>中文</r>", "UTF-8", CharsetSource::ValidUtf8,
         u"中文"},
        {"XML ignores a meta", "application/xhtml+xml", "<html><head><meta charset=big5></head>中文</html>",
         "UTF-8", CharsetSource::ValidUtf8, u"中文"},
        {"HTML ignores an XML declaration", "text/html", "<?xml version='1.0' encoding='big5'?><p>中文</p>",
         "UTF-8", CharsetSource::ValidUtf8, u"中文"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<HttpClient> fetched = fetchTyped(c.contentType, c.body);
        ASSERT_TRUE(fetched);
        HttpClient& client = *fetched;
        EXPECT_EQ(client.getCharsetUsed(), wide(c.used));
        EXPECT_EQ(client.getCharsetSource(), c.source);
        EXPECT_NE(client.BodyText().find(c.shows), std::u16string::npos)
            << tolvane::net::toUtf8(client.BodyText());
        // Decoding the kept bytes again by the response's own rules gives the same.
        std::u16string again;
        tolvane::net::U16StringSink sink(again);
        EXPECT_EQ(DecodeReceivedBody(client.TakeBody(), "", sink).source, c.source);
        EXPECT_EQ(again, client.BodyText());
    }
}

// A body that declares nothing and is not UTF-8: uchardet names the legacy encoding of each family it
// recognises with certainty, by the web's name for it.
TEST(HttpClientTest, DetectionRecognisesLegacyEncodings)
{
    struct Case
    {
        const char* iconvName;
        const char* encoding;
        const char* text;
    };
    const Case cases[] = {
        {"GB18030", "GB18030",
         "北京市人民政府今天发布通知，要求各区加强冬季供暖保障工作，确保居民家中温度达标。"},
        {"BIG5", "Big5",
         "這是一個繁體中文的測試頁面。台北是臺灣的首都，今天天氣很好，我們一起去公園散步吧。"},
        {"SHIFT_JIS", "Shift_JIS", "日本語のテキストです。東京は日本の首都です。今日はいい天気ですね。"},
        {"EUC-JP", "EUC-JP", "日本語のテキストです。東京は日本の首都です。今日はいい天気ですね。"},
        {"EUC-KR", "EUC-KR", "한국어 텍스트입니다. 서울은 대한민국의 수도입니다. 오늘 날씨가 좋네요."},
        {"CP1251", "windows-1251",
         "Это русский текст. Москва является столицей России. Сегодня хорошая погода."},
        {"KOI8-R", "KOI8-R", "Это русский текст. Москва является столицей России. Сегодня хорошая погода."},
        {"IBM866", "IBM866", "Это русский текст. Москва является столицей России. Сегодня хорошая погода."},
        {"ISO-8859-5", "ISO-8859-5",
         "Это русский текст. Москва является столицей России. Сегодня хорошая погода."},
        {"ISO-8859-7", "ISO-8859-7",
         "Αυτό είναι ελληνικό κείμενο. Η Αθήνα είναι η πρωτεύουσα της Ελλάδας. Σήμερα ο καιρός είναι καλός."},
        {"CP1255", "windows-1255",
         "זהו טקסט בעברית. ירושלים היא בירת ישראל. היום מזג האוויר נאה ונעים מאוד."},
        {"CP1256", "windows-1256",
         "هذا نص باللغة العربية. القاهرة هي عاصمة مصر. الطقس جميل اليوم في المدينة."},
        {"TIS-620", "windows-874", "นี่คือข้อความภาษาไทย กรุงเทพมหานครเป็นเมืองหลวงของประเทศไทย วันนี้อากาศดี"},
        {"CP1252", "windows-1252",
         "Ceci est un texte français. À côté de l'église, l'élève déçu mangeait une crème brûlée très "
         "sucrée; "
         "où était-il passé? Ça m'étonne: même le garçon préféré était énervé, déjà fâché et très pressé."},
        {"ISO-8859-2", "ISO-8859-2",
         "To jest polski tekst. Zażółć gęślą jaźń. Źródło wiedzy: łódź płynęła po jeziorze, ślimak się "
         "ślizgał, "
         "żółw szedł powoli, a Świętokrzyskie góry były piękne. Dziękuję bardzo, że mogę tu być."},
        {"ISO-8859-9", "windows-1254",
         "Bu bir Türkçe metindir. Ankara Türkiye'nin başkentidir. Bugün hava çok güzel, değil mi? Işık, "
         "ğüşiöç. Öğretmenler öğrencilere güzel şeyler öğrettiler; çocuklar bahçede koşuştu, büyükler "
         "çayını içip gülüştü."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iconvName);
        const std::string bytes = "<html><body><p>" + encoded(c.iconvName, c.text) + "</p></body></html>";
        const auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const tolvane::net::CharsetDecision decision =
            tolvane::net::sniffCharset(data, bytes.size(), "", "text/html");
        EXPECT_EQ(decision.encoding, c.encoding);
        EXPECT_EQ(decision.source, tolvane::net::CharsetSource::Detected);
        std::u16string text;
        tolvane::net::U16StringSink sink(text);
        ASSERT_TRUE(tolvane::net::decodeInto(data, bytes.size(), decision.encoding, sink));
        EXPECT_EQ(text, u"<html><body><p>" + utf16(c.text) + u"</p></body></html>");
    }
    // Too few bytes beyond ASCII to be sure: GB18030, not the Cyrillic code page a guess would give.
    const std::string shortText = encoded("CP1251", "Привет, мир");
    EXPECT_EQ(tolvane::net::detectLegacyEncoding(reinterpret_cast<const std::uint8_t*>(shortText.data()),
                                                 shortText.size()),
              "");
}

// The kept bytes decode again by any charset, without a request: the charset choice of the body page.
TEST(HttpClientTest, KeptBodyDecodesAgainByAnotherCharset)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "Content-Type: text/html\r\n", "<p>\xD6\xD0\xCE\xC4</p>")});
    HttpClient client(wide(server.url("/")));
    ASSERT_TRUE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getCharsetUsed(), u"GB18030");
    const std::u16string automatic = client.BodyText();
    EXPECT_EQ(automatic, u"<p>中文</p>");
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
        {"UTF-8", u"<p>\uFFFD\uFFFD\uFFFD\uFFFD</p>", "UTF-8", tolvane::net::CharsetSource::Chosen},
        {"windows-1252", u"<p>ÖÐÎÄ</p>", "windows-1252", tolvane::net::CharsetSource::Chosen},
        {"", automatic, "GB18030", tolvane::net::CharsetSource::Default},
        {"x-not-decodable", automatic, "GB18030", tolvane::net::CharsetSource::Default},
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
        ASSERT_EQ(tolvane::net::decodeUtf8(data, bytes.size()), webUtf8(bytes));
    }
}

// The UTF-8 check (32 bytes a step) against the check a byte at a time, and that against the web's
// decoder: every sequence of up to three bytes that starts beyond ASCII, at the end of a block and across
// two, then long mixed texts that break anywhere.
TEST(HttpClientTest, Utf8CheckAgreesWithTheWebsDecoder)
{
    using tolvane::net::Utf8Check;
    const auto expected = [](const std::string& bytes) {
        bool invalid = false;
        webUtf8(bytes, &invalid, true);
        if (invalid)
            return Utf8Check::Invalid;
        return std::all_of(bytes.begin(), bytes.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; })
                   ? Utf8Check::Ascii
                   : Utf8Check::Utf8;
    };
    const auto check = [](const std::string& bytes) {
        return tolvane::net::checkUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    const auto checkScalar = [](const std::string& bytes) {
        return tolvane::net::checkUtf8Scalar(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    };

    std::size_t disagreements = 0;
    for (const std::size_t at : {std::size_t{29}, std::size_t{30}, std::size_t{61}}) {
        std::string bytes(64, 'a');
        for (unsigned first = 0x80; first <= 0xFF; ++first) {
            for (unsigned second = 0; second <= 0xFF; ++second) {
                for (unsigned third = 0; third <= 0xFF; ++third) {
                    bytes[at] = static_cast<char>(first);
                    bytes[at + 1] = static_cast<char>(second);
                    bytes[at + 2] = static_cast<char>(third);
                    disagreements += check(bytes) != checkScalar(bytes);
                }
            }
        }
    }
    EXPECT_EQ(disagreements, 0u);

    // The byte-at-a-time check against the decoder, over every pair and the four-byte leads.
    for (unsigned first = 0x80; first <= 0xFF; ++first) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            for (const char* rest : {"", "\x80", "\x80\xBF", "\xBF\x80", "a",
                                     "\x80"
                                     "a",
                                     "\xC0\x80"}) {
                const std::string bytes =
                    std::string{static_cast<char>(first), static_cast<char>(second)} + rest;
                ASSERT_EQ(checkScalar(bytes), expected(bytes))
                    << first << " " << second << " " << std::strlen(rest);
            }
        }
    }

    const std::string pieces[] = {
        "a",    "<p>",  "\xC3\xA9",     "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xE4\xB8",     "\xC3",
        "\x80", "\xFF", "\xED\xA0\x80", "\xE0\x80",     "\xF4\x90",         "\xEF\xBF\xBF", "\0"};
    unsigned seed = 4242;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 2000; ++round) {
        // Mostly valid text with at most one kind of break, so that a break lands anywhere in a block.
        std::string bytes;
        const std::size_t length = next() % (round < 1000 ? 100 : 3000);
        const std::size_t broken = round % 3 == 0 ? 0 : 5 + next() % 8;
        while (bytes.size() < length) {
            const std::size_t kind = next() % 5;
            bytes += pieces[kind == 4 && broken != 0 && next() % 20 == 0 ? broken : kind];
        }
        SCOPED_TRACE(round);
        ASSERT_EQ(check(bytes), expected(bytes));
        ASSERT_EQ(checkScalar(bytes), expected(bytes));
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
