// Where the analysis draws its random numbers (run keys, analysis file names): uniform over every
// signed 32-bit value. Main thread only; tests replace the source to draw chosen numbers.
#pragma once

#include <cstdint>
#include <functional>

namespace solidwatch::components::analysis {

std::int32_t drawRandomInt32();
// An empty function puts the default source back.
void setRandomSource(std::function<std::int32_t()> source);

} // namespace solidwatch::components::analysis
