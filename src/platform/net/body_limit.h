#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::net {

// How much of one response body a fetch keeps. A server may send without end; past the limit the fetch
// stops reading and keeps what it has, so that no server can make the client hold more than it chose.

inline constexpr std::uint64_t kKiB = 1024;
inline constexpr std::uint64_t kMiB = 1024 * kKiB;
inline constexpr std::uint64_t kGiB = 1024 * kMiB;

// The limit when nobody chose one.
inline constexpr std::uint64_t kDefaultBodyLimit = 1 * kGiB;
// The largest limit there is: a body's length is counted in 32 bits, and a page shows at most 2^31
// characters.
inline constexpr std::uint64_t kLargestBodyLimit = 2 * kGiB;

// The environment variable through which scripts set the limit, in the form parseByteSize reads.
inline constexpr const char* kBodyLimitVariable = "TOLVANE_MAX_BODY";

// A size as people write one: a whole number of bytes with an optional unit K, M or G (counted in 1024s,
// in any case, optionally followed by "iB" or "B"), blanks around it allowed: "1048576", "512M", "2G",
// "64 KiB". nullopt for anything else, for 0 and for a size past 2^63.
std::optional<std::uint64_t> parseByteSize(std::string_view text);

// The size in its largest whole unit: "1 GiB", "512 MiB", "64 KiB", "1000 B".
std::string byteSizeText(std::uint64_t bytes);

// `bytes` brought into the range a limit may take: 1 byte to kLargestBodyLimit.
std::uint64_t clampedBodyLimit(std::uint64_t bytes);

// The limit TOLVANE_MAX_BODY sets (clamped as above); nothing when it is not set or holds no size.
std::optional<std::uint64_t> bodyLimitOfEnvironment();

// The limit new clients start with: bodyLimitOfEnvironment, else kDefaultBodyLimit.
std::uint64_t bodyLimitFromEnvironment();

} // namespace tolvane::net
