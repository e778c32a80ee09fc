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
};

// What the analysis finds for each shape it knows, so that a shortcut that is no longer found fails here
// rather than only in a benchmark. Lines: the start rule ("every" with the instruction that rules out
// skipping, or the units a match can begin with); one line per loop ("loop <head>: <form> slot <n> over
// <unit test or operand code>, then <continuation>: counted, possessive, scanned or stepped"); the lead
// loop, whose run lets a failed attempt skip the starts inside it. Instruction numbers are those of
// PatternCompile.DumpOfEachConstruct's layout.
TEST(PatternAnalysis, DumpOfEachShortcut)
{
    std::u16string manyClasses;
    for (int k = 0; k < 4097; ++k)
        manyClasses += u"[a]|";
    manyClasses += u"b";
    const std::vector<AnalysisCase> cases = {
        // Counted loops; possessive when the continuation's first test takes nothing the operand takes.
        {u"[a-z]+@", true,
         "start: table 'a'-'z'\nloop 5: * slot 0 over 12, then 17: counted, possessive\nlead: loop 5\n"},
        {u"a+b", true,
         "start: one 'a'\nloop 3: * slot 0 over 10, then 13: counted, possessive\nlead: loop 3\n"},
        {u"[ab]*a", true, "start: two 'a' 'b'\nloop 2: * slot 0 over 9, then 16: counted\n"},
        {u"a?b", true, "start: two 'a' 'b'\nloop 2: ? slot 0 over 9, then 11: counted, possessive\n"},
        {u"[a-z]*$", true,
         "start: every (15: Accept)\nloop 2: * slot 0 over 9, then 14: counted, possessive\n"},
        {u".+$", true,
         "start: every (2: AnyChar)\nloop 3: * slot 0 over 10, then 13: counted, possessive\nlead: loop 3\n"},
        // An abbreviation's plain group around its class still counts.
        {u"\\d+", true, "start: table '0'-'9'\nloop 7: * slot 0 over 16, then 21: counted\n"},
        {u"[0-9]+\\.[0-9]+", true,
         "start: table '0'-'9'\nloop 5: * slot 0 over 12, then 17: counted, possessive\n"
         "loop 21: * slot 1 over 28, then 33: counted\nlead: loop 5\n"},
        // Operands that are more than one unit test run pass by pass.
        {u"(ab)*c", true, "start: two 'a' 'c'\nloop 2: * slot 0 over 9..12, then 15: stepped\n"},
        {u"{a}*b", true, "start: two 'a' 'b'\nloop 2: * slot 0 over 9..15, then 18: stepped\n"},
        // Lazy loops scan for the continuation's first test, past capture ends.
        {u"x.*?y", true, "start: one 'x'\nloop 3: *? slot 0 over 11, then 14: scanned for 14\n"},
        {u"{.*?}y", true, "start: every (15: AnyChar)\nloop 7: *? slot 0 over 15, then 18: scanned for 19\n"},
        {u"xa*?", true, "start: one 'x'\nloop 3: *? slot 0 over 11, then 14: scanned\n"},
        {u"x(ab)*?c", true, "start: one 'x'\nloop 3: *? slot 0 over 11..14, then 17: stepped\n"},
        // Start rules.
        {u"download", true, "start: literal \"download\" rare 'w'\n"},
        {u"ABC", false, "start: two 'A' 'a'\n"},
        {u"[A-C]+", false, "start: table 'A'-'C' 'a'-'c'\nloop 5: * slot 0 over 12, then 17: counted\n"},
        {u"a|b*", true, "start: every (18: Accept)\nloop 8: * slot 0 over 15, then 18: counted\n"},
        {u"!ab", true, "start: every (3: SlotFromDepth)\n"},
        {manyClasses, true, "start: every (too many classes)\n"},
        // No lead loop where a start is tried only once, or where a backreference sees the captures.
        {u"^a+b", true, "start: first only\nloop 3: * slot 0 over 10, then 13: counted, possessive\n"},
        {u"{[a-z]+}\\0", true, "start: table 'a'-'z'\nloop 10: * slot 0 over 17, then 22: counted\n"},
        {u"a+b", true, "start: every (shortcuts off)\nloop 3: * slot 0 over 10, then 13: stepped\n", false},
    };
    for (const auto& c : cases) {
        PatternProgram program;
        program.setShortcuts(c.shortcuts);
        ASSERT_EQ(program.Compile(c.pattern.c_str(), c.caseSensitive), PatternError::Ok)
            << narrow(c.pattern.substr(0, 40));
        EXPECT_EQ(program.DumpAnalysis(), c.analysis)
            << narrow(c.pattern.substr(0, 40)) << (c.caseSensitive ? "" : " (case-insensitive)")
            << (c.shortcuts ? "" : " (shortcuts off)");
    }
}

} // namespace
