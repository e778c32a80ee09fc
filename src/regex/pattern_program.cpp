#include "regex/pattern_program.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <new>
#include <string_view>
#include <utility>

#if defined(__SSE2__) && !defined(__SANITIZE_ADDRESS__)
#if defined(__has_feature)
#if !__has_feature(address_sanitizer)
#define TOLVANE_SCAN_SSE2 1
#endif
#else
#define TOLVANE_SCAN_SSE2 1
#endif
#endif
#ifdef TOLVANE_SCAN_SSE2
#include <emmintrin.h>
#endif

const PatternAbbreviation kPatternAbbreviations[9] = {
    {u'a', u"([a-zA-Z0-9])"},
    {u'b', u"([ \t])"},
    {u'c', u"([a-zA-Z])"},
    {u'd', u"([0-9])"},
    {u'h', u"([0-9a-fA-F])"},
    {u'n', u"(\r|(\r?\n))"},
    {u'q', u"(\"[^\"]*\")|(\'[^\']*\')"},
    {u'w', u"([a-zA-Z]+)"},
    {u'z', u"([0-9]+)"},
};

namespace {

inline char16_t foldUnit(char16_t u)
{
    return static_cast<char16_t>(static_cast<unsigned>(u) - u'A' < 26u ? u + 32 : u);
}

constexpr std::uint32_t kNone = UINT32_MAX;

using UnitRange = std::pair<std::uint32_t, std::uint32_t>;

// The units (other than the terminator) that the unit test at `at` takes, as sorted disjoint ranges;
// in a case-insensitive program these are the folded values it takes.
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
    std::vector<UnitRange> complement;
    std::uint32_t next = 1;
    for (const auto& r : merged) {
        if (r.first > next)
            complement.emplace_back(next, r.first - 1);
        next = std::max(next, r.second + 1);
    }
    if (next <= 0xFFFF)
        complement.emplace_back(next, 0xFFFF);
    return complement;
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
// Marks a FastLoop frame on the stack; instruction indices stay far below it.
constexpr std::uintptr_t kLoopFrame = std::uintptr_t{1} << 31;
// Marks a LazyLoop frame (position tried, mark).
constexpr std::uintptr_t kLazyFrame = std::uintptr_t{1} << 30;

// ---------------------------------------------------------------------------------------------------
// Parsing. The pattern becomes a tree first, so that a quantifier, which follows its operand, can put
// its code in front of the operand's without moving code around, and so that "+" can emit its operand
// twice. Both the parser and the emitter keep explicit stacks: patterns nest as deep as they like without
// deepening the call stack.

enum class NodeKind : std::uint8_t
{
    Char,
    Any,
    End,
    BackRef,
    Class,
    NotClass,
    Seq,
    Alt,
    Group,
    Capture,
    Look,
    Star,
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
    std::uint32_t a; // unit, capture, child, or first list entry / first class bound
    std::uint32_t b; // capture number of a Capture, or list / bound count
};

struct Tree
{
    std::vector<Node> nodes;
    std::vector<std::uint32_t> lists;   // children of Seq and Alt nodes, contiguous per node
    std::vector<char16_t> bounds;       // (low, high) pairs of classes, contiguous per class
    std::vector<std::uint32_t> pending; // items of the lists being built, innermost last
    std::uint32_t captureCount = 0;
};

inline bool closesSequence(char16_t c)
{
    return c == u')' || c == u']' || c == u'}';
}

class Parser
{
public:
    Parser(Tree& tree, const char16_t* text, std::size_t length, bool inExpansion)
        : tree_(tree), text_(text), length_(length), pos_(0), inExpansion_(inExpansion)
    {}

    std::size_t position() const { return pos_; }
    void skip(std::size_t n) { pos_ += n; }

    // The whole pattern from the current position (top level), or, for an abbreviation's expansion, only
    // its first term. kNone with error() set on failure.
    std::uint32_t parse(bool oneTerm);
    PatternError error() const { return error_; }

private:
    enum class FrameKind : std::uint8_t
    {
        Seq,
        Chain,
        Term,
        Look,
        Group
    };
    struct Frame
    {
        FrameKind kind;
        char16_t closer;
        std::uint32_t base;    // pending.size() when the list began
        std::uint32_t capture; // Group: capture number, or kNone for "("
    };
    enum class Step
    {
        BeginSequence,
        SequenceStep,
        BeginTerm,
        BeginAtom,
        Return,
        Done
    };

    bool atEnd() const { return pos_ >= length_; }
    char16_t cur() const { return text_[pos_]; }
    std::uint32_t add(NodeKind kind, bool canBeEmpty, std::uint32_t a = 0, std::uint32_t b = 0)
    {
        tree_.nodes.push_back(Node{kind, canBeEmpty, a, b});
        return static_cast<std::uint32_t>(tree_.nodes.size() - 1);
    }
    std::uint32_t takeList(NodeKind kind, std::uint32_t base);
    std::uint32_t parseClass();
    std::uint32_t parseEscape();
    bool fail(PatternError e)
    {
        if (error_ == PatternError::Ok)
            error_ = e;
        return false;
    }

