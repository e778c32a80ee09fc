// The code generator: Tree to instructions, and PatternProgram::Compile, which runs parse, emit and
// analysis in turn.
//
// Invariants:
// - The emitter never recurses on the tree. What is left to write is a stack of tasks (tasks_), so deep
//   nesting costs memory, not call stack.
// - Code is written front to back, once. A forward target that is not known yet (the exit of a loop or
//   a lookahead, the continuation of a lazy form, the end of a chain of alternatives) is written as kNone
//   and patched by the task that closes the construct; after emit() succeeds no Jump or Call holds kNone.
// - Stack discipline: whatever a construct saves for later (a position, a slot value, a capture's bounds)
//   it pushes immediately before a Call, with nothing that can fail in between; the code at the Call's
//   return index pops exactly those entries, then fails on or leaves the construct. So at every
//   instruction that can fail, the top stack entry is an instruction index, which is what the matcher
//   relies on (and checks).
// - A greedy loop has two slots. Its progress slot starts each pass at the pass's start and, once an
//   ending of the pass has got past the progress test, holds that ending: backtracking into the pass
//   then tests its next ending against the latest one, so no pass goes on twice in a row from the same
//   place. (An empty ending is then let through by "?", which goes on once at most.) Its start slot holds
//   the start of the running pass whenever that pass's code runs, also after backtracking into it: only
//   the head writes it, right after saving it, and the head's restore code puts the saved value back.
//   A "*" pass that ends at its start fails on that slot, so no "*" loop repeats an empty pass.
// - Every loop gets a LoopFact recorded as its code is written; its unitTest is set only when the operand
//   is one unit test, bare or alone in a plain group, and then the operand's code ends where the test does.

#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "regex/pattern_internal.h"
#include "regex/pattern_program.h"

namespace pattern_internal {

namespace {

class Emitter
{
public:
    Emitter(const Tree& tree, std::vector<PatternInstruction>& code, CodeFacts& facts)
        : tree_(tree), code_(code), facts_(facts), loops_(facts.loops)
    {}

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
        EndLook,     // s: the Jump to patch; a, b: slots; node: where the operand's code starts
        EndLoop,     // node: the operand; s: the loop's exit Jump to patch; a: its LoopFact
        EndLazyLoop, // node: the operand; s: the Call to the continuation to patch; a: its LoopFact
        EndLazyOpt,  // s: the Call to the continuation to patch
        AltBranch,   // node: the chain, a: branch index, b: head of the pending "Jump after" list
        AltAfter,    // node, s: the Jump to the next branch to patch, a: branch index, b: list head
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
    static bool isUnitNode(const Node& n)
    {
        return (n.kind == NodeKind::Char && n.a != 0) || n.kind == NodeKind::Any ||
               n.kind == NodeKind::Class || n.kind == NodeKind::NotClass;
    }
    // Whether the loop operand `index` is one unit test: bare, or the only item of a plain group (the body
    // of \d and its kin). A plain group's restore point only passes failures on, so a loop over it acts as
    // a loop over the bare test.
    bool isUnitOperand(std::uint32_t index) const;
    std::uint32_t openLoop(LoopFact::Form form, std::uint32_t head, std::uint32_t slot,
                           std::uint32_t startSlot);
    LoopFact& closeLoop(std::uint32_t fact, std::uint32_t operand);

