#include <atomic>
#include <cstddef>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "regex/pattern_diagnosis.h"
#include "regex/regexp_strategy.h"

namespace {

struct BoostCase
{
    const char* name;
    std::u16string pattern;
    std::u16string text;
    bool ok;
    MatchResultList found; // appended after the item the list held before the call
};

void PrintTo(const BoostCase& c, std::ostream* os)
{
    *os << c.name;
}

class BoostSearch : public testing::TestWithParam<BoostCase>
{};

TEST_P(BoostSearch, AppendsWholeMatchesInTextOrder)
{
    const BoostCase& c = GetParam();
    MatchResultList list{u"earlier"};
    EXPECT_EQ(CRegExpBoost().Search(c.pattern, c.text, list), c.ok);
    MatchResultList expected{u"earlier"};
    expected.insert(expected.end(), c.found.begin(), c.found.end());
    EXPECT_EQ(list, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoostSearch,
    testing::Values(
        BoostCase{"IgnoresCase", u"abc", u"ABC xabcx", true, {u"ABC", u"abc"}},
        BoostCase{"CollectsWholeMatchNotGroups", u"(\\w+)=(\\d+)", u"a=1 b=22", true, {u"a=1", u"b=22"}},
        BoostCase{"KeepsDuplicates", u"a", u"aXa", true, {u"a", u"a"}},
        BoostCase{"NothingFound", u"z", u"aXa", true, {}},
        BoostCase{"BadPatternLeavesList", u"(a", u"aaa", false, {}},
        BoostCase{"BadRepeatLeavesList", u"*a", u"aaa", false, {}},
        BoostCase{"ChineseText", u"[一-龥]+", u"abc中文def，汉字!", true, {u"中文", u"汉字"}},
        // The pair is one character to the pattern and comes back as the same two units.
        BoostCase{"SurrogatePairIsOneCharacter", u"x.y", u"x\U0001F600y xy", true, {u"x\U0001F600y"}},
        BoostCase{"SurrogatePairInClass", u"[\U0001F600-\U0001F64F]", u"a\U0001F601b", true, {u"\U0001F601"}},
        // Lone surrogates (in either order) survive the round trip unit for unit.
        BoostCase{"LoneSurrogatesRoundTrip",
                  u"a.+b",
                  std::u16string{u'a', 0xDC00, 0xD800, u'b'},
                  true,
                  {std::u16string{u'a', 0xDC00, 0xD800, u'b'}}},
        BoostCase{"LoneSurrogateBesidePair",
                  u".",
                  std::u16string{0xD83D, 0xDE00, 0xDE00},
                  true,
                  {std::u16string{0xD83D, 0xDE00}, std::u16string{0xDE00}}}),
    [](const testing::TestParamInfo<BoostCase>& info) { return std::string(info.param.name); });

TEST(RegExpStrategyFactory, MakesTheStrategyOfEachEngineValue)
{
    EXPECT_NE(dynamic_cast<CRegExpATL*>(CreateRegExpStrategy(kEngineATL).get()), nullptr);
    EXPECT_NE(dynamic_cast<CRegExpBoost*>(CreateRegExpStrategy(kEngineBoost).get()), nullptr);
    for (int value : {-1, 2, 3, 100})
        EXPECT_EQ(CreateRegExpStrategy(value), nullptr) << value;

    // Each engine keeps its own rules behind the interface: case and what is collected per match.
    MatchResultList atl;
    EXPECT_TRUE(CreateRegExpStrategy(kEngineATL)->Search(u"{abc}", u"ABC abc", atl));
    EXPECT_EQ(atl, MatchResultList{u"abc"});
    MatchResultList boost;
    EXPECT_TRUE(CreateRegExpStrategy(kEngineBoost)->Search(u"abc", u"ABC abc", boost));
    EXPECT_EQ(boost, (MatchResultList{u"ABC", u"abc"}));
}

std::u16string repeated(std::u16string_view unit, std::size_t count)
{
    std::u16string s;
    s.reserve(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        s += unit;
    return s;
}

// Patterns whose Xpressive recursion deepens with every character they repeat over.
const std::vector<std::u16string> kDeepPatterns = {u"(a|b)*", u"(.)*", u"(\\w|\\s)+", u"((((a|b))))*"};

// The default stack overflowed at 100,000 characters of (a|b)*. A 20 MB body (20 Mi characters) also
// completes, but needs over a minute and 4.5 GB of stack on a busy two-core machine, too long for a test.
TEST(BoostStackGuard, DeepRecursionOverMegabytesCompletes)
{
    for (const auto& pattern : kDeepPatterns) {
        const std::u16string text = repeated(u"ab", pattern == u"(a|b)*" ? 1 << 20 : 1 << 18);
        MatchResultList list;
        ASSERT_TRUE(CRegExpBoost().Search(pattern, text, list))
            << std::string(pattern.begin(), pattern.end());
        // One match over the whole text; a star adds the empty match at its end.
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list[0], text);
        EXPECT_EQ(list.size(), pattern.back() == u'*' ? 2u : 1u);
    }
}

constexpr std::size_t kSmallStack = std::size_t{16} << 20;

TEST(BoostStackGuard, SearchTooDeepForItsStackIsTooComplex)
{
    const std::u16string text = repeated(u"ab", 1 << 18); // needs over 100 MiB of stack
    for (const auto& pattern : kDeepPatterns) {
        CRegExpBoost strategy(kSmallStack);
        MatchResultList list{u"earlier"};
        EXPECT_FALSE(strategy.Search(pattern, text, list));
        EXPECT_EQ(strategy.lastEnd(), SearchEnd::TooComplex);
        EXPECT_EQ(list, MatchResultList{u"earlier"});
        // The same stack does a shallow search, and the guard left no trace on the calling thread.
        MatchResultList small;
        EXPECT_TRUE(strategy.Search(pattern, u"ab", small));
        EXPECT_EQ(strategy.lastEnd(), SearchEnd::Finished);
        EXPECT_FALSE(small.empty());
    }
    // Matches appended before the floor was reached stay.
    const std::u16string late = u"x y " + text;
    MatchResultList list;
    EXPECT_FALSE(CRegExpBoost(kSmallStack).Search(u"\\w(a|b)*", late, list));
    EXPECT_EQ(list, (MatchResultList{u"x", u"y"}));
}

TEST(BoostStackGuard, DeeplyNestedPatternNeedsRoomToCompile)
{
    const std::size_t depth = 100'000;
    const std::u16string pattern = repeated(u"(", depth) + u"a" + repeated(u")", depth);
    CRegExpBoost small(kSmallStack);
    MatchResultList list;
    EXPECT_FALSE(small.Search(pattern, u"a", list));
    EXPECT_EQ(small.lastEnd(), SearchEnd::TooComplex);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(CRegExpBoost().Search(pattern, u"bab", list));
    EXPECT_EQ(list, MatchResultList{u"a"});
}

// Both engines, with the flag already set: a search that backtracks exponentially, and one that finds
// a match at every unit of a long text, both end as stopped. The same strategy then runs to its end once
// the flag is cleared. A bad pattern is no stopped search.
TEST(StrategyCancel, FlagSetEndsTheSearchAsCancelled)
{
    const std::u16string manyAs(200000, u'a');
    struct Case
    {
        const char* name;
        int engine;
        std::u16string pattern;
        std::u16string text;
    };
    const Case cases[] = {
        {"ATL, exponential", kEngineATL, u"{a+}+b", std::u16string(40, u'a')},
        {"ATL, a match per unit", kEngineATL, u"{a}", manyAs},
        {"Boost, exponential", kEngineBoost, u"(a*)*b", std::u16string(40, u'a')},
        {"Boost, a match per unit", kEngineBoost, u"a", manyAs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto strategy = CreateRegExpStrategy(c.engine);
        std::atomic<bool> cancel{true};
        strategy->setCancelFlag(&cancel);
        MatchResultList list;
        EXPECT_FALSE(strategy->Search(c.pattern, c.text, list));
        EXPECT_EQ(strategy->lastEnd(), SearchEnd::Cancelled);
        EXPECT_LT(list.size(), manyAs.size());

        cancel = false;
        MatchResultList found;
        EXPECT_TRUE(strategy->Search(c.pattern, u"aab", found));
        EXPECT_EQ(strategy->lastEnd(), SearchEnd::Finished);

        cancel = true;
        EXPECT_FALSE(strategy->Search(u"(a", u"aab", found));
        EXPECT_EQ(strategy->lastEnd(), SearchEnd::Finished);
    }
}

// Where each item stands, in UTF-16 units of the text searched, in step with the list: whole matches for
// Boost (past surrogate pairs, which Xpressive sees as one character), each capture for ATL.
TEST(StrategySpans, PlaceEachItemInTheText)
{
    struct Case
    {
        const char* name;
        int engine;
        std::u16string pattern;
        std::u16string text;
        std::vector<TextSpan> spans;
    };
    const Case cases[] = {
        {"Boost", kEngineBoost, u"b+", u"abbcb", {{1, 2}, {4, 1}}},
        {"Boost after pairs", kEngineBoost, u"x.", u"\U0001F600x\U0001F601 \U0001F602xy", {{2, 3}, {8, 2}}},
        {"ATL captures", kEngineATL, u"{\\w}={\\z}", u"a=1 bc=22", {{0, 1}, {2, 1}, {4, 2}, {7, 2}}},
        {"ATL nested", kEngineATL, u"x{a{b}}", u"--xab", {{3, 2}, {4, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto strategy = CreateRegExpStrategy(c.engine);
        std::vector<TextSpan> spans;
        strategy->setSpans(&spans);
        MatchResultList list;
        EXPECT_TRUE(strategy->Search(c.pattern, c.text, list));
        EXPECT_EQ(spans, c.spans);
        ASSERT_EQ(spans.size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(c.text.substr(spans[i].offset, spans[i].length), list[i]);
    }
}

// A refused pattern is told with the reason and the place where it stops being readable, in both engines;
// an accepted one is not.
TEST(PatternDiagnosis, NamesTheReasonAndThePlace)
{
    struct Case
    {
        int engine;
        std::u16string pattern;
        bool accepted;
        std::string reason;
        std::size_t position;
    };
    const Case cases[] = {
        {kEngineBoost, u"href=\"([^\"]*)\"", true, "", PatternDiagnosis::npos},
        {kEngineBoost, u"(a)(b", false, "圆括号 ( ) 不配对", 3},
        {kEngineBoost, u"ab)", false, "圆括号 ( ) 不配对", 2},
        {kEngineBoost, u"[a-", false, "方括号 [ ] 不配对", 0},
        {kEngineBoost, u"a**", false, "重复符号前面没有可以重复的内容", 2},
        {kEngineBoost, u"*a", false, "重复符号前面没有可以重复的内容", 0},
        // No beginning of a class compiles before its "]": the place is the class's "[".
        {kEngineBoost, u"x[z-a]", false, "字符范围无效：起点大于终点", 1},
        {kEngineBoost, u"a\\", false, "反斜杠后的字符无效", 1},
        {kEngineATL, u"href=\"{[^\"]*}\"", true, "", PatternDiagnosis::npos},
        {kEngineATL, u"{a}{b", false, "花括号 { } 不配对", 3},
        {kEngineATL, u"x(ab", false, "圆括号 ( ) 不配对", 1},
        {kEngineATL, u"[ab", false, "方括号 [ ] 不配对", 0},
        {kEngineATL, u"a[]", false, "字符集 [] 是空的", 1},
        {kEngineATL, u"{a}\\2", false, "引用了不存在的分组", 4},
        {kEngineATL, u"(a*)*", false, "重复了可能为空的内容", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
        const PatternDiagnosis diagnosis = DiagnosePattern(c.engine, c.pattern);
        EXPECT_EQ(diagnosis.accepted, c.accepted);
        EXPECT_EQ(diagnosis.reason ? std::string(diagnosis.reason) : std::string(), c.reason);
        EXPECT_EQ(diagnosis.position, c.position);
        // The strategy agrees on what it accepts.
        MatchResultList list;
        EXPECT_EQ(CreateRegExpStrategy(c.engine)->Search(c.pattern, u"text", list), c.accepted);
    }
    EXPECT_FALSE(DiagnosePattern(7, u"a").accepted);
}

} // namespace
