#pragma once

// What the pattern engine's files share, and no one else may include. The engine works in stages, one
// file each, and data flows one way down this list:
//
//   pattern_parse.cpp     pattern text -> Tree: the syntax, its errors, the abbreviation table
//   pattern_compile.cpp   Tree -> instructions, plus one LoopFact per loop it writes; PatternProgram::Compile
//   pattern_analysis.cpp  instructions + LoopFacts -> Analysis: the start filter, counted and scanned loops
//   pattern_match.cpp     the stack machine, running the instructions with the Analysis's shortcuts
//   pattern_scan.cpp      where attempts may begin: the start filter, the literal finder, the required
//                         literal (the unit scans they share with the matcher are in pattern_scan.h)
//   pattern_dump.cpp      readable forms of a program and of its Analysis, which tests pin line by line
//
// The instructions alone decide every result; the Analysis only lets the matcher reach the same result
// with less work, so a program compiled with shortcuts off must match exactly like one with them on.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "regex/pattern_program.h"

// Engine checks: invariants the engine relies on, tested in debug builds and wherever
// TOLVANE_ENGINE_CHECKS is defined (the fuzz target and the corpus replay). A failed check prints what
// failed and aborts; release builds compile the checks away.
#if !defined(NDEBUG) || defined(TOLVANE_ENGINE_CHECKS)
#define TOLVANE_ENGINE_CHECKING 1
#define TOLVANE_ENGINE_CHECK(condition)                                                                      \
    ((condition) ? static_cast<void>(0)                                                                      \
                 : ::pattern_internal::engineCheckFailed(#condition, __FILE__, __LINE__))
#else
#define TOLVANE_ENGINE_CHECKING 0
#define TOLVANE_ENGINE_CHECK(condition) static_cast<void>(0)
#endif

namespace pattern_internal {

#if TOLVANE_ENGINE_CHECKING
[[noreturn]] void engineCheckFailed(const char* condition, const char* file, int line);
#endif

// "No index": a missing tree node, an unpatched jump, a loop operand that is not one unit test.
constexpr std::uint32_t kNone = UINT32_MAX;

// Case folding touches A to Z only.
inline char16_t foldUnit(char16_t u)
{
    return static_cast<char16_t>(static_cast<unsigned>(u) - u'A' < 26u ? u + 32 : u);
}

// ---- Parse -> compile ------------------------------------------------------------------------------

enum class NodeKind : std::uint8_t
{
    Char,     // a: the unit
    Any,      // "."
    End,      // final "$" or final lone backslash
    BackRef,  // a: capture number
    Class,    // a: first bound pair, b: pair count
    NotClass, // as Class
    Seq,      // a: first list entry, b: entry count; a Seq of no entries is an empty body
    Alt,      // as Seq; the alternatives in pattern order
    Group,    // a: the body (a Seq)
    Capture,  // a: the body (a Seq), b: capture number
    Look,     // a: the atom looked at
    Star,     // a: the operand, and so for every quantifier below
    Plus,
    Opt,
    LazyStar,
    LazyPlus,
    LazyOpt,
};

struct Node
{
    NodeKind kind;
    bool canBeEmpty;
    std::uint32_t a;
    std::uint32_t b;
};

// The parsed pattern. Nodes refer to each other by index, children before parents, so the tree holds no
// pointers and is freed in one go.
struct Tree
{
    std::vector<Node> nodes;
    std::vector<std::uint32_t> lists;   // children of Seq and Alt nodes, contiguous per node
    std::vector<char16_t> bounds;       // (low, high) pairs of classes, contiguous per class
    std::vector<std::uint32_t> pending; // parser's scratch: items of the lists being built, innermost last
    std::uint32_t captureCount = 0;
};

// Parses `text` (already folded for a case-insensitive program, a leading "^" already taken off) into
// `tree`. Returns the root, a Seq, or kNone with `error` set and `errorAt` the offset in `text` of the unit
// the error concerns. Throws std::bad_alloc when memory runs out outside an abbreviation's expansion.
std::uint32_t parsePattern(Tree& tree, std::u16string_view text, PatternError& error, std::size_t& errorAt);

// ---- Compile -> analysis ---------------------------------------------------------------------------

// One loop as the emitter wrote it. The analysis takes a loop's shape from here and never re-reads the
// loop's own code; it only reads the operand's unit test and the code that follows the loop.
struct LoopFact
{
    enum class Form : std::uint8_t
    {
        Star,     // greedy "*", also the loop of "+"
        Optional, // greedy "?"
        LazyStar, // lazy "*?", also the loop of "+?"
    };
    Form form;
    std::uint32_t head;      // the loop's first instruction: PushSlot (greedy) or PushPosition (lazy)
    std::uint32_t slot;      // the progress slot: a pass's start, or in a greedy loop the latest ending that
                             // got past the progress test
    std::uint32_t startSlot; // the slot that holds the running pass's start (the progress slot itself in
                             // a lazy loop, whose passes have no further ending to test against)
    std::uint32_t body;      // the operand's code is [body, bodyEnd); its progress test sits at bodyEnd
    std::uint32_t bodyEnd;
    std::uint32_t unitTest; // the operand's one instruction when it is a single unit test (bare, or alone in
                            // a plain group such as an abbreviation's); kNone otherwise
    std::uint32_t after;    // where the code goes on once the loop is left
};

// What the emitter records about the code as it writes it, for the analysis.
struct CodeFacts
{
    std::vector<LoopFact> loops; // every loop, in the order the emitter opened them
    // Where the ways through a chain of alternatives or a lazy "??" meet again: the instruction that the
    // chain's branches, or the "??"'s continuation with and without its operand, go on at.
    std::vector<std::uint32_t> joins;
    // The code of each lookahead's operand with the code that undoes it when it matched, [first, end).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> lookaheadBodies;
};

// Appends the code of the tree's `root` to `code` and what it records to `facts`, slots numbered from 0.
// False when the code would grow past PatternProgram::kMaxInstructions.
bool emitPattern(const Tree& tree, std::uint32_t root, std::vector<PatternInstruction>& code,
                 CodeFacts& facts, std::uint32_t& slotCount);

// ---- Unit tests --------------------------------------------------------------------------------------

// A unit test consumes exactly one unit or fails: Char (not the end test), AnyChar, a class.
inline bool isUnitTest(const PatternInstruction& in)
{
    return (in.kind == PatternOp::Char && in.operand != 0) || in.kind == PatternOp::AnyChar ||
           in.kind == PatternOp::InRanges || in.kind == PatternOp::NotInRanges;
}

inline bool isClassTest(const PatternInstruction& in)
{
    return in.kind == PatternOp::InRanges || in.kind == PatternOp::NotInRanges;
}

// The index just past the unit test at `at` (past a class's bound pairs).
inline std::uint32_t unitTestEnd(const std::vector<PatternInstruction>& code, std::uint32_t at)
{
    return isClassTest(code[at]) ? code[at].operand : at + 1;
}

// Whether the unit test at `at` takes the (already folded) unit u, u not zero. Classes are scanned pair by
// pair; the matcher asks this only for units that its ASCII sets do not cover, so it stays out of line,
// away from the matcher's loop. Declared pure (it only reads) so that the matcher's loops may keep what
// they loaded before the call.
[[gnu::pure]] bool takesUnit(const PatternInstruction* code, std::uint32_t at, char16_t u);

// ---- Analysis -> matcher and dump ------------------------------------------------------------------

// One bit per unit value.
struct UnitTable
{
    std::vector<std::uint64_t> bits = std::vector<std::uint64_t>(65536 / 64, 0);

    bool has(char16_t u) const { return (bits[u >> 6] >> (u & 63)) & 1; }
    void set(char16_t u) { bits[u >> 6] |= std::uint64_t{1} << (u & 63); }
    void clear(char16_t u) { bits[u >> 6] &= ~(std::uint64_t{1} << (u & 63)); }
    void setRange(std::uint32_t low, std::uint32_t high);
};

// A set of text units (never the terminator) as a few ranges, so that a scan can test 16 or 32 units a step
// for the first unit in the set, or the first one out of it.
struct RangeSet
{
    static constexpr std::uint8_t kMaxRanges = 6;
    std::uint8_t count = 0; // 0: the set needs more ranges than a scan takes, or is empty
    char16_t low[kMaxRanges] = {};
    char16_t width[kMaxRanges] = {}; // high - low
    // The scans for this set's number of ranges on this processor, chosen once (pattern_scan.cpp): the
    // first unit from p on in the set, or out of it, or the terminator. Null while count is 0.
    using Scan = const char16_t* (*)(const char16_t* p, const RangeSet& set);
    Scan scanIn = nullptr;
    Scan scanOut = nullptr;
    // Both ends of the first run of units in the set from p on: returns where it starts (the terminator
    // when there is none) and sets `end` to the first unit out of the set after it (the terminator too
    // when there is none). A short run ends in the window that holds its start, so one scan finds both.
    using RunScan = const char16_t* (*)(const char16_t* p, const RangeSet& set, const char16_t*& end);
    RunScan scanRun = nullptr;

    bool has(char16_t u) const
    {
        for (std::uint8_t k = 0; k < count; ++k) {
            if (static_cast<char16_t>(u - low[k]) <= width[k])
                return true;
        }
        return false;
    }
    // The set of units whose bit `table` holds, the terminator left out; count stays 0 when it takes more
    // than kMaxRanges ranges.
    static RangeSet of(const UnitTable& table);
};

// The scan for a set of `count` ranges, 1 to RangeSet::kMaxRanges, for units in the set (`in`) or out of
// it, a block or window at a time where the processor allows. In pattern_scan.cpp.
RangeSet::Scan rangeScan(bool in, std::uint8_t count);
// The same for both ends of a run of units in the set.
RangeSet::RunScan rangeRunScan(std::uint8_t count);

// Finds a literal in a text: it looks for two of the literal's units at once, at their distance, block by
// block (the two rarest in web text), and compares the whole literal only where both are in place. In a
// case-insensitive program the literal holds folded units and the text's A to Z count as a to z.
struct LiteralFinder
{
    std::u16string literal;
    bool foldCase = false;
    // The offsets of the two units looked for, first <= second (equal for a literal of one unit), and
    // second - first < 32 so that two blocks of 32 units cover both.
    std::uint32_t first = 0;
    std::uint32_t second = 0;

    LiteralFinder() = default;
    LiteralFinder(std::u16string literal, bool foldCase);
    // The first position at or after p where the literal begins, or the terminator. Defined with the matcher.
    const char16_t* find(const char16_t* p) const;

    // What follows the literal: a run that ends at the first of one or two units (the same one twice when
    // one), or the terminator, from `from` units past the literal's start (at most its length).
    struct StopAfter
    {
        char16_t stops[2];
        std::uint32_t from;
    };
    // find, and where that run ends (the terminator, when the literal is not found): a run that ends in
    // the window where the literal was found is seen in the same window. In pattern_scan.cpp.
    const char16_t* findThenStop(const char16_t* p, const StopAfter& stop, const char16_t*& end) const;
};

// Which units can begin a match. Skipping a start is only sound when every way through the program
// consumes a unit before it can accept and leaves no trace (capture, slot) that a later start could see.
struct StartFilter
{
    enum class Mode : std::uint8_t
    {
        One,     // only `first` can begin a match
        Two,     // only `first` or `second`
        Table,   // the units whose bit is set in `table`
        Literal, // every match begins with `literal.literal`
        Ranges,  // the units of `ranges`, which also hold those of `table`
    } mode = Mode::Table;
    char16_t first = 0;
    char16_t second = 0;
    LiteralFinder literal;
    RangeSet ranges;
    // Literal mode: where an attempt may begin, past the Char instructions from 2 on, with nothing between
    // them, that the literal found at the attempt's start has passed already; 2 when there are none.
    std::uint32_t entry = 2;
    // Unit u set: u can begin a match. The terminator is set too, so that a scan stops there.
    UnitTable table;

    bool has(char16_t u) const { return table.has(u); }
    void set(char16_t u) { table.set(u); }
    void clear(char16_t u) { table.clear(u); }
    void setRange(std::uint32_t low, std::uint32_t high) { table.setRange(low, high); }

    // The first unit at or after p that can begin a match, or the terminator. Defined with the matcher.
    const char16_t* scan(const char16_t* p) const;
};

// A literal that every match holds after a prefix whose units all come from one set: the program begins
// (past group entries and capture ends) with unit tests and loops over unit tests, at least one loop, and
// then the literal. A match from s then needs the literal at some k >= s + minBefore with every unit of
// [s, k) in the set. Starts that no occurrence can serve fail inside the prefix, which leaves no trace,
// so they are skipped; when the literal does not occur at all from a start on, no match is left.
struct RequiredLiteral
{
    LiteralFinder finder;
    std::uint32_t minBefore = 0;      // units every match takes before the literal
    std::vector<std::uint32_t> tests; // the prefix's unit tests, for the dump
    UnitTable before;       // the text units the prefix can take (A to Z as their folded value would)
    bool everyUnit = false; // `before` holds every unit: only where the literal is matters
    // Whether the start filter's scan goes before this literal's when both look for the next start: true
    // for a literal, one or two units, or a vector scan for a set without the lower-case letters (digits,
    // punctuation). A set that takes the letters stops at almost every unit of web text, so the literal's
    // scan goes first and the filter only checks where it landed; so does a filter that tests unit by unit.
    bool filterFirst = false;

    // What a run of starts has learnt: the next occurrence, and how far back from it the set reaches.
    struct Cache
    {
        const char16_t* hit = nullptr;
        const char16_t* runStart = nullptr;
    };
    // The first start at or after r that can reach an occurrence, or the terminator. With the matcher.
    const char16_t* nextStart(const char16_t* r, Cache& cache) const;
};

// A greedy "*" or "?" whose operand is one unit test: matched by counting units instead of running the
// loop's code pass by pass, with one stack frame standing for all of its passes.
struct FastLoop
{
    std::uint32_t operand;  // the unit test's index
    std::uint32_t after;    // where the loop continues
    std::uint32_t maxCount; // 1 for "?", unbounded for "*"
    // The continuation begins (after capture ends) with a unit test that no unit the operand takes can
    // pass, so giving back units can never succeed, or with Accept, so no unit is ever given back: the
    // loop leaves no frame at all.
    bool possessive;
    std::uint32_t memoColumn; // the head's memo column (see Analysis), or kNone
    // When the operand refuses at most two text units besides the terminator (".", "[^x]"): how many,
    // and which; the loop then finds its end with a vector scan for them.
    std::uint8_t stopCount;
    char16_t stops[2];
    // Otherwise, when the text units the operand takes form a few ranges: those, for a vector scan to the
    // first unit out of them (count 0 when not).
    RangeSet takes;
};

// A lazy "*?" whose operand is one unit test. The continuation is tried at each position in turn, and when
// it begins with a unit test (after capture ends, which a later try overwrites or a failure restores),
// positions where that test fails are passed over without running it.
struct LazyLoop
{
    std::uint32_t operand;    // the unit test's index
    std::uint32_t after;      // where the loop continues
    std::uint32_t next;       // the continuation's first unit test, or kNone
    std::uint32_t memoColumn; // the head's memo column (see Analysis), or kNone
    // When the operand takes every unit but the terminator and `next` takes one or two text units: how
    // many, and which; the scan for them is then a vector scan.
    std::uint8_t untilCount;
    char16_t until[2];
};

// The ASCII units a class takes, one bit each, so that the matcher tests most units with one lookup.
struct AsciiSet
{
    std::uint64_t bits[2];
};

// Why a program has no start filter (StartRule::Every) or only one start (FirstOnly).
enum class StartRule : std::uint8_t
{
    Filtered,     // startFilter says which units can begin a match
    FirstOnly,    // the pattern begins with "^": only the first start is tried
    ShortcutsOff, // every start is tried, as asked
    Blocked,      // every start is tried: the instruction startBlocker can begin a match without
                  // consuming a unit it could know in advance, or leaves a trace (kNone: too many classes)
};

// One step of a one-pass program (see Analysis::onePass).
struct OnePassStep
{
    enum class Kind : std::uint8_t
    {
        Test,         // the unit test at `at` takes the unit and moves past it
        End,          // the terminator is next (a final "$")
        Loop,         // FastLoop `operand`, possessive, opened at `at`, takes all it can
        CaptureStart, // capture `operand` starts here
        CaptureEnd,   // capture `operand` ends here
    };
    Kind kind;
    std::uint32_t at;
    std::uint32_t operand;
    // Test: the ASCII text units it takes, as they stand in the text (in a case-insensitive program both
    // cases of a letter), so that an attempt tests most units with one lookup and no folding.
    AsciiSet ascii{{0, 0}};
};

// Whether a Match may remember failed states, and if not, why not.
enum class MemoRule : std::uint8_t
{
    On,                 // memoColumn says where
    Off,                // turned off, as asked
    Backreference,      // at memoBlocker: what follows a state depends on the captures
    CaptureInLookahead, // at memoBlocker: captures a lookahead set outlive it, and a run the memo skips
                        // would have set them again
};

struct Analysis
{
    // Per instruction: for a class test, the index of its AsciiSet; for a loop head that opens a FastLoop or
    // a LazyLoop, 1 + that loop's index; 0 otherwise. Class tests and loop heads never share an index.
    std::vector<std::uint32_t> aux;
    std::vector<AsciiSet> asciiSets;

    std::vector<LoopFact> loops; // every loop as emitted, in the order the emitter opened them
    std::vector<FastLoop> fastLoops;
    std::vector<LazyLoop> lazyLoops;

    StartRule startRule = StartRule::ShortcutsOff;
    std::uint32_t startBlocker = kNone;
    std::unique_ptr<StartFilter> startFilter; // set exactly when startRule is Filtered
    std::unique_ptr<RequiredLiteral> required;

    // The head of the unbounded FastLoop or LazyLoop that every attempt runs first, alone or right after
    // a unit test equal to its operand; kNone when there is none or the program rules it out (see
    // findLeadLoop). An attempt that fails after that loop stopped at q would fail the same way from every
    // start before q.
    std::uint32_t leadLoop = kNone;
    // The first capture instruction inside a lookahead's operand, kNone when there is none.
    std::uint32_t captureInLookahead = kNone;

    // One pass: when every way from instruction 2 to Accept is one straight line of unit tests, end tests,
    // possessive counted loops and captures whose old values a failure restores, an attempt never
    // backtracks: it either takes each step in turn or fails as a whole, leaving nothing behind. The
    // matcher then runs these steps instead of the code, and sets the captures only when they all pass.
    // Empty when the program is not of that shape, or when the memo is always on (then the code runs, so
    // that every state is remembered as asked).
    std::vector<OnePassStep> onePass;
    // The leading steps an attempt skips, tests of one unit each: the literal the start filter found at its
    // start has passed them, or the filter lets through only units the first test takes.
    std::uint32_t onePassEntry = 0;
    // The step whose end the start filter's scan finds together with the attempt's start, kNone when
    // there is none: with ranges, the loop at onePassEntry over exactly the units they let through, where
    // no required literal moves the starts (RangeSet::scanRun); with a literal, the loop that comes right
    // after the steps the literal passed, past capture steps, and stops at one or two units
    // (LiteralFinder::findThenStop).
    std::uint32_t onePassRunStep = kNone;
    // With a literal and onePassRunStep: the run after the literal that the step takes.
    LiteralFinder::StopAfter onePassStop{};

    // The memo (pattern_analysis.cpp says why it changes no result). Its points are the loop heads, the
    // instructions loops continue at, and the joins of alternatives, outside lookahead operands.
    PatternMemo memoMode = PatternMemo::Off;
    MemoRule memoRule = MemoRule::Off;
    std::uint32_t memoBlocker = kNone;
    // Per instruction: its column in the memo, kNone where states are not remembered.
    std::vector<std::uint32_t> memoColumn;
    // Per column: the slot holding the start of the innermost loop pass that the point lies in, kNone when
    // it lies in none. A state is remembered only once that pass has consumed a unit.
    std::vector<std::uint32_t> memoPassSlot;
};

// Analyses a compiled program. With shortcuts off only the ASCII sets are made (they are how classes are
// tested, not a shortcut) and the memo's points; the loops are kept for the dump.
std::unique_ptr<Analysis> analyseProgram(const std::vector<PatternInstruction>& code, CodeFacts facts,
                                         bool caseSensitive, bool shortcuts, PatternMemo memo);

// The readable name of an instruction kind, as Dump prints it.
const char* opName(PatternOp op);

} // namespace pattern_internal
