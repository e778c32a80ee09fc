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
         "start: table 'a'-'z', by vector\n"
         "loop 5: * slot 0 over 14, then 21: counted, possessive, by vector over 'a'-'z'\n"
         "lead: loop 5\n"
         "required: \"@\" scan '@' after 1+ of 2 14\n"
         "one pass: 2 loop 5 21, from 1\n"
         "memo: 5 21\n"},
        {u"a+b", true,
         "start: one 'a'\n"
         "loop 3: * slot 0 over 12, then 17: counted, possessive, by vector over 'a'\n"
         "lead: loop 3\n"
         "one pass: 2 loop 3 17, from 1\n"
         "memo: 3 17\n"},
        {u"[ab]*a", true,
         "start: two 'a' 'b'\n"
         "loop 2: * slot 0 over 11, then 20: counted, by vector over 'a'-'b'\n"
         "lead: loop 2\n"
         "required: \"a\" scan 'a' after 0+ of 11, start scan first\n"
         "memo: 2 20\n"},
        {u"a?b", true,
         "start: two 'a' 'b'\n"
         "loop 2: ? slot 0 over 11, then 14: counted, possessive\n"
         "required: \"b\" scan 'b' after 0+ of 11, start scan first\n"
         "one pass: loop 2 14\n"
         "memo: 2 14\n"},
        {u"[a-z]*$", true,
         "start: every (19: Accept)\n"
         "loop 2: * slot 0 over 11, then 18: counted, possessive, by vector over 'a'-'z'\n"
         "lead: loop 2\n"
         "one pass: loop 2 end\n"
         "memo: 2 18\n"},
        {u".+$", true,
         "start: every (2: AnyChar)\n"
         "loop 3: * slot 0 over 12, then 17: counted, possessive, by vector to 0x0000\n"
         "lead: loop 3\n"
         "one pass: 2 loop 3 end\n"
         "memo: 3 17\n"},
        // Operands that refuse at most two units find their end with a vector scan; a capture's end
        // before the continuation's test leaves the loop possessive.
        {u"href=\"{[^\"]*}\"", true,
         "start: literal \"href=\\x0022\" scan 'f' '=', enters at 8\n"
         "loop 13: * slot 0 over 22, then 29: counted, possessive, by vector to '\"'\n"
         "required: \"\\x0022\" scan '\"' after 6+ of 2 3 4 5 6 7 22, start scan first\n"
         "one pass: 2 3 4 5 6 7 {0 loop 13 }0 30, from 6, run to loop 13\n"
         "memo: 13 29\n"},
        // The scan that finds the literal also finds where the loop after it stops, in any case too.
        {u"Ab{[^c]*}c", false,
         "start: literal \"ab\" any case scan 'a' 'b', enters at 4\n"
         "loop 9: * slot 0 over 18, then 25: counted, possessive, by vector to 'c' 'C'\n"
         "required: \"c\" any case scan 'c' after 2+ of 2 3 18, start scan first\n"
         "one pass: 2 3 {0 loop 9 }0 26, from 2, run to loop 9\n"
         "memo: 9 25\n"},
        {u"x[^A]*b", false,
         "start: two 'X' 'x'\nloop 3: * slot 0 over 12, then 19: counted, by vector to 'a' 'A'\n"
         "required: \"b\" any case scan 'b' after 1+ of 2 12, start scan first\nmemo: 3 19\n"},
        // An abbreviation's plain group around its class still counts.
        {u"\\d+", true,
         "start: table '0'-'9', by vector\n"
         "loop 7: * slot 0 over 18, then 25: counted, possessive, by vector over '0'-'9'\n"
         "lead: loop 7\n"
         "one pass: 4 loop 7, from 1, run to loop 7\n"
         "memo: 7 25\n"},
        {u"[0-9]+\\.[0-9]+", true,
         "start: table '0'-'9', by vector\n"
         "loop 5: * slot 0 over 14, then 21: counted, possessive, by vector over '0'-'9'\n"
         "loop 25: * slot 2 over 34, then 41: counted, possessive, by vector over '0'-'9'\n"
         "lead: loop 5\n"
         "one pass: 2 loop 5 21 22 loop 25, from 1, run to loop 5\n"
         "memo: 5 21 25 41\n"},
        // One scan finds a start and the end of the run the first loop takes only where the loop takes
        // exactly the units the start filter lets through.
        {u"[a-z][a-z0-9]*", true,
         "start: table 'a'-'z', by vector\n"
         "loop 5: * slot 0 over 14, then 23: counted, possessive, by vector over '0'-'9' 'a'-'z'\n"
         "one pass: 2 loop 5, from 1\n"
         "memo: 5 23\n"},
        // The same shape over letters, which are everywhere: the literal's scan finds the starts.
        {u"[a-z]+@[a-z]+", true,
         "start: table 'a'-'z', by vector\n"
         "loop 5: * slot 0 over 14, then 21: counted, possessive, by vector over 'a'-'z'\n"
         "loop 25: * slot 2 over 34, then 41: counted, possessive, by vector over 'a'-'z'\n"
         "lead: loop 5\n"
         "required: \"@\" scan '@' after 1+ of 2 14\n"
         "one pass: 2 loop 5 21 22 loop 25, from 1\n"
         "memo: 5 21 25 41\n"},
        // A class of more ranges than a vector scan tests at once is looked up unit by unit.
        {u"[acegikm]+x", true,
         "start: table 'a' 'c' 'e' 'g' 'i' 'k' 'm'\n"
         "loop 17: * slot 0 over 26, then 45: counted, possessive\n"
         "lead: loop 17\n"
         "required: \"x\" scan 'x' after 1+ of 2 26\n"
         "one pass: 2 loop 17 45, from 1\n"
         "memo: 17 45\n"},
        {u"[^a-c]+d", true,
         "start: table 0x0001-'`' 'd'-0xffff, by vector\n"
         "loop 5: * slot 0 over 14, then 21: counted, by vector over 0x0001-'`' 'd'-0xffff\n"
         "lead: loop 5\n"
         "required: \"d\" scan 'd' after 1+ of 2 14\n"
         "memo: 5 21\n"},
        // One pass through a capture, whose bounds are set once every step has passed.
        {u"{\\w}@", true,
         "start: table 'A'-'Z' 'a'-'z', by vector\n"
         "loop 14: * slot 0 over 23, then 32: counted, possessive, by vector over 'A'-'Z' 'a'-'z'\n"
         "lead: loop 14\n"
         "required: \"@\" scan '@' after 1+ of 9 23\n"
         "one pass: {0 9 loop 14 }0 33\n"
         "memo: 14 32\n"},
        // Operands that are more than one unit test run pass by pass.
        {u"(ab)*c", true, "start: two 'a' 'c'\nloop 2: * slot 0 over 11..14, then 19: stepped\nmemo: 2 19\n"},
        {u"{a}*b", true, "start: two 'a' 'b'\nloop 2: * slot 0 over 11..17, then 22: stepped\nmemo: 2 22\n"},
        // Lazy loops scan for the continuation's first test, past capture ends.
        {u"x.*?y", true,
         "start: one 'x'\nloop 3: *? slot 0 over 11, then 14: scanned for 14, by vector for 'y'\n"
         "required: \"y\" scan 'y' after 1+ of 2 11, start scan first\nmemo: 3 14\n"},
        {u"{.*?}y", true,
         "start: every (15: AnyChar)\n"
         "loop 7: *? slot 0 over 15, then 18: scanned for 19, by vector for 'y'\nlead: loop 7\n"
         "required: \"y\" scan 'y' after 0+ of 15\nmemo: 7 18\n"},
        {u"xa*?", true, "start: one 'x'\nloop 3: *? slot 0 over 11, then 14: scanned\nmemo: 3 14\n"},
        {u"x(ab)*?c", true, "start: one 'x'\nloop 3: *? slot 0 over 11..14, then 17: stepped\nmemo: 3 17\n"},
        // Start rules.
        {u"download", true,
         "start: literal \"download\" scan 'd' 'w', enters at 10\n"
         "one pass: 2 3 4 5 6 7 8 9, from 8\n"
         "memo: no points\n"},
        {u"ABC", false,
         "start: literal \"abc\" any case scan 'b' 'c', enters at 5\n"
         "one pass: 2 3 4, from 3\n"
         "memo: no points\n"},
        // Attempts enter past the literal's Char instructions up to the first group entry.
        {u"ab{c}d", true,
         "start: literal \"abc\" scan 'b' 'c', enters at 4\n"
         "one pass: 2 3 {0 9 }0 11, from 2\n"
         "memo: no points\n"},
        {u"[A-C]+", false,
         "start: table 'A'-'C' 'a'-'c', by vector\n"
         "loop 5: * slot 0 over 14, then 21: counted, possessive, by vector over 'A'-'C' 'a'-'c'\n"
         "lead: loop 5\n"
         "one pass: 2 loop 5, from 1, run to loop 5\n"
         "memo: 5 21\n"},
        {u"a|b*", true,
         "start: every (22: Accept)\n"
         "loop 8: * slot 0 over 17, then 22: counted, possessive, by vector over 'b'\n"
         "memo: 8 22\n"},
        {u"!ab", true, "start: every (3: SlotFromDepth)\nmemo: no points\n"},
        {manyClasses, true, "start: every (too many classes)\nmemo: 32779\n"},
        // The lead loop: greedy or lazy, alone or after a unit test like its operand, possessive or not.
        {u"a*b", true,
         "start: two 'a' 'b'\n"
         "loop 2: * slot 0 over 11, then 16: counted, possessive, by vector over 'a'\n"
         "lead: loop 2\n"
         "one pass: loop 2 16\n"
         "memo: 2 16\n"},
        {u".*?b", true,
         "start: every (10: AnyChar)\n"
         "loop 2: *? slot 0 over 10, then 13: scanned for 13, by vector for 'b'\nlead: loop 2\n"
         "required: \"b\" scan 'b' after 0+ of 10\nmemo: 2 13\n"},
        {u"a+?b", true,
         "start: one 'a'\nloop 3: *? slot 0 over 11, then 14: scanned for 14\nlead: loop 3\n"
         "required: \"b\" scan 'b' after 1+ of 2 11, start scan first\nmemo: 3 14\n"},
        {u"x[a-z]+ing", true,
         "start: one 'x'\n"
         "loop 6: * slot 0 over 15, then 22: counted, by vector over 'a'-'z'\n"
         "required: \"ing\" scan 'i' 'g' after 2+ of 2 3 15, start scan first\n"
         "memo: 6 22\n"},
        // The required literal after a prefix of unit tests and loops over them, also in any case.
        {u"[A-Z]+ING", false,
         "start: table 'A'-'Z' 'a'-'z', by vector\n"
         "loop 5: * slot 0 over 14, then 21: counted, by vector over 'A'-'Z' 'a'-'z'\n"
         "lead: loop 5\n"
         "required: \"ing\" any case scan 'i' 'g' after 1+ of 2 14\n"
         "memo: 5 21\n"},
        {u"<t>{.*?}</t>", true,
         "start: literal \"<t>\" scan '<' '>', enters at 5\n"
         "loop 10: *? slot 0 over 18, then 21: scanned for 22, by vector for '<'\n"
         "required: \"</t>\" scan '<' '/' after 3+ of 2 3 4 18, start scan first\nmemo: 10 21\n"},
        // None where the code after the loops is not a literal.
        {u"[a-z]+((ab)|(cd))", true,
         "start: table 'a'-'z', by vector\n"
         "loop 5: * slot 0 over 14, then 21: counted, by vector over 'a'-'z'\n"
         "lead: loop 5\n"
         "memo: 5 21 36\n"},
        // No lead loop where a start is tried only once, where a backreference sees the captures, or where
        // a lookahead's capture outlives a failed start.
        {u"a*!{b}c", true,
         "start: every (17: SlotFromDepth)\n"
         "loop 2: * slot 0 over 11, then 16: counted, by vector over 'a'\n"
         "memo: off (23: CaptureStart in a lookahead)\n"},
        {u"^a+b", true,
         "start: first only\n"
         "loop 3: * slot 0 over 12, then 17: counted, possessive, by vector over 'a'\n"
         "one pass: 2 loop 3 17\n"
         "memo: 3 17\n"},
        {u"{[a-z]+}\\0", true,
         "start: table 'a'-'z', by vector\n"
         "loop 10: * slot 0 over 19, then 26: counted, by vector over 'a'-'z'\n"
         "memo: off (27: BackReference)\n"},
        {u"a+b", true,
         "start: every (shortcuts off)\nloop 3: * slot 0 over 12, then 17: stepped\nmemo: 3 17\n", false},
        // The memo's points: loop heads, where loops go on, joins of alternatives (the second copy of "+"
        // lies in the loop's pass), none inside a lookahead's operand.
        {u"{a+}+b", true,
         "start: one 'a'\n"
         "loop 8: * slot 0 over 17, then 22: counted, by vector over 'a'\n"
         "loop 23: * slot 2 over 32..52, then 57: stepped\n"
         "loop 38: * slot 4 over 47, then 52: counted, by vector over 'a'\n"
         "lead: loop 8\n"
         "memo: 8 22 23 38/3 52/3 57\n"},
        {u"(ab|cd)*x", true,
         "start: two 'a' 'x'\nloop 2: * slot 0 over 11..21, then 26: stepped\nmemo: 2 21/1 26\n"},
        {u"a??b", true, "start: two 'a' 'b'\nmemo: 6\n"},
        {u"!(a*b)c*", true,
         "start: every (3: SlotFromDepth)\n"
         "loop 10: * slot 2 over 19, then 24: counted, possessive, by vector over 'a'\n"
         "loop 28: * slot 4 over 37, then 42: counted, possessive, by vector over 'c'\n"
         "memo: 28 42\n"},
        {u"!{a}b", true, "start: every (3: SlotFromDepth)\nmemo: off (9: CaptureStart in a lookahead)\n"},
        {u"a+b", true,
         "start: one 'a'\n"
         "loop 3: * slot 0 over 12, then 17: counted, possessive, by vector over 'a'\n"
         "lead: loop 3\n"
         "required: \"b\" scan 'b' after 1+ of 2 12, start scan first\n"
         "memo (always): 3 17\n",
         true, PatternMemo::Always},
        {u"a+b", true,
         "start: one 'a'\n"
         "loop 3: * slot 0 over 12, then 17: counted, possessive, by vector over 'a'\n"
         "lead: loop 3\n"
         "one pass: 2 loop 3 17, from 1\n"
         "memo: off\n",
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
