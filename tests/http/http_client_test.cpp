#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <iconv.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "http/http_client.h"
#include "platform/net/byte_buffer.h"
#include "platform/net/charset_sniffing.h"
#include "platform/net/text_decoding.h"
#include "support/peer_process.h"
#include "support/test_http_server.h"

using namespace std::chrono_literals;
using tolvane::peers::ClosingPort;
using tolvane::peers::RefusingPort;
using tolvane::test::httpResponse;
using tolvane::test::Reply;
using tolvane::test::TestHttpServer;

namespace {

std::u16string wide(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::vector<double> progressValues;

bool recordProgress(double percent)
{
    progressValues.push_back(percent);
    return true;
}

// What is left after fetching one reply from a fresh server with a fresh client.
struct Fetched
{
    bool ok = false;
    std::uint32_t lastError = 0;
    std::u16string header, body, charset, cookies, status;
    std::uint32_t contentLength = 0, bodyLength = 0;
    std::size_t requests = 0;
};

// Only the receive limit is set: the in-process server accepts and reads at once, and a stalled answer
// must end by that limit alone.
Fetched fetch(std::vector<Reply> replies, const std::u16string& method = u"GET",
              std::int32_t receiveTimeout = 30000)
{
    TestHttpServer server;
    server.setReplies(std::move(replies));
    HttpClient client(wide(server.url("/")));
    client.setTimeouts(0, 0, 0, receiveTimeout);
    Fetched result;
    result.ok = client.Exchange(method);
    result.lastError = client.getLastError();
    result.header = client.HeaderText();
    result.body = client.BodyText();
    result.charset = client.getCharset();
    result.cookies = client.getResponseCookies();
    result.status = client.getStatusText();
    result.contentLength = client.getContentLength();
    result.bodyLength = client.getBodyLength();
    if (client.getBodyBytes() != nullptr) {
        EXPECT_EQ(client.getBodyBytes()[client.getBodyLength()], 0) << "the zero after the body";
    }
    result.requests = server.requestCount();
    return result;
}

// The progress a client on another thread reports, for a test to wait on.
struct BodyProgress
{
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline double percent = 0;

    static bool note(double value)
    {
        {
            std::lock_guard lock(mutex);
            percent = value;
        }
        changed.notify_all();
        return true;
    }
    // True once at least `bytes` of a body of `length` bytes have arrived; false after a minute without.
    static bool waitForBytes(double length, double bytes)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, [&] { return percent * length / 100.0 >= bytes; });
    }
};

// Waits until the accept queue of a listening socket is full, so the kernel drops the next handshake.
// For a listening socket TCP_INFO gives the queue's length and its limit.
bool waitUntilQueueFull(int listener)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
            return false;
        if (info.tcpi_unacked > info.tcpi_sacked)
            return true;
        std::this_thread::yield();
    }
    return false;
}

// A socket that listens on a loopback port the system picks but never accepts; `address` receives the
// port. -1 when the socket cannot be had.
int listenOnLoopback(int backlog, sockaddr_in& address)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return -1;
    }
    return listener;
}

} // namespace

TEST(HttpClientTest, PlainGetGivesHeaderAndBody)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "Content-Type: text/plain; charset=utf-8\r\n", "hello")});
    HttpClient client(wide(server.url("/a?b=1#frag")));
    ASSERT_TRUE(client.Exchange(u"get"));
    EXPECT_EQ(client.BodyText(), u"hello");
    EXPECT_EQ(client.HeaderText(),
              u"HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n\r\n");
    EXPECT_EQ(client.getStatusText(), u"200");
    EXPECT_EQ(client.getLastError(), 0u);
    ASSERT_EQ(server.requestCount(), 1u);
    auto request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/a?b=1");
    EXPECT_EQ(request.head.substr(0, request.head.find("\r\n")), "GET /a?b=1 HTTP/1.1");
    EXPECT_EQ(request.header("User-Agent"), "WinHttpClient");
    // Only the headers Tolvane sends: no Accept and no compression offered, so the server answers with
    // the bytes it would give any bare client, and the body page shows them undecoded by curl.
    EXPECT_EQ(request.headerCount("Accept"), 0u);
    EXPECT_EQ(request.headerCount("Accept-Encoding"), 0u);
}

