// Weights of the terms that hold a solved pose near its starting pose; zero switches a term off.
#pragma once

namespace cn::pnp {

struct SmoothingConfig {
    float depth = 0.0f; // camera depth of the model origin
    float xyTranslation = 0.0f; // camera x and y of the model origin
    float rotation = 0.0f; // rotation angle
    float focalLength = 0.0f; // focal length
};

} // namespace cn::pnp
