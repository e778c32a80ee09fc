#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvane::net {

// The legacy encoding uchardet finds for a body that declares none and is not UTF-8 ("Shift_JIS",
// "EUC-KR", "windows-1251", ...), by the web's name for it; empty where uchardet is not sure enough.
//
// Sure enough means: it names an encoding of the web's table that Tolvane decodes, and what it judged
// holds at least kDetectionMinimumBytes bytes beyond ASCII. Fewer are too few: with a handful of Chinese
// characters uchardet often names a Latin, Greek or Cyrillic code page, where GB18030, the fallback,
// serves this program's users far better. uchardet reads at most kDetectionSampleBytes, from the first
// byte beyond ASCII on; its single-byte models are slow (about 1 ms a kilobyte of Cyrillic text), and a
// page's encoding shows in its first few kilobytes of text.
std::string detectLegacyEncoding(const std::uint8_t* bytes, std::size_t size);

inline constexpr std::size_t kDetectionMinimumBytes = 32;
inline constexpr std::size_t kDetectionSampleBytes = 16 * 1024;

} // namespace tolvane::net
