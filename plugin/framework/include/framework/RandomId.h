// Random ids (evaluation keys, job ids): uniform over every 32-bit signed value.
#pragma once

#include <cstdint>

namespace framework {

// From a generator of the calling thread, seeded once per thread by the system's random device.
std::int32_t randomInt32();

} // namespace framework
