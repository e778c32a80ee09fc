#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "regex/pattern_program.h"

using enginetest::describe;
using enginetest::describeRun;
using enginetest::narrow;

namespace {

struct ExplodingCase
{
    std::u16string pattern;
    std::string onLongText; // the first match in 10,000 "a" followed by "!bc", see enginetest::describe
};

// Patterns that plain backtracking needs about 2^n steps for over a run of n "a" they cannot match to its
// end. Remembering failed states must give the very result of plain backtracking: the same matches and
// captures on every short text, and on a long one the result the plain engine would reach, within a
// failure budget it would exceed by far.
TEST(PatternMemo, ExplodingPatternsGiveThePlainResult)
{
    const std::vector<ExplodingCase> cases = {
        {u"{a+}+b", "none"},
        {u"(a+a+)+c", "none"},
        {u"({a|aa})*c", "10002:c {-}"}, // a|aa is (a|a)a: each pass takes two units in two ways
        {u"(a|a)*b", "10001:b"},
        {u"{(a|a)*}b", "10001:b {10001:}"},
        {u"((a|a)+?)+?c", "none"},
        {u"{(a|(aa))+}(b|c)", "none"},
        {u"(!b(a|a))*c", "10002:c"},
        {u"(.|a)*?x", "none"},
    };
    std::vector<std::u16string> shortTexts = {u""};
    for (std::size_t k = 0; shortTexts[k].size() < 6; ++k) {
        for (char16_t c : {u'a', u'b', u'c', u'!'})
            shortTexts.push_back(shortTexts[k] + c);
    }
    const std::u16string longText = std::u16string(10000, u'a') + u"!bc";
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.pattern));
        PatternProgram plain;
        plain.setMemo(PatternMemo::Off);
        PatternProgram memo;
        memo.setMemo(PatternMemo::Always);
        ASSERT_EQ(plain.Compile(c.pattern.c_str(), true), PatternError::Ok);
        ASSERT_EQ(memo.Compile(c.pattern.c_str(), true), PatternError::Ok);
        for (const auto& text : shortTexts)
            ASSERT_EQ(describeRun(memo, text), describeRun(plain, text)) << "on " << narrow(text);

        // As users get it: the memo starts once the Match fails often.
        PatternProgram program;
        ASSERT_EQ(program.Compile(c.pattern.c_str(), true), PatternError::Ok);
        MatchState state;
        state.setFailureLimit(50'000'000);
        const bool found = program.Match(longText.c_str(), state);
        EXPECT_FALSE(state.failureLimitReached());
        EXPECT_EQ(found ? describe(longText.c_str(), state).substr(0, 40) : "none", c.onLongText);
    }
}

} // namespace
