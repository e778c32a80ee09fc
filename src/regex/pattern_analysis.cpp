// The analysis: what the matcher may skip or shortcut in a compiled program without changing any result.
//
// Invariants:
// - The analysis reads the instructions and the emitter's LoopFacts and writes only its Analysis; the
//   program's code is never changed, and every shortcut found here must give the matcher exactly the
//   result the plain code gives (tests and the fuzz target compare the two).
// - Loops are taken from the LoopFacts. The analysis never recognises a loop by the shape of its code;
//   it reads only a loop's operand unit test and the code that follows the loop.
// - A start filter exists only when every way from instruction 2 consumes a unit before it can accept
//   and touches nothing that outlives a failed start (a lookahead's slots and captures, a backreference).
//   Then a start whose unit no first consuming test takes fails without a trace and may be skipped.
// - In a case-insensitive program the code holds folded units, so the sets found hold folded values; the
//   start filter's table is widened to the text's A to Z before the matcher uses it.
//
// The shortcuts stay in one file, though it runs past 600 lines: each one's proof rests on the same walks
// over the code after a loop (what can follow, what is required), and reading them side by side is how a
// change to one is checked against the others.

#include <algorithm>
#include <utility>

#include "regex/pattern_internal.h"

namespace pattern_internal {

namespace {

using UnitRange = std::pair<std::uint32_t, std::uint32_t>;

// The units (not the terminator) that none of `ranges` holds.
std::vector<UnitRange> complement(const std::vector<UnitRange>& ranges)
{
    std::vector<UnitRange> out;
    std::uint32_t next = 1;
    for (const auto& [low, high] : ranges) {
        if (low > next)
            out.emplace_back(next, low - 1);
        next = std::max(next, high + 1);
    }
    if (next <= 0xFFFF)
        out.emplace_back(next, 0xFFFF);
    return out;
}

// The units (other than the terminator) that the unit test at `at` takes, as sorted disjoint ranges; in a
// case-insensitive program these are the folded values it takes.
std::vector<UnitRange> unitRanges(const std::vector<PatternInstruction>& code, std::uint32_t at)
{
    const PatternInstruction in = code[at];
    if (in.kind == PatternOp::Char)
        return {{in.operand, in.operand}};
    if (in.kind == PatternOp::AnyChar)
        return {{1, 0xFFFF}};
    std::vector<UnitRange> pairs;
    for (std::uint32_t k = at + 1; k + 1 < in.operand; k += 2)
        pairs.emplace_back(code[k].operand, code[k + 1].operand);
    std::sort(pairs.begin(), pairs.end());
    std::vector<UnitRange> merged;
    for (const auto& r : pairs) {
        if (!merged.empty() && r.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    if (in.kind == PatternOp::InRanges) {
        if (!merged.empty() && merged.front().first == 0)
            merged.front().first = 1;
        if (!merged.empty() && merged.front().first > merged.front().second)
            merged.erase(merged.begin());
        return merged;
    }
    return complement(merged);
}

bool disjoint(const std::vector<UnitRange>& a, const std::vector<UnitRange>& b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].second < b[j].first)
            ++i;
        else if (b[j].second < a[i].first)
            ++j;
        else
            return false;
    }
    return true;
}

bool sameUnitTest(const std::vector<PatternInstruction>& code, std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t length = unitTestEnd(code, a) - a;
    if (code[a].kind != code[b].kind || unitTestEnd(code, b) - b != length)
        return false;
    if (!isClassTest(code[a]))
        return code[a].operand == code[b].operand;
    for (std::uint32_t k = 1; k < length; ++k) {
        if (code[a + k].operand != code[b + k].operand)
            return false;
    }
    return true;
}

// The first instruction from `at` on that is not the entry of a capture or of a group: a PushCapture or
// CaptureStart, or a group's Call whose restore point only restores and fails on. None of these consume
// or can fail, so what every attempt meets first is found past them.
std::uint32_t skipGroupEntries(const std::vector<PatternInstruction>& code, std::uint32_t at)
{
    for (;;) {
        const PatternInstruction in = code[at];
        if (in.kind == PatternOp::PushCapture || in.kind == PatternOp::CaptureStart) {
            ++at;
        } else if (in.kind == PatternOp::Call && (code[at + 1].kind == PatternOp::Backtrack ||
                                                  (code[at + 1].kind == PatternOp::PopCapture &&
                                                   code[at + 2].kind == PatternOp::Backtrack))) {
            at = in.operand;
        } else {
            return at;
        }
    }
}

// A rough share per thousand of each unit in web text, to pick the unit of a literal to look for first.
int unitFrequency(char16_t c)
{
    static const int kLetters[26] = {60, 12, 28, 30, 90, 20, 17, 40, 55, 1,  6, 35, 22,
                                     55, 60, 18, 1,  50, 50, 65, 25, 9,  15, 2, 14, 1};
    if (c >= u'a' && c <= u'z')
        return kLetters[c - u'a'];
    if (c >= u'A' && c <= u'Z')
        return 5;
    if (c >= u'0' && c <= u'9')
        return 10;
    switch (c) {
    case u' ':
    case u'\n':
    case u'\t':
        return 150;
    case u'<':
    case u'>':
    case u'"':
    case u'=':
    case u'/':
        return 20;
    case u'.':
        return 15;
    default:
        return c < 0x80 ? 3 : 1;
    }
}

// A text unit A to Z is tested as its folded value: `table`, holding folded values, takes one when it takes
// that value.
void widenToTextCase(UnitTable& table)
{
    for (char16_t u = u'A'; u <= u'Z'; ++u) {
        table.clear(u);
        if (table.has(static_cast<char16_t>(u + 32)))
            table.set(u);
    }
}

void makeAsciiSets(const std::vector<PatternInstruction>& code, Analysis& an)
{
    for (std::uint32_t at = 0; at < code.size(); ++at) {
        if (!isClassTest(code[at]))
            continue;
        AsciiSet set{{0, 0}};
        for (char16_t u = 1; u < 128; ++u) {
            if (takesUnit(code.data(), at, u))
                set.bits[u >> 6] |= std::uint64_t{1} << (u & 63);
        }
        an.aux[at] = static_cast<std::uint32_t>(an.asciiSets.size());
        an.asciiSets.push_back(set);
    }
}

// Walks every way from instruction 2 up to its first consuming test and collects what those tests take.
// Returns null, with the reason in `an`, when some way can accept or begin with any unit, or meets what
// a later start could see.
std::unique_ptr<StartFilter> findStartUnits(const std::vector<PatternInstruction>& code, Analysis& an)
{
    auto filter = std::make_unique<StartFilter>();
    std::vector<bool> seen(code.size(), false);
    std::vector<std::uint32_t> work{2};
    // Chains of classes can be long; past this many the filter is not worth its cost.
    std::size_t classesLeft = 4096;
    const auto blocked = [&](std::uint32_t at) {
        an.startRule = StartRule::Blocked;
        an.startBlocker = at;
        return nullptr;
    };
    while (!work.empty()) {
        const std::uint32_t at = work.back();
        work.pop_back();
        if (seen[at])
            continue;
        seen[at] = true;
        const PatternInstruction in = code[at];
        switch (in.kind) {
        case PatternOp::Char:
            if (in.operand == 0) {
                work.push_back(at + 1); // consumes nothing: may accept at the terminator
                break;
            }
            filter->set(static_cast<char16_t>(in.operand));
            break;
        case PatternOp::InRanges:
        case PatternOp::NotInRanges:
            if (classesLeft-- == 0)
                return blocked(kNone);
            for (const auto& [low, high] : unitRanges(code, at))
                filter->setRange(low, high);
            break;
        case PatternOp::Jump:
            work.push_back(in.operand);
            break;
        case PatternOp::Call:
            work.push_back(in.operand);
            work.push_back(at + 1); // every return path restores the position or fails
            break;
        case PatternOp::Backtrack:
        case PatternOp::GiveUp:
        case PatternOp::TryNextStart:
            break;
        case PatternOp::NoOp:
        case PatternOp::PushPosition:
        case PatternOp::PopPosition:
        case PatternOp::PositionFromSlot: // a greedy loop's way back to a pass's start; a lookahead's
                                          // comes only after its SlotFromDepth, which stops the walk
        case PatternOp::PushSlot:
        case PatternOp::PopSlot:
        case PatternOp::SlotFromPosition:
        case PatternOp::RequireProgress:
        case PatternOp::PushCapture:
        case PatternOp::PopCapture:
        case PatternOp::CaptureStart:
        case PatternOp::CaptureEnd:
            work.push_back(at + 1);
            break;
        case PatternOp::AnyChar:
        case PatternOp::Accept:
        case PatternOp::BackReference:
        case PatternOp::SlotFromDepth:
        case PatternOp::DepthFromSlot:
            // Any unit, an empty match, or a lookahead whose captures would outlive a failed start.
            return blocked(at);
        }
    }
    return filter;
}

void analyseStarts(const std::vector<PatternInstruction>& code, bool caseSensitive, Analysis& an)
{
    if (code[1].kind == PatternOp::GiveUp) {
        an.startRule = StartRule::FirstOnly; // one start only: nothing to skip
        return;
    }
    std::unique_ptr<StartFilter> filter = findStartUnits(code, an);
    if (!filter)
        return;
    if (!caseSensitive)
        widenToTextCase(filter->table); // the table holds folded values so far
    std::vector<char16_t> units;
    for (std::uint32_t w = 0; w < filter->table.bits.size() && units.size() < 3; ++w) {
        for (std::uint64_t bits = filter->table.bits[w]; bits != 0 && units.size() < 3; bits &= bits - 1)
            units.push_back(static_cast<char16_t>(w * 64 + __builtin_ctzll(bits)));
    }
    if (units.size() == 1) {
        filter->mode = StartFilter::Mode::One;
        filter->first = filter->second = units[0];
    } else if (units.size() == 2) {
        filter->mode = StartFilter::Mode::Two;
        filter->first = units[0];
        filter->second = units[1];
    } else {
        filter->ranges = RangeSet::of(filter->table);
        if (filter->ranges.count != 0)
            filter->mode = StartFilter::Mode::Ranges;
    }
    filter->set(0);
    // A literal that every match begins with: the units of Char instructions in a row, looking through
    // capture and group entries, whose failure paths only restore and fail on.
    std::u16string literal;
    for (std::uint32_t at = skipGroupEntries(code, 2);
         code[at].kind == PatternOp::Char && code[at].operand != 0; at = skipGroupEntries(code, at + 1))
        literal.push_back(static_cast<char16_t>(code[at].operand));
    if (literal.size() >= 2) {
        filter->mode = StartFilter::Mode::Literal;
        filter->literal = LiteralFinder(literal, !caseSensitive);
        // The Char instructions at the very start only test units the literal holds: an attempt that
        // begins where the literal was found passes them, and they change nothing else.
        while (filter->entry - 2 < literal.size() && code[filter->entry].kind == PatternOp::Char &&
               code[filter->entry].operand != 0)
            ++filter->entry;
    }
    an.startRule = StartRule::Filtered;
    an.startFilter = std::move(filter);
}

// How many lookahead operands hold each instruction, from the change at each operand's ends.
std::vector<std::uint32_t> lookaheadDepths(const std::vector<PatternInstruction>& code,
                                           const CodeFacts& facts)
{
    std::vector<std::uint32_t> depths(code.size() + 1, 0);
    for (const auto& [first, end] : facts.lookaheadBodies) {
        ++depths[first];
        --depths[end];
    }
    for (std::uint32_t at = 1; at < code.size(); ++at)
        depths[at] += depths[at - 1];
    return depths;
}

// A capture inside a lookahead's operand keeps what it set when the operand matched, after the
// lookahead's saves are dropped: a failed attempt can leave it for later ones to see.
void findCaptureInLookahead(const std::vector<PatternInstruction>& code, const CodeFacts& facts, Analysis& an)
{
    if (facts.lookaheadBodies.empty())
        return;
    const std::vector<std::uint32_t> depths = lookaheadDepths(code, facts);
    for (std::uint32_t at = 0; at < code.size(); ++at) {
        const PatternOp op = code[at].kind;
        if (depths[at] > 0 && (op == PatternOp::CaptureStart || op == PatternOp::CaptureEnd)) {
            an.captureInLookahead = at;
            return;
        }
    }
}

// The memo, and why remembering failed states changes no result.
//
// Call the run from a state (instruction i, position p, with whatever slots, captures and stack) all
// that the matcher does from there until it accepts or fails into an entry that was on the stack
// before. The memo marks (i, p) when a run from it begins; meeting the mark again, the matcher fails at
// once instead of running from there a second time. That is sound because:
//
// 1. The first run has failed by then. A Match that accepts ends, so the mark is met again after the
//    first run failed, or inside it. Not inside it: positions within a run never fall below p (they
//    move back only to positions saved within it, or to the start of a lookahead begun within it), and
//    the code leads from i back to i only through a loop's jump back to its head, which a pass takes
//    only after consuming. So within the run i comes back at later positions only, or at p in a new pass
//    of a loop around i that began at p; such a state is not checked (see 2).
// 2. A second run would fail too: what it reads either is what the first saw, or can only spare it
//    work that fails.
//    - The text, from p on.
//    - Captures: only a backreference and Accept read them; with a backreference the memo is off, and
//      neither run accepts.
//    - Slots: a lookahead writes its two before reading them, and no point lies inside a lookahead's
//      operand, so those are the run's own. Loops begun within the run wrote theirs. For the passes
//      that hold i, begun before, the run meets their progress tests at positions >= p. The memo checks
//      and marks a state only when the innermost pass around i has consumed (its start slot is not p),
//      and then all the outer ones have too, so no test against a pass's start can fail in the run.
//      What is left is the test of a greedy pass against its latest ending e (pattern_compile.cpp), which
//      fails where the pass ends at e again. The pass went on from e before, in the same enclosing
//      passes, and that went on to fail; so the test only spares the run a way that fails. That holds by
//      induction on the passes around i, outermost first: what follows the outermost pass's end reads
//      no such slot, and what follows an inner pass's end meets only the tests of passes outside it.
//    - Counted and scanned loops keep nothing but their frames, which lie within the run.
// 3. Skipping the second run leaves nothing different behind. A failed run restores on its way out
//    every slot and capture it saved. It leaves the end of a capture around i, which every way to Accept
//    writes again first; slots of a lookahead or of loops in its operand, which are written again before
//    they are read; and captures set inside a lookahead whose operand matched, whose saves the lookahead
//    dropped. Those do outlive the run, so the memo is off when a lookahead holds a capture.
// Points inside a lookahead's operand are left out: a run from there can end with the operand matching,
// which drops the stack to the lookahead's start instead of accepting or failing.
//
// A counted or scanned loop stands for passes whose heads it does not run: at each unit it takes, the
// matcher checks and marks the head's state as the stepped loop would have met it there.
//
// Points: every loop head, every instruction a loop continues at, every join of alternatives. Each
// remembered state then runs at most once per Match, and between two of them the code runs straight
// through, so a Match's work is bounded by the program's size times the text's length.
void analyseMemo(const std::vector<PatternInstruction>& code, const CodeFacts& facts, PatternMemo mode,
                 Analysis& an)
{
    an.memoMode = mode;
    an.memoColumn.assign(code.size(), kNone);
    if (mode == PatternMemo::Off)
        return;
    for (std::uint32_t at = 0; at < code.size(); ++at) {
        if (code[at].kind == PatternOp::BackReference) {
            an.memoRule = MemoRule::Backreference;
            an.memoBlocker = at;
            return;
        }
    }
    if (an.captureInLookahead != kNone) {
        an.memoRule = MemoRule::CaptureInLookahead;
        an.memoBlocker = an.captureInLookahead;
        return;
    }
    const std::vector<std::uint32_t> inLookahead = lookaheadDepths(code, facts);
    std::vector<bool> isPoint(code.size(), false);
    for (const LoopFact& loop : facts.loops) {
        isPoint[loop.head] = true;
        isPoint[loop.after] = true;
    }
    for (std::uint32_t join : facts.joins)
        isPoint[join] = true;
    // The innermost loop pass around each point: loop operands nest, so a sweep in code order with a stack
    // of the operands still open finds it.
    std::vector<const LoopFact*> byBody;
    for (const LoopFact& loop : facts.loops)
        byBody.push_back(&loop);
    std::sort(byBody.begin(), byBody.end(), [](const LoopFact* a, const LoopFact* b) {
        return a->body != b->body ? a->body < b->body : a->bodyEnd > b->bodyEnd;
    });
    std::vector<const LoopFact*> open;
    std::size_t next = 0;
    for (std::uint32_t at = 0; at < code.size(); ++at) {
        while (!open.empty() && open.back()->bodyEnd <= at)
            open.pop_back();
        while (next < byBody.size() && byBody[next]->body <= at)
            open.push_back(byBody[next++]);
        if (!isPoint[at] || inLookahead[at] > 0)
            continue;
        an.memoColumn[at] = static_cast<std::uint32_t>(an.memoPassSlot.size());
        an.memoPassSlot.push_back(open.empty() ? kNone : open.back()->startSlot);
    }
    an.memoRule = MemoRule::On;
}

// The required literal (see RequiredLiteral): walks the straight code from instruction 2 over unit tests
// and counted or scanned loops (each leaves at one place, its continuation) to the first run of Char
// instructions after a loop. Group entries and capture ends on the way only record positions, and a
// failure through them restores what they set.
void findRequiredLiteral(const std::vector<PatternInstruction>& code, bool caseSensitive, Analysis& an)
{
    if (code[1].kind == PatternOp::GiveUp)
        return;
    auto required = std::make_unique<RequiredLiteral>();
    bool sawLoop = false;
    std::u16string literal;
    std::uint32_t at = 2;
    for (;;) {
        at = skipGroupEntries(code, at);
        const PatternInstruction in = code[at];
        if (in.kind == PatternOp::CaptureEnd) {
            ++at;
        } else if (sawLoop && in.kind == PatternOp::Char && in.operand != 0) {
            literal.push_back(static_cast<char16_t>(in.operand));
            ++at;
        } else if (!literal.empty()) {
            break;
        } else if (isUnitTest(in)) {
            required->tests.push_back(at);
            ++required->minBefore;
            at = unitTestEnd(code, at);
        } else if ((in.kind == PatternOp::PushSlot || in.kind == PatternOp::PushPosition) &&
                   an.aux[at] != 0) {
            const bool lazy = in.kind == PatternOp::PushPosition;
            required->tests.push_back(lazy ? an.lazyLoops[an.aux[at] - 1].operand
                                           : an.fastLoops[an.aux[at] - 1].operand);
            at = lazy ? an.lazyLoops[an.aux[at] - 1].after : an.fastLoops[an.aux[at] - 1].after;
            sawLoop = true;
        } else {
            return;
        }
    }
    for (std::uint32_t test : required->tests) {
        for (const auto& [low, high] : unitRanges(code, test))
            required->before.setRange(low, high);
    }
    if (!caseSensitive)
        widenToTextCase(required->before); // the ranges hold folded values
    required->everyUnit = true;
    for (std::uint32_t u = 1; u <= 0xFFFF && required->everyUnit; ++u)
        required->everyUnit = required->before.has(static_cast<char16_t>(u));
    required->finder = LiteralFinder(literal, !caseSensitive);
    if (const StartFilter* filter = an.startFilter.get()) {
        bool letters = false;
        for (char16_t u = u'a'; u <= u'z' && !letters; ++u)
            letters = filter->has(u);
        required->filterFirst =
            filter->mode == StartFilter::Mode::Literal || filter->mode == StartFilter::Mode::One ||
            filter->mode == StartFilter::Mode::Two || (filter->mode == StartFilter::Mode::Ranges && !letters);
    }
    an.required = std::move(required);
}

// The text units (not the terminator) whose value, folded in a case-insensitive program, lies in `ranges`,
// when there are at most two of them; false when there are more.
bool fewTextUnits(const std::vector<UnitRange>& ranges, bool caseSensitive, std::uint8_t& count,
                  char16_t units[2])
{
    count = 0;
    const auto add = [&](std::uint32_t u) {
        if (count == 2)
            return false;
        units[count++] = static_cast<char16_t>(u);
        return true;
    };
    for (const auto& [low, high] : ranges) {
        if (high - low >= 2)
            return false;
        for (std::uint32_t c = low; c <= high; ++c) {
            // A folded value A to Z comes from no text unit; one a to z comes from two.
            const bool upper = c >= u'A' && c <= u'Z';
            const bool lower = c >= u'a' && c <= u'z';
            if ((caseSensitive || !upper) && !add(c))
                return false;
            if (!caseSensitive && lower && !add(c - 32))
                return false;
        }
    }
    return count > 0;
}

// Counted and scanned loops, from the emitter's facts.
void analyseLoops(const std::vector<PatternInstruction>& code, bool caseSensitive, Analysis& an)
{
    for (const LoopFact& loop : an.loops) {
        if (loop.unitTest == kNone)
            continue;
        const std::uint32_t x = loop.unitTest;
        // Capture ends before the continuation's first test only record the position: a later try
        // overwrites them and a failure restores them, so both loop forms may look past them.
        std::uint32_t at = loop.after;
        while (code[at].kind == PatternOp::CaptureEnd)
            ++at;
        const PatternInstruction next = code[at];
        if (loop.form == LoopFact::Form::LazyStar) {
            LazyLoop lazy{x, loop.after, isUnitTest(next) ? at : kNone, an.memoColumn[loop.head], 0, {0, 0}};
            if (lazy.next != kNone && complement(unitRanges(code, x)).empty() &&
                !fewTextUnits(unitRanges(code, lazy.next), caseSensitive, lazy.untilCount, lazy.until))
                lazy.untilCount = 0;
            an.lazyLoops.push_back(lazy);
            an.aux[loop.head] = static_cast<std::uint32_t>(an.lazyLoops.size());
            continue;
        }
        bool possessive = false;
        if (next.kind == PatternOp::Char && next.operand == 0)
            possessive = true; // the operand never takes the terminator
        else if (next.kind == PatternOp::Accept)
            possessive = true; // the first try matches, so no unit is ever given back
        else if (isUnitTest(next))
            possessive = disjoint(unitRanges(code, x), unitRanges(code, at));
        const std::uint32_t maxCount = loop.form == LoopFact::Form::Star ? UINT32_MAX : 1;
        FastLoop fast{x, loop.after, maxCount, possessive, an.memoColumn[loop.head], 0, {0, 0}, {}};
        if (maxCount == UINT32_MAX &&
            !fewTextUnits(complement(unitRanges(code, x)), caseSensitive, fast.stopCount, fast.stops)) {
            // "." refuses the terminator alone, which every scan stops at.
            fast.stopCount = code[x].kind == PatternOp::AnyChar ? 1 : 0;
            if (fast.stopCount == 0) {
                UnitTable takes;
                for (const auto& [low, high] : unitRanges(code, x))
                    takes.setRange(low, high);
                if (!caseSensitive)
                    widenToTextCase(takes);
                fast.takes = RangeSet::of(takes);
            }
        }
        an.fastLoops.push_back(fast);
        an.aux[loop.head] = static_cast<std::uint32_t>(an.fastLoops.size());
    }
}

// The lead loop: an unbounded loop over one unit test that every attempt runs first (after group entries),
// alone ("X*", "X*?") or right after a unit test equal to its operand ("X+", "X+?"). From start s it covers
// [s, q), the units its operand takes, and the attempt tries the code after the loop at positions within
// [s, q] only (a greedy loop gives back down to its first position, a lazy one goes up to q); an attempt
// that fails has tried them all. From a later start s' < q the loop covers [s', q) and tries the code
// after it at positions it already tried from s. That code goes the same way whatever the start when
// nothing it reads depends on the start: without backreferences the captures never steer matching, slots
// are written before they are read, and when no lookahead holds a capture, what a failed attempt leaves
// behind for the next one (stale captures) is the same too. So after a failed attempt the starts before q
// can be skipped. (When the memo stops the loop early at q, every way on from q's head is known to fail,
// which covers the positions past q.)
void findLeadLoop(const std::vector<PatternInstruction>& code, Analysis& an)
{
    if (code[1].kind == PatternOp::GiveUp || an.captureInLookahead != kNone)
        return;
    for (const PatternInstruction& in : code) {
        if (in.kind == PatternOp::BackReference)
            return;
    }
    const std::uint32_t first = skipGroupEntries(code, 2);
    std::uint32_t head = first;
    if (isUnitTest(code[first]))
        head = unitTestEnd(code, first);
    const PatternOp kind = code[head].kind;
    if (an.aux[head] == 0 || (kind != PatternOp::PushSlot && kind != PatternOp::PushPosition))
        return;
    std::uint32_t operand;
    if (kind == PatternOp::PushSlot) {
        const FastLoop& loop = an.fastLoops[an.aux[head] - 1];
        if (loop.maxCount != UINT32_MAX)
            return;
        operand = loop.operand;
    } else {
        operand = an.lazyLoops[an.aux[head] - 1].operand;
    }
    if (head != first && !sameUnitTest(code, first, operand))
        return;
    an.leadLoop = head;
}

// The one-pass steps (see Analysis::onePass). Group entries (a Call whose return point only restores and
// fails on) are followed into the group: no failure inside an attempt ever returns there, since nothing
// on the line leaves a way back. A capture written on the line must have been saved before by its
// PushCapture, so that a failed attempt restores it: Match starts with every capture unset, and each
// failed attempt leaves them so, which is what not setting them at all until Accept gives.
void findOnePass(const std::vector<PatternInstruction>& code, bool caseSensitive, Analysis& an)
{
    if (an.memoMode == PatternMemo::Always)
        return;
    std::vector<OnePassStep> steps;
    std::vector<bool> saved;
    const auto isSaved = [&saved](std::uint32_t n) { return n < saved.size() && saved[n]; };
    std::uint32_t at = 2;
    for (;;) {
        const PatternInstruction in = code[at];
        switch (in.kind) {
        case PatternOp::PushCapture:
            if (in.operand >= saved.size())
                saved.resize(in.operand + 1, false);
            saved[in.operand] = true;
            ++at;
            continue;
        case PatternOp::CaptureStart:
        case PatternOp::CaptureEnd:
            if (!isSaved(in.operand))
                return;
            steps.push_back({in.kind == PatternOp::CaptureStart ? OnePassStep::Kind::CaptureStart
                                                                : OnePassStep::Kind::CaptureEnd,
                             at, in.operand});
            ++at;
            continue;
        case PatternOp::Call:
            if (code[at + 1].kind != PatternOp::Backtrack &&
                !(code[at + 1].kind == PatternOp::PopCapture && code[at + 2].kind == PatternOp::Backtrack))
                return;
            at = in.operand;
            continue;
        case PatternOp::Char:
            if (in.operand == 0) {
                steps.push_back({OnePassStep::Kind::End, at, 0});
                ++at;
                continue;
            }
            [[fallthrough]];
        case PatternOp::AnyChar:
        case PatternOp::InRanges:
        case PatternOp::NotInRanges:
            steps.push_back({OnePassStep::Kind::Test, at, 0});
            at = unitTestEnd(code, at);
            continue;
        case PatternOp::PushSlot:
            if (an.aux[at] == 0 || !an.fastLoops[an.aux[at] - 1].possessive)
                return;
            steps.push_back({OnePassStep::Kind::Loop, at, an.aux[at] - 1});
            at = an.fastLoops[an.aux[at] - 1].after;
            continue;
        case PatternOp::Accept:
            break;
        default:
            return;
        }
        break;
    }
    const StartFilter* filter = an.startFilter.get();
    if (filter && filter->mode == StartFilter::Mode::Literal) {
        while (an.onePassEntry < steps.size() && steps[an.onePassEntry].kind == OnePassStep::Kind::Test &&
               steps[an.onePassEntry].at < filter->entry)
            ++an.onePassEntry;
    } else if (filter && !steps.empty() && steps[0].kind == OnePassStep::Kind::Test) {
        // Every attempt begins at a unit the start filter let through; where the first test takes each of
        // them, the attempt begins past it.
        bool passed = true;
        for (std::uint32_t u = 1; u <= 0xFFFF && passed; ++u) {
            const auto unit = static_cast<char16_t>(u);
            passed = !filter->has(unit) ||
                     takesUnit(code.data(), steps[0].at, caseSensitive ? unit : foldUnit(unit));
        }
        an.onePassEntry = passed ? 1 : 0;
    }
    for (OnePassStep& step : steps) {
        if (step.kind != OnePassStep::Kind::Test)
            continue;
        for (char16_t u = 1; u < 128; ++u) {
            if (takesUnit(code.data(), step.at, caseSensitive ? u : foldUnit(u)))
                step.ascii.bits[u >> 6] |= std::uint64_t{1} << (u & 63);
        }
    }
    an.onePass = std::move(steps);
}

// In one pass, a failed attempt skips the whole run its lead loop took (see nextAttempt), and the attempt
// itself tests the unit after that run. When the required literal follows that run directly and the start
// filter seldom lets a start through (it scans before the literal), the literal's scan would only find
// again, at the cost of a scan and a walk back per occurrence, what each attempt finds by itself.
void dropRequiredAfterLeadRun(const std::vector<PatternInstruction>& code, Analysis& an)
{
    const RequiredLiteral* required = an.required.get();
    if (an.onePass.empty() || !required || !required->filterFirst || an.leadLoop == kNone ||
        code[an.leadLoop].kind != PatternOp::PushSlot || required->tests.size() > 2)
        return;
    const FastLoop& lead = an.fastLoops[an.aux[an.leadLoop] - 1];
    if (required->tests.back() == lead.operand)
        an.required.reset();
}

// The step whose end one scan finds with the attempt's start (see Analysis::onePassRunStep).
void findOnePassRun(Analysis& an)
{
    const StartFilter* filter = an.startFilter.get();
    if (!filter)
        return;
    std::uint32_t at = an.onePassEntry;
    if (filter->mode == StartFilter::Mode::Literal) {
        // Capture steps do not move the attempt: the loop starts where the steps the literal passed end.
        while (at < an.onePass.size() && (an.onePass[at].kind == OnePassStep::Kind::CaptureStart ||
                                          an.onePass[at].kind == OnePassStep::Kind::CaptureEnd))
            ++at;
        if (at == an.onePass.size() || an.onePass[at].kind != OnePassStep::Kind::Loop)
            return;
        const FastLoop& loop = an.fastLoops[an.onePass[at].operand];
        if (loop.maxCount != UINT32_MAX || loop.stopCount == 0)
            return;
        an.onePassStop = {{loop.stops[0], loop.stops[loop.stopCount - 1]}, an.onePassEntry};
        an.onePassRunStep = at;
        return;
    }
    // Every unit from the start to where the loop stops is one the filter lets through, and the loop
    // stops at the first one it does not.
    if (an.required || filter->mode != StartFilter::Mode::Ranges || at >= an.onePass.size() ||
        an.onePass[at].kind != OnePassStep::Kind::Loop)
        return;
    const FastLoop& loop = an.fastLoops[an.onePass[at].operand];
    const RangeSet& a = loop.takes;
    const RangeSet& b = filter->ranges;
    if (loop.maxCount != UINT32_MAX || loop.stopCount != 0 || a.count == 0 || a.count != b.count)
        return;
    for (std::uint8_t k = 0; k < a.count; ++k) {
        if (a.low[k] != b.low[k] || a.width[k] != b.width[k])
            return;
    }
    an.onePassRunStep = at;
}

} // namespace

