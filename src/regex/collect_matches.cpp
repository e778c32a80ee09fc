#include <string>
#include <unordered_set>

#include "regex/pattern_program.h"

namespace {

std::u16string folded(const char16_t* start, const char16_t* end)
{
    std::u16string value(start, end);
    for (char16_t& c : value) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    }
    return value;
}

} // namespace

bool CollectMatches(const std::u16string& text, MatchResultList& result, const std::u16string& pattern)
{
    result.clear();
    if (pattern.empty() || text.empty())
        return false;
    try {
        PatternProgram program;
        if (program.Compile(pattern.c_str(), false) != PatternError::Ok)
            return false;
        // Without a capture there is no value to collect; a text where the pattern matches is an
        // error then, one where it does not is an empty result.
        MatchState state;
        bool ok = true;
        // Values already collected, A to Z folded, so that each candidate is checked in constant time.
        std::unordered_set<std::u16string> seen;
        // Case folding happens as the program compares, so matching reads the caller's text directly
        // and every position it reports is already in the caller's spelling.
        forEachMatch(program, text.c_str(), text.c_str() + text.size(), state, [&](const MatchState& m) {
            if (m.captureCount() == 0) {
                ok = false;
                return false;
            }
            const char16_t* start = m.captureStart(0);
            const char16_t* end = m.captureEnd(0);
            if (start && end) {
                if (end < start)
                    end = start;
                if (seen.insert(folded(start, end)).second)
                    result.append({start, end});
            }
            return true;
        });
        // A run that its stack cap cut short would pass a part of the values for all of them.
        if (!ok || state.stackLimitReached())
            result.clear();
        return ok && !state.stackLimitReached();
    } catch (const std::bad_alloc&) {
        result.clear();
        return false;
    }
}
