#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "regex/pattern_program.h"

using enginetest::matchOnce;
using enginetest::matchRun;
using enginetest::narrow;

namespace {

constexpr std::size_t kNowhere = PatternProgram::kNoPosition;

struct ErrorCase
{
    std::u16string pattern;
    bool caseSensitive;
    PatternError error;
    std::size_t position; // errorPosition(): the unit the error concerns
};

// Each error with the place it points at: the "{", "(" or "[" left open, the "-" without its range's
// end, the low end of a backward range, the backslash of a backreference, the quantifier.
TEST(PatternCompile, ReportsTheFirstErrorAndWhereItLies)
{
    const std::vector<ErrorCase> cases = {
        {u"", true, PatternError::Ok, kNowhere},
        {u"a)b", true, PatternError::Ok, kNowhere},
        {u"a]b", true, PatternError::Ok, kNowhere},
        {u"a}b", true, PatternError::Ok, kNowhere},
        {u"xa|", true, PatternError::Ok, kNowhere},
        {u"(a|)", true, PatternError::Ok, kNowhere},
        {u"{ab", true, PatternError::MissingBrace, 0},
        {u"{a)", true, PatternError::MissingBrace, 0},
        {u"x{a{b}", true, PatternError::MissingBrace, 1},
        {u"(ab", true, PatternError::MissingParen, 0},
        {u"(a]b)", true, PatternError::MissingParen, 0},
        {u"(a|]", true, PatternError::MissingParen, 0},
        {u"((a)", true, PatternError::MissingParen, 0},
        {u"[ab", true, PatternError::MissingBracket, 0},
        {u"[a-]", true, PatternError::MissingBracket, 2},
        {u"[a-", true, PatternError::MissingBracket, 2},
        {u"[-]", true, PatternError::MissingBracket, 1},
        {u"[a\\", true, PatternError::MissingBracket, 0},
        {u"x[", true, PatternError::MissingBracket, 1},
        {u"[]", true, PatternError::EmptyClass, 0},
        {u"a[^]", true, PatternError::EmptyClass, 1},
        {u"{a}\\1", true, PatternError::UnknownGroup, 3},
        {u"\\0{a}", true, PatternError::UnknownGroup, 0},
        {u"{a}\\99999999999999999999", true, PatternError::UnknownGroup, 3},
        {u"{a}\\0", true, PatternError::Ok, kNowhere},
        {u"{a\\0}", true, PatternError::Ok, kNowhere},
        {u"[z-a]", true, PatternError::BadRange, 1},
        {u"[xz-a]", true, PatternError::BadRange, 2},
        {u"[Z-a]", true, PatternError::Ok, kNowhere},
        {u"[Z-a]", false, PatternError::BadRange, 1}, // folded to [z-a]
        {u"(a*)*", true, PatternError::RepeatOfEmpty, 4},
        {u"(a*)+", true, PatternError::RepeatOfEmpty, 4},
        {u"(a?)*?", true, PatternError::RepeatOfEmpty, 4},
        {u"{b*}+?", true, PatternError::RepeatOfEmpty, 4},
        {u"(a|b*)*", true, PatternError::RepeatOfEmpty, 6},
        {u"!(a*)*", true, PatternError::RepeatOfEmpty, 5},
        {u"(a*)?", true, PatternError::Ok, kNowhere},
        {u"(a*)??", true, PatternError::Ok, kNowhere},
        {u"(a|\\.)*", true, PatternError::Ok, kNowhere},
        {u"(a+?)*", true, PatternError::Ok, kNowhere},
        {u"()*", true, PatternError::Ok, kNowhere}, // an empty group counts as not empty
        {u"(a|)*", true, PatternError::Ok, kNowhere},
        {u"\\w*", true, PatternError::Ok, kNowhere},
        {u"$*", true, PatternError::Ok, kNowhere},
        // A quantifier where an item begins has nothing to repeat; right after a complete quantifier, or
        // after "!", it is a literal unit, and a bar where an item begins is one too.
        {u"*x", true, PatternError::NothingToRepeat, 0},
        {u"+", true, PatternError::NothingToRepeat, 0},
        {u"?x", true, PatternError::NothingToRepeat, 0},
        {u"??x", true, PatternError::NothingToRepeat, 0},
        {u"*?x", true, PatternError::NothingToRepeat, 0},
        {u"(+)", true, PatternError::NothingToRepeat, 1},
        {u"x{*}", true, PatternError::NothingToRepeat, 2},
        {u"a|*b", true, PatternError::NothingToRepeat, 2},
        {u"a(b|?)", true, PatternError::NothingToRepeat, 4},
        {u"!*a", true, PatternError::Ok, kNowhere}, // "!" looks at the unit after it, a star too
        {u"^*a", true, PatternError::NothingToRepeat, 1},
        {u"a**", true, PatternError::Ok, kNowhere},
        {u"a?*", true, PatternError::Ok, kNowhere},
        {u"a*?*", true, PatternError::Ok, kNowhere},
        {u"a+++", true, PatternError::Ok, kNowhere},
        {u"|*", true, PatternError::Ok, kNowhere},
        {u"\\*x", true, PatternError::Ok, kNowhere},
        // Offsets count code units of the pattern as given: a leading "^" and a surrogate pair included.
        {u"^(ab", true, PatternError::MissingParen, 1},
        {u"^x[B-A]", false, PatternError::BadRange, 3},
        {u"\U0001F600(", true, PatternError::MissingParen, 2},
        // The first error wins.
        {u"[z-a](", true, PatternError::BadRange, 1},
        {u"(a*)*[", true, PatternError::RepeatOfEmpty, 4},
        {u"x(*[", true, PatternError::NothingToRepeat, 2},
    };
    for (const auto& c : cases) {
        PatternProgram program;
        EXPECT_EQ(program.Compile(c.pattern.c_str(), c.caseSensitive), c.error)
            << narrow(c.pattern) << (c.caseSensitive ? "" : " (case-insensitive)");
        EXPECT_EQ(program.lastError(), c.error) << narrow(c.pattern);
        EXPECT_EQ(program.errorPosition(), c.position) << narrow(c.pattern);
    }
}

// Every error has a reason of its own to show; Ok has none.
TEST(PatternCompile, EachErrorHasItsOwnReason)
{
    EXPECT_EQ(PatternErrorReason(PatternError::Ok), nullptr);
    std::vector<std::string> reasons;
    for (auto e = static_cast<std::uint32_t>(PatternError::OutOfMemory);
         e <= static_cast<std::uint32_t>(PatternError::NothingToRepeat); ++e) {
        const char* reason = PatternErrorReason(static_cast<PatternError>(e));
        ASSERT_NE(reason, nullptr) << e;
        EXPECT_EQ(std::count(reasons.begin(), reasons.end(), reason), 0) << reason;
        reasons.emplace_back(reason);
    }
}

TEST(PatternCompile, NullPatternChangesNothing)
{
    PatternProgram program;
    ASSERT_EQ(program.Compile(u"{a}b", true), PatternError::Ok);
    const std::string before = program.Dump();
    EXPECT_EQ(program.Compile(nullptr, true), PatternError::NullPattern);
    EXPECT_EQ(program.Dump(), before);
    EXPECT_EQ(program.captureCount(), 1u);
    EXPECT_EQ(program.lastError(), PatternError::Ok);
}

TEST(PatternCompile, AbbreviationTableIsFixed)
{
    std::u16string letters;
    for (const auto& row : kPatternAbbreviations)
        letters.push_back(row.letter);
    EXPECT_EQ(letters, u"abcdhnqwz");
    EXPECT_EQ(std::u16string(kPatternAbbreviations[5].expansion), u"(\r|(\r?\n))");
    EXPECT_EQ(std::u16string(kPatternAbbreviations[6].expansion), u"(\"[^\"]*\")|('[^']*')");
}

// Nesting and chaining are handled with explicit stacks; a recursive compiler would overflow here.
TEST(PatternCompile, MillionDeepGroupsAndChainsCompile)
{
    constexpr std::size_t kDepth = 1000000;
    {
        std::u16string pattern(kDepth, u'(');
        pattern += u"a";
        pattern.append(kDepth, u')');
        PatternProgram program;
        ASSERT_EQ(program.Compile(pattern.c_str(), true), PatternError::Ok);
        MatchState state;
        const std::u16string text = u"xa";
        ASSERT_TRUE(program.Match(text.c_str(), state));
        EXPECT_EQ(state.matchStart(), text.c_str() + 1);
    }
    {
        std::u16string pattern(kDepth, u'{');
        pattern.append(kDepth, u'}');
        PatternProgram program;
        ASSERT_EQ(program.Compile(pattern.c_str(), true), PatternError::Ok);
        EXPECT_EQ(program.captureCount(), kDepth);
    }
    {
        std::u16string pattern;
        for (std::size_t k = 0; k < kDepth; ++k)
            pattern += k % 2 ? u"a|" : u"b|";
        pattern += u"c";
        PatternProgram program;
        ASSERT_EQ(program.Compile(pattern.c_str(), true), PatternError::Ok);
        MatchState state;
        const std::u16string text = u"xxc";
        ASSERT_TRUE(program.Match(text.c_str(), state));
        EXPECT_EQ(state.matchStart(), text.c_str() + 2);
    }
}

TEST(PatternCompile, ExponentialCodeIsOutOfMemoryNotACrash)
{
    // Every "+" copies its operand, so nesting doubles the code at each level.
    std::u16string pattern;
    for (int k = 0; k < 40; ++k)
        pattern += u"(";
    pattern += u"a";
    for (int k = 0; k < 40; ++k)
        pattern += u")+";
    PatternProgram program;
    EXPECT_EQ(program.Compile(pattern.c_str(), true), PatternError::OutOfMemory);
    EXPECT_EQ(program.errorPosition(), kNowhere); // the size of the whole, not one place
}

struct DumpCase
{
    std::u16string pattern;
    bool caseSensitive;
    std::string dump;
};

// The compiled code of each construct. Frames are "0: Call 2", "1: TryNextStart" (or GiveUp after a
// leading "^") and a final Accept.
TEST(PatternCompile, DumpOfEachConstruct)
{
    const std::string head = "0: Call 2\n1: TryNextStart\n";
    const std::vector<DumpCase> cases = {
        {u"", true, head + "2: Accept\n"},
        {u"a", true, head + "2: Char 'a'\n3: Accept\n"},
        {u"\\(", true, head + "2: Char '('\n3: Accept\n"},
        {u"\\t", true, head + "2: Char 't'\n3: Accept\n"},
        {u".", true, head + "2: AnyChar\n3: Accept\n"},
        {u"a$", true, head + "2: Char 'a'\n3: Char 0x0000\n4: Accept\n"},
        {u"a\\", true, head + "2: Char 'a'\n3: Char 0x0000\n4: Accept\n"},
        {u"^a", true, "0: Call 2\n1: GiveUp\n2: Char 'a'\n3: Accept\n"},
        {u"a^$b", true, head + "2: Char 'a'\n3: Char '^'\n4: Char '$'\n5: Char 'b'\n6: Accept\n"},
        {u"ABC", false, head + "2: Char 'a'\n3: Char 'b'\n4: Char 'c'\n5: Accept\n"},
        {u"[a-c\\]x]", true,
         head + "2: InRanges 9\n3: NoOp 'a'\n4: NoOp 'c'\n5: NoOp ']'\n6: NoOp ']'\n7: NoOp 'x'\n"
                "8: NoOp 'x'\n9: Accept\n"},
        {u"[^\\t]", true, head + "2: NotInRanges 5\n3: NoOp 0x0009\n4: NoOp 0x0009\n5: Accept\n"},
        {u"[Z-\\]", true, head + "2: InRanges 5\n3: NoOp 'Z'\n4: NoOp '\\'\n5: Accept\n"},
        {u"(a)", true, head + "2: Call 4\n3: Backtrack\n4: Char 'a'\n5: Accept\n"},
        {u"()", true, head + "2: Call 4\n3: Backtrack\n4: NoOp 0x0000\n5: Accept\n"},
        {u"{a}", true,
         head + "2: PushCapture 0\n3: CaptureStart 0\n4: Call 7\n5: PopCapture 0\n6: Backtrack\n"
                "7: Char 'a'\n8: CaptureEnd 0\n9: Accept\n"},
        {u"{a}\\0", true,
         head + "2: PushCapture 0\n3: CaptureStart 0\n4: Call 7\n5: PopCapture 0\n6: Backtrack\n"
                "7: Char 'a'\n8: CaptureEnd 0\n9: BackReference 0\n10: Accept\n"},
        {u"!a", true,
         head + "2: SlotFromPosition 0\n3: SlotFromDepth 1\n4: Call 8\n5: PositionFromSlot 0\n"
                "6: DepthFromSlot 1\n7: Jump 12\n8: Char 'a'\n9: PositionFromSlot 0\n"
                "10: DepthFromSlot 1\n11: Backtrack\n12: Accept\n"},
        {u"ab|cd", true,
         head + "2: Char 'a'\n3: PushPosition\n4: Call 7\n5: PopPosition\n6: Jump 9\n7: Char 'b'\n"
                "8: Jump 10\n9: Char 'c'\n10: Char 'd'\n11: Accept\n"},
        // A chain to the right: every branch but the last jumps to the end of the whole chain.
        {u"a|b|c", true,
         head + "2: PushPosition\n3: Call 6\n4: PopPosition\n5: Jump 8\n6: Char 'a'\n7: Jump 15\n"
                "8: PushPosition\n9: Call 12\n10: PopPosition\n11: Jump 14\n12: Char 'b'\n13: Jump 15\n"
                "14: Char 'c'\n15: Accept\n"},
        // A greedy pass records its start in both slots. The progress slot then takes each ending that gets
        // past its test, so an ending after backtracking is tested against the latest one; the start slot
        // brings the position back when the pass fails, and "*" also tests the ending against it.
        {u"a*", true,
         head + "2: PushSlot 0\n3: SlotFromPosition 0\n4: PushSlot 1\n5: SlotFromPosition 1\n6: Call 11\n"
                "7: PositionFromSlot 1\n8: PopSlot 1\n9: PopSlot 0\n10: Jump 16\n11: Char 'a'\n"
                "12: RequireProgress 0\n13: RequireProgress 1\n14: SlotFromPosition 0\n15: Jump 2\n"
                "16: Accept\n"},
        {u"a?", true,
         head + "2: PushSlot 0\n3: SlotFromPosition 0\n4: PushSlot 1\n5: SlotFromPosition 1\n6: Call 11\n"
                "7: PositionFromSlot 1\n8: PopSlot 1\n9: PopSlot 0\n10: Jump 14\n11: Char 'a'\n"
                "12: RequireProgress 0\n13: SlotFromPosition 0\n14: Accept\n"},
        {u"a+", true,
         head + "2: Char 'a'\n3: PushSlot 0\n4: SlotFromPosition 0\n5: PushSlot 1\n"
                "6: SlotFromPosition 1\n7: Call 12\n8: PositionFromSlot 1\n9: PopSlot 1\n10: PopSlot 0\n"
                "11: Jump 17\n12: Char 'a'\n13: RequireProgress 0\n14: RequireProgress 1\n"
                "15: SlotFromPosition 0\n16: Jump 3\n17: Accept\n"},
        // Lazy forms save the position before the continuation and restore it before one more pass; a
        // loop's pass keeps its start in a slot of its own and must consume.
        {u"a*?", true,
         head + "2: PushPosition\n3: Call 13\n4: PopPosition\n5: PushSlot 0\n6: SlotFromPosition 0\n"
                "7: Call 10\n8: PopSlot 0\n9: Backtrack\n10: Char 'a'\n11: RequireProgress 0\n"
                "12: Jump 2\n13: Accept\n"},
        {u"a??", true, head + "2: PushPosition\n3: Call 6\n4: PopPosition\n5: Char 'a'\n6: Accept\n"},
        {u"a+?", true,
         head + "2: Char 'a'\n3: PushPosition\n4: Call 14\n5: PopPosition\n6: PushSlot 0\n"
                "7: SlotFromPosition 0\n8: Call 11\n9: PopSlot 0\n10: Backtrack\n11: Char 'a'\n"
                "12: RequireProgress 0\n13: Jump 3\n14: Accept\n"},
        // The second copy of "+" keeps the capture number and gets slots of its own.
        {u"{!a}+", true,
         head + "2: PushCapture 0\n3: CaptureStart 0\n4: Call 7\n5: PopCapture 0\n6: Backtrack\n"
                "7: SlotFromPosition 0\n8: SlotFromDepth 1\n9: Call 13\n10: PositionFromSlot 0\n"
                "11: DepthFromSlot 1\n12: Jump 17\n13: Char 'a'\n14: PositionFromSlot 0\n"
                "15: DepthFromSlot 1\n16: Backtrack\n17: CaptureEnd 0\n18: PushSlot 2\n"
                "19: SlotFromPosition 2\n20: PushSlot 3\n21: SlotFromPosition 3\n22: Call 27\n"
                "23: PositionFromSlot 3\n24: PopSlot 3\n25: PopSlot 2\n26: Jump 47\n27: PushCapture 0\n"
                "28: CaptureStart 0\n29: Call 32\n30: PopCapture 0\n31: Backtrack\n"
                "32: SlotFromPosition 4\n33: SlotFromDepth 5\n34: Call 38\n35: PositionFromSlot 4\n"
                "36: DepthFromSlot 5\n37: Jump 42\n38: Char 'a'\n39: PositionFromSlot 4\n"
                "40: DepthFromSlot 5\n41: Backtrack\n42: CaptureEnd 0\n43: RequireProgress 2\n"
                "44: RequireProgress 3\n45: SlotFromPosition 2\n46: Jump 18\n47: Accept\n"},
        // An abbreviation compiles the first term of its expansion.
        {u"\\d", true,
         head + "2: Call 4\n3: Backtrack\n4: InRanges 7\n5: NoOp '0'\n6: NoOp '9'\n7: Accept\n"},
        {u"\\D", false,
         head + "2: Call 4\n3: Backtrack\n4: InRanges 7\n5: NoOp '0'\n6: NoOp '9'\n7: Accept\n"},
        {u"\\D", true, head + "2: Char 'D'\n3: Accept\n"},
        {u"\\q", true,
         head + "2: Call 4\n3: Backtrack\n4: Char '\"'\n5: PushSlot 0\n6: SlotFromPosition 0\n"
                "7: PushSlot 1\n8: SlotFromPosition 1\n9: Call 14\n10: PositionFromSlot 1\n"
                "11: PopSlot 1\n12: PopSlot 0\n13: Jump 21\n14: NotInRanges 17\n15: NoOp '\"'\n"
                "16: NoOp '\"'\n17: RequireProgress 0\n18: RequireProgress 1\n19: SlotFromPosition 0\n"
                "20: Jump 5\n21: Char '\"'\n22: Accept\n"},
        {u"\\n", true,
         head + "2: Call 4\n3: Backtrack\n4: PushPosition\n5: Call 8\n6: PopPosition\n7: Jump 10\n"
                "8: Char 0x000d\n9: Jump 25\n10: Call 12\n11: Backtrack\n12: PushSlot 0\n"
                "13: SlotFromPosition 0\n14: PushSlot 1\n15: SlotFromPosition 1\n16: Call 21\n"
                "17: PositionFromSlot 1\n18: PopSlot 1\n19: PopSlot 0\n20: Jump 24\n21: Char 0x000d\n"
                "22: RequireProgress 0\n23: SlotFromPosition 0\n24: Char 0x000a\n25: Accept\n"},
        // Corner rules of the syntax.
        {u"xa|", true, head + "2: Char 'x'\n3: Accept\n"},
        {u"x(a|b|)y", true,
         head + "2: Char 'x'\n3: Call 5\n4: Backtrack\n5: NoOp 0x0000\n6: Char 'y'\n7: Accept\n"},
        {u"|x", true, head + "2: Char '|'\n3: Char 'x'\n4: Accept\n"},
        {u"a||b", true,
         head + "2: PushPosition\n3: Call 6\n4: PopPosition\n5: Jump 8\n6: Char 'a'\n7: Jump 9\n"
                "8: Char '|'\n9: Char 'b'\n10: Accept\n"},
        {u"a?*", true,
         head + "2: PushSlot 0\n3: SlotFromPosition 0\n4: PushSlot 1\n5: SlotFromPosition 1\n6: Call 11\n"
                "7: PositionFromSlot 1\n8: PopSlot 1\n9: PopSlot 0\n10: Jump 14\n11: Char 'a'\n"
                "12: RequireProgress 0\n13: SlotFromPosition 0\n14: Char '*'\n15: Accept\n"},
        {u"a)b(", true, head + "2: Char 'a'\n3: Accept\n"},
        {u"a!", true, head + "2: Char 'a'\n3: Char '!'\n4: Accept\n"},
    };
    for (const auto& c : cases) {
        PatternProgram program;
        ASSERT_EQ(program.Compile(c.pattern.c_str(), c.caseSensitive), PatternError::Ok) << narrow(c.pattern);
        EXPECT_EQ(program.Dump(), c.dump) << narrow(c.pattern);
    }
}

struct MatchCase
{
    std::u16string pattern;
    std::u16string text;
    std::string result; // see enginetest::describe
    bool caseSensitive = true;
};

TEST(PatternMatch, FirstMatchOfEachCase)
{
    const std::vector<MatchCase> cases = {
        // Precedence: the bar binds tighter than juxtaposition.
        {u"ab|cd", u"abd", "0:abd"},
        {u"ab|cd", u"acd", "0:acd"},
        {u"ab|cd", u"ab", "none"},
        {u"(ab)|(cd)", u"xcd", "1:cd"},
        {u"a|b|c", u"xc", "1:c"},
        // Literal quantifiers, bars, anchors and closers.
        {u"a**", u"aa*", "0:aa*"},
        {u"a?*", u"*", "0:*"},
        {u"|x", u"|x", "0:|x"},
        {u"a)b", u"xab", "1:a"},
        {u"a$b", u"a$b", "0:a$b"},
        {u"a^", u"a^", "0:a^"},
        {u"ab|", u"xab", "1:a"},
        {u"(a|)b", u"ab", "1:b"},
        {u"(a!)", u"a!", "0:a!"},
        // Classes.
        {u"[a-c]+", u"xbcad", "1:bca"},
        {u"[^a-c]", u"abcd", "3:d"},
        {u"[^a]", u"a", "none"},
        {u"[\\t]", u"t\t", "1:\\x09"},
        {u"\\t", u"\tt", "1:t"},
        {u"[\\d]", u"5d", "1:d"},
        {u"[\\-_]+", u"a-_b", "1:-_"},
        {u".", u"\n", "0:\\x0a"},
        // Anchors.
        {u"$", u"abc", "none"},
        {u"$", u"", "0:"},
        {u"c$", u"abc", "2:c"},
        {u"c\\", u"abc", "2:c"},
        {u"^b", u"ab", "none"},
        {u"x*", u"ab", "0:"},
        {u"b", u"", "none"},
        // Backreferences.
        {u"{a}\\0", u"aa", "0:aa {0:a}"},
        {u"{a}|b\\0", u"b", "0:b {-}"},
        {u"{[a-c]+}-\\0", u"ab-ab", "0:ab-ab {0:ab}"},
        {u"{[a-c]+}-\\0", u"ab-ca", "none"},
        {u"{a}\\0", u"a", "none"}, // the comparison stops at the terminator
        // A capture referred to inside itself on a later pass ends before it starts: empty.
        {u"({a\\0}x)+", u"axax", "0:axax {2:a}"},
        // Optional and lazy forms.
        {u"x??y", u"xy", "0:xy"},
        {u"{x}??y", u"y", "0:y {-}"},
        {u"{x}??y", u"xy", "0:xy {0:x}"},
        {u"{a}+", u"aaa", "0:aaa {2:a}"},
        {u"{a+?}", u"aaa", "0:a {0:a}"},
        {u"{a*?}b", u"aab", "0:aab {0:aa}"},
        {u"{a+?}b", u"aab", "0:aab {0:aa}"},
        // The lazy forms retry from the saved position (these went wrong without the save).
        {u".*?{.|b.}b", u"bacb", "0:bacb {1:ac}"}, // the bar binds tighter: {(.|b).}
        {u"b??[c]?|a|b??a", u"bbbbca", "3:bca"},
        {u"{a|ab}*?c", u"ababc", "0:ababc {2:ab}"},
        // Lazy loops whose operand consumes nothing end.
        {u"()*?x", u"yyy", "none"},
        {u"(!a)*?b", u"cb", "1:b"},
        {u"({}|a)+?b", u"aab", "0:aab {0:}"},
        // Greedy loops never repeat an empty pass.
        {u"(a|)*b", u"aab", "2:b"}, // (a|) is an empty group
        {u"(a|())*b", u"aab", "0:aab"},
        // Backtracking into an earlier pass checks it against its own start, so these end at once.
        {u"(()b?)*q", u"b", "none"},
        {u"({}b?)*q", u"b", "none"},
        {u"(!xb?)*q", u"b", "none"},
        {u"(()b?)*q", u"bbq", "0:bbq"},
        // A pass is tested against the latest of its endings that got past the test. Backtracking into an
        // optional group's pass after it ended elsewhere lets an ending where the pass began through (the
        // group then holds the empty text); "?" never goes round, so that ends too.
        {u"{.|b*}?b", u"b", "0:b {0:}"},
        {u"{b|x*}?|{y}?b", u"b", "0:b {0:} {-}"},
        {u"{.|b*?}?b\\0", u"baBBba00", "0:b {0:}", false},
        {u"[a-ab ]?|\\C{a?b|[xa-a\\t]*!+}?|{\\1}?(b+?)", u"B aC1aba1a1a", "5:ab {6:} {-}"},
        {u"{a*}?b", u"b", "0:b {-}"}, // the first ending, where the pass began, fails its test
        // Lookahead.
        {u"!ab", u"abcb", "1:b"},
        {u"!(ab)a.", u"abac", "2:ac"},
        {u"!a!bc", u"acbc", "1:c"},
        // Captures are not reset between start positions: the lookahead at 0 matched and set capture 0.
        {u"!{a}b", u"ab", "1:b {0:a}"},
        // Abbreviations.
        {u"\\a+", u"--a1B-", "2:a1B"},
        {u"\\b", u"x\ty", "1:\\x09"},
        {u"\\c+", u"1aZ2", "1:aZ"},
        {u"\\d\\d", u"a12", "1:12"},
        {u"\\h+", u"xfF9g", "1:fF9"},
        {u"\\w", u"12ab3", "2:ab"},
        {u"\\z", u"ab123", "2:123"},
        {u"\\q", u"say \"a b\"!", "4:\"a b\""},
        {u"\\q", u"'a b'", "none"},
        {u"\\n", u"a\r\nb", "1:\\x0d"},
        {u"\\n", u"a\nb", "1:\\x0a"},
        {u"a\\nb", u"a\r\nb", "0:a\\x0d\\x0ab"},
        {u"\\D", u"5D", "1:D"},
        {u"\\D", u"D5", "1:5", false},
        {u"\\w*", u"12", "0:"},
        // Case: A to Z only, in the pattern, the text, classes and backreferences.
        {u"ABC", u"xaBc", "1:aBc", false},
        {u"abc", u"xaBc", "none"},
        {u"[A-C]+", u"xaBcd", "1:aBc", false},
        {u"[^a-c]", u"ABCD", "3:D", false},
        {u"{a}\\0", u"Aa", "0:Aa {0:A}", false},
        {u"\u00c0", u"\u00e0", "none", false},
        {u"\u00c0+", u"x\u00c0\u00c0", "1:\\xc0\\xc0", false},
        // Units beyond the basic plane are two units each.
        {u"..", u"\U0001F600", "0:\\xd83d\\xde00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchOnce(c.pattern, c.text, c.caseSensitive), c.result)
            << narrow(c.pattern) << " on " << narrow(c.text)
            << (c.caseSensitive ? "" : " (case-insensitive)");
    }
}

TEST(PatternMatch, RunsOfMatches)
{
    const std::vector<MatchCase> cases = {
        {u"^a", u"aaa", "0:a; 1:a; 2:a"},
        {u"a", u"aXa", "0:a; 2:a"},
        // After an empty match the run moves one unit on, and the end of a non-empty text is no start.
        {u"x*", u"ab", "0:; 1:"},
        {u"", u"ab", "0:; 1:"},
        {u"", u"", "0:"},
        {u"a*", u"aab", "0:aa; 2:"},
        {u"a*", u"baa", "0:; 1:aa"},
        {u"$", u"", "0:"},
        {u"$", u"ab", "none"},
        {u"{a}|{b}", u"ab", "0:a {0:a} {-}; 1:b {-} {1:b}"},
        {u"{\\w}={\\z}", u"a=1 b=22", "0:a=1 {0:a} {2:1}; 4:b=22 {4:b} {6:22}"},
        // The run stops at the first zero unit.
        {u"b", std::u16string(u"ab\0b", 4), "1:b"},
        {u"", std::u16string(u"a\0b", 3), "0:"},
        {u"", std::u16string(u"\0b", 2), "0:"},
        {u"b*", std::u16string(u"bb\0b", 4), "0:bb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchRun(c.pattern, c.text, c.caseSensitive), c.result)
            << narrow(c.pattern) << " on " << narrow(c.text);
    }
}

TEST(PatternMatch, NullTextAndStateReuse)
{
    PatternProgram program;
    ASSERT_EQ(program.Compile(u"{b+}", true), PatternError::Ok);
    MatchState state;
    EXPECT_FALSE(program.Match(nullptr, state));
    // A second Match with the same state starts from unset captures.
    const std::u16string text = u"abbc";
    const char16_t* resume = nullptr;
    ASSERT_TRUE(program.Match(text.c_str(), state, &resume));
    EXPECT_EQ(resume, text.c_str() + 3);
    EXPECT_FALSE(program.Match(resume, state));
    ASSERT_EQ(program.Compile(u"x{y}?", true), PatternError::Ok);
    ASSERT_TRUE(program.Match(u"x", state));
    EXPECT_EQ(state.captureStart(0), nullptr);
}

TEST(PatternMatch, DeepBacktrackingGrowsTheStack)
{
    // Each pass of the loop leaves entries behind; 200,000 passes need a stack far past its first size.
    const std::u16string text = std::u16string(200000, u'a') + u"b";
    EXPECT_EQ(matchOnce(u"^{(a|c)*}b", text).substr(0, 4), "0:aa");
    EXPECT_EQ(matchOnce(u"^(a|c)*d", text), "none");
}

TEST(PatternMatch, StackCapEndsWithNoMatch)
{
    // Each pass of the loop leaves six entries (its saves, the alternation's, the group's), 300,000 in all.
    PatternProgram program;
    ASSERT_EQ(program.Compile(u"^{((ab)|(cd))*}x", true), PatternError::Ok);
    std::u16string text;
    for (int k = 0; k < 100000; ++k)
        text += u"ab";
    text += u"x";
    MatchState state;
    state.setStackLimit(100000);
    EXPECT_FALSE(program.Match(text.c_str(), state));
    EXPECT_TRUE(state.stackLimitReached());
    // The default cap, proportional to program and text, leaves room for what the match needs.
    state.setStackLimit(0);
    ASSERT_TRUE(program.Match(text.c_str(), state));
    EXPECT_FALSE(state.stackLimitReached());
    EXPECT_EQ(state.matchEnd(), text.c_str() + text.size());
}

// A pass that ends where its latest ending went on and failed fails at once: each pass of the "*" below
// can end in three ways after its "a" and the memo is off (backreferences), so trying the continuation
// again for each would take about 3^n steps over n letters "a".
TEST(PatternMatch, PassesDoNotGoOnTwiceFromTheSameEnding)
{
    const std::u16string pattern =
        u"{B\\0()+?|-?!.}|(![']a{![\u00e9!-~]*?|\\0\\1*?\\0}?\?)*|B\\1|.?|\\n?|([\\t\\-])b*?$";
    const std::u16string text =
        std::u16string(71, u'a') + u"baabaaa" + std::u16string(23, u'b') + std::u16string(72, u'a');
    PatternProgram program;
    ASSERT_EQ(program.Compile(pattern.c_str(), true), PatternError::Ok);
    MatchState state;
    state.setFailureLimit(1'000'000);
    ASSERT_TRUE(program.Match(text.c_str(), state));
    EXPECT_FALSE(state.failureLimitReached());
    EXPECT_EQ(state.matchStart() - text.c_str(), 101);
    EXPECT_EQ(state.matchEnd() - text.c_str(), 173);
}

TEST(PatternMatch, FailureLimitEndsWithNoMatch)
{
    // Without the memo the loop tries every split of n letters into ones and twos, about 1.6^n ways,
    // before the text's "x" sends the match to the next start: without the limit the long texts would
    // not end. (The bar binds tighter than juxtaposition, hence the group around "aa": a|aa is (a|a)a.)
    PatternProgram program;
    program.setMemo(PatternMemo::Off);
    ASSERT_EQ(program.Compile(u"(a|(aa))*b", true), PatternError::Ok);
    struct Case
    {
        const char* name;
        std::u16string text;
        std::uint64_t limit;
        bool matched;
        bool limitReached;
    };
    const Case cases[] = {
        {"no match, cut off", std::u16string(40, u'a') + u"x", 100000, false, true},
        {"a match the limit cuts off", std::u16string(40, u'a') + u"xb", 100000, false, true},
        {"no match within the limit", u"aaax", 100000, false, false},
        {"a match within the limit", u"aaaxb", 100000, true, false},
        {"unbounded", u"aaaxb", UINT64_MAX, true, false},
    };
    MatchState state;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.setFailureLimit(c.limit);
        EXPECT_EQ(program.Match(c.text.c_str(), state), c.matched);
        EXPECT_EQ(state.failureLimitReached(), c.limitReached);
    }
}

TEST(PatternMatch, CancelFlagEndsWithNoMatch)
{
    // A Match that fails all the time, and one that matches a long text pass by pass, failing only once
    // at its end: each sees the flag and gives up. The failure limit only keeps a broken check from
    // hanging the test.
    struct Case
    {
        const char* name;
        std::u16string pattern;
        std::u16string text;
    };
    const Case cases[] = {
        {"exponential backtracking", u"{a+}+b", std::u16string(40, u'a')},
        {"a long match that does not fail on its way", u"({a})*", std::u16string(100000, u'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatternProgram program;
        ASSERT_EQ(program.Compile(c.pattern.c_str(), true), PatternError::Ok);
        MatchState state;
        state.setFailureLimit(100'000'000);
        std::atomic<bool> cancel{true};
        state.setCancelFlag(&cancel);
        EXPECT_FALSE(program.Match(c.text.c_str(), state));
        EXPECT_TRUE(state.cancelled());
        EXPECT_FALSE(state.failureLimitReached());

        // The flag cleared, the same state matches again.
        cancel = false;
        EXPECT_TRUE(program.Match(u"aab", state));
        EXPECT_FALSE(state.cancelled());
    }
}

} // namespace