bool takesUnit(const PatternInstruction* code, std::uint32_t at, char16_t u)
{
    const PatternInstruction in = code[at];
    switch (in.kind) {
    case PatternOp::Char:
        return u == in.operand;
    case PatternOp::AnyChar:
        return true;
    case PatternOp::InRanges:
    case PatternOp::NotInRanges: {
        bool inPairs = false;
        for (std::uint32_t k = at + 1; k + 1 < in.operand && !inPairs; k += 2)
            inPairs = u >= code[k].operand && u <= code[k + 1].operand;
        return inPairs == (in.kind == PatternOp::InRanges);
    }
    default:
        return false;
    }
}

LiteralFinder::LiteralFinder(std::u16string text, bool fold) : literal(std::move(text)), foldCase(fold)
{
    // The rarest unit, then the rarest one at another offset within reach of a block pair.
    const auto frequency = [&](std::uint32_t k) {
        const char16_t u = literal[k];
        return unitFrequency(u) +
               (foldCase && u >= u'a' && u <= u'z' ? unitFrequency(static_cast<char16_t>(u - 32)) : 0);
    };
    std::uint32_t rarest = 0;
    for (std::uint32_t k = 1; k < literal.size(); ++k) {
        if (frequency(k) < frequency(rarest))
            rarest = k;
    }
    std::uint32_t other = rarest;
    for (std::uint32_t k = 0; k < literal.size(); ++k) {
        const std::uint32_t distance = k > rarest ? k - rarest : rarest - k;
        if (k != rarest && distance < 32 && (other == rarest || frequency(k) < frequency(other)))
            other = k;
    }
    first = std::min(rarest, other);
    second = std::max(rarest, other);
}

