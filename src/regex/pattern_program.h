#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "regex/match_result_list.h"

// The built-in pattern engine. Its dialect: braces capture, parentheses only group, the bar binds tighter
// than juxtaposition, a leading "!" is a negative lookahead, and backslash letters stand for common
// classes. A pattern compiles to a flat program for a small stack machine; matching keeps its own
// backtracking stack, so the length of the text never deepens the call stack.
//
// Text is UTF-16 code units and ends at its first zero unit.

enum class PatternError : std::uint32_t {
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
};

class MatchState;

class PatternProgram
{
public:
    // Compiles `pattern` (zero-terminated). A null pattern gives NullPattern and changes nothing;
    // otherwise the previous program is discarded and the first error met (or Ok) is returned.
    PatternError Compile(const char16_t* pattern, bool caseSensitive);

    // Finds the first match at or after `text` (zero-terminated). On true the state's whole-match bounds
    // and captures point into `text`, and *resume (when given) is the whole-match end.
    bool Match(const char16_t* text, MatchState& state, const char16_t** resume = nullptr) const;

    // One line per instruction, "index: Kind operand", for tests that pin the compiled code.
    std::string Dump() const;

    // (see the implementation for the remaining members)
};

// All matches of `pattern` in `text`, case-insensitive (A to Z only): the text of capture 0 of each match,
// in order of first occurrence, a value equal to an earlier one (A to Z folded) dropped. False for an
// empty text or pattern, a pattern that does not compile, or a copy of the text that cannot be had.
bool CollectMatches(const std::u16string& text, MatchResultList& result, const std::u16string& pattern);
