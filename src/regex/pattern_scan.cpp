// Where attempts may begin: the literal finder (its two rarest units looked for at once, then the whole
// literal compared) and the required literal's next possible start. The start filter's scan and the
// literal finder's entry, which the matcher takes inline, are in pattern_scan.h.

#include "regex/pattern_scan.h"

#include <algorithm>

namespace pattern_internal {

namespace {

// Whether the literal begins at x; the comparison stops at the terminator, which the literal never holds.
inline bool literalAt(const LiteralFinder& f, const char16_t* x)
{
    for (std::size_t k = 0; k < f.literal.size(); ++k) {
        if ((f.foldCase ? foldUnit(x[k]) : x[k]) != f.literal[k])
            return false;
    }
    return true;
}

const char16_t* findOneByOne(const LiteralFinder& f, const char16_t* p)
{
    for (;; ++p) {
        if (literalAt(f, p))
            return p;
        for (std::uint32_t k = 0; k <= f.second; ++k) {
            if (p[k] == 0)
                return p + k;
        }
    }
}

#ifdef TOLVANE_SCAN_SSE2
// A unit and its other case (the same unit when it has none), as a vector each.
struct UnitPair
{
    __m128i a;
    __m128i b;
    UnitPair(char16_t u, bool fold)
        : a(_mm_set1_epi16(static_cast<short>(u))),
          b(_mm_set1_epi16(static_cast<short>(fold && u >= u'a' && u <= u'z' ? u - 32 : u)))
    {}
    // One bit per unit of the 32 at `window` that equals the unit (in either case).
    unsigned mask(const __m128i v[4]) const
    {
        __m128i e[4];
        for (int k = 0; k < 4; ++k)
            e[k] = _mm_or_si128(_mm_cmpeq_epi16(v[k], a), _mm_cmpeq_epi16(v[k], b));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(e[0], e[1]))) |
               static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(e[2], e[3]))) << 16;
    }
};

// The scan proper: 32 units (one 64-byte aligned window, which never crosses a page) at a time, a bit per
// unit for each of the two units looked for and for the terminator. A candidate x needs the first unit at
// x + first and the second at x + second; with the previous window's bits kept, one shift lines them up.
// The windows hold at least one unit of the text up to its terminator, as in scanBlocks.
const char16_t* findBlocks(const LiteralFinder& f, const char16_t* p)
{
    // The windows start at the one holding the first unit of a candidate at p; units before that are
    // not the text's. Second units before y = p + second belong to no candidate.
    const char16_t* const start = p + f.first;
    const char16_t* const y = p + f.second;
    const char16_t* window =
        reinterpret_cast<const char16_t*>(reinterpret_cast<std::uintptr_t>(start) & ~std::uintptr_t{63});
    const auto from = [&window](const char16_t* at) {
        return at <= window ? ~0u : at >= window + 32 ? 0u : ~0u << (at - window);
    };
    const UnitPair firstUnit(f.literal[f.first], f.foldCase);
    const UnitPair secondUnit(f.literal[f.second], f.foldCase);
    const __m128i zero = _mm_setzero_si128();
    const unsigned distance = f.second - f.first;
    std::uint64_t previous = 0;
    for (;; window += 32) {
        __m128i v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = loadBlock(window + 8 * k);
        __m128i z[4];
        for (int k = 0; k < 4; ++k)
            z[k] = _mm_cmpeq_epi16(v[k], zero);
        unsigned ends = (static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(z[0], z[1]))) |
                         static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(z[2], z[3]))) << 16) &
                        from(start);
        const unsigned ones = firstUnit.mask(v) & from(start);
        const std::uint64_t both = static_cast<std::uint64_t>(ones) << 32 | previous;
        unsigned candidates = secondUnit.mask(v) & static_cast<unsigned>(both >> (32 - distance)) & from(y);
        if (ends)
            candidates &= (ends & -ends) - 1; // second units past the terminator cannot complete a literal
        for (; candidates; candidates &= candidates - 1) {
            const char16_t* x = window + __builtin_ctz(candidates) - f.second;
            if (literalAt(f, x))
                return x;
        }
        if (ends)
            return window + __builtin_ctz(ends);
        previous = ones;
    }
}