RangeSet RangeSet::of(const UnitTable& table)
{
    RangeSet set;
    for (std::uint32_t u = 1; u <= 0xFFFF; ++u) {
        if (!table.has(static_cast<char16_t>(u)))
            continue;
        std::uint32_t high = u;
        while (high < 0xFFFF && table.has(static_cast<char16_t>(high + 1)))
            ++high;
        if (set.count == kMaxRanges)
            return RangeSet{};
        set.low[set.count] = static_cast<char16_t>(u);
        set.width[set.count] = static_cast<char16_t>(high - u);
        ++set.count;
        u = high;
    }
    if (set.count != 0) {
        set.scanIn = rangeScan(true, set.count);
        set.scanOut = rangeScan(false, set.count);
        set.scanRun = rangeRunScan(set.count);
    }
    return set;
}

void UnitTable::setRange(std::uint32_t low, std::uint32_t high)
{
    while (low <= high && (low & 63) != 0)
        set(static_cast<char16_t>(low++));
    while (low + 63 <= high) {
        bits[low >> 6] = ~std::uint64_t{0};
        low += 64;
    }
    while (low <= high)
        set(static_cast<char16_t>(low++));
}

std::unique_ptr<Analysis> analyseProgram(const std::vector<PatternInstruction>& code, CodeFacts facts,
                                         bool caseSensitive, bool shortcuts, PatternMemo memo)
{
    auto an = std::make_unique<Analysis>();
    an->aux.assign(code.size(), 0);
    makeAsciiSets(code, *an);
    findCaptureInLookahead(code, facts, *an);
    analyseMemo(code, facts, memo, *an);
    an->loops = std::move(facts.loops);
    if (!shortcuts)
        return an;
    analyseStarts(code, caseSensitive, *an);
    analyseLoops(code, caseSensitive, *an);
    findLeadLoop(code, *an);
    findRequiredLiteral(code, caseSensitive, *an);
    findOnePass(code, caseSensitive, *an);
    dropRequiredAfterLeadRun(code, *an);
    findOnePassRun(*an);
    return an;
}

} // namespace pattern_internal