    Tree& tree_;
    const char16_t* text_;
    std::size_t length_;
    std::size_t pos_;
    bool inExpansion_;
    PatternError error_ = PatternError::Ok;
    std::vector<Frame> frames_;
};

std::uint32_t Parser::takeList(NodeKind kind, std::uint32_t base)
{
    auto& pending = tree_.pending;
    const auto first = static_cast<std::uint32_t>(tree_.lists.size());
    const auto count = static_cast<std::uint32_t>(pending.size() - base);
    bool canBeEmpty = kind == NodeKind::Seq;
    for (std::uint32_t k = base; k < pending.size(); ++k) {
        const bool e = tree_.nodes[pending[k]].canBeEmpty;
        canBeEmpty = kind == NodeKind::Seq ? canBeEmpty && e : canBeEmpty || e;
        tree_.lists.push_back(pending[k]);
    }
    pending.resize(base);
    return add(kind, canBeEmpty, first, count);
}

std::uint32_t Parser::parseClass()
{
    ++pos_; // "["
    bool negated = false;
    if (!atEnd() && cur() == u'^') {
        negated = true;
        ++pos_;
    }
    if (!atEnd() && cur() == u']') {
        fail(PatternError::EmptyClass);
        return kNone;
    }
    const auto first = static_cast<std::uint32_t>(tree_.bounds.size() / 2);
    for (;;) {
        if (atEnd()) {
            fail(PatternError::MissingBracket);
            return kNone;
        }
        char16_t low = cur();
        ++pos_;
        if (low == u']')
            break;
        if (low == u'\\') {
            // An escaped unit is an item of its own, never the low end of a range.
            if (atEnd()) {
                fail(PatternError::MissingBracket);
                return kNone;
            }
            low = cur() == u't' ? u'\t' : cur();
            ++pos_;
            tree_.bounds.push_back(low);
            tree_.bounds.push_back(low);
            continue;
        }
        if (low == u'-' && (atEnd() || cur() == u']')) {
            fail(PatternError::MissingBracket);
            return kNone;
        }
        char16_t high = low;
        if (!atEnd() && cur() == u'-') {
            ++pos_;
            if (atEnd() || cur() == u']') {
                fail(PatternError::MissingBracket);
                return kNone;
            }
            high = cur(); // taken literally, a backslash included
            ++pos_;
            if (high < low) {
                fail(PatternError::BadRange);
                return kNone;
            }
        }
        tree_.bounds.push_back(low);
        tree_.bounds.push_back(high);
    }
    const auto count = static_cast<std::uint32_t>(tree_.bounds.size() / 2 - first);
    return add(negated ? NodeKind::NotClass : NodeKind::Class, false, first, count);
}

std::uint32_t Parser::parseEscape()
{
    ++pos_; // the backslash
    if (atEnd())
        return add(NodeKind::End, false);
    const char16_t c = cur();
    if (c >= u'0' && c <= u'9') {
        std::uint64_t n = 0;
        while (!atEnd() && cur() >= u'0' && cur() <= u'9') {
            if (n <= UINT32_MAX)
                n = n * 10 + (cur() - u'0');
            ++pos_;
        }
        if (n >= tree_.captureCount) {
            fail(PatternError::UnknownGroup);
            return kNone;
        }
        return add(NodeKind::BackRef, false, static_cast<std::uint32_t>(n));
    }
    for (const auto& abbreviation : kPatternAbbreviations) {
        if (abbreviation.letter != c)
            continue;
        ++pos_;
        const std::u16string_view expansion(abbreviation.expansion);
        std::uint32_t node = kNone;
        try {
            Parser sub(tree_, expansion.data(), expansion.size(), true);
            node = sub.parse(true);
        } catch (const std::bad_alloc&) {
            node = kNone; // reported as the abbreviation's failure, not the pattern's
        }
        if (node == kNone) {
            fail(PatternError::BadAbbreviation);
            return kNone;
        }
        return node;
    }
    ++pos_;
    return add(NodeKind::Char, false, c);
}

std::uint32_t Parser::parse(bool oneTerm)
{
    auto& pending = tree_.pending;
    Step step = oneTerm ? Step::BeginTerm : Step::BeginSequence;
    std::uint32_t value = kNone;
    while (step != Step::Done) {
        switch (step) {
        case Step::BeginSequence:
            frames_.push_back(Frame{FrameKind::Seq, 0, static_cast<std::uint32_t>(pending.size()), kNone});
            step = Step::SequenceStep;
            break;
        case Step::SequenceStep:
            if (atEnd() || closesSequence(cur())) {
                value = takeList(NodeKind::Seq, frames_.back().base);
                frames_.pop_back();
                step = Step::Return;
            } else {
                frames_.push_back(
                    Frame{FrameKind::Chain, 0, static_cast<std::uint32_t>(pending.size()), kNone});
                step = Step::BeginTerm;
            }
            break;
        case Step::BeginTerm:
            frames_.push_back(Frame{FrameKind::Term, 0, 0, kNone});
            step = Step::BeginAtom;
            break;
        case Step::BeginAtom: {
            const char16_t c = cur();
            step = Step::Return;
            if (c == u'(' || c == u'{') {
                ++pos_;
                const std::uint32_t capture = c == u'{' ? tree_.captureCount++ : kNone;
                frames_.push_back(Frame{FrameKind::Group, c == u'{' ? u'}' : u')', 0, capture});
                step = Step::BeginSequence;
            } else if (c == u'!' && pos_ + 1 < length_ && !closesSequence(text_[pos_ + 1])) {
                ++pos_;
                frames_.push_back(Frame{FrameKind::Look, 0, 0, kNone});
                step = Step::BeginAtom;
            } else if (c == u'[') {
                value = parseClass();
            } else if (c == u'.') {
                ++pos_;
                value = add(NodeKind::Any, false);
            } else if (c == u'\\') {
                value = parseEscape();
            } else if (c == u'$' && pos_ + 1 == length_ && !inExpansion_) {
                ++pos_;
                value = add(NodeKind::End, false);
            } else {
                // Everything else is literal here: "*", "+", "?" with no atom before them, a bar where
                // an item begins, "^" past the start, "$" before the end, "!" with no atom after it.
                ++pos_;
                value = add(NodeKind::Char, false, c);
            }
            if (value == kNone && step == Step::Return)
                return kNone;
            break;
        }
        case Step::Return: {
            if (frames_.empty()) {
                step = Step::Done;
                break;
            }
            Frame& f = frames_.back();
            switch (f.kind) {
            case FrameKind::Seq:
                pending.push_back(value);
                step = Step::SequenceStep;
                break;
            case FrameKind::Chain:
                pending.push_back(value);
                if (!atEnd() && cur() == u'|') {
                    ++pos_;
                    if (atEnd() || closesSequence(cur())) {
                        // A bar with nothing after it drops its whole chain, and the sequence ends.
                        pending.resize(f.base);
                        frames_.pop_back();
                        value = takeList(NodeKind::Seq, frames_.back().base);
                        frames_.pop_back();
                    } else {
                        step = Step::BeginTerm;
                    }
                    break;
                }
                value = pending.size() - f.base == 1 ? pending.back() : takeList(NodeKind::Alt, f.base);
                if (pending.size() > f.base)
                    pending.resize(f.base);
                frames_.pop_back();
                break;
            case FrameKind::Term: {
                frames_.pop_back();
                if (atEnd())
                    break;
                const char16_t q = cur();
                if (q != u'*' && q != u'+' && q != u'?')
                    break;
                ++pos_;
                const bool lazy = !atEnd() && cur() == u'?';
                if (lazy)
                    ++pos_;
                NodeKind kind;
                bool canBeEmpty = true;
                if (q == u'*') {
                    kind = lazy ? NodeKind::LazyStar : NodeKind::Star;
                } else if (q == u'+') {
                    kind = lazy ? NodeKind::LazyPlus : NodeKind::Plus;
                    canBeEmpty = false;
                } else {
                    kind = lazy ? NodeKind::LazyOpt : NodeKind::Opt;
                }
                if (q != u'?' && tree_.nodes[value].canBeEmpty) {
                    fail(PatternError::RepeatOfEmpty);
                    return kNone;
                }
                value = add(kind, canBeEmpty, value);
                break;
            }
            case FrameKind::Look:
                frames_.pop_back();
                value = add(NodeKind::Look, tree_.nodes[value].canBeEmpty, value);
                break;
            case FrameKind::Group: {
                if (atEnd() || cur() != f.closer) {
                    fail(f.capture == kNone ? PatternError::MissingParen : PatternError::MissingBrace);
                    return kNone;
                }
                ++pos_;
                const Node& body = tree_.nodes[value];
                const bool canBeEmpty = body.b != 0 && body.canBeEmpty;
                value = f.capture == kNone ? add(NodeKind::Group, canBeEmpty, value)
                                           : add(NodeKind::Capture, canBeEmpty, value, f.capture);
                frames_.pop_back();
                break;
            }
            }
            break;
        }
        case Step::Done:
            break;
        }
    }
    return value;
}

// ---------------------------------------------------------------------------------------------------
// Emitting code from the tree.

class Emitter
{
public:
    Emitter(const Tree& tree, std::vector<PatternInstruction>& code) : tree_(tree), code_(code) {}

