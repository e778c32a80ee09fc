#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "regex/match_result_list.h"

// The built-in pattern engine. Its dialect: braces capture, parentheses only group, the bar binds tighter
// than juxtaposition, a leading "!" is a negative lookahead, and backslash letters stand for common
// classes. A pattern compiles to a flat program for a small stack machine; matching keeps its own
// backtracking stack, so the length of the text never deepens the call stack.
//
// Text is UTF-16 code units and ends at its first zero unit.

enum class PatternError : std::uint32_t
{
    Ok = 0,
    OutOfMemory = 1,
    MissingBrace = 2,
    MissingParen = 3,
    MissingBracket = 4,
    BadAbbreviation = 5,
    EmptyClass = 6,
    UnknownGroup = 7,
    BadRange = 8,
    RepeatOfEmpty = 9,
    NullPattern = 10,
    NothingToRepeat = 11, // "*", "+" or "?" where an item begins: at the start of the pattern or of a group,
                          // or after a bar
};

// The context under which the reasons below, and the match strategies' texts about a refused pattern,
// are kept for translation.
inline constexpr const char* kPatternErrorContext = "PatternErrors";

// Why a pattern does not compile, as the user reads it: UTF-8, in the interface's own language (Chinese),
// marked for translation under kPatternErrorContext, so the interface shows
// QCoreApplication::translate(kPatternErrorContext, PatternErrorReason(error)). Null for Ok.
const char* PatternErrorReason(PatternError error);

// The instruction set of the matcher. "fail" pops the top stack entry and continues at the instruction
// index it holds; the compiled code keeps the stack so that the top entry at every failure is an
// instruction index. The matcher's counted and scanned loops add frames of their own; pattern_match.cpp
// states the whole invariant, and builds with engine checks (debug, fuzzing, the corpus replay) check it
// at every failure.
enum class PatternOp : std::uint32_t
{
    NoOp,             // does nothing; operand: a class bound (low or high) when it follows a class test
    CaptureStart,     // capture n's start := position; operand: capture n
    CaptureEnd,       // capture n's end := position; operand: capture n
    Char,             // unit == c: advance, else fail; c == 0 succeeds only at the terminator; operand: c
    AnyChar,          // not at the terminator: advance, else fail; no operand
    InRanges,         // unit in one of the following NoOp (low, high) pairs: advance, go to e; operand: e
    NotInRanges,      // unit not the terminator and in no pair: advance, go to e; operand: e
    Jump,             // continue at t; operand: t
    PushPosition,     // push the position; no operand
    PopPosition,      // position := pop; no operand
    Call,             // push own index + 1, continue at t; operand: t
    Backtrack,        // fail; no operand
    PushSlot,         // push slot s; operand: s
    PopSlot,          // slot s := pop; operand: s
    SlotFromPosition, // slot s := position; operand: s
    SlotFromDepth,    // slot s := stack depth; operand: s
    PositionFromSlot, // position := slot s; operand: s
    DepthFromSlot,    // stack depth := slot s, dropping the entries above; operand: s
    RequireProgress,  // position == slot s: fail, else next; operand: s
    BackReference,    // the text capture n holds now (empty when unset or inverted); operand: capture n
    GiveUp,           // the attempt ends without a match (a "^" pattern tries one start); no operand
    TryNextStart,     // restart the program one unit further, or end without a match; no operand
    Accept,           // the match ends with success; no operand
    PushCapture,      // push capture n's start, then its end; operand: capture n
    PopCapture,       // capture n's end := pop, then its start := pop; operand: capture n
};

// When Match remembers the states of the program that already failed, so as not to run them again (see
// PatternProgram::setMemo).
enum class PatternMemo : std::uint8_t
{
    Off,      // never: plain backtracking
    OnDemand, // once a Match has failed far more often than the text it covered explains
    Always,   // from the first step of every Match
};

struct PatternInstruction
{
    PatternOp kind;
    std::uint32_t operand;
};

// One backslash abbreviation: the letter and the pattern text it stands for.
struct PatternAbbreviation
{
    char16_t letter;
    const char16_t* expansion;
};

// The constant abbreviation table, looked up in this order.
extern const PatternAbbreviation kPatternAbbreviations[9];

class PatternProgram;

namespace pattern_internal {
struct Analysis;
}

// The state of one run of matches. The caller makes one and passes it to successive Match calls; the
// backtracking stack keeps its storage across them, so a run allocates only while the stack grows.
class MatchState
{
public:
    MatchState();

    std::uint32_t captureCount() const { return captureCount_; }
    // Both null when capture n did not take part.
    const char16_t* captureStart(std::uint32_t n) const { return captures_[n].start; }
    const char16_t* captureEnd(std::uint32_t n) const { return captures_[n].end; }
    const char16_t* matchStart() const { return matchStart_; }
    const char16_t* matchEnd() const { return matchEnd_; }

