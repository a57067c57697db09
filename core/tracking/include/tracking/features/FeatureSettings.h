// How a tracking run filters its features.
#pragma once

namespace tracking::features {

struct FeatureSettings {
    float flowQualityQuantile = 0.0f; // share of worst-flowing features dropped; 0 turns the filter off
    float errorThreshold = 0.0f; // pixels: reprojection error above which a feature is dropped after solving
    bool errorFilterEnabled = false;
};

} // namespace tracking::features
