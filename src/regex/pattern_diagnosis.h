#pragma once

#include <cstddef>
#include <string>

// Why an engine refuses a pattern, told so that a user can find the mistake: a reason and the place in
// the pattern where it stops being readable.

// The context under which the reasons are kept for translation.
inline constexpr const char* kPatternErrorContext = "PatternErrors";

struct PatternDiagnosis
{
    bool accepted = true;
    // The reason, untranslated (UTF-8, a text of kPatternErrorContext); null when the pattern is accepted.
    const char* reason = nullptr;
    // Where the mistake is, in UTF-16 units from the pattern's start: the end of the longest beginning of
    // the pattern that the engine still takes, so the unit there is the first it cannot make sense of.
    // `npos` for a pattern too long to look through (over a thousand units).
    std::size_t position = npos;

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
};

// Compiles `pattern` as the strategy of `engineValue` (kEngineATL, kEngineBoost) compiles it and, when the
// engine refuses it, says why and where. An engine value without a strategy refuses every pattern.
PatternDiagnosis DiagnosePattern(int engineValue, const std::u16string& pattern);
