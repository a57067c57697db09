// Random numbers from the process's default source: ids (evaluation keys, job ids) uniform over every
// 32-bit signed value, and numbers uniform in a range.
#pragma once

#include <cstdint>

namespace framework {

// From a generator of the calling thread, seeded once per thread by the system's random device.
std::int32_t randomInt32();
// Uniform from `from` to `to`, both included.
std::int32_t randomInt32Between(std::int32_t from, std::int32_t to);

} // namespace framework
