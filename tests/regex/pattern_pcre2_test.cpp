#define PCRE2_CODE_UNIT_WIDTH 16
#include <gtest/gtest.h>
#include <memory>
#include <pcre2.h>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "regex/pattern_program.h"

using enginetest::matchRun;
using enginetest::narrow;

namespace {

// Runs of matches through PCRE2 (interpreter), in the format of enginetest::describe, with the run rules
// of our engine: the next start is the previous end, one unit further after an empty match; the end of a
// non-empty text is never a start; a leading "^" becomes PCRE2_ANCHORED at every start of the run.
std::string pcre2Run(const std::u16string& pattern, const std::u16string& text, bool caseSensitive,
                     bool anchored)
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    const std::uint32_t options =
        PCRE2_DOTALL | PCRE2_MATCH_UNSET_BACKREF | (caseSensitive ? 0 : PCRE2_CASELESS);
    std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(), options, &errorCode,
                      &errorOffset, nullptr),
        &pcre2_code_free);
    if (!code)
        return "pcre2 error " + std::to_string(errorCode);
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code.get(), nullptr), &pcre2_match_data_free);
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.c_str());
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const int rc = pcre2_match(code.get(), subject, text.size(), start, anchored ? PCRE2_ANCHORED : 0,
                                   data.get(), nullptr);
        if (rc < 0)
            break;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
        if (ov[0] == text.size() && !text.empty())
            break;
        if (!out.empty())
            out += "; ";
        out += std::to_string(ov[0]) + ":" + narrow(text.substr(ov[0], ov[1] - ov[0]));
        const std::uint32_t pairs = pcre2_get_ovector_count(data.get());
        std::uint32_t groups = 0;
        pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
        for (std::uint32_t g = 1; g <= groups; ++g) {
            if (g >= pairs || static_cast<int>(g) >= rc || ov[2 * g] == PCRE2_UNSET)
                out += " {-}";
            else
                out += " {" + std::to_string(ov[2 * g]) + ":" +
                       narrow(text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g])) + "}";
        }
        std::size_t next = ov[1] == ov[0] ? ov[1] + 1 : ov[1];
        if (next >= text.size())
            break;
        start = next;
    }
    return out.empty() ? "none" : out;
}

struct Translation
{
    std::u16string ours;
    std::u16string pcre2; // braces to capturing parentheses, parentheses to (?:), the bar's reach explicit,
                          // abbreviations expanded, "$" to \z, a leading "^" to PCRE2_ANCHORED
    bool caseSensitive = true;
};

