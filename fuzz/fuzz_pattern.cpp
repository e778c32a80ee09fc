// libFuzzer target for the pattern engine: Compile, then a run of Match over the text, in both case modes,
// plainly (no shortcuts, no memo) and with the matcher's shortcuts, its memo or both; all runs must agree,
// and a compile error must point into the pattern.
// The same entry replays the corpus in the regular test run (fuzz/replay), so it says what went wrong before
// it aborts.
//
// Input: the pattern's bytes, a zero byte, the text's bytes. Each byte is one unit, except that a byte
// from 0xF8 up takes the next two bytes as one unit (high byte first), so that any unit can appear.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "regex/pattern_program.h"

namespace {

std::u16string units(const std::uint8_t* data, std::size_t size)
{
    std::u16string out;
    for (std::size_t k = 0; k < size; ++k) {
        if (data[k] >= 0xF8 && k + 2 < size) {
            out.push_back(static_cast<char16_t>(data[k + 1] << 8 | data[k + 2]));
            k += 2;
        } else {
            out.push_back(static_cast<char16_t>(data[k]));
        }
    }
    return out;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_pattern: %s\n", what);
    std::abort();
}

struct Found
{
    std::vector<std::ptrdiff_t> bounds; // per match: start, end, then each capture's bounds (-1: unset)
    bool limited = false;
};

Found run(const PatternProgram& program, const std::u16string& text)
{
    Found found;
    MatchState state;
    // Patterns can backtrack exponentially; a bound keeps each input quick without hiding faults.
    state.setFailureLimit(20000);
    const char16_t* base = text.c_str();
    int matches = 0;
    forEachMatch(program, base, base + text.size(), state, [&](const MatchState& m) {
        if (m.matchStart() < base || m.matchEnd() < m.matchStart() || m.matchEnd() > base + text.size())
            fail("match bounds outside the text");
        found.bounds.push_back(m.matchStart() - base);
        found.bounds.push_back(m.matchEnd() - base);
        for (std::uint32_t n = 0; n < m.captureCount(); ++n) {
            const char16_t* s = m.captureStart(n);
            const char16_t* e = m.captureEnd(n);
            if ((s && (s < base || s > base + text.size())) || (e && (e < base || e > base + text.size())))
                fail("capture bounds outside the text");
            found.bounds.push_back(s ? s - base : -1);
            found.bounds.push_back(e ? e - base : -1);
        }
        return ++matches < 200;
    });
    found.limited = state.failureLimitReached();
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::size_t split = 0;
    while (split < size && data[split] != 0)
        ++split;
    const std::u16string pattern = units(data, split);
    const std::u16string text = split < size ? units(data + split + 1, size - split - 1) : std::u16string();
    struct Config
    {
        bool shortcuts;
        PatternMemo memo;
    };
    static const Config kConfigs[] = {
        {true, PatternMemo::OnDemand},
        {true, PatternMemo::Always},
        {false, PatternMemo::Always},
    };
    for (bool caseSensitive : {true, false}) {
        PatternProgram plain;
        plain.setShortcuts(false);
        plain.setMemo(PatternMemo::Off);
        const PatternError error = plain.Compile(pattern.c_str(), caseSensitive);
        // An error points into the pattern, before its first zero unit (where the pattern ends); only a
        // lack of memory points nowhere.
        const std::size_t length = std::u16string_view(pattern.c_str()).size();
        if (error == PatternError::Ok || error == PatternError::OutOfMemory
                ? plain.errorPosition() != PatternProgram::kNoPosition
                : plain.errorPosition() >= length)
            fail("error position outside the pattern");
        const Found expected = error == PatternError::Ok ? run(plain, text) : Found{};
        for (const Config& config : kConfigs) {
            PatternProgram quick;
            quick.setShortcuts(config.shortcuts);
            quick.setMemo(config.memo);
            if (quick.Compile(pattern.c_str(), caseSensitive) != error ||
                quick.errorPosition() != plain.errorPosition())
                fail("compile results differ with and without shortcuts or memo");
            if (error != PatternError::Ok)
                break;
            if (quick.Dump() != plain.Dump())
                fail("compiled code differs with and without shortcuts or memo");
            const Found found = run(quick, text);
            if (!found.limited && !expected.limited && found.bounds != expected.bounds)
                fail("matches differ with and without shortcuts or memo");
        }
    }
    return 0;
}