TEST(HttpClientTest, UrlTravelsAsTheServerExpects)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "", "ok")});
    const std::u16string base = wide("http://127.0.0.1:" + std::to_string(server.port()));
    struct Case
    {
        std::u16string url;
        std::string target;
    };
    const Case cases[] = {
        {base + u"/a b", "/a%20b"},
        // A typed space and a literal plus stay apart: a server reads "+" in a query as a plus sign.
        {base + u"/echo?q=a b&r=a+b", "/echo?q=a%20b&r=a+b"},
        {base + u"/中文?q=字", "/%E4%B8%AD%E6%96%87?q=%E5%AD%97"},
        {base + u"/x?q=1#fragment", "/x?q=1"},
        {base + u"/%41%2F", "/%41%2F"},
        {base, "/"},
        {wide("http://user:pass@127.0.0.1:" + std::to_string(server.port()) + "/in"), "/in"},
    };
    for (const Case& c : cases) {
        HttpClient client(c.url);
        ASSERT_TRUE(client.Exchange(u"GET")) << c.target;
        auto request = server.requests().back();
        EXPECT_EQ(request.target, c.target);
        // Credentials written into a link are not sent.
        EXPECT_EQ(request.headerCount("Authorization"), 0u);
    }
}

TEST(HttpClientTest, HeaderFieldsAreReadFromTheRawHeaderText)
{
    struct Case
    {
        const char* name;
        std::string reply;
        std::u16string charset;
        std::uint32_t contentLength;
        std::u16string cookies;
    };
    const Case cases[] = {
        {"lower-case content-length", "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nhello", u"", 5, u""},
        {"no blank after the colon", "HTTP/1.1 200 OK\r\nContent-Length:5\r\n\r\nhello", u"", 0, u""},
        {"no content-length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello", u"", 0, u""},
        {"two cookies", httpResponse(200, "Set-Cookie: a=1; path=/\r\nSet-Cookie:\t b=2\r\n", "x"), u"", 1,
         u"a=1; path=/; b=2;"},
        {"two identical cookies", httpResponse(200, "Set-Cookie: a=1\r\nSet-Cookie: a=1\r\n", "x"), u"", 1,
         u"a=1;"},
        // A cookie line with nothing after the colon sets nothing, and its line break never gets in.
        {"an empty cookie line among others",
         httpResponse(200, "Set-Cookie:\r\nSet-Cookie: x=\r\nSet-Cookie: flag\r\n", "x"), u"", 1,
         u"x=; flag;"},
        {"only an empty cookie line", httpResponse(200, "Set-Cookie: \r\n", "x"), u"", 1, u""},
        {"charset in two headers, the first wins",
         httpResponse(200, "Content-Type: text/html; charset=gbk\r\nX-Note: charset=utf-8\r\n", "x"), u"gbk",
         1, u""},
        {"charset outside Content-Type", httpResponse(200, "X-Note: CharSet=Big5\r\n", "x"), u"Big5", 1, u""},
        {"a huge content-length is clamped", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", u"",
         2147483647u, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply{c.reply};
        if (c.contentLength == 2147483647u)
            reply.after = Reply::After::Close;
        Fetched result = fetch({reply});
        EXPECT_EQ(result.charset, c.charset);
        EXPECT_EQ(result.contentLength, c.contentLength);
        EXPECT_EQ(result.cookies, c.cookies);
        EXPECT_EQ(result.status, u"200");
    }
}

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

TEST(HttpClientTest, BodiesOfAnySizeAndChunkingArriveWhole)
{
    struct Case
    {
        std::size_t size;
        std::size_t chunk;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {100, 1}, {10239, 0}, {10240, 0}, {25000, 8192}, {1 << 20, 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string body;
        for (std::size_t i = 0; i < c.size; ++i)
            body += static_cast<char>('a' + i % 26);
        Reply reply{httpResponse(200, "", body)};
        reply.chunkSize = c.chunk;
        Fetched result = fetch({reply});
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.bodyLength, c.size);
        EXPECT_EQ(result.body, wide(body));
    }
}

TEST(HttpClientTest, ProgressIsReportedBeforeEachReadAndOnceAfter)
{
    ProgressFunction previous = DefaultProgressFunction();
    SetDefaultProgressFunction(&recordProgress);
    struct Case
    {
        std::string reply;
        std::vector<double> values;
    };
    auto share = [](double received) { return received * 100.0 / 25000.0; };
    const Case cases[] = {
        {httpResponse(200, "", std::string(25000, 'x')),
         {share(0), share(8192), share(16384), share(24576), share(25000), share(25000)}},
        {httpResponse(200, "", std::string(20, 'x'), false), {}}, // no Content-Length
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", {}},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + std::string(20, 'x'), {0.0, 100.0, 100.0}},
    };
    for (const Case& c : cases) {
        progressValues.clear();
        Reply reply{c.reply};
        reply.chunkSize = 8192;
        reply.pause = 40ms;
        Fetched result = fetch({reply});
        EXPECT_TRUE(result.ok);
        if (c.values.empty()) {
            EXPECT_TRUE(progressValues.empty());
            continue;
        }
        // Chunks that reach the client together make one read, so a busy machine may merge values in
        // between; the 0 of the first read and the total, once before the end is seen and once after,
        // may not.
        ASSERT_GE(progressValues.size(), 3u);
        EXPECT_EQ(progressValues.front(), 0.0);
        EXPECT_EQ(progressValues[progressValues.size() - 2], c.values.back());
        EXPECT_EQ(progressValues.back(), c.values.back());
        EXPECT_TRUE(
            std::includes(c.values.begin(), c.values.end(), progressValues.begin(), progressValues.end()));
    }
    SetDefaultProgressFunction(previous);
}

TEST(HttpClientTest, IncompleteHtmlIsTriedThreeTimes)
{
    std::string head = "Content-Type: text/html\r\n";
    std::vector<Reply> incomplete = {{httpResponse(200, head, "<html>first")},
                                     {httpResponse(200, head, "<html>second")},
                                     {httpResponse(200, head + "X-Third: yes\r\n", "<HTML>third")}};
    Fetched get = fetch(incomplete);
    EXPECT_FALSE(get.ok);
    EXPECT_EQ(get.lastError, 13u);
    EXPECT_EQ(get.requests, 3u);
    EXPECT_EQ(get.body, u"<HTML>third");
    EXPECT_NE(get.header.find(u"X-Third: yes\r\n"), std::u16string::npos);

    Fetched post = fetch(incomplete, u"Post");
    EXPECT_TRUE(post.ok);
    EXPECT_EQ(post.requests, 1u);

    // A later complete response wins, and lastError keeps the earlier failure.
    Fetched second =
        fetch({{httpResponse(200, head, "<html>cut")}, {httpResponse(200, head, "<html></html>")}});
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.lastError, 13u);
    EXPECT_EQ(second.requests, 2u);

    // Attributes on the tag hide it from the test: such a page is never incomplete.
    EXPECT_TRUE(fetch({{httpResponse(200, head, "<html lang=zh>cut")}}).ok);
}