    const Tree& tree_;
    std::vector<PatternInstruction>& code_;
    CodeFacts& facts_;
    std::vector<LoopFact>& loops_;
    std::vector<Task> tasks_;
    std::uint32_t slots_ = 0;
    std::uint32_t lastUnitTest_ = kNone; // the latest unit test written
};

bool Emitter::isUnitOperand(std::uint32_t index) const
{
    const Node& n = tree_.nodes[index];
    if (isUnitNode(n))
        return true;
    if (n.kind != NodeKind::Group)
        return false;
    const Node& body = tree_.nodes[n.a];
    return body.b == 1 && isUnitNode(tree_.nodes[tree_.lists[body.a]]);
}

// Records a loop whose head has just been written; its operand's code starts here.
std::uint32_t Emitter::openLoop(LoopFact::Form form, std::uint32_t head, std::uint32_t slot,
                                std::uint32_t startSlot)
{
    loops_.push_back(LoopFact{form, head, slot, startSlot, here(), kNone, kNone, kNone});
    return static_cast<std::uint32_t>(loops_.size() - 1);
}

// Completes a loop's fact once its operand is written: the operand ends here, and when it is one unit
// test that test was the last one written.
LoopFact& Emitter::closeLoop(std::uint32_t fact, std::uint32_t operand)
{
    LoopFact& loop = loops_[fact];
    loop.bodyEnd = here();
    loop.unitTest = isUnitOperand(operand) ? lastUnitTest_ : kNone;
    TOLVANE_ENGINE_CHECK(loop.unitTest == kNone ||
                         (loop.unitTest >= loop.body && isUnitTest(code_[loop.unitTest]) &&
                          unitTestEnd(code_, loop.unitTest) == loop.bodyEnd));
    return loop;
}

void Emitter::emitNode(std::uint32_t index)
{
    const Node& n = tree_.nodes[index];
    const std::uint32_t s = here();
    switch (n.kind) {
    case NodeKind::Char:
        lastUnitTest_ = s;
        put(PatternOp::Char, n.a);
        break;
    case NodeKind::Any:
        lastUnitTest_ = s;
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
        lastUnitTest_ = s;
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
        // Both failure and success of the operand come back to the saved position and depth; success
        // then fails the lookahead, failure jumps past it.
        const std::uint32_t a = slots_++;
        const std::uint32_t b = slots_++;
        put(PatternOp::SlotFromPosition, a);
        put(PatternOp::SlotFromDepth, b);
        put(PatternOp::Call, s + 6);
        put(PatternOp::PositionFromSlot, a);
        put(PatternOp::DepthFromSlot, b);
        const std::uint32_t exit = here();
        put(PatternOp::Jump, kNone);
        push(TaskKind::EndLook, here(), exit, a, b);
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
    case NodeKind::LazyOpt: {
        // The position is saved before the continuation runs and restored before the operand, so that
        // a continuation that consumed and failed does not leave the operand starting where it stopped.
        put(PatternOp::PushPosition);
        const std::uint32_t call = here();
        put(PatternOp::Call, kNone);
        put(PatternOp::PopPosition);
        push(TaskKind::EndLazyOpt, index, call);
        push(TaskKind::Emit, n.a);
        break;
    }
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
            // Each pass saves both slots, records its start in both, then calls the operand; when the
            // operand and everything after it fail, the position goes back to the pass's start, the saved
            // slot values come back, and the loop is left there. The start slot stands in for a saved
            // position, so a pass pushes three entries, as with one slot and the position.
            const std::uint32_t m = slots_++;
            const std::uint32_t n = slots_++;
            const std::uint32_t head = here();
            put(PatternOp::PushSlot, m);
            put(PatternOp::SlotFromPosition, m);
            put(PatternOp::PushSlot, n);
            put(PatternOp::SlotFromPosition, n);
            const std::uint32_t call = here();
            put(PatternOp::Call, kNone);
            put(PatternOp::PositionFromSlot, n);
            put(PatternOp::PopSlot, n);
            put(PatternOp::PopSlot, m);
            const std::uint32_t exit = here();
            put(PatternOp::Jump, kNone);
            code_[call].operand = here();
            const std::uint32_t fact =
                openLoop(t.a ? LoopFact::Form::Star : LoopFact::Form::Optional, head, m, n);
            push(TaskKind::EndLoop, t.node, exit, fact);
            push(TaskKind::Emit, t.node);
            break;
        }
        case TaskKind::LazyLoop: {
            // The continuation is tried first with the position saved; only when it fails does one more
            // pass run from that saved position. The pass keeps its start in slot m (saved and restored
            // around it, so a later pass cannot leave a stale value behind for an earlier one to test) and
            // fails when it consumed nothing: leaving at that position was already tried, so repeating
            // could only loop without end.
            const std::uint32_t m = slots_++;
            const std::uint32_t head = here();
            put(PatternOp::PushPosition);
            const std::uint32_t toContinuation = here();
            put(PatternOp::Call, kNone);
            put(PatternOp::PopPosition);
            put(PatternOp::PushSlot, m);
            put(PatternOp::SlotFromPosition, m);
            const std::uint32_t toPass = here();
            put(PatternOp::Call, kNone);
            put(PatternOp::PopSlot, m);
            put(PatternOp::Backtrack);
            code_[toPass].operand = here();
            const std::uint32_t fact = openLoop(LoopFact::Form::LazyStar, head, m, m);
            push(TaskKind::EndLazyLoop, t.node, toContinuation, fact);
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
            code_[t.s].operand = here();
            facts_.lookaheadBodies.emplace_back(t.node, here());
            break;
        case TaskKind::EndLoop: {
            // The progress test against the start or the latest ending, then the one against the pass's
            // own start: without it, backtracking into a "*" pass that has ended elsewhere would let it
            // end where it began and go round again from there, for ever (as (()b?)*q did on "b").
            LoopFact& loop = closeLoop(t.a, t.node);
            put(PatternOp::RequireProgress, loop.slot);
            if (loop.form == LoopFact::Form::Star)
                put(PatternOp::RequireProgress, loop.startSlot);
            put(PatternOp::SlotFromPosition, loop.slot);
            if (loop.form == LoopFact::Form::Star)
                put(PatternOp::Jump, loop.head);
            loop.after = here();
            code_[t.s].operand = loop.after;
            break;
        }
        case TaskKind::EndLazyLoop: {
            LoopFact& loop = closeLoop(t.a, t.node);
            put(PatternOp::RequireProgress, loop.slot);
            put(PatternOp::Jump, loop.head);
            loop.after = here();
            code_[t.s].operand = loop.after;
            break;
        }
        case TaskKind::EndLazyOpt:
            code_[t.s].operand = here();
            facts_.joins.push_back(here());
            break;
        case TaskKind::AltBranch: {
            // A, then the rest of the chain as B: the position is saved for B before A is called.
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
            const std::uint32_t toNext = here();
            put(PatternOp::Jump, kNone);
            push(TaskKind::AltAfter, t.node, toNext, t.a, t.b);
            push(TaskKind::Emit, branch);
            break;
        }
        case TaskKind::AltAfter: {
            // The "Jump after" of every branch but the last waits in a list threaded through the
            // operands until the end of the chain is known.
            const std::uint32_t j = here();
            put(PatternOp::Jump, t.b);
            code_[t.s].operand = j + 1;
            push(TaskKind::AltBranch, t.node, 0, t.a + 1, j);
            break;
        }
        case TaskKind::AltEnd: {
            const std::uint32_t after = here();
            facts_.joins.push_back(after);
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

bool emitPattern(const Tree& tree, std::uint32_t root, std::vector<PatternInstruction>& code,
                 CodeFacts& facts, std::uint32_t& slotCount)
{
    Emitter emitter(tree, code, facts);
    const bool done = emitter.emit(root);
    slotCount = emitter.slotCount();
    return done;
}

} // namespace pattern_internal

using namespace pattern_internal;

PatternProgram::PatternProgram() = default;
PatternProgram::~PatternProgram() = default;

PatternError PatternProgram::Compile(const char16_t* pattern, bool caseSensitive)
{
    if (!pattern)
        return PatternError::NullPattern;
    instructions_.clear();
    analysis_.reset();
    captureCount_ = 0;
    slotCount_ = 0;
    caseSensitive_ = caseSensitive;
    lastError_ = PatternError::Ok;
    errorPosition_ = kNoPosition;
    try {
        CodeFacts facts;
        {
            std::u16string text(pattern);
            if (!caseSensitive) {
                for (char16_t& c : text)
                    c = foldUnit(c);
            }
            // A leading "^" is no atom: it makes instruction 1 give up instead of trying the next start.
            const bool anchored = !text.empty() && text[0] == u'^';
            Tree tree;
            PatternError error = PatternError::Ok;
            std::size_t errorAt = kNoPosition;
            const std::uint32_t root =
                parsePattern(tree, std::u16string_view(text).substr(anchored ? 1 : 0), error, errorAt);
            if (root == kNone) {
                lastError_ = error;
                errorPosition_ = errorAt + (anchored ? 1 : 0);
                return lastError_;
            }
            captureCount_ = tree.captureCount;
            // Instruction 0 leaves the index of instruction 1 at the bottom of the stack, so that a failure
            // of the whole pattern reaches it.
            instructions_.push_back({PatternOp::Call, 2});
            instructions_.push_back({anchored ? PatternOp::GiveUp : PatternOp::TryNextStart, 0});
            std::uint32_t slots = 0;
            if (!emitPattern(tree, root, instructions_, facts, slots)) {
                instructions_.clear();
                instructions_.shrink_to_fit();
                lastError_ = PatternError::OutOfMemory;
                return lastError_;
            }
            slotCount_ = slots;
            instructions_.push_back({PatternOp::Accept, 0});
        }
        analysis_ = analyseProgram(instructions_, std::move(facts), caseSensitive_, shortcuts_, memo_);
    } catch (const std::bad_alloc&) {
        instructions_.clear();
        instructions_.shrink_to_fit();
        analysis_.reset();
        lastError_ = PatternError::OutOfMemory;
    }
    return lastError_;
}
