#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "regex/pattern_program.h"

using enginetest::narrow;

namespace {

struct AnalysisCase
{
    std::u16string pattern;
    bool caseSensitive;
    std::string analysis;
    bool shortcuts = true;
    PatternMemo memo = PatternMemo::OnDemand;
};

// What the analysis finds for each shape it knows, so that a shortcut that is no longer found fails here
// rather than only in a benchmark. Lines: the start rule ("every" with the instruction that rules out
// skipping, or the units a match can begin with); one line per loop ("loop <head>: <form> slot <n> over
// <unit test or operand code>, then <continuation>: counted, possessive, scanned or stepped"); the lead
// loop, whose run lets a failed attempt skip the starts inside it; the memo's points ("/<slot>": only once
// the loop pass whose start that slot holds has consumed) or why it is off. Instruction numbers are those
// of PatternCompile.DumpOfEachConstruct's layout.
TEST(PatternAnalysis, DumpOfEachShortcut)
{
    std::u16string manyClasses;
    for (int k = 0; k < 4097; ++k)
        manyClasses += u"[a]|";
    manyClasses += u"b";
    const std::vector<AnalysisCase> cases = {
        // Counted loops; possessive when the continuation's first test takes nothing the operand takes, or
        // when the continuation accepts at once.
        {u"[a-z]+@", true,
         "start: table 'a'-'z'\nloop 5: * slot 0 over 14, then 21: counted, possessive\n"
         "lead: loop 5\nrequired: \"@\" scan '@' after 1+ of 2 14\nmemo: 5 21\n"},
        {u"a+b", true,
         "start: one 'a'\nloop 3: * slot 0 over 12, then 17: counted, possessive\nlead: loop 3\n"
         "required: \"b\" scan 'b' after 1+ of 2 12\nmemo: 3 17\n"},
        {u"[ab]*a", true,
         "start: two 'a' 'b'\nloop 2: * slot 0 over 11, then 20: counted\nlead: loop 2\n"
         "required: \"a\" scan 'a' after 0+ of 11\nmemo: 2 20\n"},
        {u"a?b", true,
         "start: two 'a' 'b'\nloop 2: ? slot 0 over 11, then 14: counted, possessive\n"
         "required: \"b\" scan 'b' after 0+ of 11\nmemo: 2 14\n"},
        {u"[a-z]*$", true,
         "start: every (19: Accept)\nloop 2: * slot 0 over 11, then 18: counted, possessive\n"
         "lead: loop 2\nmemo: 2 18\n"},
        {u".+$", true,
         "start: every (2: AnyChar)\n"
         "loop 3: * slot 0 over 12, then 17: counted, possessive, by vector to 0x0000\n"
         "lead: loop 3\nmemo: 3 17\n"},
        // Operands that refuse at most two units find their end with a vector scan; a capture's end
        // before the continuation's test leaves the loop possessive.
        {u"href=\"{[^\"]*}\"", true,
         "start: literal \"href=\\x0022\" scan 'f' '=', enters at 8\n"
         "loop 13: * slot 0 over 22, then 29: counted, possessive, by vector to '\"'\n"
         "required: \"\\x0022\" scan '\"' after 6+ of 2 3 4 5 6 7 22\nmemo: 13 29\n"},
        {u"x[^A]*b", false,
         "start: two 'X' 'x'\nloop 3: * slot 0 over 12, then 19: counted, by vector to 'a' 'A'\n"
         "required: \"b\" any case scan 'b' after 1+ of 2 12\nmemo: 3 19\n"},
        // An abbreviation's plain group around its class still counts.
        {u"\\d+", true,
         "start: table '0'-'9'\nloop 7: * slot 0 over 18, then 25: counted, possessive\n"
         "lead: loop 7\nmemo: 7 25\n"},
        {u"[0-9]+\\.[0-9]+", true,
         "start: table '0'-'9'\nloop 5: * slot 0 over 14, then 21: counted, possessive\n"
         "loop 25: * slot 2 over 34, then 41: counted, possessive\nlead: loop 5\n"
         "required: \".\" scan '.' after 1+ of 2 14\nmemo: 5 21 25 41\n"},
        // Operands that are more than one unit test run pass by pass.
        {u"(ab)*c", true, "start: two 'a' 'c'\nloop 2: * slot 0 over 11..14, then 19: stepped\nmemo: 2 19\n"},
        {u"{a}*b", true, "start: two 'a' 'b'\nloop 2: * slot 0 over 11..17, then 22: stepped\nmemo: 2 22\n"},
        // Lazy loops scan for the continuation's first test, past capture ends.
        {u"x.*?y", true,
         "start: one 'x'\nloop 3: *? slot 0 over 11, then 14: scanned for 14, by vector for 'y'\n"
         "required: \"y\" scan 'y' after 1+ of 2 11\nmemo: 3 14\n"},
        {u"{.*?}y", true,
         "start: every (15: AnyChar)\n"
         "loop 7: *? slot 0 over 15, then 18: scanned for 19, by vector for 'y'\nlead: loop 7\n"
         "required: \"y\" scan 'y' after 0+ of 15\nmemo: 7 18\n"},
        {u"xa*?", true, "start: one 'x'\nloop 3: *? slot 0 over 11, then 14: scanned\nmemo: 3 14\n"},
        {u"x(ab)*?c", true, "start: one 'x'\nloop 3: *? slot 0 over 11..14, then 17: stepped\nmemo: 3 17\n"},
        // Start rules.
        {u"download", true, "start: literal \"download\" scan 'd' 'w', enters at 10\nmemo: no points\n"},
        {u"ABC", false, "start: literal \"abc\" any case scan 'b' 'c', enters at 5\nmemo: no points\n"},
        // Attempts enter past the literal's Char instructions up to the first group entry.
        {u"ab{c}d", true, "start: literal \"abc\" scan 'b' 'c', enters at 4\nmemo: no points\n"},
        {u"[A-C]+", false,
         "start: table 'A'-'C' 'a'-'c'\nloop 5: * slot 0 over 14, then 21: counted, possessive\n"
         "lead: loop 5\nmemo: 5 21\n"},
        {u"a|b*", true,
         "start: every (22: Accept)\nloop 8: * slot 0 over 17, then 22: counted, possessive\n"
         "memo: 8 22\n"},
        {u"!ab", true, "start: every (3: SlotFromDepth)\nmemo: no points\n"},
        {manyClasses, true, "start: every (too many classes)\nmemo: 32779\n"},
        // The lead loop: greedy or lazy, alone or after a unit test like its operand, possessive or not.
        {u"a*b", true,
         "start: two 'a' 'b'\nloop 2: * slot 0 over 11, then 16: counted, possessive\n"
         "lead: loop 2\nrequired: \"b\" scan 'b' after 0+ of 11\nmemo: 2 16\n"},
        {u".*?b", true,
         "start: every (10: AnyChar)\n"
         "loop 2: *? slot 0 over 10, then 13: scanned for 13, by vector for 'b'\nlead: loop 2\n"
         "required: \"b\" scan 'b' after 0+ of 10\nmemo: 2 13\n"},
        {u"a+?b", true,
         "start: one 'a'\nloop 3: *? slot 0 over 11, then 14: scanned for 14\nlead: loop 3\n"
         "required: \"b\" scan 'b' after 1+ of 2 11\nmemo: 3 14\n"},
        {u"x[a-z]+ing", true,
         "start: one 'x'\nloop 6: * slot 0 over 15, then 22: counted\n"
         "required: \"ing\" scan 'i' 'g' after 2+ of 2 3 15\nmemo: 6 22\n"},
        // The required literal after a prefix of unit tests and loops over them, also in any case.
        {u"[A-Z]+ING", false,
         "start: table 'A'-'Z' 'a'-'z'\nloop 5: * slot 0 over 14, then 21: counted\nlead: loop 5\n"
         "required: \"ing\" any case scan 'i' 'g' after 1+ of 2 14\nmemo: 5 21\n"},
        {u"<t>{.*?}</t>", true,
         "start: literal \"<t>\" scan '<' '>', enters at 5\n"
         "loop 10: *? slot 0 over 18, then 21: scanned for 22, by vector for '<'\n"
         "required: \"</t>\" scan '<' '/' after 3+ of 2 3 4 18\nmemo: 10 21\n"},
        // None where the code after the loops is not a literal.
        {u"[a-z]+((ab)|(cd))", true,
         "start: table 'a'-'z'\nloop 5: * slot 0 over 14, then 21: counted\nlead: loop 5\n"
         "memo: 5 21 36\n"},
        // No lead loop where a start is tried only once, where a backreference sees the captures, or where
        // a lookahead's capture outlives a failed start.
        {u"a*!{b}c", true,
         "start: every (17: SlotFromDepth)\nloop 2: * slot 0 over 11, then 16: counted\n"
         "memo: off (23: CaptureStart in a lookahead)\n"},
        {u"^a+b", true,
         "start: first only\nloop 3: * slot 0 over 12, then 17: counted, possessive\nmemo: 3 17\n"},
        {u"{[a-z]+}\\0", true,
         "start: table 'a'-'z'\nloop 10: * slot 0 over 19, then 26: counted\n"
         "memo: off (27: BackReference)\n"},
        {u"a+b", true,
         "start: every (shortcuts off)\nloop 3: * slot 0 over 12, then 17: stepped\nmemo: 3 17\n", false},
        // The memo's points: loop heads, where loops go on, joins of alternatives (the second copy of "+"
        // lies in the loop's pass), none inside a lookahead's operand.
        {u"{a+}+b", true,
         "start: one 'a'\nloop 8: * slot 0 over 17, then 22: counted\n"
         "loop 23: * slot 2 over 32..52, then 57: stepped\n"
         "loop 38: * slot 4 over 47, then 52: counted\nlead: loop 8\nmemo: 8 22 23 38/3 52/3 57\n"},
        {u"(ab|cd)*x", true,
         "start: two 'a' 'x'\nloop 2: * slot 0 over 11..21, then 26: stepped\nmemo: 2 21/1 26\n"},
        {u"a??b", true, "start: two 'a' 'b'\nmemo: 6\n"},
        {u"!(a*b)c*", true,
         "start: every (3: SlotFromDepth)\n"
         "loop 10: * slot 2 over 19, then 24: counted, possessive\n"
         "loop 28: * slot 4 over 37, then 42: counted, possessive\nmemo: 28 42\n"},
        {u"!{a}b", true, "start: every (3: SlotFromDepth)\nmemo: off (9: CaptureStart in a lookahead)\n"},
        {u"a+b", true,
         "start: one 'a'\nloop 3: * slot 0 over 12, then 17: counted, possessive\nlead: loop 3\n"
         "required: \"b\" scan 'b' after 1+ of 2 12\nmemo (always): 3 17\n",
         true, PatternMemo::Always},
        {u"a+b", true,
         "start: one 'a'\nloop 3: * slot 0 over 12, then 17: counted, possessive\nlead: loop 3\n"
         "required: \"b\" scan 'b' after 1+ of 2 12\nmemo: off\n",
         true, PatternMemo::Off},
    };
    for (const auto& c : cases) {
        PatternProgram program;
        program.setShortcuts(c.shortcuts);
        program.setMemo(c.memo);
        ASSERT_EQ(program.Compile(c.pattern.c_str(), c.caseSensitive), PatternError::Ok)
            << narrow(c.pattern.substr(0, 40));
        EXPECT_EQ(program.DumpAnalysis(), c.analysis)
            << narrow(c.pattern.substr(0, 40)) << (c.caseSensitive ? "" : " (case-insensitive)")
            << (c.shortcuts ? "" : " (shortcuts off)");
    }
}

} // namespace
