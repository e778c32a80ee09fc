#include "platform/net/utf8_check.h"

#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TOLVANE_UTF8_AVX2 1
#endif

namespace tolvane::net {

namespace {

bool allAscii8(const std::uint8_t* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

#if defined(TOLVANE_UTF8_AVX2)

// The vector check classifies every byte together with the one before it, by three table lookups (the
// high and low half of the earlier byte, the high half of this one) whose results are ANDed: a bit that
// survives names an error that pair of bytes makes. The method is Keiser and Lemire's ("Validating UTF-8
// in less than one instruction per byte", 2021). The third and fourth bytes of a long sequence are the one
// case a pair cannot judge: they are found by looking two and three bytes back.
constexpr std::uint8_t kTooShort = 1 << 0;     // a lead byte not followed by a continuation byte
constexpr std::uint8_t kTooLong = 1 << 1;      // a continuation byte after ASCII
constexpr std::uint8_t kOverlong3 = 1 << 2;    // E0 followed by 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;     // F4 followed by 90..BF, or F5..FF: beyond U+10FFFF
constexpr std::uint8_t kSurrogate = 1 << 4;    // ED followed by A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;    // C0 or C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6; // F5..FF followed by 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;    // F0 followed by 80..8F
constexpr std::uint8_t kTwoContinuations = 1 << 7;
// The errors that the earlier byte's high half alone decides: every low half lets them through.
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;

__attribute__((target("avx2"))) inline __m256i table16(std::uint8_t (&&t)[16])
{
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    return _mm256_broadcastsi128_si256(half);
}

// The bytes of the 64-byte stream (previous, current) that start `n` bytes before each of current's.
template <int n> __attribute__((target("avx2"))) inline __m256i before(__m256i current, __m256i previous)
{
    return _mm256_alignr_epi8(current, _mm256_permute2x128_si256(previous, current, 0x21), 16 - n);
}

__attribute__((target("avx2"))) inline __m256i highHalves(__m256i bytes)
{
    return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
}

struct Utf8Vector
{
    __m256i byte1High, byte1Low, byte2High;
    __m256i lowHalf, thirdByteLead, fourthByteLead, incompleteAtEnd;

    __attribute__((target("avx2"))) Utf8Vector()
    {
        byte1High = table16({kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                             kTwoContinuations, kTwoContinuations, kTwoContinuations, kTwoContinuations,
                             kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
                             kTooShort | kTooLarge | kTooLarge1000 | kOverlong4});
        constexpr std::uint8_t large = kCarry | kTooLarge | kTooLarge1000;
        byte1Low = table16({kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry,
                            kCarry, kCarry | kTooLarge, large, large, large, large, large, large, large,
                            large, large | kSurrogate, large, large});
        constexpr std::uint8_t continuation = kTooLong | kOverlong2 | kTwoContinuations;
        byte2High =
            table16({kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                     continuation | kOverlong3 | kTooLarge1000 | kOverlong4,
                     continuation | kOverlong3 | kTooLarge, continuation | kSurrogate | kTooLarge,
                     continuation | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort, kTooShort});
        lowHalf = _mm256_set1_epi8(0x0F);
        // Saturating subtraction leaves the top bit set exactly for bytes from E0 (a lead of three or four
        // bytes, two bytes back) and from F0 (a lead of four, three bytes back).
        thirdByteLead = _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80));
        fourthByteLead = _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80));
        // A block whose last three bytes start a sequence that needs more bytes than are left in it.
        alignas(32) std::uint8_t limits[32];
        std::memset(limits, 0xFF, sizeof limits);
        limits[29] = 0xF0 - 1;
        limits[30] = 0xE0 - 1;
        limits[31] = 0xC0 - 1;
        incompleteAtEnd = _mm256_load_si256(reinterpret_cast<const __m256i*>(limits));
    }

    // The error bits of one block of 32 bytes, given the block before it.
    __attribute__((target("avx2"))) __m256i errors(__m256i current, __m256i previous) const
    {
        const __m256i previous1 = before<1>(current, previous);
        const __m256i pairs = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(byte1High, highHalves(previous1)),
                             _mm256_shuffle_epi8(byte1Low, _mm256_and_si256(previous1, lowHalf))),
            _mm256_shuffle_epi8(byte2High, highHalves(current)));
        const __m256i mustContinue =
            _mm256_or_si256(_mm256_subs_epu8(before<2>(current, previous), thirdByteLead),
                            _mm256_subs_epu8(before<3>(current, previous), fourthByteLead));
        // Two continuation bytes in a row are right exactly where a long sequence needs them.
        return _mm256_xor_si256(_mm256_and_si256(mustContinue, _mm256_set1_epi8(static_cast<char>(0x80))),
                                pairs);
    }
};

