#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "regex/pattern_program.h"
#include "regex/regexp_strategy.h"

namespace {

struct CollectCase
{
    std::u16string text;
    std::u16string pattern;
    bool ok;
    MatchResultList items;
};

const std::u16string kHeader = u"HTTP/1.1 200 OK\r\n"
                               u"Content-Type: text/html; charset=UTF-8\r\n"
                               u"content-length: 512\r\n"
                               u"Set-Cookie: id=1; path=/\r\n"
                               u"Set-Cookie:\tlang=zh-CN\r\n"
                               u"set-cookie: ID=1; Path=/\r\n"
                               u"\r\n";

TEST(CollectMatches, HeaderFieldsAndTheRules)
{
    const std::vector<CollectCase> cases = {
        // The three header patterns, case-insensitive, capture 0 in the text's spelling.
        {kHeader, u"charset={[A-Za-z0-9\\-_]+}", true, {u"UTF-8"}},
        {kHeader, u"Content-Length: {[0-9]+}", true, {u"512"}},
        // The third cookie differs from the first only in the case of A to Z: one item, spelled as the first.
        {kHeader, u"Set-Cookie:\\b*{.+?}\\n", true, {u"id=1; path=/", u"lang=zh-CN"}},
        {u"<HTML><body></body></Html>", u"{<html>}", true, {u"<HTML>"}},
        {u"<html lang=zh>", u"{<html>}", true, {}},
        // Order of first occurrence; values that differ beyond A to Z stay apart.
        {u"b=2 a=1 B=3 \u00c9=4 \u00e9=5",
         u"{[a-z\u00c0-\u00ff]}=",
         true,
         {u"b", u"a", u"\u00c9", u"\u00e9"}},
        // Only capture 0 is read.
        {u"k1=v1;k2=v2", u"{k\\z}={v\\z}", true, {u"k1", u"k2"}},
        {u"x=1", u"{y}?x", true, {}},
        // False for an empty text or pattern and for a pattern that does not compile.
        {u"", u"{a}", false, {}},
        {u"abc", u"", false, {}},
        {u"abc", u"{a", false, {}},
        // A pattern without a capture: an error once it matches, an empty result when it does not.
        {u"abc", u"b", false, {}},
        {u"abc", u"x", true, {}},
        // Empty captures are values too, and the run still ends.
        {u"ab", u"{x*}", true, {u""}},
    };
    for (const auto& c : cases) {
        MatchResultList result = {u"left over"};
        EXPECT_EQ(CollectMatches(c.text, result, c.pattern), c.ok);
        EXPECT_EQ(result, c.items);
    }
}

TEST(CollectMatches, ManyDistinctValuesStayInOrder)
{
    // Duplicates are found through a set, so thousands of values cost no more than a pass.
    std::u16string text;
    std::vector<std::u16string> values;
    for (int k = 0; k < 20000; ++k) {
        const std::u16string value = u"v" + std::u16string(1, static_cast<char16_t>(u'A' + k % 26)) +
                                     std::u16string(1, static_cast<char16_t>(0x4e00 + k));
        text += u"<" + value + u">";
        values.push_back(value);
    }
    text += u"<" + values[0] + u">";
    values[0][1] = static_cast<char16_t>(values[0][1] + 32);
    text = u"<" + values[0] + u">" + text; // the same value in lower case comes first now
    MatchResultList expected;
    for (const std::u16string& value : values)
        expected.append(value);
    MatchResultList result;
    ASSERT_TRUE(CollectMatches(text, result, u"<{[^>]+}>"));
    EXPECT_EQ(result, expected);
}

struct StrategyCase
{
    std::u16string pattern;
    std::u16string text;
    bool ok;
    MatchResultList items;
};

TEST(CRegExpATL, SearchCollectsCapturesOfEveryMatch)
{
    const std::vector<StrategyCase> cases = {
        {u"{\\w}={\\z}", u"a=1 b=22", true, {u"a", u"1", u"b", u"22"}},
        {u"\\w=\\z", u"a=1 b=22", true, {}},
        // In the second match capture 0 did not take part, so capture 1 is not collected.
        {u"{a}|{b}", u"ab", true, {u"a"}},
        {u"{abc}", u"ABC", true, {}},
        {u"(a", u"a", false, {}},
        {u"{a}", u"aXa", true, {u"a", u"a"}},
        // "^" anchors every step of the run at its resume point.
        {u"^{a}", u"aab", true, {u"a", u"a"}},
        // Empty matches move the run on, the empty pattern included.
        {u"", u"abc", true, {}},
        {u"{x*}", u"ab", true, {u"", u""}},
        {u"{b*}", u"abb", true, {u"", u"bb"}},
        {u"{}", u"", true, {u""}},
        {u"{\u4e2d\u6587}",
         u"\u8fd9\u662f\u4e2d\u6587\u3002\u4e2d\u6587",
         true,
         {u"\u4e2d\u6587", u"\u4e2d\u6587"}},
    };
    for (const auto& c : cases) {
        MatchResultList list = {u"kept"};
        CRegExpATL strategy;
        EXPECT_EQ(strategy.Search(c.pattern, c.text, list), c.ok);
        MatchResultList expected = {u"kept"};
        for (const std::u16string_view item : c.items)
            expected.append(item);
        EXPECT_EQ(list, expected);
    }
}

} // namespace
