// The matcher: runs a compiled program over a text with an explicit backtracking stack, taking the
// analysis's shortcuts (skipped starts, counted and scanned loops).
//
// Invariants:
// - The call stack does not grow with the text or the pattern: run() is one loop over instructions.
// - No unit past the terminator is looked at. The vector scan's aligned block loads may read a few units
//   beyond it (or before the scan's start), within the same page; those units never decide anything.
// - Positions stay within [attempt start, terminator]. Captures and slots are not reset between starts of
//   one Match, so a capture set during a failed start stays visible to the next, as the code dictates.
// - The stack. At every failure the top entry is one of:
//     an instruction index, below the program's size, pushed by Call. The entries under it are the saves
//       of the construct whose restore code starts at that index, and that code pops exactly those;
//     a counted loop frame, three entries from the bottom up: [start, count, kLoopFrame | k]. FastLoop k
//       took `count` units, 1 to its maxCount, from `start`. A failure gives back one unit and goes on after
//       the loop, leaving [start, count - 1, mark], or nothing once the count reaches zero;
//     a scanned loop frame, two entries: [q, kLazyFrame | k]. LazyLoop k last tried its continuation at q.
//       A failure runs one pass of the operand at q and tries the continuation at the next position the
//       scan finds, leaving [q', mark]; when the operand stops first the frame goes and the failure goes on.
//   The bottom entry is index 1, pushed by instruction 0, so a failure of the whole attempt reaches
//   TryNextStart or GiveUp. Instruction indices stay below kMaxInstructions, which is below both marks, so
//   a mark is never taken for an index. Every failure checks this in builds with engine checks.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "regex/pattern_internal.h"
#include "regex/pattern_program.h"
#include "regex/pattern_scan.h"

namespace pattern_internal {

#if TOLVANE_ENGINE_CHECKING
void engineCheckFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: pattern engine check failed: %s\n", file, line, condition);
    std::abort();
}
#endif