#ifdef TOLVANE_SCAN_AVX2
// As loadWide, but from any position aligned to a unit: the 16 units at `at`, which lie within the aligned
// 64-byte window that holds `at` and the one after it. The caller loads them only when the window before
// holds no terminator, so the text reaches the window after and both lie in pages the text occupies.
TOLVANE_WIDE __attribute__((no_sanitize_address)) inline __m256i loadWideAt(const char16_t* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// The units of `v` equal to `unit` in a case-insensitive literal too: for a letter a to z, setting the bit
// 0x20 turns its capital into it and turns no other unit into it, so one OR and one comparison do.
TOLVANE_WIDE inline __m256i unitWide(__m256i v, __m256i unit, __m256i caseBit)
{
    return _mm256_cmpeq_epi16(_mm256_or_si256(v, caseBit), unit);
}

// Where the run after a literal found at x ends (see LiteralFinder::StopAfter), unit by unit.
inline const char16_t* stopAfterOneByOne(const char16_t* x, const LiteralFinder::StopAfter& stop)
{
    return scanOneByOne<true>(x + stop.from, stop.stops[0], stop.stops[1]);
}

// findBlocks with AVX2, over the same 32-unit windows, two bits per unit. The first unit looked for is
// compared in the window itself, the second in the units `distance` further on, loaded from there, so
// that a window with no candidate costs a few comparisons and one test, with no bit mask at all. A window
// that holds a zero unit is looked at unit by unit: it holds the terminator, or units before the text.
// With Then, *runEnd is also set to where the run after the literal ends (see findThenStop).
template <bool Fold, bool Then>
TOLVANE_WIDE const char16_t* findWide(const LiteralFinder& f, const char16_t* p,
                                      const LiteralFinder::StopAfter* stop, const char16_t** runEnd)
{
    const char16_t* const start = p + f.first;
    const char16_t* window =
        reinterpret_cast<const char16_t*>(reinterpret_cast<std::uintptr_t>(start) & ~std::uintptr_t{63});
    const auto caseBit = [](char16_t u) {
        return static_cast<short>(Fold && u >= u'a' && u <= u'z' ? 0x20 : 0);
    };
    const char16_t u1 = f.literal[f.first];
    const char16_t u2 = f.literal[f.second];
    const __m256i a1 = _mm256_set1_epi16(static_cast<short>(u1));
    const __m256i c1 = _mm256_set1_epi16(caseBit(u1));
    const __m256i a2 = _mm256_set1_epi16(static_cast<short>(u2));
    const __m256i c2 = _mm256_set1_epi16(caseBit(u2));
    const __m256i zero = _mm256_setzero_si256();
    const std::uint32_t distance = f.second - f.first;
    constexpr std::uint64_t kLowBits = 0x5555555555555555u; // one bit per unit
    // Candidates whose first unit lies before `start` are not the scan's.
    std::uint64_t keep = ~std::uint64_t{0} << 2 * (start - window);
    for (;; window += 32, keep = ~std::uint64_t{0}) {
        const __m256i low = loadWide(window);
        const __m256i high = loadWide(window + 16);
        const __m256i anyZero = _mm256_cmpeq_epi16(_mm256_min_epu16(low, high), zero);
        if (!_mm256_testz_si256(anyZero, anyZero)) {
            const std::uint64_t ends =
                wideMask(_mm256_cmpeq_epi16(low, zero), _mm256_cmpeq_epi16(high, zero)) & keep;
            if (ends) {
                // The terminator is in this window: the candidates left are the ones whose first unit
                // lies here, before it.
                const char16_t* const end = window + (__builtin_ctzll(ends) >> 1);
                for (const char16_t* x = std::max(p, window - f.first); x + f.first < end; ++x) {
                    if (literalAt(f, x)) {
                        if (Then)
                            *runEnd = stopAfterOneByOne(x, *stop);
                        return x;
                    }
                }
                if (Then)
                    *runEnd = end;
                return end;
            }
        }
        const __m256i lowHits =
            _mm256_and_si256(unitWide(low, a1, c1), unitWide(loadWideAt(window + distance), a2, c2));
        const __m256i highHits =
            _mm256_and_si256(unitWide(high, a1, c1), unitWide(loadWideAt(window + 16 + distance), a2, c2));
        const __m256i hits = _mm256_or_si256(lowHits, highHits);
        if (_mm256_testz_si256(hits, hits))
            continue;
        for (std::uint64_t candidates = wideMask(lowHits, highHits) & kLowBits & keep; candidates;
             candidates &= candidates - 1) {
            const char16_t* x = window + (__builtin_ctzll(candidates) >> 1) - f.first;
            if (!literalAt(f, x))
                continue;
            if (Then) {
                // This window holds no zero unit from p on, so its units from the run's start on are the
                // text's, and the text goes on past it.
                const char16_t* const from = x + stop->from;
                if (from >= window && from < window + 32) {
                    const __m256i s0 = _mm256_set1_epi16(static_cast<short>(stop->stops[0]));
                    const __m256i s1 = _mm256_set1_epi16(static_cast<short>(stop->stops[1]));
                    const std::uint64_t stops =
                        wideMask(equalWide<true>(low, s0, s1), equalWide<true>(high, s0, s1)) &
                        ~std::uint64_t{0} << 2 * (from - window);
                    *runEnd = stops ? window + (__builtin_ctzll(stops) >> 1)
                                    : scanWide<true>(window + 32, stop->stops[0], stop->stops[1]);
                } else {
                    *runEnd = scanWide<true>(from, stop->stops[0], stop->stops[1]);
                }
            }
            return x;
        }
    }
}
#endif
#endif

} // namespace