// The engine and PCRE2 agree on this subset. Accepted differences, kept out of the table:
// - Captures set inside a lookahead whose operand matched stay set in our engine (and carry over to
//   later start positions); PCRE2 discards them.
// - A greedy pass that consumed nothing fails in our engine; PCRE2 accepts one empty iteration, so an
//   operand that can match empty inside "?" or "*" leaves different captures ("{a*}?" on "b").
// - Case-insensitive matching folds A to Z only here; PCRE2 also folds Latin-1 letters in 16-bit
//   non-UTF mode, so the case-insensitive rows use ASCII texts.
// - Our lazy loops also fail a pass that consumed nothing, where PCRE2 would allow it once.
TEST(PatternAgainstPcre2, TranslatedPatternsFindTheSameRuns)
{
    const std::vector<Translation> table = {
        {u"ab|cd", u"a(?:b|c)d"},
        {u"(ab)|(cd)", u"(?:ab)|(?:cd)"},
        {u"a|b|c", u"a|b|c"},
        {u"{a|b}+c", u"(a|b)+c"},
        {u"{[a-z]+}@{[a-z.]+}\\.{\\w}", u"([a-z]+)@([a-z.]+)\\.((?:[a-zA-Z]+))"},
        {u"{x}??y", u"(x)??y"},
        {u".*?{.|b.}b", u".*?((?:.|b).)b"},
        {u"b??[c]?|a|b??a", u"b?\?(?:[c]?|a|b?\?)a"}, // "\?" keeps the literal free of trigraphs
        {u"{a*?}b", u"(a*?)b"},
        {u"{a+?}{a*}", u"(a+?)(a*)"},
        {u"{a+?}c", u"(a+?)c"},
        {u"{(a|ab)(c|bcd)}(d*)", u"((?:(?:a|a)b)(?:(?:c|b)cd))(?:d*)"},
        {u"!ab", u"(?!a)b"},
        {u"!(ab).", u"(?!(?:ab))."},
        {u"{\\d+}\\.{\\z}", u"((?:[0-9])+)\\.((?:[0-9]+))"},
        {u"\\q", u"(?:\"[^\"]*\")"},
        {u"\\n", u"(?:\\r|(?:\\r?\\n))"},
        {u"\\b*{\\a+}", u"(?:[ \\t])*((?:[a-zA-Z0-9])+)"},
        {u"{\\h+}", u"((?:[0-9a-fA-F])+)"},
        {u"{a}\\0", u"(a)\\1"},
        {u"{a}|b\\0", u"(?:(a)|b)\\1"},
        {u"{[ab]}*\\0", u"([ab])*\\1"},
        {u"{[ab]+}-\\0", u"([ab]+)-\\1"},
        {u"^ab", u"ab"},
        {u"^{a|b}", u"(a|b)"},
        {u"c$", u"c\\z"},
        {u"[^a-c]+", u"[^a-c]+"},
        {u"x*", u"x*"},
        {u"", u""},
        {u"a*b?", u"a*b?"},
        {u"((ab)|a)*c", u"(?:(?:ab)|a)*c"},
        {u"{(a|b)*}c", u"((?:a|b)*)c"},
        {u"{a|b}*?\\0c", u"(a|b)*?\\1c"},
        {u"[\\t\\]]+", u"[\\t\\]]+"},
        {u"\\*\\(", u"\\*\\("},
        {u"(!b.)*a", u"(?:(?!b).)*a"},
        {u"{[^b]*}b+?c", u"([^b]*)b+?c"},
        {u".+?{b|c}", u".+?(b|c)"},
        {u"{.*?}\\.{[0-9]+}", u"(.*?)\\.([0-9]+)"},
        {u"[a-c]+?d", u"[a-c]+?d"},
        {u"[a-z]+ing", u"[a-z]+ing"},
        {u"a*b", u"a*b"},
        {u".*?b", u".*?b"},
        {u"a+?b", u"a+?b"},
        {u"{[a-z]+}@{[a-z]+}", u"([a-z]+)@([a-z]+)"},
        {u"<t>{.*?}</t>", u"<t>(.*?)</t>"},
        {u"{[0-9]+}\\.{[0-9]+}", u"([0-9]+)\\.([0-9]+)"},
        {u"[acegikm]+x", u"[acegikm]+x"},
        {u"{[a-c]+}d$", u"([a-c]+)d\\z"},
        {u"x?{[^a-c]+}", u"x?([^a-c]+)"},
        {u"[A-Z]+ING", u"[a-z]+ing", false},
        {u"{[A-C]+}", u"([a-c]+)", false},
        {u"{A+}B", u"(a+)b", false},
        {u"{[A-C]+}\\0", u"([a-c]+)\\1", false},
    };
    const std::vector<std::u16string> texts = {
        u"",
        u"ab",
        u"abd",
        u"acd",
        u"cd",
        u"xaby",
        u"bacb",
        u"bbbbca",
        u"aab",
        u"aaabacc",
        u"abcd",
        u"abbcdd",
        u"a1.22b",
        u"xy y",
        u"u@mail.example.com x",
        u"\"q\" 'r'",
        u"a\r\nb\nc\r",
        u" \tab1 c2",
        u"aXa",
        u"ab-ab ba-ab",
        u"AaBbcC",
        u"aAbB",
        u"baba ab",
        u"*(*(",
        u"\t]x",
        u"ff0 1A",
        u"sing doing ingx Ring",
        u"<t>ab</t><t></t>",
        u"a@b cd@ef@",
    };
    for (const auto& row : table) {
        const bool anchored = !row.ours.empty() && row.ours[0] == u'^';
        for (const auto& text : texts) {
            EXPECT_EQ(matchRun(row.ours, text, row.caseSensitive),
                      pcre2Run(row.pcre2, text, row.caseSensitive, anchored))
                << narrow(row.ours) << " vs " << narrow(row.pcre2) << " on " << narrow(text);
        }
    }
}

} // namespace
