/*
 * Turns what a compiled pattern finds into plain strings that a test can compare with one expected
 * value. One pair of helpers compiles a pattern and reports either its first match or a whole run;
 * both give "error <number>" when compilation fails and "none" when nothing matches. Match bounds
 * are pointers into the searched text, so offsets come from subtracting its start, and the state
 * must have been filled from that same text.
 */
#pragma once

#include <cstdio>
#include <string>

#include "regex/pattern_program.h"

// Readable forms of engine results, so that tables of cases can state them as short strings.
namespace enginetest {

// Units outside printable ASCII become a hex escape of at least two digits: 0x0a gives "\x0a",
// 0x4e2d gives "\x4e2d". A backslash in the text is copied as it is.
inline std::string narrow(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7f) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// "none", or "<start>:<matched text>" followed by " {<start>:<text>}" for each capture, " {-}" when it
// is unset.
inline std::string describe(const char16_t* text, const MatchState& state)
{
    std::string out = std::to_string(state.matchStart() - text) + ":" +
                      narrow(std::u16string_view(state.matchStart(), state.matchEnd() - state.matchStart()));
    for (std::uint32_t n = 0; n < state.captureCount(); ++n) {
        const char16_t* s = state.captureStart(n);
        const char16_t* e = state.captureEnd(n);
        // One null bound is enough to count as unset. An end before the start prints as empty,
        // since the negative difference would otherwise become a huge length.
        if (!s || !e)
            out += " {-}";
        else
            out += " {" + std::to_string(s - text) + ":" + narrow(std::u16string_view(s, e > s ? e - s : 0)) +
                   "}";
    }
    return out;
}

inline std::string matchOnce(const std::u16string& pattern, const std::u16string& text,
                             bool caseSensitive = true)
{
    PatternProgram program;
    const PatternError error = program.Compile(pattern.c_str(), caseSensitive);
    if (error != PatternError::Ok)
        return "error " + std::to_string(static_cast<unsigned>(error));
    MatchState state;
    const char16_t* resume = nullptr;
    if (!program.Match(text.c_str(), state, &resume))
        return "none";
    return describe(text.c_str(), state);
}

// Every match of a run of a compiled program over the `size` units at `text` (zero-terminated), joined
// by "; ".
inline std::string describeRun(const PatternProgram& program, const char16_t* text, std::size_t size)
{
    MatchState state;
    std::string out;
    forEachMatch(program, text, text + size, state, [&](const MatchState& m) {
        // A described match is never empty, as even an empty one gives "0:", so an empty string
        // here means no match came before.
        if (!out.empty())
            out += "; ";
        out += describe(text, m);
        return true;
    });
    return out.empty() ? "none" : out;
}

inline std::string describeRun(const PatternProgram& program, const std::u16string& text)
{
    return describeRun(program, text.c_str(), text.size());
}

inline std::string matchRun(const std::u16string& pattern, const std::u16string& text,
                            bool caseSensitive = true)
{
    PatternProgram program;
    const PatternError error = program.Compile(pattern.c_str(), caseSensitive);
    if (error != PatternError::Ok)
        return "error " + std::to_string(static_cast<unsigned>(error));
    return describeRun(program, text);
}

} // namespace enginetest
