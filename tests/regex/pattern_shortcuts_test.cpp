#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "regex/pattern_program.h"

using enginetest::describeRun;
using enginetest::narrow;

namespace {

// The ways of matching that must agree with plain backtracking (no shortcuts, no memo). OnDemand rarely
// starts remembering on short texts; Always does from the first step.
struct Config
{
    const char* name;
    bool shortcuts;
    PatternMemo memo;
};
const Config kConfigs[] = {
    {"shortcuts", true, PatternMemo::OnDemand},
    {"shortcuts and memo", true, PatternMemo::Always},
    {"memo", false, PatternMemo::Always},
};

// Random patterns over a tiny alphabet, run plainly and in each Config over every short text: skipping
// starts, literal prefixes, counted loops and remembered failures must not change a single match or
// capture.
TEST(PatternShortcuts, ChangeNoResultOnRandomPatterns)
{
    const std::vector<std::u16string> tokens = {
        u"a", u"b",   u"c",   u"ab",  u"ba",  u".",  u"[ab]", u"[^b]",  u"[a-c]", u"(",   u")",   u"{",
        u"}", u"*",   u"+",   u"?",   u"*?",  u"+?", u"??",   u"|",     u"!",     u"\\0", u"\\1", u"$",
        u"^", u"\\w", u"\\z", u"\\c", u"\\a", u"a+", u"b*",   u"[ab]+", u"[^a]*", u"{a}", u"A",   u"[A-B]",
    };
    std::mt19937 rng(20261216);
    const auto texts = [] {
        std::vector<std::u16string> all = {u""};
        for (std::size_t k = 0; all[k].size() < 5; ++k) {
            for (char16_t c : {u'a', u'b', u'c', u'A'})
                all.push_back(all[k] + c);
        }
        return all;
    }();
    for (int n = 0; n < 1500; ++n) {
        std::u16string pattern;
        const int length = 1 + static_cast<int>(rng() % 7);
        for (int k = 0; k < length; ++k)
            pattern += tokens[rng() % tokens.size()];
        for (bool caseSensitive : {true, false}) {
            PatternProgram plain;
            plain.setShortcuts(false);
            plain.setMemo(PatternMemo::Off);
            const PatternError error = plain.Compile(pattern.c_str(), caseSensitive);
            std::vector<std::string> expected;
            if (error == PatternError::Ok) {
                for (const auto& text : texts)
                    expected.push_back(describeRun(plain, text));
            }
            for (const Config& config : kConfigs) {
                PatternProgram quick;
                quick.setShortcuts(config.shortcuts);
                quick.setMemo(config.memo);
                ASSERT_EQ(quick.Compile(pattern.c_str(), caseSensitive), error) << narrow(pattern);
                if (error != PatternError::Ok)
                    continue;
                ASSERT_EQ(quick.Dump(), plain.Dump()) << narrow(pattern);
                for (std::size_t t = 0; t < texts.size(); ++t) {
                    ASSERT_EQ(describeRun(quick, texts[t]), expected[t])
                        << narrow(pattern) << " on " << narrow(texts[t]) << " with " << config.name
                        << (caseSensitive ? "" : " (case-insensitive)");
                }
            }
        }
    }
}

// Hand-picked shapes that each shortcut takes, over longer texts.
TEST(PatternShortcuts, ChangeNoResultOnTheirOwnShapes)
{
    const std::vector<std::u16string> patterns = {
        u"{[a-z]+}@{[a-z.]+}",
        u"[a-z]+@",
        u"{ab}c",
        u"abc",
        u"href=\"{[^\"]*}\"",
        u"[0-9]+\\.[0-9]+",
        u"x[^x]*x",
        u"{a}b?",
        u"a?b",
        u"[ab]*c",
        u"!{a}b",
        u"{[a-z]+}\\0",
        u"[a-z]+$",
        u"(ab)+c",
        u"{a+}{a+}b",
        u"{\\c+@\\a+}",
        u"\\c*?b",
        u"(\\d)+",
        u"a+b",
        u".+$",
        u"a*b",
        u".*?b",
        u"a+?b",
        u"[a-z]+ing",
        u"{[a-z]*}x",
        u"a*!bc",
        u"{.*?}c",
    };
    const std::vector<std::u16string> texts = {
        u"abc abcabc ab@cd.ef x@y",
        u"<a href=\"u1\">x</a><a href=\"\">",
        u"1.2 3..4 55.66.",
        u"xaax xx x",
        u"aab ab b abab ababc",
        u"abcabc aa bb",
        u"zz@",
        u"aaaab aab",
        u"sing doing ingx inging",
        u"aaabc abab xax",
    };
    for (const auto& pattern : patterns) {
        for (bool caseSensitive : {true, false}) {
            PatternProgram plain;
            plain.setShortcuts(false);
            plain.setMemo(PatternMemo::Off);
            ASSERT_EQ(plain.Compile(pattern.c_str(), caseSensitive), PatternError::Ok) << narrow(pattern);
            for (const Config& config : kConfigs) {
                PatternProgram quick;
                quick.setShortcuts(config.shortcuts);
                quick.setMemo(config.memo);
                ASSERT_EQ(quick.Compile(pattern.c_str(), caseSensitive), PatternError::Ok);
                for (const auto& text : texts)
                    EXPECT_EQ(describeRun(quick, text), describeRun(plain, text))
                        << narrow(pattern) << " on " << narrow(text) << " with " << config.name;
            }
        }
    }
}

} // namespace
