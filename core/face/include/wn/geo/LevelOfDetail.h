// How finely a face mesh is tessellated.
#pragma once

#include <cstdint>

namespace wn::geo {

enum class LevelOfDetail : std::int32_t { HIGH_POLY = 0, MID_POLY = 1, LOW_POLY = 2 };

} // namespace wn::geo