namespace {

// Marks a counted loop frame on the stack.
constexpr std::uintptr_t kLoopFrame = std::uintptr_t{1} << 31;
// Marks a scanned loop frame.
constexpr std::uintptr_t kLazyFrame = std::uintptr_t{1} << 30;
static_assert(PatternProgram::kMaxInstructions < kLazyFrame && kLazyFrame < kLoopFrame,
              "instruction indices and loop numbers must stay below the frame marks");

// How much work the matcher does between two looks at the cancel flag: failures and loop passes count
// one each, units taken by a counted or scanned loop one each. Each of them costs a few nanoseconds at
// most, so the flag is seen within microseconds, and the look costs nothing measurable.
constexpr std::int64_t kCancelCheckInterval = 4096;

template <bool Fold>
inline bool unitTest(const PatternInstruction* code, const Analysis& an, std::uint32_t at, const char16_t* p)
{
    const PatternInstruction in = code[at];
    const char16_t raw = *p;
    const char16_t u = Fold ? foldUnit(raw) : raw;
    switch (in.kind) {
    case PatternOp::Char:
        return u == in.operand;
    case PatternOp::AnyChar:
        return raw != 0;
    case PatternOp::InRanges:
    case PatternOp::NotInRanges:
        if (u < 128)
            return (an.asciiSets[an.aux[at]].bits[u >> 6] >> (u & 63)) & 1;
        return takesUnit(code, at, u);
    default:
        return false;
    }
}

// The first position from p on where the continuation of `loop` can begin, every unit before it taken
// by the operand; null when the operand stops first. With the memo, each position passed over is one
// where the stepped loop would have run its head again, in a pass that has consumed: null when that
// state failed before.
// `firstHead(q)` marks the head's state at q and says whether it was new. On null, `stop` is where the
// loop stopped.
template <bool Fold, bool Memo, typename FirstHead>
inline const char16_t* lazyScan(const PatternInstruction* code, const Analysis& an, const LazyLoop& loop,
                                const char16_t* p, FirstHead&& firstHead, const char16_t*& stop)
{
    if (loop.next == kNone)
        return p;
    if (!Memo && loop.untilCount != 0) {
        p = loop.untilCount == 1 ? scanUnits<false>(p, loop.until[0], loop.until[0])
                                 : scanUnits<true>(p, loop.until[0], loop.until[1]);
        if (*p != 0)
            return p;
        stop = p;
        return nullptr;
    }
    while (!unitTest<Fold>(code, an, loop.next, p)) {
        if (!unitTest<Fold>(code, an, loop.operand, p) || (++p, Memo && !firstHead(p))) {
            stop = p;
            return nullptr;
        }
    }
    return p;
}

// Where a counted loop that takes all it can stops from p: at most its maxCount units its operand takes.
template <bool Fold>
inline const char16_t* takeLoop(const PatternInstruction* code, const Analysis& an, const FastLoop& loop,
                                const char16_t* p)
{
    if (loop.stopCount != 0)
        return loop.stopCount == 1 ? scanUnits<false>(p, loop.stops[0], loop.stops[0])
                                   : scanUnits<true>(p, loop.stops[0], loop.stops[1]);
    if (loop.takes.count != 0)
        return scanRanges<false>(p, loop.takes);
    for (std::uint32_t count = 0; count < loop.maxCount && unitTest<Fold>(code, an, loop.operand, p); ++count)
        ++p;
    return p;
}

// The first start from `at` on that the start filter and the required literal both allow. Each of the two
// gives the first start at or after its argument that it allows, so taking them in turn until neither
// moves finds that start in either order; the analysis chose which goes first (RequiredLiteral::filterFirst).
[[gnu::always_inline]] inline const char16_t* possibleStart(const StartFilter* filter,
                                                            const RequiredLiteral* required,
                                                            RequiredLiteral::Cache& cache, const char16_t* at)
{
    if (!required)
        return filter ? filter->scan(at) : at;
    const bool filterFirst = required->filterFirst;
    bool filtered = filterFirst; // whether the filter allows `at`
    if (filterFirst)
        at = filter->scan(at);
    for (;;) {
        if (*at == 0)
            return at;
        const char16_t* next = required->nextStart(at, cache);
        if (!filter || *next == 0 || (next == at && filtered))
            return next;
        at = filter->scan(next);
        filtered = true;
        if (at == next)
            return at;
    }
}

// The first start worth an attempt after a failed one from r, r not the terminator: one unit on, past the
// starts inside the run the lead loop took, which would fail the same way.
inline const char16_t* pastFailedAttempt(const char16_t* r, const char16_t* leadEnd)
{
    return leadEnd > r + 1 ? leadEnd : r + 1;
}

// Where the attempt after a failed one from r begins: past it (see pastFailedAttempt), where the start
// filter and the required literal allow; the terminator when no start is left.
inline const char16_t* nextAttempt(const StartFilter* filter, const RequiredLiteral* required,
                                   RequiredLiteral::Cache& cache, const char16_t* r, const char16_t* leadEnd)
{
    if (*r == 0)
        return r;
    r = pastFailedAttempt(r, leadEnd);
    return filter || required ? possibleStart(filter, required, cache, r) : r;
}

#if TOLVANE_ENGINE_CHECKING
// The stack invariant at a failure (see the top of this file): `depth` entries, the top one about to be
// taken.
bool failureTopIsWellFormed(std::size_t codeSize, const Analysis& an, const std::uintptr_t* stack,
                            std::size_t depth, const char16_t* attemptStart)
{
    if (depth == 0 || stack[0] != 1)
        return false;
    const std::uintptr_t entry = stack[depth - 1];
    if (entry & kLoopFrame) {
        const std::uintptr_t k = entry & ~kLoopFrame;
        if (k >= an.fastLoops.size() || depth < 3)
            return false;
        const FastLoop& loop = an.fastLoops[k];
        const std::uintptr_t count = stack[depth - 2];
        const auto* start = reinterpret_cast<const char16_t*>(stack[depth - 3]);
        return !loop.possessive && count >= 1 && count <= loop.maxCount && start >= attemptStart;
    }
    if (entry & kLazyFrame) {
        const std::uintptr_t k = entry & ~kLazyFrame;
        return k < an.lazyLoops.size() && depth >= 2 &&
               reinterpret_cast<const char16_t*>(stack[depth - 2]) >= attemptStart;
    }
    return entry < codeSize;
}
#endif

} // namespace

} // namespace pattern_internal

