// What a user gives for a fetch, before anything is sent: the request settings and their checks, the URL
// as typed, and host names in any script whatever the process locale.

#include <clocale>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "http/fetch_options.h"
#include "http/typed_url.h"
#include "platform/net/idn.h"
#include "platform/net/text_decoding.h"

namespace {

// Runs `body` once in the C locale (a command-line program that never calls setlocale) and once in a
// UTF-8 locale (Qt sets one), and restores the locale after.
template <typename Body> void inEachLocale(Body&& body)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        SCOPED_TRACE(locale);
        body();
    }
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace

TEST(RequestSettingsTest, ExtraHeaderLinesAreCheckedLineByLine)
{
    const char* const noColon = "缺少冒号：每行应写作“名称: 值”。";
    const char* const noName = "冒号前缺少名称。";
    const char* const badName = "名称中有不允许的字符：只能用英文字母、数字和 !#$%&'*+-.^_`|~。";
    const char* const lineBreak = "值中不能有回车符或换行符。";
    const char* const control = "值中不能有控制字符。";
    struct Case
    {
        std::u16string text;
        std::vector<HeaderLineProblem> problems;
    };
    const Case cases[] = {
        {u"", {}},
        {u"X-One: 1\nAccept: text/html\r\nX-Empty:\n\n\r\nX-Tab:\ta\tb", {}},
        {u"Referer: http://例子.cn/路径", {}}, // a value beyond ASCII goes out as UTF-8
        {u"X-Token!#$%&'*+-.^_`|~: ok", {}},
        {u"no colon here", {{1, noColon}}},
        {u": value", {{1, noName}}},
        {u"X One: 1", {{1, badName}}},
        {u"X-中: 1", {{1, badName}}},
        {u"X(1): 1", {{1, badName}}},
        {u"X-A: 1\rX-B: 2", {{1, lineBreak}}},
        {u"X-A: 1\x01", {{1, control}}},
        {std::u16string(u"X-A: a\0b", 8), {{1, control}}},
        // Line numbers count the empty lines, so they match what the user sees.
        {u"X-Good: 1\n\nbad\nX Bad: 2\r\nX-Good: 2\n:", {{3, noColon}, {4, badName}, {6, noName}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tolvane::net::toUtf8(c.text));
        EXPECT_EQ(checkExtraHeaders(c.text), c.problems);
    }

    // The user agent and the cookie text go in one line each.
    EXPECT_EQ(userAgentProblem(u"Mozilla/5.0 (X11)"), nullptr);
    EXPECT_STREQ(userAgentProblem(u"agent\r\nX-Injected: 1"), lineBreak);
    EXPECT_EQ(cookieTextProblem(u"a=1; b=中"), nullptr);
    EXPECT_STREQ(cookieTextProblem(u"a=1\nb=2"), lineBreak);
    EXPECT_STREQ(cookieTextProblem(u"a=\x7F"), control);
}

TEST(RequestSettingsTest, PresetsOfferTheDefaultAndBrowsers)
{
    const auto presets = userAgentPresets();
    ASSERT_GE(presets.size(), 3u);
    EXPECT_EQ(presets[0].userAgent, kDefaultUserAgent);
    EXPECT_EQ(FetchOptions().userAgent, kDefaultUserAgent);
    std::set<std::u16string_view> agents;
    std::set<std::string> names;
    bool desktop = false, mobile = false;
    for (const UserAgentPreset& preset : presets) {
        EXPECT_EQ(userAgentProblem(preset.userAgent), nullptr) << preset.name;
        agents.insert(preset.userAgent);
        names.insert(preset.name);
        const std::string agent = tolvane::net::toUtf8(preset.userAgent);
        desktop = desktop || (agent.find("Windows NT") != std::string::npos);
        mobile = mobile || (agent.find("Mobile") != std::string::npos);
    }
    EXPECT_EQ(agents.size(), presets.size());
    EXPECT_EQ(names.size(), presets.size());
    EXPECT_TRUE(desktop);
    EXPECT_TRUE(mobile);
}

TEST(RequestSettingsTest, TypedTextBecomesAUrl)
{
    struct Case
    {
        std::u16string typed;
        std::u16string url;
    };
    const Case cases[] = {
        {u"example.com", u"http://example.com"},
        {u"example.com/a?b=http://x/", u"http://example.com/a?b=http://x/"},
        {u"localhost:8080/x", u"http://localhost:8080/x"},
        {u"127.0.0.1:80", u"http://127.0.0.1:80"},
        {u"user:secret@example.com/", u"http://user:secret@example.com/"},
        {u"中文.example", u"http://中文.example"},
        {u"  example.com/\r\n", u"http://example.com/"},
        {u"\u3000example.com\u3000", u"http://example.com"},
        {u"", u"http://"},
        {u"http://example.com/", u"http://example.com/"},
        {u"HTTPS://example.com/", u"HTTPS://example.com/"},
        {u"hTTp://example.com/", u"hTTp://example.com/"},
        // Another scheme is kept, so that the fetch can say the scheme is what it cannot do.
        {u"ftp://example.com/x", u"ftp://example.com/x"},
        {u"file:///etc/hosts", u"file:///etc/hosts"},
        {u"about:blank", u"about:blank"},
        {u"svn+ssh://host/repo", u"svn+ssh://host/repo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tolvane::net::toUtf8(c.typed));
        EXPECT_EQ(normalizeTypedUrl(c.typed), c.url);
    }
}

TEST(RequestSettingsTest, HostNamesConvertInEveryLocale)
{
    struct Case
    {
        std::string unicode;
        std::string ascii; // empty: no ASCII form
    };
    const Case cases[] = {
        {"中文.example", "xn--fiq228c.example"},
        {"Bücher.example", "xn--bcher-kva.example"},
        {"faß.de", "xn--fa-hia.de"}, // non-transitional, as browsers map it
        {"☃.net", "xn--n3h.net"},    // what strict IDNA2008 refuses, the transitional mapping takes
        {"例子.中国", "xn--fsqu00a.xn--fiqs8s"},
        {"ＥＸＡＭＰＬＥ.com", "example.com"}, // full-width letters map to ASCII
        {"example.com", "example.com"},
        {"Mixed-Case.Example", "Mixed-Case.Example"}, // an ASCII host goes as it stands
        {"a\u200Eb.example", ""},                     // a direction mark has no place in a name
    };
    inEachLocale([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.unicode);
            const std::optional<std::string> ascii = tolvane::net::asciiHostName(c.unicode);
            if (c.ascii.empty()) {
                EXPECT_FALSE(ascii.has_value());
                continue;
            }
            ASSERT_TRUE(ascii.has_value());
            EXPECT_EQ(*ascii, c.ascii);
        }
        EXPECT_EQ(tolvane::net::unicodeHostName("xn--fiq228c.example"), "中文.example");
        EXPECT_EQ(tolvane::net::unicodeHostName("XN--FIQ228C.example"), "中文.example");
        EXPECT_EQ(tolvane::net::unicodeHostName("xn--fa-hia.de"), "faß.de");
        EXPECT_EQ(tolvane::net::unicodeHostName("xn--invalid-.example"), "xn--invalid-.example");
        EXPECT_EQ(tolvane::net::unicodeHostName("example.com"), "example.com");

        struct Shown
        {
            std::u16string url;
            std::u16string display;
        };
        const Shown shown[] = {
            {u"http://xn--fiq228c.example/a?q=1", u"http://中文.example/a?q=1"},
            {u"https://xn--bcher-kva.example:8443/", u"https://bücher.example:8443/"},
            {u"http://u:p@xn--fiq228c.example", u"http://u:p@中文.example"},
            {u"http://example.com/xn--fiq228c", u"http://example.com/xn--fiq228c"},
            {u"http://[::1]:8080/", u"http://[::1]:8080/"},
            {u"not a url", u"not a url"},
        };
        for (const Shown& s : shown)
            EXPECT_EQ(displayUrl(s.url), s.display) << tolvane::net::toUtf8(s.url);
    });
}
