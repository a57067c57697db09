// A marker that command-time operations require of their callers: holding one says "this runs inside
// a host command of the effect". Its idle-time counterpart is framework::IdleRequired.
#pragma once

namespace utils {

struct Attention {};
inline constexpr Attention attention{};

} // namespace utils