    // False when the program would grow past PatternProgram::kMaxInstructions.
    bool emit(std::uint32_t root);
    std::uint32_t slotCount() const { return slots_; }

private:
    enum class TaskKind : std::uint8_t
    {
        Emit,
        Loop,        // node: the operand; a: 1 for "*", 0 for "?"
        LazyLoop,    // node: the operand
        EndCapture,  // a: capture
        EndLook,     // s, a, b: slots
        EndLoop,     // s, a: slot, b: 1 for "*"
        EndLazyLoop, // s, a: slot
        EndLazyOpt,  // s
        AltBranch,   // node: the chain, a: branch index, b: head of the pending "Jump after" list
        AltAfter,    // node, s, a: branch index, b: list head
        AltEnd,      // b: list head
    };
    struct Task
    {
        TaskKind kind;
        std::uint32_t node;
        std::uint32_t s;
        std::uint32_t a;
        std::uint32_t b;
    };

    std::uint32_t here() const { return static_cast<std::uint32_t>(code_.size()); }
    void put(PatternOp op, std::uint32_t operand = 0) { code_.push_back(PatternInstruction{op, operand}); }
    void push(TaskKind kind, std::uint32_t node, std::uint32_t s = 0, std::uint32_t a = 0,
              std::uint32_t b = 0)
    {
        tasks_.push_back(Task{kind, node, s, a, b});
    }
    void emitNode(std::uint32_t index);

