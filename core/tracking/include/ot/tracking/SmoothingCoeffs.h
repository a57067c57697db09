// How strongly a tracking run holds each degree of freedom to the previous frame: 0 is free, 1 the
// strongest hold. The solvers turn each coefficient into a penalty.
#pragma once

namespace ot::tracking {

struct SmoothingCoeffs {
    float depth = 0.0f;
    float xyTranslations = 0.0f;
    float rotations = 0.0f;
    float focalLength = 0.0f; // rigid solving only
    float faceArgs = 0.0f; // face solving only
    float boneRotations = 0.0f; // rigged solving only
    float boneTranslations = 0.0f; // rigged solving only
};

// The coefficients of a multi-view track.
struct SmoothingCoeffsMultiview {
    float depth = 0.0f;
    float xyTranslations = 0.0f;
    float rotations = 0.0f;
};

} // namespace ot::tracking