// The check over a stream of blocks: the errors so far, and what the last block leaves for the next.
struct Utf8Stream
{
    const Utf8Vector& check;
    __m256i previous;
    __m256i pendingIncomplete;
    __m256i error;
    bool beyondAscii = false;

    __attribute__((target("avx2"))) explicit Utf8Stream(const Utf8Vector& vector)
        : check(vector), previous(_mm256_setzero_si256()), pendingIncomplete(_mm256_setzero_si256()),
          error(_mm256_setzero_si256())
    {}

    __attribute__((target("avx2"))) void step(__m256i current)
    {
        if (_mm256_movemask_epi8(current) == 0) {
            // ASCII after a sequence that the previous block left unfinished is the only error here.
            error = _mm256_or_si256(error, pendingIncomplete);
            pendingIncomplete = _mm256_setzero_si256();
        } else {
            beyondAscii = true;
            error = _mm256_or_si256(error, check.errors(current, previous));
            pendingIncomplete = _mm256_subs_epu8(current, check.incompleteAtEnd);
        }
        previous = current;
    }

    __attribute__((target("avx2"))) bool failed() const { return !_mm256_testz_si256(error, error); }
};

__attribute__((target("avx2"))) Utf8Check checkUtf8Avx2(const std::uint8_t* bytes, std::size_t size)
{
    static const Utf8Vector check;
    Utf8Stream stream(check);
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        stream.step(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i)));
        if (stream.failed())
            return Utf8Check::Invalid;
    }
    if (i < size) {
        // The rest, padded with zeros: ASCII, so a sequence cut off by the end is an error as it should be.
        alignas(32) std::uint8_t tail[32] = {};
        std::memcpy(tail, bytes + i, size - i);
        stream.step(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
    }
    stream.error = _mm256_or_si256(stream.error, stream.pendingIncomplete);
    if (stream.failed())
        return Utf8Check::Invalid;
    return stream.beyondAscii ? Utf8Check::Utf8 : Utf8Check::Ascii;
}

bool hasAvx2()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

#endif

} // namespace

Utf8Check checkUtf8Scalar(const std::uint8_t* bytes, std::size_t size)
{
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + size;
    bool beyondAscii = false;
    while (p < end) {
        if (end - p >= 8 && allAscii8(p)) {
            p += 8;
            continue;
        }
        const std::uint8_t lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        beyondAscii = true;
        std::size_t length = 0;
        std::uint8_t low = 0x80, high = 0xBF; // the second byte's range; later bytes are 80..BF
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return Utf8Check::Invalid;
        }
        if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high)
            return Utf8Check::Invalid;
        for (std::size_t k = 2; k < length; ++k) {
            if (p[k] < 0x80 || p[k] > 0xBF)
                return Utf8Check::Invalid;
        }
        p += length;
    }
    return beyondAscii ? Utf8Check::Utf8 : Utf8Check::Ascii;
}

Utf8Check checkUtf8(const std::uint8_t* bytes, std::size_t size)
{
    if (bytes == nullptr || size == 0)
        return Utf8Check::Ascii;
#if defined(TOLVANE_UTF8_AVX2)
    if (hasAvx2())
        return checkUtf8Avx2(bytes, size);
#endif
    return checkUtf8Scalar(bytes, size);
}

} // namespace tolvane::net