TEST(HttpClientTest, ExtraHeadersAndCookiesGoOutOncePerAttempt)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "", "<html>never closed")});
    HttpClient client(wide(server.url("/")));
    client.setExtraHeaders(u"X-One: 1\r\nCookie: z=9\r\nX-Two: 2");
    client.setRequestCookies(u"a=1");
    EXPECT_FALSE(client.Exchange(u"GET"));
    ASSERT_EQ(server.requestCount(), 3u);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.headerCount("Cookie"), 1u);
        EXPECT_EQ(request.header("Cookie"), "z=9; a=1");
        EXPECT_EQ(request.headerCount("X-One"), 1u);
        EXPECT_EQ(request.header("X-Two"), "2");
    }
}

TEST(HttpClientTest, PostSendsTheData)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "", "ok")});
    HttpClient client(wide(server.url("/form")));
    const std::string data = "name=%E4%B8%AD&x=1";
    client.setSendData(reinterpret_cast<const std::uint8_t*>(data.data()),
                       static_cast<std::uint32_t>(data.size()));
    ASSERT_TRUE(client.Exchange(u"POST"));
    ASSERT_EQ(server.requestCount(), 1u);
    auto request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, data);
    EXPECT_EQ(request.headerCount("Content-Type"), 0u);
    EXPECT_EQ(request.headerCount("Expect"), 0u);
}

