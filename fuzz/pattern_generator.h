#pragma once

// Random inputs for the pattern engine: patterns built from the dialect's grammar over a small alphabet,
// and short texts over nearly the same units, so that most patterns compile and many of them match.
// Byte mutation (libFuzzer) rarely builds a capture group with an alternative inside, a backreference
// to it and a text the pattern fits; this generator builds such shapes on purpose. The witness recorder
// (tests/regex/witness) draws its random cases from here, and `record_witness --inputs DIR` writes them in
// fuzz_pattern's input form, as seeds for a fuzzing run.
//
// The sequence depends only on the seed: std::mt19937's raw output is fixed by the standard, and the
// generator uses nothing but that output (no distributions, whose results vary between libraries).

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

namespace patterngen {

class Generator
{
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    // A pattern of up to a few dozen units.
    std::u16string pattern()
    {
        std::u16string out;
        captures_ = 0;
        if (chance(1, 16))
            out += u'^';
        sequence(out, 0);
        if (chance(1, 10))
            out += u'$';
        return out;
    }

    // A text of 0 to 11 units, sometimes borrowing the pattern's own units.
    std::u16string text(const std::u16string& pattern)
    {
        static const std::u16string kUnits = u"aaabbbBxy01 \t-!'\"\r\n\u00e9";
        std::u16string out;
        const std::uint32_t length = below(12);
        for (std::uint32_t k = 0; k < length; ++k) {
            if (!pattern.empty() && chance(1, 4))
                out += pattern[below(static_cast<std::uint32_t>(pattern.size()))];
            else
                out += kUnits[below(static_cast<std::uint32_t>(kUnits.size()))];
        }
        // A zero unit would end the text early; the engine's texts never hold one before their end.
        for (char16_t& c : out) {
            if (c == 0)
                c = u'a';
        }
        return out;
    }

    bool chance(std::uint32_t times, std::uint32_t outOf) { return below(outOf) < times; }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }

private:
    void sequence(std::u16string& out, int depth)
    {
        const std::uint32_t items = 1 + below(depth == 0 ? 3 : 2);
        for (std::uint32_t k = 0; k < items; ++k) {
            term(out, depth);
            // The bar binds tighter than juxtaposition: it joins this term to the next one.
            if (chance(1, 4)) {
                out += u'|';
                term(out, depth);
            }
        }
    }

    void term(std::u16string& out, int depth)
    {
        atom(out, depth);
        if (!chance(2, 5))
            return;
        static const char16_t* const kQuantifiers[] = {u"*", u"+", u"?", u"?", u"*?", u"+?", u"??"};
        out += kQuantifiers[below(7)];
    }

    void atom(std::u16string& out, int depth)
    {
        static const std::u16string kLiterals = u"aabbbxyB01 -'\u00e9";
        static const char16_t* const kClasses[] = {u"[ab]",     u"[^a]",    u"[a-c]", u"[\\t\\-]", u"[^b\"]",
                                                   u"[x-y0-1]", u"[a-ab ]", u"[!-~]", u"[A-Z]"};
        static const char16_t* const kEscapes[] = {u"\\a", u"\\b", u"\\c", u"\\d", u"\\w", u"\\z", u"\\n",
                                                   u"\\q", u"\\h", u"\\B", u"\\C", u"\\t", u"\\-", u"\\."};
        // Units that are literal only where no atom stands before them, or that end a pattern early.
        static const std::u16string kOdd = u"*+?|^$)}]!";
        const std::uint32_t pick = below(depth >= 2 ? 10 : 16);
        switch (pick) {
        case 0:
        case 1:
        case 2:
        case 3:
            out += kLiterals[below(static_cast<std::uint32_t>(kLiterals.size()))];
            break;
        case 4:
            out += u'.';
            break;
        case 5:
            out += kClasses[below(9)];
            break;
        case 6:
            out += kEscapes[below(14)];
            break;
        case 7:
            // Mostly a capture opened before; the others do not compile (UnknownGroup).
            if (captures_ == 0 && !chance(1, 8)) {
                out += u'a';
                break;
            }
            out += u'\\';
            out += static_cast<char16_t>(
                u'0' + (captures_ > 0 && !chance(1, 8) ? below(std::min(captures_, 10u)) : below(3)));
            break;
        case 8:
            out += chance(1, 8) ? kOdd[below(static_cast<std::uint32_t>(kOdd.size()))] : u'a';
            break;
        case 9:
            out += u'!';
            atom(out, depth + 1);
            break;
        case 10:
        case 11:
        case 12:
            ++captures_;
            out += u'{';
            sequence(out, depth + 1);
            out += u'}';
            break;
        default:
            out += u'(';
            if (!chance(1, 12))
                sequence(out, depth + 1);
            out += u')';
            break;
        }
    }

    std::mt19937 rng_;
    std::uint32_t captures_ = 0; // "{" groups opened so far in the pattern being built
};

} // namespace patterngen