using namespace pattern_internal;

MatchState::MatchState() : stack_(new (std::nothrow) std::uintptr_t[256]), stackSize_(stack_ ? 256 : 0) {}

// Out of line: the stack grows a few times per run at most, and the matcher's loop stays smaller without it.
//
// Why a cap proportional to text and program is enough: every loop pass must consume before the loop
// goes round again, so between two units consumed the code runs each instruction at most a few times,
// and each instruction pushes at most one entry (a counted or scanned loop's frame stands for a whole
// loop). The entries a Match holds are thus bounded by a small multiple of program size times text
// length; a stack that outgrows that is not making progress, and the cap ends it instead of memory.
[[gnu::noinline]] bool MatchState::growStack(std::size_t needed)
{
    if (stackCap_ == 0 && needed > kMinStackEntries) {
        std::size_t units = 0;
        while (capText_[units] != 0)
            ++units;
        const std::size_t perUnit = kStackEntriesPerUnitAndInstruction * capProgramSize_;
        stackCap_ = units + 1 > (kMaxStackEntries - kMinStackEntries) / perUnit
                        ? kMaxStackEntries
                        : kMinStackEntries + perUnit * (units + 1);
    }
    if (stackCap_ != 0 && needed > stackCap_) {
        stackLimitReached_ = true;
        return false;
    }
    // The size becomes twice the new depth plus two, keeping the entries, but no more than the cap allows.
    std::size_t size = 2 * needed + 2;
    if (stackCap_ != 0 && size > stackCap_ + 1)
        size = stackCap_ + 1;
    std::unique_ptr<std::uintptr_t[]> bigger(new (std::nothrow) std::uintptr_t[size]);
    if (!bigger) {
        stackLimitReached_ = true;
        return false;
    }
    for (std::size_t k = 0; k < stackSize_; ++k)
        bigger[k] = stack_[k];
    stack_ = std::move(bigger);
    stackSize_ = size;
    return true;
}

[[gnu::noinline]] bool MatchState::stopRequested(std::int64_t& budget)
{
    budget = kCancelCheckInterval;
    cancelled_ = cancel_ && cancel_->load(std::memory_order_relaxed);
    return cancelled_;
}

void MatchState::resetMemo(const char16_t* base, std::size_t columns)
{
    memoBase_ = base;
    memoChunkWords_ = columns * (kMemoChunk / 64);
    memoChunks_.clear();
    memoBits_.clear();
}

inline bool MatchState::markState(std::uint32_t column, const char16_t* p)
{
    const auto offset = static_cast<std::size_t>(p - memoBase_);
    const std::size_t chunk = offset >> kMemoChunkShift;
    std::uint32_t index = chunk < memoChunks_.size() ? memoChunks_[chunk] : 0;
    if (index == 0) {
        index = addMemoChunk(chunk);
        if (index == 0)
            return true; // no room to remember: the state runs as without the memo
    }
    std::uint64_t& word = memoBits_[(index - 1) * memoChunkWords_ + column * (kMemoChunk / 64) +
                                    ((offset & (kMemoChunk - 1)) >> 6)];
    const std::uint64_t bit = std::uint64_t{1} << (offset & 63);
    if (word & bit)
        return false;
    word |= bit;
    return true;
}