TEST(HttpClientTest, ZeroByteEndsTheText)
{
    Fetched result =
        fetch({{httpResponse(200, "Content-Type: text/plain; charset=utf-8\r\n", std::string("ab\0cd", 5))}});
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.bodyLength, 5u);
    EXPECT_EQ(result.body, u"ab");
    Fetched gbk = fetch({{httpResponse(200, "", std::string("\xD6\xD0\0cd", 5))}});
    EXPECT_EQ(gbk.body, u"中");
}

TEST(HttpClientTest, BrokenTransfersFailCleanlyAndKeepWhatArrived)
{
    const std::string partialHead = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    struct Case
    {
        const char* name;
        Reply reply;
        bool ok;
        std::uint32_t error;
        std::u16string body;
        std::size_t requests;
    };
    Reply closedMidBody{partialHead + std::string(1000, 'y')};
    closedMidBody.cutAfter = partialHead.size() + 500;
    Reply stallBeforeHead{""};
    stallBeforeHead.after = Reply::After::Stall;
    Reply stallMidBody{partialHead + std::string(300, 'z')};
    stallMidBody.after = Reply::After::Stall;
    Reply longerThanAnnounced{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcdefgh"};
    Reply notHttp{"FOO 200 OK\r\n\r\nbody"};
    const Case cases[] = {
        {"closed mid-body", closedMidBody, false, 12030, std::u16string(500, u'y'), 3},
        {"stall before the head", stallBeforeHead, false, 12002, u"", 3},
        {"stall mid-body", stallMidBody, false, 12002, std::u16string(300, u'z'), 3},
        {"body longer than announced", longerThanAnnounced, true, 0, u"abcd", 1},
        {"status line that is not HTTP", notHttp, false, 12152, u"", 3},
        // Lengths that disagree leave the body without a frame: invalid, however the attempts go.
        {"two content-lengths that disagree",
         Reply{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nhello12"}, false, 12152, u"",
         3},
        {"a list of content-lengths that disagree",
         Reply{"HTTP/1.1 200 OK\r\nContent-Length: 7, 5\r\n\r\nhello12"}, false, 12152, u"", 3},
        {"the same content-length twice",
         Reply{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello"}, true, 0, u"hello",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A short receive time-out only where the server stalls: elsewhere a busy machine must not
        // turn a slow answer into a time-out. A stall is ended by nothing else, so a limit that is not
        // kept hangs the test until CTest's time-out fails it.
        const bool stalls = c.reply.after == Reply::After::Stall;
        Fetched result = fetch({c.reply}, u"GET", stalls ? 300 : 30000);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.lastError, c.error);
        EXPECT_EQ(result.body, c.body);
        EXPECT_EQ(result.requests, c.requests);
    }
}

TEST(HttpClientTest, OversizedHeadersGiveACleanAnswer)
{
    std::string cookies;
    for (int i = 0; i < 10000; ++i)
        cookies += "Set-Cookie: c" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    Fetched many = fetch({{httpResponse(200, cookies, "ok")}});
    ASSERT_TRUE(many.ok);
    EXPECT_EQ(many.cookies.substr(0, 12), u"c0=0; c1=1; ");
    const std::u16string last = u"c9998=9998; c9999=9999;";
    ASSERT_GE(many.cookies.size(), last.size());
    EXPECT_EQ(many.cookies.substr(many.cookies.size() - last.size()), last);

    Fetched longLine = fetch({{httpResponse(200, "X-Long: " + std::string(1 << 20, 'a') + "\r\n", "ok")}});
    EXPECT_FALSE(longLine.ok);
    EXPECT_EQ(longLine.lastError, 12183u);
}

TEST(HttpClientTest, BadUrlsAndMethodsFailBeforeAnyRequest)
{
    TestHttpServer server;
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    struct Case
    {
        std::string url;
        std::u16string method;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"", u"GET", 3},
        {base + "/", u"PUT", 87},
        {base + "/", u"", 87},
        {"http://" + std::string(300, 'h') + ".example/", u"GET", 12005},
        {base + "/" + std::string(2000, 'p'), u"GET", 12005},
        {"ftp://127.0.0.1/", u"GET", 12006},
        {"gopher://127.0.0.1/", u"GET", 12006},
        {"127.0.0.1/", u"GET", 12006},
        {"http://127.0.0.1:70000/", u"GET", 12005},
        {"http://127.0.0.1:0/", u"GET", 12005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 60));
        HttpClient client(wide(c.url));
        EXPECT_FALSE(client.Exchange(c.method));
        EXPECT_EQ(client.getLastError(), c.error);
        if (c.error == 3 || c.error == 87) {
            EXPECT_FALSE(client.hasSession());
        }
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpClientTest, RefusedConnectionFailsWithCannotConnect)
{
    RefusingPort refusing;
    HttpClient client(wide("http://127.0.0.1:" + std::to_string(refusing.port()) + "/"));
    EXPECT_FALSE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getLastError(), 12029u);
}

TEST(HttpClientTest, FailureBeforeTheSendIsTriedThreeTimes)
{
    // The server closes every connection unanswered, so each TLS handshake fails before the request goes
    // out; the server counts the attempts.
    ClosingPort closing;
    HttpClient client(wide("https://127.0.0.1:" + std::to_string(closing.port()) + "/"));
    EXPECT_FALSE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getLastError(), 12175u);
    EXPECT_EQ(closing.connections(), 3);
    EXPECT_EQ(closing.firstByte(), 0x16) << "a TLS handshake record";
}

