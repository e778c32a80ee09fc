#pragma once

// Scans for the units that can begin or end a step of a match: the first of one or two units, or the
// terminator, 16 or 32 units at a time where the processor allows. Shared by the matcher's counted and
// scanned loops and by the start and literal scans (pattern_scan.cpp).
//
// Invariant: every scan returns exactly what scanOneByOne returns, and no unit past the terminator
// decides anything. Builds with engine checks compare each result with scanOneByOne.

#include <cstdint>

#include "regex/pattern_internal.h"

#if defined(__SSE2__)
#define TOLVANE_SCAN_SSE2 1
#include <emmintrin.h>
#if defined(__x86_64__) && defined(__GNUC__)
// Wider scans for processors with AVX2, compiled for it function by function and chosen at run time.
#define TOLVANE_SCAN_AVX2 1
#include <immintrin.h>
#endif
#endif

namespace pattern_internal {

template <bool Two> const char16_t* scanOneByOne(const char16_t* p, char16_t a, char16_t b)
{
    while (*p && *p != a && (!Two || *p != b))
        ++p;
    return p;
}

#ifdef TOLVANE_SCAN_SSE2
// The aligned 16-byte block at `block`, which holds at least one unit of the text being scanned: the scan
// only moves on to a block when the one before held no terminator. An aligned block never crosses a page
// boundary, so the load stays within a page the text occupies and cannot fault; units it reads before the
// scan's start are masked out, and units past the terminator come after the first hit and are never
// looked at. Those extra units may lie outside the text's allocation, where AddressSanitizer would object,
// so this one load is left uninstrumented; builds with engine checks compare every scan's result with a
// unit-by-unit scan, whose reads the sanitizer does see.
__attribute__((no_sanitize_address)) inline __m128i loadBlock(const char16_t* block)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(block));
}

// The first unit at or after p, which is aligned to a unit, that `hits` marks in its block: hits(v) gives,
// for the block's eight units in v, a byte mask as _mm_movemask_epi8 makes it, two bits per unit. It
// must mark the terminator, so that the walk never goes past the text.
template <class Hits> inline const char16_t* firstBlockHit(const char16_t* p, Hits&& hits)
{
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    const char16_t* block = reinterpret_cast<const char16_t*>(address & ~std::uintptr_t{15});
    unsigned skipBytes = static_cast<unsigned>(address & 15);
    for (;;) {
        const unsigned mask = hits(loadBlock(block)) & (~0u << skipBytes);
        if (mask)
            return block + (__builtin_ctz(mask) >> 1);
        skipBytes = 0;
        block += 8;
    }
}

// The first unit at or after p equal to a or b, or the terminator.
template <bool Two> const char16_t* scanBlocks(const char16_t* p, char16_t a, char16_t b)
{
    if (reinterpret_cast<std::uintptr_t>(p) & 1) // not aligned to a unit: no block view, go one by one
        return scanOneByOne<Two>(p, a, b);
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    const __m128i zero = _mm_setzero_si128();
    return firstBlockHit(p, [&](__m128i v) {
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, zero));
        if (Two)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi16(v, vb));
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
    });
}

#ifdef TOLVANE_SCAN_AVX2
// Whether this processor runs AVX2, asked once; the wide scans run only where it does.
inline const bool kWideScans = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

#define TOLVANE_WIDE __attribute__((target("avx2")))

// As loadBlock, for the aligned 32-byte half of a 64-byte window: the window holds at least one unit of
// the text up to its terminator, and never crosses a page boundary.
TOLVANE_WIDE __attribute__((no_sanitize_address)) inline __m256i loadWide(const char16_t* at)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
}

// Two bits per unit of a 32-unit window, from the comparison results of its two halves.
TOLVANE_WIDE inline std::uint64_t wideMask(__m256i low, __m256i high)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// The units of `v` equal to a, or to b when Either (a unit's other case).
template <bool Either> TOLVANE_WIDE inline __m256i equalWide(__m256i v, __m256i a, __m256i b)
{
    const __m256i e = _mm256_cmpeq_epi16(v, a);
    return Either ? _mm256_or_si256(e, _mm256_cmpeq_epi16(v, b)) : e;
}