    // A bound on the failures one Match may take before it gives up with no match; unbounded by default.
    // Fuzzing uses it so that a pattern that backtracks exponentially does not stall a run.
    void setFailureLimit(std::uint64_t limit) { failureLimit_ = limit; }
    // Whether the latest Match ended because it reached that bound.
    bool failureLimitReached() const { return failureLimitReached_; }

    // A flag another thread may set to end a Match early, with no match; null (the default) for none.
    // Match reads it every few thousand failures, loop passes and units scanned, so that it is seen
    // within a fraction of a millisecond whatever the pattern.
    void setCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }
    // Whether the latest Match ended because the flag was set.
    bool cancelled() const { return cancelled_; }

    // The most entries the backtracking stack of one Match may hold, checked whenever the stack grows (so
    // a limit below its first size of 256 entries acts as that size). By default (0) the cap is
    // proportional to the program's size and the text's length, and never above kMaxStackEntries: far
    // more than any pattern needs that makes progress, and well below the machine's memory.
    void setStackLimit(std::size_t entries) { stackLimit_ = entries; }
    // Whether the latest Match ended with no match because its stack reached the cap, or could not grow.
    bool stackLimitReached() const { return stackLimitReached_; }

    // Entries per unit of text and instruction of the program that the default cap allows, the smallest
    // cap, and the largest (1 GiB of entries on a 64-bit machine).
    static constexpr std::size_t kStackEntriesPerUnitAndInstruction = 2;
    static constexpr std::size_t kMinStackEntries = std::size_t{1} << 20;
    static constexpr std::size_t kMaxStackEntries = std::size_t{1} << 27;

private:
    friend class PatternProgram;

    struct Capture
    {
        const char16_t* start = nullptr;
        const char16_t* end = nullptr;
    };

    // Makes room for `needed` entries; false, with stackLimitReached set, past the cap or without memory.
    bool growStack(std::size_t needed);
    // Called by the matcher once it has spent `budget`: renews it and says whether the Match must end
    // because the cancel flag is set.
    bool stopRequested(std::int64_t& budget);

    // The memo of the running Match: one bit per remembered state, in chunks of kMemoChunk positions from
    // memoBase_ per column, made as the Match first reaches a chunk, so that it costs memory and time only
    // where the Match goes. Past kMaxMemoBytes no further chunk is made and those states run as without
    // the memo.
    static constexpr std::size_t kMemoChunkShift = 12;
    static constexpr std::size_t kMemoChunk = std::size_t{1} << kMemoChunkShift;
    static constexpr std::size_t kMaxMemoBytes = std::size_t{256} << 20;
    void resetMemo(const char16_t* base, std::size_t columns);
    // Marks the state of memo column `column` at `p`; false when it was already marked.
    bool markState(std::uint32_t column, const char16_t* p);
    std::uint32_t addMemoChunk(std::size_t chunk);

    // The matcher's registers while it changes over to remembering states, in the middle of a Match.
    struct Suspended
    {
        const char16_t* start;   // the attempt's start
        const char16_t* at;      // the position
        const char16_t* leadEnd; // where the lead loop of the attempt stopped, or null
        std::size_t depth;       // stack entries
        std::uint64_t failures;  // failures so far in this Match
    };

    std::uint32_t captureCount_ = 0;
    const char16_t* matchStart_ = nullptr;
    const char16_t* matchEnd_ = nullptr;
    std::vector<Capture> captures_;
    std::vector<std::uintptr_t> slots_;
    std::unique_ptr<std::uintptr_t[]> stack_;
    std::size_t stackSize_ = 0;
    std::uint64_t failureLimit_ = UINT64_MAX;
    bool failureLimitReached_ = false;
    const std::atomic<bool>* cancel_ = nullptr;
    bool cancelled_ = false;
    std::size_t stackLimit_ = 0;
    // The cap of the running Match; 0 until the stack first grows past kMinStackEntries, when it is worked
    // out from the text (which then costs one pass over it) and the program.
    std::size_t stackCap_ = 0;
    const char16_t* capText_ = nullptr;
    std::size_t capProgramSize_ = 0;
    bool stackLimitReached_ = false;
    const char16_t* memoBase_ = nullptr;
    std::size_t memoChunkWords_ = 0;
    std::vector<std::uint32_t> memoChunks_; // per chunk of positions: 1 + its index in memoBits_, or 0
    std::vector<std::uint64_t> memoBits_;
    Suspended suspended_{};
};

class PatternProgram
{
public:
    PatternProgram();
    ~PatternProgram();
    PatternProgram(const PatternProgram&) = delete;
    PatternProgram& operator=(const PatternProgram&) = delete;

    // Compiles `pattern` (zero-terminated). A null pattern gives NullPattern and changes nothing;
    // otherwise the previous program is discarded and the first error met (or Ok) is returned.
    PatternError Compile(const char16_t* pattern, bool caseSensitive);