TEST(HttpClientTest, ConnectTimeoutBoundsAnUnansweredConnection)
{
    // A listening socket whose accept queue is full drops new connection attempts without an answer.
    sockaddr_in address{};
    const int listener = listenOnLoopback(0, address);
    ASSERT_GE(listener, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    ASSERT_TRUE(waitUntilQueueFull(listener));

    // Only the connect limit is set. Were it not kept, the kernel would give up on the unanswered
    // handshake after minutes with "cannot connect", not a time-out.
    HttpClient client(wide("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
    client.setTimeouts(0, 300, 0, 0);
    EXPECT_FALSE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getLastError(), 12002u);
    for (int filler : fillers)
        ::close(filler);
    ::close(listener);
}

TEST(HttpClientTest, SendTimeoutBoundsARequestThatIsNotRead)
{
    // The kernel accepts the connection into the queue, but nobody ever reads: a large POST stops
    // moving once the socket buffers are full.
    sockaddr_in address{};
    const int listener = listenOnLoopback(8, address);
    ASSERT_GE(listener, 0);

    HttpClient client(wide("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/upload"));
    std::vector<std::uint8_t> data(16 << 20, 'd');
    client.setSendData(data.data(), static_cast<std::uint32_t>(data.size()));
    // Only the send limit is set: nothing else can end the exchange, so a limit that is not kept hangs
    // the test until CTest's time-out fails it.
    client.setTimeouts(0, 0, 300, 0);
    EXPECT_FALSE(client.Exchange(u"POST"));
    EXPECT_EQ(client.getLastError(), 12002u);
    ::close(listener);
}

TEST(HttpClientTest, SecondExchangeReusesTheSessionAndItsConnection)
{
    TestHttpServer server;
    Reply reply{httpResponse(200, "Set-Cookie: s=1\r\n", "again")};
    reply.after = Reply::After::KeepOpen;
    server.setReply(reply);
    HttpClient client(wide(server.url("/")));
    ASSERT_TRUE(client.Exchange(u"GET"));
    ASSERT_TRUE(client.Exchange(u"GET"));
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.connectionCount(), 1u);
    // Cookies accumulate over the exchanges of one client.
    EXPECT_EQ(client.getResponseCookies(), u"s=1;s=1;");
}

TEST(HttpClientTest, RedirectsAreFollowedAndTheFinalHeadIsKept)
{
    TestHttpServer server;
    server.setHandler([&](const tolvane::test::ReceivedRequest& request) {
        if (request.target.rfind("/hop/", 0) == 0) {
            int left = std::atoi(request.target.c_str() + 5);
            std::string next = left > 0 ? "/hop/" + std::to_string(left - 1) : "/end";
            return Reply{httpResponse(302, "Location: " + next + "\r\n", "moved")};
        }
        if (request.target == "/see-other")
            return Reply{httpResponse(303, "Location: " + server.url("/end") + "\r\n", "")};
        return Reply{httpResponse(200, "X-Final: " + request.method + "\r\n", "end")};
    });

    HttpClient ten(wide(server.url("/hop/9")));
    ASSERT_TRUE(ten.Exchange(u"GET"));
    EXPECT_EQ(ten.BodyText(), u"end");
    EXPECT_EQ(ten.HeaderText().substr(0, 17), u"HTTP/1.1 200 OK\r\n");
    EXPECT_NE(ten.HeaderText().find(u"X-Final: GET"), std::u16string::npos);
    EXPECT_EQ(ten.getRedirectCount(), 10u);
    EXPECT_EQ(ten.getFinalUrl(), wide(server.url("/end")));

    // The chain holds every response, oldest first, each head as it came with its empty line.
    HttpClient two(wide(server.url("/hop/1")));
    ASSERT_TRUE(two.Exchange(u"GET"));
    const std::u16string hop = u"HTTP/1.1 302 Found\r\nLocation: ";
    EXPECT_EQ(two.ResponseChainText(), hop + u"/hop/0\r\nContent-Length: 5\r\n\r\n" + hop +
                                           u"/end\r\nContent-Length: 5\r\n\r\n" + two.HeaderText());
    EXPECT_EQ(two.HeaderText(), u"HTTP/1.1 200 OK\r\nX-Final: GET\r\nContent-Length: 3\r\n\r\n");
    EXPECT_EQ(two.getRedirectCount(), 2u);
    // Without redirects the chain is the one head.
    HttpClient direct(wide(server.url("/end")));
    ASSERT_TRUE(direct.Exchange(u"GET"));
    EXPECT_EQ(direct.ResponseChainText(), direct.HeaderText());
    EXPECT_EQ(direct.getRedirectCount(), 0u);

    HttpClient eleven(wide(server.url("/hop/10")));
    EXPECT_FALSE(eleven.Exchange(u"GET"));
    EXPECT_EQ(eleven.getLastError(), 12156u);

    HttpClient post(wide(server.url("/see-other")));
    ASSERT_TRUE(post.Exchange(u"POST"));
    EXPECT_NE(post.HeaderText().find(u"X-Final: GET"), std::u16string::npos);
}

// A redirect's request carries what the first request would for that server, and nothing that was meant
// for the server the user named: no credentials from the Location, no Authorization or Cookie lines of the
// caller's on another server (they come back with a redirect to the first one), a space in the query as
// %20.
TEST(HttpClientTest, RedirectsSendNothingMeantForAnotherServer)
{
    TestHttpServer server;
    const std::string port = std::to_string(server.port());
    server.setHandler([&](const tolvane::test::ReceivedRequest& request) {
        if (request.target == "/start")
            return Reply{httpResponse(
                302, "Location: http://u:secret@127.0.0.1:" + port + "/same?q=a b&r=a+b\r\n", "")};
        if (request.target.rfind("/same", 0) == 0)
            return Reply{httpResponse(302, "Location: http://localhost:" + port + "/other\r\n", "")};
        if (request.target == "/other")
            return Reply{httpResponse(307, "Location: http://127.0.0.1:" + port + "/back\r\n", "")};
        return Reply{httpResponse(200, "", "end")};
    });
    HttpClient client(wide(server.url("/start")));
    client.setExtraHeaders(u"Authorization: Bearer token\r\nX-Keep: 1");
    client.setRequestCookies(u"c=1");
    ASSERT_TRUE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getFinalUrl(), wide(server.url("/back")));

    struct Expected
    {
        std::string target;
        std::string host;
        bool callersLines; // Authorization and Cookie
    };
    const Expected expected[] = {
        {"/start", "127.0.0.1:" + port, true},
        {"/same?q=a%20b&r=a+b", "127.0.0.1:" + port, true},
        {"/other", "localhost:" + port, false},
        {"/back", "127.0.0.1:" + port, true},
    };
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), std::size(expected));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(expected[i].target);
        EXPECT_EQ(requests[i].target, expected[i].target);
        EXPECT_EQ(requests[i].header("Host"), expected[i].host);
        EXPECT_EQ(requests[i].header("X-Keep"), "1");
        EXPECT_EQ(requests[i].header("Authorization"), expected[i].callersLines ? "Bearer token" : "");
        EXPECT_EQ(requests[i].header("Cookie"), expected[i].callersLines ? "c=1" : "");
    }

    // User information in a Location is never sent, not even as the only credentials there are.
    HttpClient bare(wide(server.url("/start")));
    ASSERT_TRUE(bare.Exchange(u"GET"));
    EXPECT_EQ(server.requests()[5].target, "/same?q=a%20b&r=a+b");
    EXPECT_EQ(server.requests()[5].headerCount("Authorization"), 0u);
}

