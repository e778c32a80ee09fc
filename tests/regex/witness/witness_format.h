#pragma once

// The line form of the engine witness (see README.md beside this file), shared by the recorder and the
// test so that both write a result the same way. It uses only what the engine has offered since before
// the witness was recorded (Compile, forEachMatch, CollectMatches, CRegExpATL::Search), so the recorder
// builds against that earlier engine too.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex/pattern_program.h"
#include "regex/regexp_strategy.h"

namespace witness {

// A run stops after this many matches; the texts are short, so only a pattern that matches empty at
// every unit of a long text comes near it.
constexpr int kMaxMatches = 400;

// Printable ASCII stays as it is; a backslash, a double quote, TAB, CR and LF get a backslash; every
// other unit is \uXXXX.
inline std::string escape(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text) {
        switch (c) {
        case u'\\':
            out += "\\\\";
            break;
        case u'"':
            out += "\\\"";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\n':
            out += "\\n";
            break;
        default:
            if (c >= 0x20 && c < 0x7f) {
                out.push_back(static_cast<char>(c));
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
                out += buf;
            }
        }
    }
    return out;
}

// The text escape() wrote; nothing for a malformed escape.
inline std::optional<std::u16string> unescape(std::string_view text)
{
    std::u16string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c != '\\') {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
                return std::nullopt;
            out.push_back(static_cast<char16_t>(c));
            continue;
        }
        if (++k == text.size())
            return std::nullopt;
        switch (text[k]) {
        case '\\':
        case '"':
            out.push_back(static_cast<char16_t>(text[k]));
            break;
        case 't':
            out.push_back(u'\t');
            break;
        case 'r':
            out.push_back(u'\r');
            break;
        case 'n':
            out.push_back(u'\n');
            break;
        case 'u': {
            if (text.size() - k < 5)
                return std::nullopt;
            unsigned value = 0;
            for (std::size_t d = 1; d <= 4; ++d) {
                const char h = text[k + d];
                value <<= 4;
                if (h >= '0' && h <= '9')
                    value |= static_cast<unsigned>(h - '0');
                else if (h >= 'A' && h <= 'F')
                    value |= static_cast<unsigned>(h - 'A' + 10);
                else
                    return std::nullopt;
            }
            out.push_back(static_cast<char16_t>(value));
            k += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

// What the engine does with `pattern` over `text`: the compile error, or the run of matches as the body
// page's search runs them (each match's bounds, then each capture's, as offsets into the text; "-" for an
// unset capture), then what is collected: CRegExpATL::Search's result and list for a case-sensitive
// program, CollectMatches' for a case-insensitive one. For example
//   0-1{0-0}{-} 2-5{2-3}{-}	true: "" "B"
inline std::string result(const std::u16string& pattern, const std::u16string& text, bool caseSensitive)
{
    PatternProgram program;
    const PatternError error = program.Compile(pattern.c_str(), caseSensitive);
    if (error != PatternError::Ok)
        return "error " + std::to_string(static_cast<unsigned>(error));
    const char16_t* const base = text.c_str();
    const auto offset = [base](const char16_t* at) { return std::to_string(at - base); };
    MatchState state;
    std::string run;
    int matches = 0;
    forEachMatch(program, base, base + text.size(), state, [&](const MatchState& m) {
        if (!run.empty())
            run += ' ';
        run += offset(m.matchStart()) + "-" + offset(m.matchEnd());
        for (std::uint32_t n = 0; n < m.captureCount(); ++n) {
            const char16_t* start = m.captureStart(n);
            const char16_t* end = m.captureEnd(n);
            run += start && end ? "{" + offset(start) + "-" + offset(end) + "}" : std::string("{-}");
        }
        return ++matches < kMaxMatches;
    });
    MatchResultList items;
    bool searched;
    if (caseSensitive) {
        CRegExpATL atl;
        searched = atl.Search(pattern, text, items);
    } else {
        searched = CollectMatches(text, items, pattern);
    }
    std::string out = (run.empty() ? std::string("none") : run) + "\t" + (searched ? "true:" : "false:");
    for (const auto& item : items)
        out += " \"" + escape(item) + "\"";
    return out;
}

// One recorded case: "s" (case-sensitive) or "i", the pattern, the text, then the result (none in a list
// of cases still to record).
struct Case
{
    bool caseSensitive;
    std::u16string pattern;
    std::u16string text;
    std::string result;
};

inline std::string line(const Case& c)
{
    return std::string(c.caseSensitive ? "s" : "i") + "\t" + escape(c.pattern) + "\t" + escape(c.text) +
           "\t" + c.result;
}

// Splits a line that line() wrote; nothing for a comment, an empty line or a malformed one (`malformed`
// then set).
inline std::optional<Case> parseLine(std::string_view text, bool& malformed)
{
    malformed = false;
    if (text.empty() || text[0] == '#')
        return std::nullopt;
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const std::size_t tab = text.find('\t', from);
        if (fields.size() == 3 || tab == std::string_view::npos) {
            fields.push_back(text.substr(from));
            break;
        }
        fields.push_back(text.substr(from, tab - from));
        from = tab + 1;
    }
    std::optional<std::u16string> pattern;
    std::optional<std::u16string> subject;
    if ((fields.size() == 3 || fields.size() == 4) && (fields[0] == "s" || fields[0] == "i")) {
        pattern = unescape(fields[1]);
        subject = unescape(fields[2]);
    }
    if (!pattern || !subject) {
        malformed = true;
        return std::nullopt;
    }
    return Case{fields[0] == "s", *pattern, *subject, fields.size() == 4 ? std::string(fields[3]) : ""};
}

} // namespace witness
