// How a tracking run filters its features.
#pragma once

namespace tracking::features {

struct FeatureSettings {
    float flowQualityQuantile = 0.0f; // share of worst-flowing features dropped; 0 turns the filter off
    float errorThreshold = 0.0f; // pixels: reprojection error above which a feature is dropped after solving
    bool errorFilterEnabled = false;
    // New corners are looked for only farther inside the object's outline than the half side of the
    // window that follows them: a rigid object's background moves on its own, and a window that
    // reaches past the outline follows it in part. A face's outline keeps its corners.
    bool detectionClearOfTheOutline = false;
};

} // namespace tracking::features