TEST(HttpClientTest, AbortEndsARunningExchangeAndKeepsWhatArrived)
{
    // The announced length is far more than the server sends in the test's time: only the abort ends
    // the exchange. It makes the client report progress, which tells when some filler has arrived.
    TestHttpServer server;
    Reply endless{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000000000\r\n\r\nstart"};
    endless.after = Reply::After::Endless;
    endless.chunkSize = 1000;
    endless.pause = 5ms;
    server.setReply(endless);
    HttpClient client(wide(server.url("/")));
    client.setProgressCallback(&BodyProgress::note);

    auto running = std::async(std::launch::async, [&] { return client.Exchange(u"GET"); });
    ASSERT_TRUE(BodyProgress::waitForBytes(1000000000, 2000)) << "no body arrived";
    client.Abort();
    ASSERT_EQ(running.wait_for(60s), std::future_status::ready) << "Abort did not end the exchange";
    EXPECT_FALSE(running.get());
    EXPECT_EQ(client.getLastError(), 12017u);
    EXPECT_EQ(client.BodyText().substr(0, 6), u"startx");
    EXPECT_EQ(server.requestCount(), 1u);

    // The cancellation is used up; an abort before an exchange cancels that one.
    server.setReply({httpResponse(200, "", "fine")});
    EXPECT_TRUE(client.Exchange(u"GET"));
    EXPECT_EQ(client.BodyText(), u"fine");
    client.Abort();
    EXPECT_FALSE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getLastError(), 12017u);
    EXPECT_TRUE(client.Exchange(u"GET"));
}