    // Finds the first match at or after `text` (zero-terminated). On true the state's whole-match bounds
    // and captures point into `text`, and *resume (when given) is the whole-match end.
    bool Match(const char16_t* text, MatchState& state, const char16_t** resume = nullptr) const;

    // One line per instruction, "index: Kind operand", for tests that pin the compiled code.
    std::string Dump() const;
    // One line per shortcut fact: which starts Match skips and why, each loop and whether it is counted,
    // possessive or scanned, and the lead loop; for tests that pin what the analysis finds.
    std::string DumpAnalysis() const;

    // Shortcuts (skipping starts that cannot begin a match, counting loops over one unit) change no
    // result; tests turn them off for the next Compile to check exactly that.
    void setShortcuts(bool enabled) { shortcuts_ = enabled; }
    // The memo: where a program has no backreference, a Match remembers which (instruction, position)
    // states already failed, across its start positions, and fails at once when it meets one again. That
    // bounds one Match's work by the program's size times the text's length, where plain backtracking
    // can take exponential time, and changes no result. OnDemand (the default) turns it on only in a
    // Match that fails often, since remembering costs time on ordinary texts; tests ask for Always or Off
    // for the next Compile to compare the two.
    void setMemo(PatternMemo mode) { memo_ = mode; }

    PatternError lastError() const { return lastError_; }
    // Where the first error of the latest Compile lies: the offset, in code units, of the unit of the
    // pattern it concerns (the "(" or "{" or "[" left open, the "-" that lacks its range's end, the low end
    // of a range that runs backwards, the backslash of a backreference or abbreviation, the quantifier
    // with nothing or an empty operand to repeat). kNoPosition after Ok, and for a lack of memory, which
    // concerns no place.
    std::size_t errorPosition() const { return errorPosition_; }
    static constexpr std::size_t kNoPosition = SIZE_MAX;
    std::uint32_t captureCount() const { return captureCount_; }
    std::uint32_t slotCount() const { return slotCount_; }
    bool caseSensitive() const { return caseSensitive_; }
    const std::vector<PatternInstruction>& instructions() const { return instructions_; }

    // The most instructions a program may hold; a pattern that needs more (nested "+" copies its operand
    // at every level, so code can grow exponentially) fails with OutOfMemory.
    static constexpr std::size_t kMaxInstructions = std::size_t{1} << 24;

private:
    enum class RunEnd : std::uint8_t
    {
        NoMatch,
        Matched,
        StartMemo, // the Match fails so often that it should go on remembering states (state.suspended_)
    };
    // One Match from `text`; with `resume`, the rest of one that returned StartMemo.
    template <bool Fold, bool Memo> RunEnd run(const char16_t* text, MatchState& state, bool resume) const;
    // One Match of a program the analysis found to take one pass (see pattern_internal::Analysis).
    template <bool Fold> RunEnd runOnePass(const char16_t* text, MatchState& state) const;

    PatternError lastError_ = PatternError::Ok;
    std::size_t errorPosition_ = kNoPosition;
    std::vector<PatternInstruction> instructions_;
    std::uint32_t captureCount_ = 0;
    std::uint32_t slotCount_ = 0;
    bool caseSensitive_ = true;
    bool shortcuts_ = true;
    PatternMemo memo_ = PatternMemo::OnDemand;
    // What the matcher may skip or count instead of running step by step; made by every successful
    // Compile, null otherwise.
    std::unique_ptr<pattern_internal::Analysis> analysis_;
};

// Runs `program` over `text` as a run of matches: each Match starts where the previous one ended, and
// after an empty match one unit further, so every run ends. The run covers [text, end) up to its first
// zero unit, which `end` (the end of the caller's buffer) must not precede; an empty text is tried once.
// `onMatch(state)` returns false to stop early. A Match that could not be done ends the run like a text
// without a further match, as with Match itself.
template <typename OnMatch>
void forEachMatch(const PatternProgram& program, const char16_t* text, const char16_t* end, MatchState& state,
                  OnMatch&& onMatch)
{
    const char16_t* resume = text;
    while (program.Match(resume, state)) {
        if (!onMatch(static_cast<const MatchState&>(state)))
            return;
        // No match reaches past the first zero unit, where the text ends; the run stops on reaching it.
        const char16_t* next = state.matchEnd();
        if (next == state.matchStart()) {
            if (*next == 0)
                return;
            ++next;
        }
        if (next >= end || *next == 0)
            return;
        resume = next;
    }
}

// All matches of `pattern` in `text`, case-insensitive (A to Z only): the text of capture 0 of each match,
// in order of first occurrence, a value equal to an earlier one (A to Z folded) dropped. False for an
// empty text or pattern, a pattern that does not compile, or a run that its stack cap cut short.
bool CollectMatches(const std::u16string& text, MatchResultList& result, const std::u16string& pattern);
