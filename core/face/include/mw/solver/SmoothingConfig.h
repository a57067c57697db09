// How strongly a face solve holds the pose and the arguments at their starting values.
#pragma once

namespace mw::solver {

struct SmoothingConfig {
    // No smoothing.
    SmoothingConfig() = default;
    SmoothingConfig(float depthCoeff, float xyTranslationsCoeff, float rotationsCoeff, float faceArgsCoeff)
        : depthCoeff(depthCoeff), xyTranslationsCoeff(xyTranslationsCoeff), rotationsCoeff(rotationsCoeff),
          faceArgsCoeff(faceArgsCoeff)
    {}

    float depthCoeff = 0.0f;
    float xyTranslationsCoeff = 0.0f;
    float rotationsCoeff = 0.0f;
    float faceArgsCoeff = 0.0f;
};

} // namespace mw::solver