TEST(HttpClientTest, ExplicitProxyGetsTheRequestAndTheCredentials)
{
    TestHttpServer proxy;
    proxy.setHandler([](const tolvane::test::ReceivedRequest& request) {
        if (request.header("Proxy-Authorization").empty())
            return Reply{httpResponse(407, "Proxy-Authenticate: Basic realm=\"t\"\r\n", "")};
        return Reply{httpResponse(200, "", "via proxy")};
    });
    const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
    // A proxy setting names one server, or one per scheme ("http=...; https=...").
    for (const std::string& proxyText : {address, "http://" + address, "https=127.0.0.1:9; http=" + address,
                                         "http=" + address + " ftp=x:1"}) {
        SCOPED_TRACE(proxyText);
        HttpClient client(u"http://tolvane-test.invalid/page");
        client.setProxyServer(wide(proxyText));
        client.setProxyUser(u"user");
        client.setProxyPassword(u"secret");
        ASSERT_TRUE(client.Exchange(u"GET"));
        EXPECT_EQ(client.BodyText(), u"via proxy");
        auto requests = proxy.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().target, "http://tolvane-test.invalid/page");
        EXPECT_EQ(requests.back().header("Proxy-Authorization"), "Basic dXNlcjpzZWNyZXQ=");
    }
}