// scanBlocks over 64-byte windows, two bits per unit. p is aligned to a unit.
template <bool Two> TOLVANE_WIDE const char16_t* scanWide(const char16_t* p, char16_t a, char16_t b)
{
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    const __m256i va = _mm256_set1_epi16(static_cast<short>(a));
    const __m256i vb = _mm256_set1_epi16(static_cast<short>(b));
    const __m256i zero = _mm256_setzero_si256();
    const char16_t* window = reinterpret_cast<const char16_t*>(address & ~std::uintptr_t{63});
    std::uint64_t keep = ~std::uint64_t{0} << (address & 63);
    for (;; window += 32) {
        const __m256i low = loadWide(window);
        const __m256i high = loadWide(window + 16);
        const std::uint64_t mask =
            wideMask(_mm256_or_si256(equalWide<Two>(low, va, vb), _mm256_cmpeq_epi16(low, zero)),
                     _mm256_or_si256(equalWide<Two>(high, va, vb), _mm256_cmpeq_epi16(high, zero))) &
            keep;
        if (mask)
            return window + (__builtin_ctzll(mask) >> 1);
        keep = ~std::uint64_t{0};
    }
}
#endif

template <bool Two> const char16_t* scanUnits(const char16_t* p, char16_t a, char16_t b)
{
    const char16_t* hit;
#ifdef TOLVANE_SCAN_AVX2
    if (kWideScans && (reinterpret_cast<std::uintptr_t>(p) & 1) == 0)
        hit = scanWide<Two>(p, a, b);
    else
#endif
        hit = scanBlocks<Two>(p, a, b);
    TOLVANE_ENGINE_CHECK(hit == scanOneByOne<Two>(p, a, b));
    return hit;
}
#else
template <bool Two> const char16_t* scanUnits(const char16_t* p, char16_t a, char16_t b)
{
    return scanOneByOne<Two>(p, a, b);
}
#endif

// The first unit at or after p that is in `set` (In) or out of it (not In), or the terminator, which is never
// in a set. The scans that test a block or window at a time are in pattern_scan.cpp (see rangeScan).
template <bool In> const char16_t* scanRangesOneByOne(const char16_t* p, const RangeSet& set)
{
    while (*p && set.has(*p) != In)
        ++p;
    return p;
}

// scanRangesOneByOne for a set with 1 to RangeSet::kMaxRanges ranges, through the scan chosen for it.
template <bool In> inline const char16_t* scanRanges(const char16_t* p, const RangeSet& set)
{
    const char16_t* hit = In ? set.scanIn(p, set) : set.scanOut(p, set);
    TOLVANE_ENGINE_CHECK(hit == scanRangesOneByOne<In>(p, set));
    return hit;
}

// Both ends of the first run of units in `set` from p on, unit by unit (see RangeSet::scanRun).
inline const char16_t* scanRunOneByOne(const char16_t* p, const RangeSet& set, const char16_t*& end)
{
    const char16_t* start = scanRangesOneByOne<true>(p, set);
    end = *start ? scanRangesOneByOne<false>(start, set) : start;
    return start;
}

// scanRunOneByOne through the scan chosen for the set.
inline const char16_t* scanRun(const char16_t* p, const RangeSet& set, const char16_t*& end)
{
    const char16_t* start = set.scanRun(p, set, end);
#if TOLVANE_ENGINE_CHECKING
    const char16_t* checkEnd = nullptr;
    TOLVANE_ENGINE_CHECK(start == scanRunOneByOne(p, set, checkEnd) && end == checkEnd);
#endif
    return start;
}

// The literal finder's scans, in pattern_scan.cpp: unit by unit, and a block or window at a time from a
// position aligned to a unit (AVX2 where the processor has it).
const char16_t* findLiteralOneByOne(const LiteralFinder& f, const char16_t* p);
#ifdef TOLVANE_SCAN_SSE2
const char16_t* findLiteralBlocks(const LiteralFinder& f, const char16_t* p);
#endif

inline const char16_t* LiteralFinder::find(const char16_t* p) const
{
    // The units up to the second one looked for, so that the scan starts inside the text.
    for (std::uint32_t k = 0; k <= second; ++k) {
        if (p[k] == 0)
            return p + k;
    }
#ifdef TOLVANE_SCAN_SSE2
    if ((reinterpret_cast<std::uintptr_t>(p) & 1) == 0) {
        const char16_t* hit = findLiteralBlocks(*this, p);
        TOLVANE_ENGINE_CHECK(hit == findLiteralOneByOne(*this, p));
        return hit;
    }
#endif
    return findLiteralOneByOne(*this, p);
}

// Here rather than in pattern_scan.cpp so that the matcher's loop over starts can take it inline.
inline const char16_t* StartFilter::scan(const char16_t* p) const
{
    switch (mode) {
    case Mode::One:
        return scanUnits<false>(p, first, first);
    case Mode::Two:
        return scanUnits<true>(p, first, second);
    case Mode::Literal:
        return literal.find(p);
    case Mode::Ranges:
        return scanRanges<true>(p, ranges);
    case Mode::Table:
        break;
    }
    while (!has(*p))
        ++p;
    return p;
}

} // namespace pattern_internal