    const Tree& tree_;
    std::vector<PatternInstruction>& code_;
    std::vector<Task> tasks_;
    std::uint32_t slots_ = 0;
};

void Emitter::emitNode(std::uint32_t index)
{
    const Node& n = tree_.nodes[index];
    const std::uint32_t s = here();
    switch (n.kind) {
    case NodeKind::Char:
        put(PatternOp::Char, n.a);
        break;
    case NodeKind::Any:
        put(PatternOp::AnyChar);
        break;
    case NodeKind::End:
        put(PatternOp::Char, 0);
        break;
    case NodeKind::BackRef:
        put(PatternOp::BackReference, n.a);
        break;
    case NodeKind::Class:
    case NodeKind::NotClass:
        put(n.kind == NodeKind::Class ? PatternOp::InRanges : PatternOp::NotInRanges, s + 1 + 2 * n.b);
        for (std::uint32_t k = 0; k < 2 * n.b; ++k)
            put(PatternOp::NoOp, tree_.bounds[2 * n.a + k]);
        break;
    case NodeKind::Seq:
        for (std::uint32_t k = n.b; k-- > 0;)
            push(TaskKind::Emit, tree_.lists[n.a + k]);
        break;
    case NodeKind::Alt:
        push(TaskKind::AltBranch, index, 0, 0, kNone);
        break;
    case NodeKind::Group:
        put(PatternOp::Call, s + 2);
        put(PatternOp::Backtrack);
        if (tree_.nodes[n.a].b == 0)
            put(PatternOp::NoOp);
        else
            push(TaskKind::Emit, n.a);
        break;
    case NodeKind::Capture:
        put(PatternOp::PushCapture, n.b);
        put(PatternOp::CaptureStart, n.b);
        put(PatternOp::Call, s + 5);
        put(PatternOp::PopCapture, n.b);
        put(PatternOp::Backtrack);
        push(TaskKind::EndCapture, index, s, n.b);
        if (tree_.nodes[n.a].b == 0)
            put(PatternOp::NoOp);
        else
            push(TaskKind::Emit, n.a);
        break;
    case NodeKind::Look: {
        const std::uint32_t a = slots_++;
        const std::uint32_t b = slots_++;
        put(PatternOp::SlotFromPosition, a);
        put(PatternOp::SlotFromDepth, b);
        put(PatternOp::Call, s + 6);
        put(PatternOp::PositionFromSlot, a);
        put(PatternOp::DepthFromSlot, b);
        put(PatternOp::Jump, kNone);
        push(TaskKind::EndLook, index, s, a, b);
        push(TaskKind::Emit, n.a);
        break;
    }
    case NodeKind::Star:
    case NodeKind::Opt:
        push(TaskKind::Loop, n.a, 0, n.kind == NodeKind::Star ? 1 : 0);
        break;
    case NodeKind::Plus:
        push(TaskKind::Loop, n.a, 0, 1);
        push(TaskKind::Emit, n.a);
        break;
    case NodeKind::LazyStar:
        push(TaskKind::LazyLoop, n.a);
        break;
    case NodeKind::LazyPlus:
        push(TaskKind::LazyLoop, n.a);
        push(TaskKind::Emit, n.a);
        break;
    case NodeKind::LazyOpt:
        // The position is saved before the continuation runs and restored before the operand, so that
        // a continuation that consumed and failed does not leave the operand starting where it stopped.
        put(PatternOp::PushPosition);
        put(PatternOp::Call, kNone);
        put(PatternOp::PopPosition);
        push(TaskKind::EndLazyOpt, index, s);
        push(TaskKind::Emit, n.a);
        break;
    }
}

bool Emitter::emit(std::uint32_t root)
{
    push(TaskKind::Emit, root);
    while (!tasks_.empty()) {
        if (code_.size() > PatternProgram::kMaxInstructions)
            return false;
        const Task t = tasks_.back();
        tasks_.pop_back();
        switch (t.kind) {
        case TaskKind::Emit:
            emitNode(t.node);
            break;
        case TaskKind::Loop: {
            const std::uint32_t m = slots_++;
            const std::uint32_t s = here();
            put(PatternOp::PushSlot, m);
            put(PatternOp::SlotFromPosition, m);
            put(PatternOp::PushPosition);
            put(PatternOp::Call, s + 7);
            put(PatternOp::PopPosition);
            put(PatternOp::PopSlot, m);
            put(PatternOp::Jump, kNone);
            push(TaskKind::EndLoop, t.node, s, m, t.a);
            push(TaskKind::Emit, t.node);
            break;
        }
        case TaskKind::LazyLoop: {
            // Mended lazy loop. The continuation is tried first with the position saved; only when it
            // fails does one more pass run from that saved position. The pass keeps its start in slot
            // m (saved and restored around it, so a later pass cannot leave a stale value behind for
            // an earlier one to test) and fails when it consumed nothing: leaving at that position was
            // already tried, so repeating could only loop without end.
            const std::uint32_t m = slots_++;
            const std::uint32_t s = here();
            put(PatternOp::PushPosition);
            put(PatternOp::Call, kNone);
            put(PatternOp::PopPosition);
            put(PatternOp::PushSlot, m);
            put(PatternOp::SlotFromPosition, m);
            put(PatternOp::Call, s + 8);
            put(PatternOp::PopSlot, m);
            put(PatternOp::Backtrack);
            push(TaskKind::EndLazyLoop, t.node, s, m);
            push(TaskKind::Emit, t.node);
            break;
        }
        case TaskKind::EndCapture:
            put(PatternOp::CaptureEnd, t.a);
            break;
        case TaskKind::EndLook:
            put(PatternOp::PositionFromSlot, t.a);
            put(PatternOp::DepthFromSlot, t.b);
            put(PatternOp::Backtrack);
            code_[t.s + 5].operand = here();
            break;
        case TaskKind::EndLoop:
            put(PatternOp::RequireProgress, t.a);
            put(PatternOp::SlotFromPosition, t.a);
            if (t.b)
                put(PatternOp::Jump, t.s);
            code_[t.s + 6].operand = here();
            break;
        case TaskKind::EndLazyLoop:
            put(PatternOp::RequireProgress, t.a);
            put(PatternOp::Jump, t.s);
            code_[t.s + 1].operand = here();
            break;
        case TaskKind::EndLazyOpt:
            code_[t.s + 1].operand = here();
            break;
        case TaskKind::AltBranch: {
            const Node& n = tree_.nodes[t.node];
            const std::uint32_t branch = tree_.lists[n.a + t.a];
            if (t.a + 1 == n.b) {
                push(TaskKind::AltEnd, t.node, 0, 0, t.b);
                push(TaskKind::Emit, branch);
                break;
            }
            const std::uint32_t s = here();
            put(PatternOp::PushPosition);
            put(PatternOp::Call, s + 4);
            put(PatternOp::PopPosition);
            put(PatternOp::Jump, kNone);
            push(TaskKind::AltAfter, t.node, s, t.a, t.b);
            push(TaskKind::Emit, branch);
            break;
        }
        case TaskKind::AltAfter: {
            // The "Jump after" of every branch but the last waits in a list threaded through the
            // operands until the end of the chain is known.
            const std::uint32_t j = here();
            put(PatternOp::Jump, t.b);
            code_[t.s + 3].operand = j + 1;
            push(TaskKind::AltBranch, t.node, 0, t.a + 1, j);
            break;
        }
        case TaskKind::AltEnd: {
            const std::uint32_t after = here();
            for (std::uint32_t j = t.b; j != kNone;) {
                const std::uint32_t next = code_[j].operand;
                code_[j].operand = after;
                j = next;
            }
            break;
        }
        }
    }
    return code_.size() <= PatternProgram::kMaxInstructions;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Start positions. When every way through the program consumes a unit before it can accept, and nothing
// on those ways leaves a trace that a later start could see, a start whose unit none of the first
// consuming instructions take fails without any visible effect, and Match may pass it over.

struct PatternProgram::StartFilter
{
    enum class Mode
    {
        One,
        Two,
        Table,
        Literal
    } mode = Mode::Table;
    char16_t first = 0;
    char16_t second = 0;
    // Literal: every match begins with these units; the scan looks for the rarest of them first.
    std::u16string literal;
    std::size_t rare = 0;
    // Bit u set: unit u can begin a match. Bit 0 is set too, so that a scan stops at the terminator.
    std::vector<std::uint64_t> table = std::vector<std::uint64_t>(65536 / 64, 0);

    bool has(char16_t u) const { return (table[u >> 6] >> (u & 63)) & 1; }
    void set(char16_t u) { table[u >> 6] |= std::uint64_t{1} << (u & 63); }
    void clear(char16_t u) { table[u >> 6] &= ~(std::uint64_t{1} << (u & 63)); }
    void setRange(std::uint32_t low, std::uint32_t high)
    {
        while (low <= high && (low & 63) != 0)
            set(static_cast<char16_t>(low++));
        while (low + 63 <= high) {
            table[low >> 6] = ~std::uint64_t{0};
            low += 64;
        }
        while (low <= high)
            set(static_cast<char16_t>(low++));
    }

    const char16_t* scan(const char16_t* p) const;
    const char16_t* scanLiteral(const char16_t* p) const;
};

namespace {

#ifdef TOLVANE_SCAN_SSE2
// The first unit at or after p equal to a or b, or the terminator. Loads are aligned 16-byte blocks,
// which never cross a page, so reading the rest of the terminator's block is safe.
template <bool Two> const char16_t* scanUnits(const char16_t* p, char16_t a, char16_t b)
{
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    if (address & 1) { // not aligned to a unit: no block view, go one by one
        while (*p && *p != a && (!Two || *p != b))
            ++p;
        return p;
    }
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    const __m128i zero = _mm_setzero_si128();
    const char16_t* block = reinterpret_cast<const char16_t*>(address & ~std::uintptr_t{15});
    unsigned skipBytes = static_cast<unsigned>(address & 15);
    for (;;) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, zero));
        if (Two)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi16(v, vb));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        mask &= ~0u << skipBytes;
        if (mask)
            return block + (__builtin_ctz(mask) >> 1);
        skipBytes = 0;
        block += 8;
    }
}
#else
template <bool Two> const char16_t* scanUnits(const char16_t* p, char16_t a, char16_t b)
{
    while (*p && *p != a && (!Two || *p != b))
        ++p;
    return p;
}
#endif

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

} // namespace

