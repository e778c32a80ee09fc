// The parser: pattern text to Tree. The pattern becomes a tree before any code is written, so that a
// quantifier, which follows its operand in the text, can have its code placed in front of the operand's,
// and so that "+" can have its operand written twice.
//
// Invariants:
// - The parser never recurses on the pattern's nesting. Groups, chains of alternatives and lookaheads are
//   frames on its own stack (frames_), so a million nested groups cost memory, not call stack. The only
//   recursion is into an abbreviation's expansion, which is one level deep: expansions hold no backslash.
// - Nodes are added children first; a node's index is greater than those of the nodes it refers to.
// - canBeEmpty is decided bottom-up as each node is made, and "*", "+", "*?" and "+?" refuse an operand
//   that can match the empty text (RepeatOfEmpty), so no loop of those kinds can spin on empty passes.
// - The first error wins: fail() keeps the first code it is given and the place in the pattern it
//   concerns, and parsing stops there.

#include <new>
#include <string_view>

#include "regex/pattern_internal.h"
#include "regex/pattern_program.h"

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

namespace pattern_internal {

namespace {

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

    // The whole pattern from the current position (top level), or, for an abbreviation's expansion, only
    // its first term. kNone with error() and errorPosition() set on failure.
    std::uint32_t parse(bool oneTerm);
    PatternError error() const { return error_; }
    std::size_t errorPosition() const { return errorPosition_; }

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
        std::size_t open;      // Group: where its "(" or "{" stands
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
    // `at`: the unit of the pattern that the error concerns.
    bool fail(PatternError e, std::size_t at)
    {
        if (error_ == PatternError::Ok) {
            error_ = e;
            errorPosition_ = at;
        }
        return false;
    }

    Tree& tree_;
    const char16_t* text_;
    std::size_t length_;
    std::size_t pos_;
    bool inExpansion_;
    PatternError error_ = PatternError::Ok;
    std::size_t errorPosition_ = PatternProgram::kNoPosition;
    // Just past the latest quantifier taken, so that a "*", "+" or "?" right there is known to follow a
    // complete quantifier (a literal unit) rather than to stand where an item begins (an error).
    std::size_t quantifierEnd_ = PatternProgram::kNoPosition;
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

// Errors point at the "[" of a class that is empty or not closed, at a "-" that lacks the high end of its
// range, and at the low end of a range that runs backwards.
std::uint32_t Parser::parseClass()
{
    const std::size_t open = pos_;
    ++pos_; // "["
    bool negated = false;
    if (!atEnd() && cur() == u'^') {
        negated = true;
        ++pos_;
    }
    if (!atEnd() && cur() == u']') {
        fail(PatternError::EmptyClass, open);
        return kNone;
    }
    const auto first = static_cast<std::uint32_t>(tree_.bounds.size() / 2);
    for (;;) {
        if (atEnd()) {
            fail(PatternError::MissingBracket, open);
            return kNone;
        }
        const std::size_t lowAt = pos_;
        char16_t low = cur();
        ++pos_;
        if (low == u']')
            break;
        if (low == u'\\') {
            // An escaped unit is an item of its own, never the low end of a range.
            if (atEnd()) {
                fail(PatternError::MissingBracket, open);
                return kNone;
            }
            low = cur() == u't' ? u'\t' : cur();
            ++pos_;
            tree_.bounds.push_back(low);
            tree_.bounds.push_back(low);
            continue;
        }
        if (low == u'-' && (atEnd() || cur() == u']')) {
            fail(PatternError::MissingBracket, lowAt);
            return kNone;
        }
        char16_t high = low;
        if (!atEnd() && cur() == u'-') {
            ++pos_;
            if (atEnd() || cur() == u']') {
                fail(PatternError::MissingBracket, pos_ - 1);
                return kNone;
            }
            high = cur(); // taken literally, a backslash included
            ++pos_;
            if (high < low) {
                fail(PatternError::BadRange, lowAt);
                return kNone;
            }
        }
        tree_.bounds.push_back(low);
        tree_.bounds.push_back(high);
    }
    const auto count = static_cast<std::uint32_t>(tree_.bounds.size() / 2 - first);
    return add(negated ? NodeKind::NotClass : NodeKind::Class, false, first, count);
}

// Errors point at the backslash.
std::uint32_t Parser::parseEscape()
{
    const std::size_t backslash = pos_;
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
            fail(PatternError::UnknownGroup, backslash);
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
            fail(PatternError::BadAbbreviation, backslash);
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
            frames_.push_back(Frame{FrameKind::Seq, 0, static_cast<std::uint32_t>(pending.size()), kNone, 0});
            step = Step::SequenceStep;
            break;
        case Step::SequenceStep:
            if (atEnd() || closesSequence(cur())) {
                value = takeList(NodeKind::Seq, frames_.back().base);
                frames_.pop_back();
                step = Step::Return;
            } else {
                frames_.push_back(
                    Frame{FrameKind::Chain, 0, static_cast<std::uint32_t>(pending.size()), kNone, 0});
                step = Step::BeginTerm;
            }
            break;
        case Step::BeginTerm:
            frames_.push_back(Frame{FrameKind::Term, 0, 0, kNone, 0});
            step = Step::BeginAtom;
            break;
        case Step::BeginAtom: {
            const char16_t c = cur();
            step = Step::Return;
            if (c == u'(' || c == u'{') {
                const std::uint32_t capture = c == u'{' ? tree_.captureCount++ : kNone;
                frames_.push_back(Frame{FrameKind::Group, c == u'{' ? u'}' : u')', 0, capture, pos_});
                ++pos_;
                step = Step::BeginSequence;
            } else if (c == u'!' && pos_ + 1 < length_ && !closesSequence(text_[pos_ + 1])) {
                ++pos_;
                frames_.push_back(Frame{FrameKind::Look, 0, 0, kNone, 0});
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
            } else if ((c == u'*' || c == u'+' || c == u'?') && pos_ != quantifierEnd_ &&
                       frames_.back().kind != FrameKind::Look) {
                // A quantifier where an item begins (at the start of the pattern or of a group, or after
                // a bar) has nothing to repeat: "*x" is a slip, not a pattern for a star followed by x.
                fail(PatternError::NothingToRepeat, pos_);
                return kNone;
            } else {
                // Everything else is literal here: "*", "+", "?" right after a complete quantifier or as
                // the unit a lookahead looks at, a bar where an item begins, "^" past the start, "$"
                // before the end, "!" with no atom after it.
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
                const std::size_t quantifierAt = pos_;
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
                    fail(PatternError::RepeatOfEmpty, quantifierAt);
                    return kNone;
                }
                quantifierEnd_ = pos_;
                value = add(kind, canBeEmpty, value);
                break;
            }
            case FrameKind::Look:
                frames_.pop_back();
                value = add(NodeKind::Look, tree_.nodes[value].canBeEmpty, value);
                break;
            case FrameKind::Group: {
                if (atEnd() || cur() != f.closer) {
                    fail(f.capture == kNone ? PatternError::MissingParen : PatternError::MissingBrace,
                         f.open);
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

} // namespace

std::uint32_t parsePattern(Tree& tree, std::u16string_view text, PatternError& error, std::size_t& errorAt)
{
    Parser parser(tree, text.data(), text.size(), false);
    const std::uint32_t root = parser.parse(false);
    error = parser.error();
    errorAt = parser.errorPosition();
    return root;
}

} // namespace pattern_internal
