#include <atomic>
#include <boost/xpressive/regex_constants.hpp>
#include <cstddef>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "regex/pattern_program.h"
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
    for (const std::u16string_view item : c.found)
        expected.append(item);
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

struct RefusedCase
{
    int engine;
    std::u16string pattern;
    int code;             // the engine's own error number
    std::size_t position; // where the pattern goes wrong, in code units
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << (c.engine == kEngineATL ? "ATL " : "Boost ") << std::string(c.pattern.begin(), c.pattern.end());
}

class RefusedPattern : public testing::TestWithParam<RefusedCase>
{};

// A refused pattern says why (the engine's number and a reason to show) and where; the list keeps what it
// held, and the next accepted pattern clears the error.
TEST_P(RefusedPattern, SaysWhyAndWhere)
{
    const RefusedCase& c = GetParam();
    const auto strategy = CreateRegExpStrategy(c.engine);
    MatchResultList list{u"earlier"};
    EXPECT_FALSE(strategy->Search(c.pattern, u"abc", list));
    EXPECT_EQ(strategy->lastEnd(), SearchEnd::Finished);
    EXPECT_EQ(list, MatchResultList{u"earlier"});
    ASSERT_TRUE(strategy->lastError().has_value());
    EXPECT_EQ(strategy->lastError()->code, c.code);
    EXPECT_EQ(strategy->lastError()->position, c.position);
    ASSERT_NE(strategy->lastError()->reason, nullptr);
    if (c.engine == kEngineATL) {
        EXPECT_STREQ(strategy->lastError()->reason, PatternErrorReason(static_cast<PatternError>(c.code)));
    }

    EXPECT_TRUE(strategy->Search(u"{b}", u"abc", list));
    EXPECT_FALSE(strategy->lastError().has_value());
}

constexpr int kAtlMissingParen = static_cast<int>(PatternError::MissingParen);
constexpr int kAtlNothingToRepeat = static_cast<int>(PatternError::NothingToRepeat);
namespace rc = boost::xpressive::regex_constants;

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPattern,
    testing::Values(
        // The built-in engine points at the unit its error concerns.
        RefusedCase{kEngineATL, u"ab(c", kAtlMissingParen, 2},
        RefusedCase{kEngineATL, u"{ab", static_cast<int>(PatternError::MissingBrace), 0},
        RefusedCase{kEngineATL, u"x[ab", static_cast<int>(PatternError::MissingBracket), 1},
        RefusedCase{kEngineATL, u"[a-]", static_cast<int>(PatternError::MissingBracket), 2},
        RefusedCase{kEngineATL, u"[]", static_cast<int>(PatternError::EmptyClass), 0},
        RefusedCase{kEngineATL, u"{a}\\1", static_cast<int>(PatternError::UnknownGroup), 3},
        RefusedCase{kEngineATL, u"a[z-a]", static_cast<int>(PatternError::BadRange), 2},
        RefusedCase{kEngineATL, u"x(a*)*", static_cast<int>(PatternError::RepeatOfEmpty), 5},
        RefusedCase{kEngineATL, u"*x", kAtlNothingToRepeat, 0},
        RefusedCase{kEngineATL, u"a|+b", kAtlNothingToRepeat, 2},
        RefusedCase{kEngineATL, u"\U0001F600(?)", kAtlNothingToRepeat, 3},
        // The group left open, not the first of its kind.
        RefusedCase{kEngineATL, u"{a}{b", static_cast<int>(PatternError::MissingBrace), 3},
        RefusedCase{kEngineATL, u"a[]", static_cast<int>(PatternError::EmptyClass), 1},
        // Boost.Xpressive names no place; the strategy gives the end of the longest beginning of the
        // pattern that Xpressive still compiles.
        RefusedCase{kEngineBoost, u"ab(c", rc::error_paren, 2},
        RefusedCase{kEngineBoost, u"a(b))", rc::error_paren, 4},
        RefusedCase{kEngineBoost, u"(a)(b", rc::error_paren, 3},
        RefusedCase{kEngineBoost, u"ab)", rc::error_paren, 2},
        // No beginning of a class compiles before its "]": the place is the class's "[".
        RefusedCase{kEngineBoost, u"[a-", rc::error_brack, 0},
        RefusedCase{kEngineBoost, u"x[ab", rc::error_brack, 1},
        RefusedCase{kEngineBoost, u"*x", rc::error_badrepeat, 0},
        RefusedCase{kEngineBoost, u"a**", rc::error_badrepeat, 2},
        RefusedCase{kEngineBoost, u"a{2,1}", rc::error_badbrace, 1},
        RefusedCase{kEngineBoost, u"ab\\", rc::error_escape, 2},
        RefusedCase{kEngineBoost, u"x[z-a]", rc::error_range, 1},
        RefusedCase{kEngineBoost, u"\U0001F600(", rc::error_paren, 2}));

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

// A search reports its reading of a large text as it goes, in order, and finds the same as without the
// reports: the window gives back the pages of a mapped text at each. Boost's look for surrogate pairs
// reads the whole text first, and so does its widened copy when there are some.
TEST(StrategyReading, ReportsAsTheSearchReadsOn)
{
    struct Case
    {
        const char* name;
        int engine;
        std::u16string pattern;
        std::u16string line;
    };
    const Case cases[] = {
        {"Boost", kEngineBoost, u"href=\"[^\"]*\"", u"<a href=\"/x.html\">x</a>\n"},
        {"Boost with pairs", kEngineBoost, u"href=\"[^\"]*\"", u"<a href=\"/\U0001F600.html\">x</a>\n"},
        {"ATL", kEngineATL, u"href=\"{[^\"]*}\"", u"<a href=\"/x.html\">x</a>\n"},
    };
    constexpr std::size_t kEvery = std::size_t{1} << 18;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text;
        while (text.size() < 10 * kEvery)
            text += c.line;
        const auto plain = CreateRegExpStrategy(c.engine);
        MatchResultList expected;
        ASSERT_TRUE(plain->Search(c.pattern, text, expected));

        const auto reporting = CreateRegExpStrategy(c.engine);
        int reports = 0;
        reporting->setReading([&reports] { ++reports; }, kEvery);
        MatchResultList found;
        ASSERT_TRUE(reporting->Search(c.pattern, text, found));
        EXPECT_EQ(found, expected);
        EXPECT_GE(reports, 9);
    }
}

} // namespace