const char16_t* findLiteralOneByOne(const LiteralFinder& f, const char16_t* p)
{
    return findOneByOne(f, p);
}

#ifdef TOLVANE_SCAN_SSE2
const char16_t* findLiteralBlocks(const LiteralFinder& f, const char16_t* p)
{
#ifdef TOLVANE_SCAN_AVX2
    if (kWideScans)
        return f.foldCase ? findWide<true, false>(f, p, nullptr, nullptr)
                          : findWide<false, false>(f, p, nullptr, nullptr);
#endif
    return findBlocks(f, p);
}
#endif

const char16_t* LiteralFinder::findThenStop(const char16_t* p, const StopAfter& stop,
                                            const char16_t*& end) const
{
#ifdef TOLVANE_SCAN_AVX2
    if (kWideScans && (reinterpret_cast<std::uintptr_t>(p) & 1) == 0) {
        // As find: the units up to the second one looked for first, so that the scan starts inside the text.
        for (std::uint32_t k = 0; k <= second; ++k) {
            if (p[k] == 0) {
                end = p + k;
                return end;
            }
        }
        const char16_t* x = foldCase ? findWide<true, true>(*this, p, &stop, &end)
                                     : findWide<false, true>(*this, p, &stop, &end);
        TOLVANE_ENGINE_CHECK(x == findLiteralOneByOne(*this, p) &&
                             end == (*x ? stopAfterOneByOne(x, stop) : x));
        return x;
    }
#endif
    const char16_t* x = find(p);
    end = *x ? scanUnits<true>(x + stop.from, stop.stops[0], stop.stops[1]) : x;
    return x;
}

namespace {

// Each of a set's ranges is tested with a subtraction and a saturating comparison per block: a unit u lies
// in [low, low + width] exactly when (u - low) mod 2^16, less width with saturation, is zero.
#ifdef TOLVANE_SCAN_SSE2
template <bool In, int N> const char16_t* scanRangesBlocks(const char16_t* p, const RangeSet& set)
{
    if (reinterpret_cast<std::uintptr_t>(p) & 1)
        return scanRangesOneByOne<In>(p, set);
    __m128i low[N];
    __m128i width[N];
    for (int k = 0; k < N; ++k) {
        low[k] = _mm_set1_epi16(static_cast<short>(set.low[k]));
        width[k] = _mm_set1_epi16(static_cast<short>(set.width[k]));
    }
    const __m128i zero = _mm_setzero_si128();
    // The terminator is in no set: out of it, it is marked as any unit out of the set is.
    return firstBlockHit(p, [&](__m128i v) {
        __m128i in = zero;
        for (int k = 0; k < N; ++k)
            in = _mm_or_si128(in, _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, low[k]), width[k]), zero));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(in));
        return In ? mask | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)))
                  : ~mask & 0xFFFFu;
    });
}

