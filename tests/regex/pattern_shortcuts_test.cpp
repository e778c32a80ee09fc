#include <cstdint>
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
        u"[0-9]+",
        u"\\w",
        u"{\\d+}\\.{\\d+}$",
        u"[acegikm]+x",
        u"[^a-c]+d",
        u"{[一-龥]+}a",
        u"x?{[a-c]}b",
        u"^[a-c]+",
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
        u"12.5 a1.22 3. 9.9",
        u"中文ab 汉字a 中x",
        u"cegx amx dabd xb",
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

// The vector scans (start literals, required literals, loops that scan to their end or to their
// continuation) read whole aligned windows, also units before where they start and past the terminator.
// Each text is placed at every offset of a 64-byte window, between units that would give matches of their
// own if they were read as the text's, and its run of matches must be the one plain backtracking finds.
TEST(PatternShortcuts, VectorScansSeeOnlyTheText)
{
    struct Case
    {
        std::u16string pattern;
        bool caseSensitive;
        std::u16string text;   // ends in the first part of a match
        std::u16string around; // the units before and after it
    };
    const std::u16string dots(37, u'.');
    const std::u16string far = u"q" + std::u16string(30, u'x') + u"z"; // the units looked for 31 apart
    const std::u16string letters = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"; // longer than a window
    const std::u16string digits = u"1234567890123456789012345678901234567890";
    const std::vector<Case> cases = {
        {u"download", true, u"xdownload" + dots + u"download" + dots + u"downl", u"oad download "},
        {u"DOWNload", false, u"xDownLoad" + dots + u"DOWNLOAD" + dots + u"dOWNl", u"oAD dOwNlOaD "},
        // In any case only letters have a second form: "`" is not "@" in another case.
        {u"Q@Z", false, u"q`z" + dots + u"Q@z" + dots + u"q`Z q@", u"Z q`z Q@Z "},
        {u"ab", true, u"aab" + dots + u"ab" + dots + u"a", u"b ab"},
        {far, true, far + dots + u"y" + far + u"q" + std::u16string(30, u'x'), u"z" + far},
        {u"href=\"{[^\"]*}\"", true, u"<a href=\"/a\">" + dots + u"href=\"x\"" + dots + u"href=\"abc",
         u"\" href=\"x\" "},
        {u"Ab{[^c]*}c", false, u"xaBqqC" + dots + u"AB" + std::u16string(40, u'z') + u"c" + dots + u"abz",
         u"zc ab C"},
        {u"<t>{.*?}</t>", true, u"<t>a</t>" + dots + u"<t>" + dots + u"</t><t>x</", u"t> <t></t>"},
        {u"x[^y]*y", true, u"xy" + dots + u"x" + dots + u"y x" + dots, u"y xy"},
        {u"[a-z]+ing", true, u"going" + dots + u"sing" + dots + u"sin", u"g going "},
        {u"[ab]c", true, u"ac" + dots + u"bc" + dots + u"b", u"c bc ac"},
        {u"[0-9]+", true, u"x12" + dots + u"3" + dots + u"45", u"67 8"},
        {u"{[a-zA-Z]+}\\d", false, u"Ab1" + dots + u"c2" + dots + u"xY", u"z9 q"},
        // Runs that one scan finds both ends of, also across windows, up to the terminator.
        {u"\\w", false, u"1" + letters + dots + u"a" + dots + letters + u"xY", u"zQ w"},
        {u"[0-9]+\\.[0-9]+", true, digits + u"." + dots + u"3.4" + dots + digits + u".7", u"8 9.9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.pattern));
        PatternProgram plain;
        plain.setShortcuts(false);
        plain.setMemo(PatternMemo::Off);
        PatternProgram quick;
        ASSERT_EQ(plain.Compile(c.pattern.c_str(), c.caseSensitive), PatternError::Ok);
        ASSERT_EQ(quick.Compile(c.pattern.c_str(), c.caseSensitive), PatternError::Ok);
        const std::string expected = describeRun(plain, c.text);
        ASSERT_NE(expected, "none");
        std::u16string filler;
        while (filler.size() < 256)
            filler += c.around;
        std::vector<char16_t> buffer(64 + 32 + c.text.size() + 1 + 128);
        const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
        char16_t* const window = buffer.data() + ((64 - address % 64) % 64) / sizeof(char16_t);
        for (std::size_t offset = 0; offset < 32; ++offset) {
            std::u16string placed = filler.substr(filler.size() - offset) + c.text + u'\0' + filler;
            placed.resize(buffer.data() + buffer.size() - window);
            std::copy(placed.begin(), placed.end(), window);
            EXPECT_EQ(describeRun(quick, window + offset, c.text.size()), expected) << "at offset " << offset;
        }
    }
}

} // namespace