const char16_t* PatternProgram::StartFilter::scan(const char16_t* p) const
{
    switch (mode) {
    case Mode::One:
        return scanUnits<false>(p, first, first);
    case Mode::Two:
        return scanUnits<true>(p, first, second);
    case Mode::Literal:
        return scanLiteral(p);
    case Mode::Table:
        break;
    }
    while (!has(*p))
        ++p;
    return p;
}

const char16_t* PatternProgram::StartFilter::scanLiteral(const char16_t* p) const
{
    const std::size_t length = literal.size();
    for (std::size_t j = 0; j < rare; ++j) {
        if (p[j] == 0)
            return p + j;
    }
    const char16_t* hit = p + rare;
    for (;;) {
        hit = scanUnits<false>(hit, literal[rare], literal[rare]);
        if (*hit == 0)
            return hit;
        const char16_t* candidate = hit - rare;
        std::size_t j = 0;
        // The literal holds no zero unit, so the comparison stops at the terminator at the latest.
        while (j < length && candidate[j] == literal[j])
            ++j;
        if (j == length)
            return candidate;
        ++hit;
    }
}

void PatternProgram::analyseStarts()
{
    startFilter_.reset();
    if (!shortcuts_ || instructions_[1].kind == PatternOp::GiveUp)
        return; // one start only: nothing to skip
    auto filter = std::make_unique<StartFilter>();
    std::vector<bool> seen(instructions_.size(), false);
    std::vector<std::uint32_t> work{2};
    // Chains of classes can be long; past this many the filter is not worth its cost.
    std::size_t classesLeft = 4096;
    const auto addRanges = [&](std::uint32_t at) {
        if (classesLeft-- == 0)
            return false;
        for (const auto& [low, high] : unitRanges(instructions_, at))
            filter->setRange(low, high);
        return true;
    };
    while (!work.empty()) {
        const std::uint32_t at = work.back();
        work.pop_back();
        if (seen[at])
            continue;
        seen[at] = true;
        const PatternInstruction in = instructions_[at];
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
            if (!addRanges(at))
                return;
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
        case PatternOp::PositionFromSlot:
        case PatternOp::DepthFromSlot:
            // Any unit, an empty match, or a lookahead whose captures would outlive a failed start.
            return;
        }
    }
    if (!caseSensitive_) {
        // The table holds folded values so far; a text unit A to Z is taken when its folded value is.
        for (char16_t u = u'A'; u <= u'Z'; ++u) {
            filter->clear(u);
            if (filter->has(static_cast<char16_t>(u + 32)))
                filter->set(u);
        }
    }
    std::vector<char16_t> units;
    for (std::uint32_t w = 0; w < filter->table.size() && units.size() < 3; ++w) {
        for (std::uint64_t bits = filter->table[w]; bits != 0 && units.size() < 3; bits &= bits - 1)
            units.push_back(static_cast<char16_t>(w * 64 + __builtin_ctzll(bits)));
    }
    if (units.size() == 1) {
        filter->mode = StartFilter::Mode::One;
        filter->first = filter->second = units[0];
    } else if (units.size() == 2) {
        filter->mode = StartFilter::Mode::Two;
        filter->first = units[0];
        filter->second = units[1];
    }
    filter->set(0);
    if (caseSensitive_) {
        // A literal that every match begins with: the units of Char instructions in a row, looking
        // through capture and group entries, whose failure paths only restore and fail on.
        std::u16string literal;
        std::uint32_t at = 2;
        for (;;) {
            const PatternInstruction in = instructions_[at];
            if (in.kind == PatternOp::Char && in.operand != 0) {
                literal.push_back(static_cast<char16_t>(in.operand));
                ++at;
            } else if (in.kind == PatternOp::PushCapture || in.kind == PatternOp::CaptureStart) {
                ++at;
            } else if (in.kind == PatternOp::Call && (instructions_[at + 1].kind == PatternOp::Backtrack ||
                                                      (instructions_[at + 1].kind == PatternOp::PopCapture &&
                                                       instructions_[at + 2].kind == PatternOp::Backtrack))) {
                at = in.operand;
            } else {
                break;
            }
        }
        if (literal.size() >= 2) {
            filter->mode = StartFilter::Mode::Literal;
            filter->literal = literal;
            for (std::size_t j = 1; j < literal.size(); ++j) {
                if (unitFrequency(literal[j]) < unitFrequency(literal[filter->rare]))
                    filter->rare = j;
            }
        }
    }
    startFilter_ = std::move(filter);
}

