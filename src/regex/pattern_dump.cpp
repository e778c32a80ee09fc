// Readable forms of a compiled program and of its analysis, one line per instruction or per fact. Tests
// compare them with golden tables, so a change in the code the compiler writes, or a shortcut the analysis
// no longer finds, shows up as a changed line.
//
// Invariants: both dumps only read; the formats below are what the golden tables hold, so a change to
// them is a change to every table.

#include <cstdio>
#include <string>

#include "regex/pattern_internal.h"
#include "regex/pattern_program.h"

namespace pattern_internal {

const char* opName(PatternOp op)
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
    static_assert(sizeof kNames / sizeof kNames[0] == static_cast<std::size_t>(PatternOp::PopCapture) + 1);
    return kNames[static_cast<std::uint32_t>(op)];
}

namespace {

// A unit as a quoted character when it is printable ASCII, else as 0xHHHH.
std::string unitText(std::uint32_t u)
{
    char buf[16];
    if (u > 0x20 && u < 0x7f && u != '\'')
        std::snprintf(buf, sizeof buf, "'%c'", static_cast<char>(u));
    else
        std::snprintf(buf, sizeof buf, "0x%04x", u);
    return buf;
}

// "'a'" for a range of one unit, "'a'-'z'" for more.
std::string rangeText(std::uint32_t low, std::uint32_t high)
{
    return high == low ? unitText(low) : unitText(low) + "-" + unitText(high);
}

// "\"<literal>\"", " any case" in a case-insensitive program, then "scan" and the two units looked for.
std::string literalText(const LiteralFinder& finder)
{
    std::string out = "\"";
    for (char16_t u : finder.literal) {
        if (u >= 0x20 && u < 0x7f && u != '"' && u != '\\') {
            out.push_back(static_cast<char>(u));
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\x%04x", static_cast<unsigned>(u));
            out += buf;
        }
    }
    out += finder.foldCase ? "\" any case scan " : "\" scan ";
    out += unitText(finder.literal[finder.first]);
    if (finder.second != finder.first) {
        out += ' ';
        out += unitText(finder.literal[finder.second]);
    }
    return out;
}

// "required: <literal> after <n>+ of <unit tests>".
std::string requiredLine(const RequiredLiteral& required)
{
    std::string out =
        "required: " + literalText(required.finder) + " after " + std::to_string(required.minBefore) + "+ of";
    for (std::uint32_t test : required.tests) {
        out += ' ';
        out += std::to_string(test);
    }
    return required.filterFirst ? out + ", start scan first" : out;
}

std::string startLine(const Analysis& an, const std::vector<PatternInstruction>& code)
{
    switch (an.startRule) {
    case StartRule::FirstOnly:
        return "start: first only";
    case StartRule::ShortcutsOff:
        return "start: every (shortcuts off)";
    case StartRule::Blocked:
        if (an.startBlocker == kNone)
            return "start: every (too many classes)";
        return "start: every (" + std::to_string(an.startBlocker) + ": " +
               opName(code[an.startBlocker].kind) + ")";
    case StartRule::Filtered:
        break;
    }
    const StartFilter& filter = *an.startFilter;
    switch (filter.mode) {
    case StartFilter::Mode::One:
        return "start: one " + unitText(filter.first);
    case StartFilter::Mode::Two:
        return "start: two " + unitText(filter.first) + " " + unitText(filter.second);
    case StartFilter::Mode::Literal:
        return "start: literal " + literalText(filter.literal) + ", enters at " +
               std::to_string(filter.entry);
    case StartFilter::Mode::Table:
    case StartFilter::Mode::Ranges:
        break;
    }
    // The table's ranges, the terminator's bit left out.
    std::string out = "start: table";
    for (std::uint32_t u = 1; u <= 0xFFFF; ++u) {
        if (!filter.has(static_cast<char16_t>(u)))
            continue;
        std::uint32_t high = u;
        while (high < 0xFFFF && filter.has(static_cast<char16_t>(high + 1)))
            ++high;
        out += ' ' + rangeText(u, high);
        u = high;
    }
    return filter.mode == StartFilter::Mode::Ranges ? out + ", by vector" : out;
}

std::string loopLine(const Analysis& an, const LoopFact& loop)
{
    static const char* const kForms[] = {"*", "?", "*?"};
    std::string out = "loop " + std::to_string(loop.head) + ": " + kForms[static_cast<int>(loop.form)] +
                      " slot " + std::to_string(loop.slot) + " over ";
    if (loop.unitTest != kNone)
        out += std::to_string(loop.unitTest);
    else
        out += std::to_string(loop.body) + ".." + std::to_string(loop.bodyEnd - 1);
    out += ", then " + std::to_string(loop.after) + ": ";
    const std::uint32_t k = an.aux[loop.head];
    if (k == 0)
        return out + "stepped";
    // The units a vector scan looks for, after " to " or " for ".
    const auto units = [](std::uint8_t count, const char16_t* list) {
        std::string text;
        for (std::uint8_t j = 0; j < count; ++j) {
            text += j == 0 ? "" : " ";
            text += unitText(list[j]);
        }
        return text;
    };
    if (loop.form == LoopFact::Form::LazyStar) {
        const LazyLoop& lazy = an.lazyLoops[k - 1];
        if (lazy.next == kNone)
            return out + "scanned";
        out += "scanned for " + std::to_string(lazy.next);
        return lazy.untilCount == 0 ? out : out + ", by vector for " + units(lazy.untilCount, lazy.until);
    }
    const FastLoop& fast = an.fastLoops[k - 1];
    out += fast.possessive ? "counted, possessive" : "counted";
    if (fast.stopCount != 0)
        return out + ", by vector to " + units(fast.stopCount, fast.stops);
    if (fast.takes.count != 0) {
        out += ", by vector over";
        for (std::uint8_t j = 0; j < fast.takes.count; ++j)
            out += ' ' + rangeText(fast.takes.low[j], fast.takes.low[j] + fast.takes.width[j]);
    }
    return out;
}

// "one pass:" and its steps: a unit test's instruction, "end", "loop <head>", "{<n>" and "}<n>" for where
// capture n starts and ends; "from <k>" when attempts skip the first k steps; "run to loop <head>" when
// the scan that finds an attempt's start also finds where that loop stops.
std::string onePassLine(const Analysis& an)
{
    std::string out = "one pass:";
    for (const OnePassStep& step : an.onePass) {
        switch (step.kind) {
        case OnePassStep::Kind::Test:
            out += ' ' + std::to_string(step.at);
            break;
        case OnePassStep::Kind::End:
            out += " end";
            break;
        case OnePassStep::Kind::Loop:
            out += " loop " + std::to_string(step.at);
            break;
        case OnePassStep::Kind::CaptureStart:
            out += " {" + std::to_string(step.operand);
            break;
        case OnePassStep::Kind::CaptureEnd:
            out += " }" + std::to_string(step.operand);
            break;
        }
    }
    if (an.onePassEntry != 0)
        out += ", from " + std::to_string(an.onePassEntry);
    if (an.onePassRunStep != kNone)
        out += ", run to loop " + std::to_string(an.onePass[an.onePassRunStep].at);
    return out;
}

// "memo: <points>", each point an instruction, with "/<slot>" when it is remembered only once the loop
// pass whose start that slot holds has consumed; or why the memo is off.
std::string memoLine(const Analysis& an, const std::vector<PatternInstruction>& code)
{
    switch (an.memoRule) {
    case MemoRule::Off:
        return "memo: off";
    case MemoRule::Backreference:
        return "memo: off (" + std::to_string(an.memoBlocker) + ": BackReference)";
    case MemoRule::CaptureInLookahead:
        return "memo: off (" + std::to_string(an.memoBlocker) + ": " + opName(code[an.memoBlocker].kind) +
               " in a lookahead)";
    case MemoRule::On:
        break;
    }
    if (an.memoPassSlot.empty())
        return "memo: no points";
    std::string out = an.memoMode == PatternMemo::Always ? "memo (always):" : "memo:";
    for (std::uint32_t at = 0; at < an.memoColumn.size(); ++at) {
        const std::uint32_t column = an.memoColumn[at];
        if (column == kNone)
            continue;
        out += ' ';
        out += std::to_string(at);
        if (an.memoPassSlot[column] != kNone) {
            out += '/';
            out += std::to_string(an.memoPassSlot[column]);
        }
    }
    return out;
}

} // namespace

} // namespace pattern_internal

using namespace pattern_internal;

std::string PatternProgram::Dump() const
{
    std::string out;
    char line[64];
    for (std::size_t k = 0; k < instructions_.size(); ++k) {
        const PatternInstruction in = instructions_[k];
        const char* name = opName(in.kind);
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
            std::snprintf(line, sizeof line, "%zu: %s %s\n", k, name, unitText(in.operand).c_str());
            break;
        default:
            std::snprintf(line, sizeof line, "%zu: %s %u\n", k, name, in.operand);
            break;
        }
        out += line;
    }
    return out;
}

std::string PatternProgram::DumpAnalysis() const
{
    if (!analysis_)
        return std::string();
    std::string out = startLine(*analysis_, instructions_) + "\n";
    for (const LoopFact& loop : analysis_->loops)
        out += loopLine(*analysis_, loop) + "\n";
    if (analysis_->leadLoop != kNone)
        out += "lead: loop " + std::to_string(analysis_->leadLoop) + "\n";
    if (analysis_->required)
        out += requiredLine(*analysis_->required) + "\n";
    if (!analysis_->onePass.empty())
        out += onePassLine(*analysis_) + "\n";
    return out + memoLine(*analysis_, instructions_) + "\n";
}