#ifdef TOLVANE_SCAN_AVX2
// A set of N ranges as vectors, for the wide scans.
template <int N> struct WideRanges
{
    __m256i low[N];
    __m256i width[N];

    TOLVANE_WIDE explicit WideRanges(const RangeSet& set)
    {
        for (int k = 0; k < N; ++k) {
            low[k] = _mm256_set1_epi16(static_cast<short>(set.low[k]));
            width[k] = _mm256_set1_epi16(static_cast<short>(set.width[k]));
        }
    }

    // The units of `v` in the set.
    TOLVANE_WIDE __m256i in(__m256i v) const
    {
        const __m256i zero = _mm256_setzero_si256();
        __m256i in = _mm256_cmpeq_epi16(_mm256_subs_epu16(_mm256_sub_epi16(v, low[0]), width[0]), zero);
        for (int k = 1; k < N; ++k)
            in = _mm256_or_si256(
                in, _mm256_cmpeq_epi16(_mm256_subs_epu16(_mm256_sub_epi16(v, low[k]), width[k]), zero));
        return in;
    }
};

// scanRangesBlocks over 64-byte windows, two bits per unit, as scanWide; unit by unit from a position not
// aligned to a unit.
template <bool In, int N> TOLVANE_WIDE const char16_t* scanRangesWide(const char16_t* p, const RangeSet& set)
{
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    if (address & 1)
        return scanRangesOneByOne<In>(p, set);
    const WideRanges<N> ranges(set);
    const __m256i zero = _mm256_setzero_si256();
    const char16_t* window = reinterpret_cast<const char16_t*>(address & ~std::uintptr_t{63});
    std::uint64_t keep = ~std::uint64_t{0} << (address & 63);
    for (;; window += 32) {
        const __m256i lowHalf = loadWide(window);
        const __m256i highHalf = loadWide(window + 16);
        std::uint64_t mask = wideMask(ranges.in(lowHalf), ranges.in(highHalf));
        if (In)
            mask |= wideMask(_mm256_cmpeq_epi16(lowHalf, zero), _mm256_cmpeq_epi16(highHalf, zero));
        else
            mask = ~mask;
        mask &= keep;
        if (mask)
            return window + (__builtin_ctzll(mask) >> 1);
        keep = ~std::uint64_t{0};
    }
}

// Both ends of a run in one pass over the windows: the run starts at the first unit of the window in the
// set (or the terminator ends the scan there), and ends at the first unit after it out of the set, found
// in the same mask; only a run that reaches the window's end goes on to the windows after it.
template <int N>
TOLVANE_WIDE const char16_t* scanRunWide(const char16_t* p, const RangeSet& set, const char16_t*& end)
{
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    if (address & 1)
        return scanRunOneByOne(p, set, end);
    const WideRanges<N> ranges(set);
    const __m256i zero = _mm256_setzero_si256();
    const char16_t* window = reinterpret_cast<const char16_t*>(address & ~std::uintptr_t{63});
    std::uint64_t keep = ~std::uint64_t{0} << (address & 63);
    for (;; window += 32, keep = ~std::uint64_t{0}) {
        const __m256i lowHalf = loadWide(window);
        const __m256i highHalf = loadWide(window + 16);
        const std::uint64_t in = wideMask(ranges.in(lowHalf), ranges.in(highHalf));
        std::uint64_t hits = in & keep;
        // A zero unit may be the terminator, before the run or inside it; units after it are not the text.
        const __m256i anyZero = _mm256_cmpeq_epi16(_mm256_min_epu16(lowHalf, highHalf), zero);
        if (!_mm256_testz_si256(anyZero, anyZero)) {
            const std::uint64_t ends =
                wideMask(_mm256_cmpeq_epi16(lowHalf, zero), _mm256_cmpeq_epi16(highHalf, zero)) & keep;
            hits |= ends;
        }
        if (!hits)
            continue;
        const unsigned at = static_cast<unsigned>(__builtin_ctzll(hits));
        const char16_t* const start = window + (at >> 1);
        if (!((in >> at) & 1)) {
            end = start;
            return start;
        }
        // The terminator is out of the set, so the first unit out of it after the start comes no later.
        const std::uint64_t out = ~in & (~std::uint64_t{0} << at);
        end = out ? window + (__builtin_ctzll(out) >> 1) : scanRangesWide<false, N>(window + 32, set);
        return start;
    }
}
#endif
#endif