// Out of line: a Match reaches a new chunk of positions once per kMemoChunk positions at most.
[[gnu::noinline]] std::uint32_t MatchState::addMemoChunk(std::size_t chunk)
{
    if ((memoBits_.size() + memoChunkWords_) * sizeof(std::uint64_t) > kMaxMemoBytes)
        return 0;
    try {
        if (chunk >= memoChunks_.size())
            memoChunks_.resize(chunk + 1, 0);
        memoBits_.resize(memoBits_.size() + memoChunkWords_, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    memoChunks_[chunk] = static_cast<std::uint32_t>(memoBits_.size() / memoChunkWords_);
    return memoChunks_[chunk];
}

template <bool Fold, bool Memo>
PatternProgram::RunEnd PatternProgram::run(const char16_t* text, MatchState& state, bool resume) const
{
    const PatternInstruction* const code = instructions_.data();
    const Analysis& an = *analysis_;
    const StartFilter* const filter = an.startFilter.get();
    MatchState::Capture* const caps = state.captures_.data();
    std::uintptr_t* const slots = state.slots_.data();
    std::uintptr_t* stack = state.stack_.get();
    std::size_t size = state.stackSize_;
    const std::uint64_t failureLimit = state.failureLimit_;
    const bool memoLater = !Memo && an.memoRule == MemoRule::On && an.memoMode == PatternMemo::OnDemand &&
                           !an.memoPassSlot.empty();
    // A Match can run long by failing often, and also without failing (a long text matched pass by pass),
    // so failures, loop passes and scanned units all spend this.
    std::int64_t cancelBudget = kCancelCheckInterval;

    const auto unit = [](const char16_t* at) { return Fold ? foldUnit(*at) : *at; };
    // The lead loop's number when it is a scanned loop, whose frame says where it stopped.
    const std::uintptr_t leadLazy = an.leadLoop != kNone && code[an.leadLoop].kind == PatternOp::PushPosition
                                        ? an.aux[an.leadLoop] - 1
                                        : kNone;
    // The state of memo column `column` at `at`, met for the first time (true) or again (false). Only a
    // state whose innermost loop pass has consumed is remembered (see pattern_analysis.cpp).
    const auto firstVisit = [&](std::uint32_t column, const char16_t* at) {
        const std::uint32_t pass = an.memoPassSlot[column];
        return (pass != kNone && slots[pass] == reinterpret_cast<std::uintptr_t>(at)) ||
               state.markState(column, at);
    };

    const RequiredLiteral* const required = an.required.get();
    RequiredLiteral::Cache literalCache;
    // Every attempt starts where the start filter allows (see possibleStart), so with a literal filter the
    // literal is in place there.
    const std::uint32_t literalEntry =
        filter && filter->mode == StartFilter::Mode::Literal && filter->entry > 2 ? filter->entry : 0;
    const auto possibleStart = [&](const char16_t* at) {
        return pattern_internal::possibleStart(filter, required, literalCache, at);
    };

    // A scanned loop's head at a position that a pass reached by consuming.
    const auto lazyHead = [&state](const LazyLoop& loop) {
        return [&state, &loop](const char16_t* at) {
            return loop.memoColumn == kNone || state.markState(loop.memoColumn, at);
        };
    };

    // Failures are counted one by one and looked at every kCheckEvery: the failure limit, and whether an
    // OnDemand Match has failed so much more often than the text it covered explains that remembering
    // states will pay.
    constexpr std::uint64_t kCheckEvery = 4096;
    constexpr std::uint64_t kMemoAfterFailures = 4 * kCheckEvery;
    constexpr std::uint64_t kMemoFailuresPerUnit = 32;

    const char16_t* r;
    const char16_t* p;
    const char16_t* leadEnd;
    std::uint32_t i;
    std::size_t depth;
    std::uint64_t failures;
    std::uint64_t nextCheck;
    if (resume) {
        const MatchState::Suspended& saved = state.suspended_;
        r = saved.start;
        p = saved.at;
        leadEnd = saved.leadEnd;
        depth = saved.depth;
        failures = saved.failures;
        nextCheck = std::min(failureLimit, failures + kCheckEvery);
        i = 0;
        goto takeFailure;
    }
    failures = 0;
    nextCheck = std::min(failureLimit, kCheckEvery);
    r = text;
    if (filter || required) {
        // Both exist only for programs that consume before they accept, so an empty text or a text with
        // no possible start has no match.
        r = possibleStart(r);
        if (*r == 0)
            return RunEnd::NoMatch;
    }

attempt:
    leadEnd = nullptr;
    p = r;
    depth = 0;
    state.matchStart_ = p;
    i = 0;

#define TOLVANE_PUSH(value)                                                                                  \
    do {                                                                                                     \
        if (depth + 1 >= size) {                                                                             \
            if (!state.growStack(depth + 1))                                                                 \
                return RunEnd::NoMatch;                                                                      \
            stack = state.stack_.get();                                                                      \
            size = state.stackSize_;                                                                         \
        }                                                                                                    \
        stack[depth++] = static_cast<std::uintptr_t>(value);                                                 \
    } while (0)

    if (literalEntry != 0) {
        // Instruction 0 would push its return index and go on at 2, whose Char instructions up to the entry
        // spell the first units of the literal that the start filter found at r.
#if TOLVANE_ENGINE_CHECKING
        for (std::uint32_t k = 2; k < literalEntry; ++k)
            TOLVANE_ENGINE_CHECK(unit(r + (k - 2)) == code[k].operand);
#endif
        TOLVANE_PUSH(1);
        p = r + (literalEntry - 2);
        i = literalEntry;
    }

    for (;;) {
        // Assigned, not initialised, so that a resumed Match may jump past it to takeFailure.
        PatternInstruction in;
        in = code[i];
        if constexpr (Memo) {
            const std::uint32_t column = an.memoColumn[i];
            if (column != kNone && !firstVisit(column, p))
                goto fail;
        }
        switch (in.kind) {
        case PatternOp::NoOp:
            ++i;
            continue;
        case PatternOp::CaptureStart:
            caps[in.operand].start = p;
            ++i;
            continue;
        case PatternOp::CaptureEnd:
            caps[in.operand].end = p;
            ++i;
            continue;
        case PatternOp::Char:
            if (in.operand != 0) {
                if (unit(p) == in.operand) {
                    ++p;
                    ++i;
                    continue;
                }
            } else if (*p == 0) {
                ++i;
                continue;
            }
            break;
        case PatternOp::AnyChar:
            if (*p != 0) {
                ++p;
                ++i;
                continue;
            }
            break;
        case PatternOp::InRanges:
        case PatternOp::NotInRanges:
            if (!unitTest<Fold>(code, an, i, p))
                break;
            ++p;
            i = in.operand;
            continue;
        case PatternOp::Jump:
            // Only a loop's pass jumps back.
            if (in.operand < i && --cancelBudget <= 0 && state.stopRequested(cancelBudget))
                return RunEnd::NoMatch;
            i = in.operand;
            continue;
        case PatternOp::PushPosition:
            if (an.aux[i] != 0) {
                // A scanned loop: try the continuation first at the first position it can begin, and leave
                // a frame that moves on to the next such position on failure.
                const LazyLoop& loop = an.lazyLoops[an.aux[i] - 1];
                const char16_t* stop = p;
                const char16_t* q = lazyScan<Fold, Memo>(code, an, loop, p, lazyHead(loop), stop);
                if (!q) {
                    if (i == an.leadLoop)
                        leadEnd = stop;
                    break;
                }
                cancelBudget -= q - p;
                TOLVANE_PUSH(reinterpret_cast<std::uintptr_t>(q));
                TOLVANE_PUSH(kLazyFrame | (an.aux[i] - 1));
                p = q;
                i = loop.after;
                continue;
            }
            TOLVANE_PUSH(reinterpret_cast<std::uintptr_t>(p));
            ++i;
            continue;
        case PatternOp::PopPosition:
            p = reinterpret_cast<const char16_t*>(stack[--depth]);
            ++i;
            continue;
        case PatternOp::Call:
            TOLVANE_PUSH(i + 1);
            i = in.operand;
            continue;
        case PatternOp::Backtrack:
            break;
        case PatternOp::PushSlot:
            if (an.aux[i] != 0) {
                // A counted loop: take as many units as the test allows, then leave one frame that gives
                // them back one by one on failure, as the passes' own frames would.
                const FastLoop& loop = an.fastLoops[an.aux[i] - 1];
                const char16_t* q = p;
                std::uint32_t count = 0;
                if (Memo && loop.memoColumn != kNone && loop.maxCount == UINT32_MAX) {
                    // Each unit taken ends a pass, after which the stepped loop would run its head again
                    // at the next position, in a pass that has consumed; where that state failed before,
                    // so does everything the loop could still do from there.
                    while (unitTest<Fold>(code, an, loop.operand, q) &&
                           state.markState(loop.memoColumn, q + 1)) {
                        ++q;
                        ++count;
                    }
                } else {
                    q = takeLoop<Fold>(code, an, loop, p);
                    count = static_cast<std::uint32_t>(q - p);
                }
                if (i == an.leadLoop)
                    leadEnd = q;
                cancelBudget -= count;
                if (count != 0 && !loop.possessive) {
                    TOLVANE_PUSH(reinterpret_cast<std::uintptr_t>(p));
                    TOLVANE_PUSH(count);
                    TOLVANE_PUSH(kLoopFrame | (an.aux[i] - 1));
                }
                p = q;
                i = loop.after;
                continue;
            }
            TOLVANE_PUSH(slots[in.operand]);
            ++i;
            continue;
        case PatternOp::PopSlot:
            slots[in.operand] = stack[--depth];
            ++i;
            continue;
        case PatternOp::SlotFromPosition:
            slots[in.operand] = reinterpret_cast<std::uintptr_t>(p);
            ++i;
            continue;
        case PatternOp::SlotFromDepth:
            slots[in.operand] = depth;
            ++i;
            continue;
        case PatternOp::PositionFromSlot:
            p = reinterpret_cast<const char16_t*>(slots[in.operand]);
            ++i;
            continue;
        case PatternOp::DepthFromSlot:
            // The slot was set by this lookahead's own SlotFromDepth at a depth that is still below.
            TOLVANE_ENGINE_CHECK(slots[in.operand] <= depth);
            if (slots[in.operand] < depth)
                depth = slots[in.operand];
            ++i;
            continue;
        case PatternOp::RequireProgress:
            if (reinterpret_cast<std::uintptr_t>(p) == slots[in.operand])
                break;
            ++i;
            continue;
        case PatternOp::BackReference: {
            const MatchState::Capture& c = caps[in.operand];
            // Unset, or inverted (the group is being matched again on a later pass): the empty text.
            const std::size_t length = c.start && c.end && c.end > c.start ? c.end - c.start : 0;
            std::size_t k = 0;
            // Captured units are never the terminator, so a comparison stops at the text's end.
            while (k < length && unit(p + k) == unit(c.start + k))
                ++k;
            if (k < length)
                break;
            p += length;
            ++i;
            continue;
        }
        case PatternOp::GiveUp:
            return RunEnd::NoMatch;
        case PatternOp::TryNextStart:
            r = nextAttempt(filter, required, literalCache, r, leadEnd);
            if (*r == 0)
                return RunEnd::NoMatch;
            goto attempt;
        case PatternOp::Accept:
            state.matchEnd_ = p;
            return RunEnd::Matched;
        case PatternOp::PushCapture:
            TOLVANE_PUSH(reinterpret_cast<std::uintptr_t>(caps[in.operand].start));
            TOLVANE_PUSH(reinterpret_cast<std::uintptr_t>(caps[in.operand].end));
            ++i;
            continue;
        case PatternOp::PopCapture:
            caps[in.operand].end = reinterpret_cast<const char16_t*>(stack[--depth]);
            caps[in.operand].start = reinterpret_cast<const char16_t*>(stack[--depth]);
            ++i;
            continue;
        }
        // Failure: the top entry is an instruction index or one of the loop frames above.
    fail:
        TOLVANE_ENGINE_CHECK(failureTopIsWellFormed(instructions_.size(), an, stack, depth, r));
        if (depth == 0)
            return RunEnd::NoMatch;
        if (++failures == nextCheck) {
            if (failures >= failureLimit) {
                state.failureLimitReached_ = true;
                return RunEnd::NoMatch;
            }
            if (memoLater && failures >= kMemoAfterFailures &&
                failures / kMemoFailuresPerUnit > static_cast<std::uint64_t>(r - text)) {
                state.suspended_ = MatchState::Suspended{r, p, leadEnd, depth, failures};
                return RunEnd::StartMemo;
            }
            nextCheck = std::min(failureLimit, failures + kCheckEvery);
        }
        if (--cancelBudget <= 0 && state.stopRequested(cancelBudget))
            return RunEnd::NoMatch;
    takeFailure:
        const std::uintptr_t entry = stack[--depth];
        if (entry & kLazyFrame) {
            const LazyLoop& loop = an.lazyLoops[entry & ~kLazyFrame];
            const char16_t* q = reinterpret_cast<const char16_t*>(stack[depth - 1]);
            const char16_t* const from = q;
            const char16_t* stop = q;
            // Past q the stepped loop would run its head again, in a pass that has consumed.
            q = unitTest<Fold>(code, an, loop.operand, q) && (stop = q + 1, !Memo || lazyHead(loop)(q + 1))
                    ? lazyScan<Fold, Memo>(code, an, loop, q + 1, lazyHead(loop), stop)
                    : nullptr;
            if (!q) {
                if ((entry & ~kLazyFrame) == leadLazy)
                    leadEnd = stop;
                --depth;
                goto fail;
            }
            cancelBudget -= q - from;
            stack[depth - 1] = reinterpret_cast<std::uintptr_t>(q);
            ++depth;
            p = q;
            i = loop.after;
            continue;
        }
        if (entry & kLoopFrame) {
            const FastLoop& loop = an.fastLoops[entry & ~kLoopFrame];
            const std::uintptr_t count = stack[depth - 1] - 1;
            p = reinterpret_cast<const char16_t*>(stack[depth - 2]) + count;
            if (count == 0) {
                depth -= 2;
            } else {
                stack[depth - 1] = count;
                ++depth;
            }
            i = loop.after;
            continue;
        }
        i = static_cast<std::uint32_t>(entry);
    }
#undef TOLVANE_PUSH
}

template <bool Fold>
PatternProgram::RunEnd PatternProgram::runOnePass(const char16_t* text, MatchState& state) const
{
    const PatternInstruction* const code = instructions_.data();
    const Analysis& an = *analysis_;
    const StartFilter* const filter = an.startFilter.get();
    const RequiredLiteral* const required = an.required.get();
    RequiredLiteral::Cache literalCache;
    MatchState::Capture* const caps = state.captures_.data();
    const OnePassStep* const first = an.onePass.data() + an.onePassEntry;
    const OnePassStep* const last = an.onePass.data() + an.onePass.size();
    const bool oneStart = code[1].kind == PatternOp::GiveUp;
    std::uint64_t failures = 0;
    std::int64_t cancelBudget = kCancelCheckInterval;
    // The loop whose end the start filter's scan finds with the attempt's start (Analysis::onePassRunStep),
    // and that end; null while unknown (an attempt whose start another scan found).
    const OnePassStep* const runStep =
        an.onePassRunStep != kNone ? an.onePass.data() + an.onePassRunStep : nullptr;
    const char16_t* runEnd = nullptr;
    const auto scanWithRun = [&](const char16_t* at) {
        return filter->mode == StartFilter::Mode::Ranges
                   ? scanRun(at, filter->ranges, runEnd)
                   : filter->literal.findThenStop(at, an.onePassStop, runEnd);
    };

    // The first attempt begins where the start filter allows. The required literal's scan can cost as much
    // as an attempt (it looks for the closing quote that the attempt's loop finds anyway), so it is asked
    // only once an attempt has failed: an attempt at a start it would skip fails and changes nothing.
    const char16_t* r = runStep ? scanWithRun(text) : filter ? filter->scan(text) : text;
    if ((filter || required) && *r == 0)
        return RunEnd::NoMatch;
    for (;;) {
        // The steps skipped at entry are tests of one unit each, passed by the unit or literal found at r.
        const char16_t* p = r + an.onePassEntry;
        const char16_t* leadEnd = nullptr;
        const OnePassStep* step = first;
        for (; step != last; ++step) {
            // Tested in turn rather than switched on: a pattern's steps come in the same order every attempt,
            // which conditional branches predict better than one indirect jump.
            const OnePassStep::Kind kind = step->kind;
            if (kind == OnePassStep::Kind::Test) {
                // Units beyond ASCII are never folded.
                if (*p < 128 ? !((step->ascii.bits[*p >> 6] >> (*p & 63)) & 1)
                             : !takesUnit(code, step->at, *p))
                    goto failed;
                ++p;
            } else if (kind == OnePassStep::Kind::Loop) {
                const char16_t* q = step == runStep && runEnd
                                        ? runEnd
                                        : takeLoop<Fold>(code, an, an.fastLoops[step->operand], p);
                if (step->at == an.leadLoop)
                    leadEnd = q;
                cancelBudget -= q - p;
                p = q;
            } else if (kind == OnePassStep::Kind::CaptureStart) {
                caps[step->operand].start = p;
            } else if (kind == OnePassStep::Kind::CaptureEnd) {
                caps[step->operand].end = p;
            } else if (*p != 0) { // End
                goto failed;
            }
        }
        state.matchStart_ = r;
        state.matchEnd_ = p;
        return RunEnd::Matched;
    failed:
        // The code's failure would restore the captures saved before the attempt, all unset.
        for (const OnePassStep* done = first; done != step; ++done) {
            if (done->kind == OnePassStep::Kind::CaptureStart || done->kind == OnePassStep::Kind::CaptureEnd)
                caps[done->operand] = MatchState::Capture{};
        }
        if (oneStart)
            return RunEnd::NoMatch;
        if (++failures >= state.failureLimit_) {
            state.failureLimitReached_ = true;
            return RunEnd::NoMatch;
        }
        if (--cancelBudget <= 0 && state.stopRequested(cancelBudget))
            return RunEnd::NoMatch;
        if (runStep && !required) {
            r = scanWithRun(pastFailedAttempt(r, leadEnd));
        } else {
            r = nextAttempt(filter, required, literalCache, r, leadEnd);
            runEnd = nullptr;
        }
        if (*r == 0)
            return RunEnd::NoMatch;
    }
}

bool PatternProgram::Match(const char16_t* text, MatchState& state, const char16_t** resume) const
{
    if (!text || instructions_.empty() || !state.stack_)
        return false;
    const Analysis& an = *analysis_;
    // One pass uses no slots. A run of matches keeps the sizes, so that only the first Match allocates.
    const bool onePass = !an.onePass.empty();
    try {
        if (state.captures_.size() != captureCount_)
            state.captures_.resize(captureCount_);
        if (!onePass && state.slots_.size() != slotCount_)
            state.slots_.resize(slotCount_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::fill(state.captures_.begin(), state.captures_.end(), MatchState::Capture{});
    if (!onePass)
        std::fill(state.slots_.begin(), state.slots_.end(), 0);
    state.captureCount_ = captureCount_;
    state.failureLimitReached_ = false;
    state.cancelled_ = false;
    state.stackLimitReached_ = false;
    state.stackCap_ = state.stackLimit_;
    state.capText_ = text;
    state.capProgramSize_ = instructions_.size();
    RunEnd end;
    if (onePass && an.onePassRunStep == an.onePassEntry && an.onePassEntry + 1 == an.onePass.size() &&
        an.startFilter->mode == StartFilter::Mode::Ranges) {
        // The whole match is the run that the start filter's scan finds: nothing else to test or set.
        const char16_t* runEnd = nullptr;
        const char16_t* start = scanRun(text, an.startFilter->ranges, runEnd);
        state.matchStart_ = start;
        state.matchEnd_ = runEnd;
        end = *start ? RunEnd::Matched : RunEnd::NoMatch;
    } else if (onePass) {
        end = caseSensitive_ ? runOnePass<false>(text, state) : runOnePass<true>(text, state);
    } else if (an.memoRule == MemoRule::On && !an.memoPassSlot.empty()) {
        state.resetMemo(text, an.memoPassSlot.size());
        if (an.memoMode == PatternMemo::Always)
            end = caseSensitive_ ? run<false, true>(text, state, false) : run<true, true>(text, state, false);
        else
            end =
                caseSensitive_ ? run<false, false>(text, state, false) : run<true, false>(text, state, false);
        if (end == RunEnd::StartMemo)
            end = caseSensitive_ ? run<false, true>(text, state, true) : run<true, true>(text, state, true);
    } else {
        end = caseSensitive_ ? run<false, false>(text, state, false) : run<true, false>(text, state, false);
    }
    const bool found = end == RunEnd::Matched;
    if (found && resume)
        *resume = state.matchEnd_;
    return found;
}