// ---------------------------------------------------------------------------------------------------
// Unit tests and loops over one unit.

namespace {

// Whether the unit test at `at` takes the (already folded) unit u, u not zero.
bool takesUnit(const std::vector<PatternInstruction>& code, std::uint32_t at, char16_t u)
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

bool isUnitTest(const PatternInstruction& in)
{
    return (in.kind == PatternOp::Char && in.operand != 0) || in.kind == PatternOp::AnyChar ||
           in.kind == PatternOp::InRanges || in.kind == PatternOp::NotInRanges;
}

// The unit test that the operand starting at `at` consists of: the test itself, or a group holding only
// it (an abbreviation such as \d); the group's restore point only passes failures on, so a loop over it
// behaves as a loop over the bare test. kNone when the operand is anything else; the caller checks that
// the operand ends where the test does.
std::uint32_t unitTestAt(const std::vector<PatternInstruction>& code, std::uint32_t at)
{
    if (at + 2 < code.size() && code[at].kind == PatternOp::Call && code[at].operand == at + 2 &&
        code[at + 1].kind == PatternOp::Backtrack && isUnitTest(code[at + 2]))
        return at + 2;
    return isUnitTest(code[at]) ? at : kNone;
}

} // namespace

void PatternProgram::analyseUnitTests()
{
    const auto& code = instructions_;
    const auto size = static_cast<std::uint32_t>(code.size());
    aux_.assign(size, 0);
    leadLoop_ = kNoLoop;
    asciiSets_.clear();
    fastLoops_.clear();
    lazyLoops_.clear();
    for (std::uint32_t at = 0; at < size; ++at) {
        if (code[at].kind != PatternOp::InRanges && code[at].kind != PatternOp::NotInRanges)
            continue;
        AsciiSet set{{0, 0}};
        for (char16_t u = 1; u < 128; ++u) {
            if (takesUnit(code, at, u))
                set.bits[u >> 6] |= std::uint64_t{1} << (u & 63);
        }
        aux_[at] = static_cast<std::uint32_t>(asciiSets_.size());
        asciiSets_.push_back(set);
    }
    if (!shortcuts_)
        return;
    for (std::uint32_t s = 0; s + 10 < size; ++s) {
        if (code[s].kind != PatternOp::PushSlot)
            continue;
        const std::uint32_t m = code[s].operand;
        const auto is = [&](std::uint32_t at, PatternOp kind, std::uint32_t operand) {
            return at < size && code[at].kind == kind && code[at].operand == operand;
        };
        if (!is(s + 1, PatternOp::SlotFromPosition, m) || code[s + 2].kind != PatternOp::PushPosition ||
            !is(s + 3, PatternOp::Call, s + 7) || code[s + 4].kind != PatternOp::PopPosition ||
            !is(s + 5, PatternOp::PopSlot, m) || code[s + 6].kind != PatternOp::Jump)
            continue;
        const std::uint32_t x = unitTestAt(code, s + 7);
        if (x == kNone)
            continue;
        const bool isClass = code[x].kind == PatternOp::InRanges || code[x].kind == PatternOp::NotInRanges;
        const std::uint32_t xEnd = isClass ? code[x].operand : x + 1;
        const std::uint32_t after = code[s + 6].operand;
        if (!is(xEnd, PatternOp::RequireProgress, m) || !is(xEnd + 1, PatternOp::SlotFromPosition, m))
            continue;
        std::uint32_t maxCount;
        if (is(xEnd + 2, PatternOp::Jump, s) && after == xEnd + 3)
            maxCount = UINT32_MAX;
        else if (after == xEnd + 2)
            maxCount = 1;
        else
            continue;
        bool possessive = false;
        if (after < size && code[after].kind == PatternOp::Char && code[after].operand == 0) {
            possessive = true; // the operand never takes the terminator
        } else if (after < size && isUnitTest(code[after])) {
            possessive = disjoint(unitRanges(code, x), unitRanges(code, after));
        }
        fastLoops_.push_back(FastLoop{x, after, m, maxCount, possessive});
        aux_[s] = static_cast<std::uint32_t>(fastLoops_.size());
    }

    for (std::uint32_t s = 0; s + 10 < size; ++s) {
        if (code[s].kind != PatternOp::PushPosition || code[s + 1].kind != PatternOp::Call ||
            code[s + 2].kind != PatternOp::PopPosition || code[s + 3].kind != PatternOp::PushSlot)
            continue;
        const std::uint32_t m = code[s + 3].operand;
        if (code[s + 4].kind != PatternOp::SlotFromPosition || code[s + 4].operand != m ||
            code[s + 5].kind != PatternOp::Call || code[s + 5].operand != s + 8 ||
            code[s + 6].kind != PatternOp::PopSlot || code[s + 6].operand != m ||
            code[s + 7].kind != PatternOp::Backtrack)
            continue;
        const std::uint32_t x = unitTestAt(code, s + 8);
        if (x == kNone)
            continue;
        const bool isClass = code[x].kind == PatternOp::InRanges || code[x].kind == PatternOp::NotInRanges;
        const std::uint32_t xEnd = isClass ? code[x].operand : x + 1;
        const std::uint32_t after = code[s + 1].operand;
        if (xEnd + 2 != after || after >= size || code[xEnd].kind != PatternOp::RequireProgress ||
            code[xEnd].operand != m || code[xEnd + 1].kind != PatternOp::Jump || code[xEnd + 1].operand != s)
            continue;
        std::uint32_t next = after;
        while (next < size && code[next].kind == PatternOp::CaptureEnd)
            ++next;
        if (next >= size || !isUnitTest(code[next]))
            next = kNoLoop;
        lazyLoops_.push_back(LazyLoop{x, after, next});
        aux_[s] = static_cast<std::uint32_t>(lazyLoops_.size());
    }

    // The lead loop. Without backreferences the captures never steer matching, and slots are always
    // written before they are read, so the code after the loop behaves the same from q whatever the start.
    leadLoop_ = kNoLoop;
    if (code[1].kind == PatternOp::GiveUp)
        return;
    for (const PatternInstruction& in : code) {
        if (in.kind == PatternOp::BackReference)
            return;
    }
    std::uint32_t at = 2;
    for (;;) {
        const PatternInstruction in = code[at];
        if (in.kind == PatternOp::PushCapture || in.kind == PatternOp::CaptureStart) {
            ++at;
        } else if (in.kind == PatternOp::Call && (code[at + 1].kind == PatternOp::Backtrack ||
                                                  (code[at + 1].kind == PatternOp::PopCapture &&
                                                   code[at + 2].kind == PatternOp::Backtrack))) {
            at = in.operand;
        } else {
            break;
        }
    }
    if (!isUnitTest(code[at]))
        return;
    const bool isClass = code[at].kind == PatternOp::InRanges || code[at].kind == PatternOp::NotInRanges;
    const std::uint32_t s = isClass ? code[at].operand : at + 1;
    if (s >= size || code[s].kind != PatternOp::PushSlot || aux_[s] == 0)
        return;
    const FastLoop& loop = fastLoops_[aux_[s] - 1];
    if (!loop.possessive || loop.maxCount != UINT32_MAX)
        return;
    const std::uint32_t x = loop.operand;
    if (code[x].kind != code[at].kind || code[x].operand - x != code[at].operand - at)
        return;
    if (isClass) {
        for (std::uint32_t k = 1; at + k < code[at].operand; ++k) {
            if (code[at + k].operand != code[x + k].operand)
                return;
        }
    } else if (code[x].operand != code[at].operand) {
        return;
    }
    leadLoop_ = s;
}

