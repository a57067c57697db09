// The frame size a pixel projection was built for.
#pragma once

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <utility>

namespace wn::detail {

// (2·|P[2][0]|, 2·|P[2][1]|) truncated, or 1920 x 1080 when either is 0. A value that no 64-bit
// size can hold (not a number, infinite, too large) counts as 0.
std::pair<std::uint64_t, std::uint64_t> imageSizeFromProjectionMat(glm::mat4 const& projection);

} // namespace wn::detail