TEST(HttpClientTest, UserProxyFromTheEnvironmentCarriesTheSecondAttempt)
{
    TestHttpServer proxy;
    proxy.setReply({httpResponse(200, "", "from proxy")});
    std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
    ::setenv("http_proxy", proxyUrl.c_str(), 1);
    HttpClient client(u"http://tolvane-test.invalid/");
    bool ok = client.Exchange(u"GET");
    ::unsetenv("http_proxy");
    ASSERT_TRUE(ok);
    EXPECT_EQ(client.BodyText(), u"from proxy");
    // The direct first attempt could not resolve the name; its error stays.
    EXPECT_EQ(client.getLastError(), 12007u);
    EXPECT_EQ(proxy.requestCount(), 1u);
}

TEST(HttpClientTest, TrimCharactersRemovesBothEnds)
{
    struct Case
    {
        std::u16string set, text, trimmed;
    };
    const Case cases[] = {
        {u" ", u"  a b  ", u"a b"},  {u" ", u"   ", u""},   {u" ", u"", u""},
        {u" ;", u"; a=1; ", u"a=1"}, {u"", u" x ", u" x "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpClient::TrimCharacters(c.set, c.text), c.trimmed);
}

TEST(HttpClientTest, SettingsTheFetchLeavesAloneAreHonoured)
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "Content-Type: text/plain; charset=gbk\r\n", "\xE4\xB8\xAD")});
    HttpClient client(u"http://127.0.0.1:1/never");
    EXPECT_EQ(client.getProgressCallback(), DefaultProgressFunction());
    client.setUrl(wide(server.url("/moved")));
    EXPECT_EQ(client.getUrl(), wide(server.url("/moved")));
    client.setUserAgent(u"Tolvane-Test");
    // A fixed charset outweighs the response's.
    client.setCharset(u"utf-8", true);
    ASSERT_TRUE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getCharset(), u"utf-8");
    EXPECT_EQ(client.BodyText(), u"中");
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/moved");
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "Tolvane-Test");

    // One that is not fixed gives way to it.
    client.setCharset(u"utf-8", false);
    ASSERT_TRUE(client.Exchange(u"GET"));
    EXPECT_EQ(client.getCharset(), u"gbk");
    EXPECT_NE(client.BodyText(), u"中");
}
