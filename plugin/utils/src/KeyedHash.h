// SipHash-1-3 under a key drawn once per process: bucket hashes that text from outside (a project's
// saved data) cannot be made to collide without knowing the key. For buckets only; the hash values the
// system stores or compares are the 31-based ones.
#pragma once

#include <cstdint>
#include <string_view>

namespace utils::detail {

// The keyed hash of the bytes.
std::uint64_t keyedHash(std::string_view bytes);
// The keyed hash of one 64-bit number (its little-endian bytes).
std::uint64_t keyedHash(std::uint64_t value);

} // namespace utils::detail
