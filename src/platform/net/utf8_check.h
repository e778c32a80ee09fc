#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane::net {

enum class Utf8Check
{
    Ascii,   // every byte below 0x80
    Utf8,    // valid UTF-8 with at least one character beyond ASCII
    Invalid, // a byte sequence that UTF-8 does not allow (overlong forms and surrogates included)
};

// Whether `size` bytes are UTF-8, as the web's decoder reads it. It runs on every body that names no
// charset, so it is built for speed: 32 bytes a step with AVX2 where the processor has it, whole blocks
// of ASCII skipped in one test otherwise, and it stops at the first invalid sequence.
Utf8Check checkUtf8(const std::uint8_t* bytes, std::size_t size);

// The same answer a byte at a time: the reference for tests and the fallback on processors without AVX2.
Utf8Check checkUtf8Scalar(const std::uint8_t* bytes, std::size_t size);

} // namespace tolvane::net