// Both ends of a run through the set's two scans, where no scan finds both at once.
const char16_t* scanRunInOut(const char16_t* p, const RangeSet& set, const char16_t*& end)
{
    const char16_t* start = set.scanIn(p, set);
    end = *start ? set.scanOut(start, set) : start;
    return start;
}

template <bool In> RangeSet::Scan rangeScanFor(std::uint8_t count)
{
#ifdef TOLVANE_SCAN_SSE2
    static_assert(RangeSet::kMaxRanges == 6, "one scan per number of ranges");
#ifdef TOLVANE_SCAN_AVX2
    if (kWideScans) {
        static constexpr RangeSet::Scan kScans[] = {scanRangesWide<In, 1>, scanRangesWide<In, 2>,
                                                    scanRangesWide<In, 3>, scanRangesWide<In, 4>,
                                                    scanRangesWide<In, 5>, scanRangesWide<In, 6>};
        return kScans[count - 1];
    }
#endif
    static constexpr RangeSet::Scan kBlocks[] = {scanRangesBlocks<In, 1>, scanRangesBlocks<In, 2>,
                                                 scanRangesBlocks<In, 3>, scanRangesBlocks<In, 4>,
                                                 scanRangesBlocks<In, 5>, scanRangesBlocks<In, 6>};
    return kBlocks[count - 1];
#else
    (void)count;
    return scanRangesOneByOne<In>;
#endif
}

} // namespace

RangeSet::Scan rangeScan(bool in, std::uint8_t count)
{
    return in ? rangeScanFor<true>(count) : rangeScanFor<false>(count);
}

RangeSet::RunScan rangeRunScan(std::uint8_t count)
{
#ifdef TOLVANE_SCAN_AVX2
    if (kWideScans) {
        static constexpr RangeSet::RunScan kScans[] = {scanRunWide<1>, scanRunWide<2>, scanRunWide<3>,
                                                       scanRunWide<4>, scanRunWide<5>, scanRunWide<6>};
        return kScans[count - 1];
    }
#else
    (void)count;
#endif
    return scanRunInOut;
}

const char16_t* RequiredLiteral::nextStart(const char16_t* r, Cache& cache) const
{
    for (;;) {
        // The occurrence found last serves while a match from r could still end its prefix there.
        if (!cache.hit || cache.hit < r || static_cast<std::size_t>(cache.hit - r) < minBefore) {
            const char16_t* from = r;
            for (std::uint32_t k = 0; k < minBefore; ++k, ++from) {
                if (*from == 0)
                    return from;
            }
            cache.hit = finder.find(from);
            cache.runStart = nullptr;
            if (*cache.hit == 0)
                return cache.hit;
        }
        if (!cache.runStart) {
            // The earliest start whose prefix can reach the occurrence: the set's run back from it.
            const char16_t* b = cache.hit;
            if (everyUnit)
                b = r;
            while (b > r && before.has(b[-1]))
                --b;
            cache.runStart = b;
        }
        if (r >= cache.runStart)
            return r;
        r = cache.runStart;
    }
}

} // namespace pattern_internal