template <bool Fold> inline bool PatternProgram::unitTest(std::uint32_t at, const char16_t* p) const
{
    const PatternInstruction in = instructions_[at];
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
            return (asciiSets_[aux_[at]].bits[u >> 6] >> (u & 63)) & 1;
        return takesUnit(instructions_, at, u);
    default:
        return false;
    }
}

// The first position from p on where the continuation of `loop` can begin, every unit before it taken
// by the operand; null when the operand stops first.
template <bool Fold>
inline const char16_t* PatternProgram::lazyScan(const LazyLoop& loop, const char16_t* p) const
{
    if (loop.next == kNoLoop)
        return p;
    while (!unitTest<Fold>(loop.next, p)) {
        if (!unitTest<Fold>(loop.operand, p))
            return nullptr;
        ++p;
    }
    return p;
}

// ---------------------------------------------------------------------------------------------------

PatternProgram::PatternProgram() = default;
PatternProgram::~PatternProgram() = default;

PatternError PatternProgram::Compile(const char16_t* pattern, bool caseSensitive)
{
    if (!pattern)
        return PatternError::NullPattern;
    instructions_.clear();
    startFilter_.reset();
    aux_.clear();
    asciiSets_.clear();
    fastLoops_.clear();
    lazyLoops_.clear();
    captureCount_ = 0;
    slotCount_ = 0;
    caseSensitive_ = caseSensitive;
    lastError_ = PatternError::Ok;
    try {
        std::u16string text(pattern);
        if (!caseSensitive) {
            for (char16_t& c : text)
                c = foldUnit(c);
        }
        Tree tree;
        Parser parser(tree, text.data(), text.size(), false);
        const bool anchored = !text.empty() && text[0] == u'^';
        if (anchored)
            parser.skip(1);
        const std::uint32_t root = parser.parse(false);
        if (root == kNone) {
            lastError_ = parser.error();
            instructions_.clear();
            return lastError_;
        }
        captureCount_ = tree.captureCount;
        instructions_.push_back({PatternOp::Call, 2});
        instructions_.push_back({anchored ? PatternOp::GiveUp : PatternOp::TryNextStart, 0});
        Emitter emitter(tree, instructions_);
        if (!emitter.emit(root)) {
            instructions_.clear();
            instructions_.shrink_to_fit();
            lastError_ = PatternError::OutOfMemory;
            return lastError_;
        }
        slotCount_ = emitter.slotCount();
        instructions_.push_back({PatternOp::Accept, 0});
        analyseStarts();
        analyseUnitTests();
    } catch (const std::bad_alloc&) {
        instructions_.clear();
        instructions_.shrink_to_fit();
        startFilter_.reset();
        lastError_ = PatternError::OutOfMemory;
    }
    return lastError_;
}

// ---------------------------------------------------------------------------------------------------
// Matching.

MatchState::MatchState() : stack_(new (std::nothrow) std::uintptr_t[256]), stackSize_(stack_ ? 256 : 0) {}

bool MatchState::growStack(std::size_t needed)
{
    // The size becomes twice the new depth plus two, keeping the entries.
    const std::size_t size = 2 * needed + 2;
    std::unique_ptr<std::uintptr_t[]> bigger(new (std::nothrow) std::uintptr_t[size]);
    if (!bigger)
        return false;
    for (std::size_t k = 0; k < stackSize_; ++k)
        bigger[k] = stack_[k];
    stack_ = std::move(bigger);
    stackSize_ = size;
    return true;
}

