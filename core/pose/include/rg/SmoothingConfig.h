// Weights of the terms that hold a rigged pose near its start pose.
#pragma once

#include <cstddef>
#include <vector>

namespace rg {

// A weight counts as set when it is not zero (a NaN counts as set); each set weight adds one
// residual row per view, linear in the weight.
struct SmoothingConfig {
    float depth = 0.0f; // camera-space depth of the model origin
    float xyTranslation = 0.0f; // signed sum of the camera-space x and y shifts of the model origin
    float rotation = 0.0f; // angle of the model's rotation relative to its start
    float bonesRotation = 0.0f; // mean squared angle of the bones' rotations relative to their start
    float bonesTranslation = 0.0f; // mean squared shift of the bones' local translations
};

inline bool isSet(float weight)
{
    return weight != 0.0f;
}

// The configuration with every weight cleared whose parameters are all held by fixedMask (one flag
// per parameter in block layout; entries past its end count as not held). The bone weights are
// also cleared when the mask covers no bone block.
SmoothingConfig nullifyPointless(SmoothingConfig config, const std::vector<bool>& fixedMask);

// Number of set weights.
std::size_t activeTermCount(const SmoothingConfig& config);

} // namespace rg