template <bool Fold> bool PatternProgram::run(const char16_t* text, MatchState& state) const
{
    const PatternInstruction* const code = instructions_.data();
    const StartFilter* const filter = startFilter_.get();
    MatchState::Capture* const caps = state.captures_.data();
    std::uintptr_t* const slots = state.slots_.data();
    std::uintptr_t* stack = state.stack_.get();
    std::size_t size = state.stackSize_;
    std::size_t depth = 0;
    std::uint64_t failuresLeft = state.failureLimit_;

    const auto unit = [](const char16_t* at) { return Fold ? foldUnit(*at) : *at; };

    const char16_t* r = text;
    if (filter) {
        // The filter exists only for programs that consume before they accept, so an empty text or a
        // text with no possible start has no match.
        r = filter->scan(r);
        if (*r == 0)
            return false;
    }
    const char16_t* p;
    const char16_t* leadEnd;
    std::uint32_t i;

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
                return false;                                                                                \
            stack = state.stack_.get();                                                                      \
            size = state.stackSize_;                                                                         \
        }                                                                                                    \
        stack[depth++] = static_cast<std::uintptr_t>(value);                                                 \
    } while (0)

    for (;;) {
        const PatternInstruction in = code[i];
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
            if (!unitTest<Fold>(i, p))
                break;
            ++p;
            i = in.operand;
            continue;
        case PatternOp::Jump:
            i = in.operand;
            continue;
        case PatternOp::PushPosition:
            if (aux_[i] != 0) {
                const LazyLoop& loop = lazyLoops_[aux_[i] - 1];
                const char16_t* q = lazyScan<Fold>(loop, p);
                if (!q)
                    break;
                TOLVANE_PUSH(reinterpret_cast<std::uintptr_t>(q));
                TOLVANE_PUSH(kLazyFrame | (aux_[i] - 1));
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
            if (aux_[i] != 0) {
                // A loop over one unit: take as many units as the test allows, then leave one frame
                // that gives them back one by one on failure, as the passes' own frames would.
                const FastLoop& loop = fastLoops_[aux_[i] - 1];
                const char16_t* q = p;
                std::uint32_t count = 0;
                while (count < loop.maxCount && unitTest<Fold>(loop.operand, q)) {
                    ++q;
                    ++count;
                }
                if (i == leadLoop_)
                    leadEnd = q;
                if (count != 0 && !loop.possessive) {
                    TOLVANE_PUSH(reinterpret_cast<std::uintptr_t>(p));
                    TOLVANE_PUSH(count);
                    TOLVANE_PUSH(kLoopFrame | (aux_[i] - 1));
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
            assert(slots[in.operand] <= depth);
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
            return false;
        case PatternOp::TryNextStart:
            if (*r == 0)
                return false;
            if (leadEnd > r + 1)
                r = leadEnd - 1; // the starts in between would fail the same way
            ++r;
            if (filter)
                r = filter->scan(r);
            if (*r == 0)
                return false;
            goto attempt;
        case PatternOp::Accept:
            state.matchEnd_ = p;
            return true;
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
        // Failure. The code keeps an instruction index on top of the stack at every failure; the bottom
        // entry, left by instruction 0, leads to GiveUp or TryNextStart.
    fail:
        if (depth == 0)
            return false;
        if (--failuresLeft == 0) {
            state.failureLimitReached_ = true;
            return false;
        }
        const std::uintptr_t entry = stack[--depth];
        if (entry & kLazyFrame) {
            // A LazyLoop frame (position tried, mark): one more pass, then the next position to try.
            const LazyLoop& loop = lazyLoops_[entry & ~kLazyFrame];
            const char16_t* q = reinterpret_cast<const char16_t*>(stack[depth - 1]);
            q = unitTest<Fold>(loop.operand, q) ? lazyScan<Fold>(loop, q + 1) : nullptr;
            if (!q) {
                --depth;
                goto fail;
            }
            stack[depth - 1] = reinterpret_cast<std::uintptr_t>(q);
            ++depth;
            p = q;
            i = loop.after;
            continue;
        }
        if (entry & kLoopFrame) {
            // A FastLoop frame (start, count, mark): continue after the loop one unit shorter.
            const FastLoop& loop = fastLoops_[entry & ~kLoopFrame];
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
        assert(i < instructions_.size());
    }
#undef TOLVANE_PUSH
}

bool PatternProgram::Match(const char16_t* text, MatchState& state, const char16_t** resume) const
{
    if (!text || instructions_.empty() || !state.stack_)
        return false;
    try {
        state.captures_.assign(captureCount_, MatchState::Capture{});
        state.slots_.assign(slotCount_, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    state.captureCount_ = captureCount_;
    state.failureLimitReached_ = false;
    const bool found = caseSensitive_ ? run<false>(text, state) : run<true>(text, state);
    if (found && resume)
        *resume = state.matchEnd_;
    return found;
}

// ---------------------------------------------------------------------------------------------------

std::string PatternProgram::Dump() const
{
    static const char* const kNames[] = {
        "NoOp",
        "CaptureStart",
        "CaptureEnd",
        "Char",
        "AnyChar",
        "InRanges",
        "NotInRanges",
        "Jump",
        "PushPosition",
        "PopPosition",
        "Call",
        "Backtrack",
        "PushSlot",
        "PopSlot",
        "SlotFromPosition",
        "SlotFromDepth",
        "PositionFromSlot",
        "DepthFromSlot",
        "RequireProgress",
        "BackReference",
        "GiveUp",
        "TryNextStart",
        "Accept",
        "PushCapture",
        "PopCapture",
    };
    std::string out;
    char line[64];
    for (std::size_t k = 0; k < instructions_.size(); ++k) {
        const PatternInstruction in = instructions_[k];
        const char* name = kNames[static_cast<std::uint32_t>(in.kind)];
        switch (in.kind) {
        case PatternOp::AnyChar:
        case PatternOp::PushPosition:
        case PatternOp::PopPosition:
        case PatternOp::Backtrack:
        case PatternOp::GiveUp:
        case PatternOp::TryNextStart:
        case PatternOp::Accept:
            std::snprintf(line, sizeof line, "%zu: %s\n", k, name);
            break;
        case PatternOp::Char:
        case PatternOp::NoOp:
            if (in.operand > 0x20 && in.operand < 0x7f && in.operand != '\'')
                std::snprintf(line, sizeof line, "%zu: %s '%c'\n", k, name, static_cast<char>(in.operand));
            else
                std::snprintf(line, sizeof line, "%zu: %s 0x%04x\n", k, name, in.operand);
            break;
        default:
            std::snprintf(line, sizeof line, "%zu: %s %u\n", k, name, in.operand);
            break;
        }
        out += line;
    }
    return out;
}
