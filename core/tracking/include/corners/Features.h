// The corner machinery of one corner source: detector, minimum corner distance, flow windows and the
// id counter, adapted to the size of the region corners are wanted in.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <opencv2/core/mat.hpp>
#include <opencv2/features2d.hpp>

#include "corners/SparseFlow.h"
#include "wn/math/FeatureInfo.h"

namespace corners {

// The flow windows for following corners detected in a region of width x height pixels: a quarter of
// its shorter side (odd, at least 11), at most the default windows.
OptflowSettings optflowSettingsFor(int width, int height);

class Features {
public:
    // Defaults for an image or region of that many pixels: minimum distance
    // floor(sqrt(pixelCount / 50000)), a 16 x 16 grid, flow windows 31 and 23, ids from 0.
    explicit Features(unsigned long pixelCount);

    Features(Features const&) = delete;
    Features& operator=(Features const&) = delete;

    // Adapts minimum distance (never above the initial one), grid and flow windows to a region of
    // width x height pixels in which about targetCount corners are wanted (at least 1,
    // std::invalid_argument otherwise). The detector is rebuilt only when distance or grid change;
    // ids are never reset.
    void specifyParameters(int width, int height, int targetCount);

    std::vector<wn::math::FeatureInfo> detectFeatures(cv::Mat_<unsigned char> const& image);
    std::pair<std::vector<wn::math::FeatureInfo>, cv::Mat_<float>>
    detectFeaturesAndCorners(cv::Mat_<unsigned char> const& image);
    // Merges with the current minimum distance as suppression radius.
    std::vector<wn::math::FeatureInfo> mergeFeatureLists(std::vector<wn::math::FeatureInfo>& tracked,
                                                         std::vector<wn::math::FeatureInfo>& detected,
                                                         cv::Size const& imageSize) const;
    // Follows the features with the current flow windows.
    std::vector<wn::math::FeatureInfo> moveFeaturesBySparseFlow(cv::Mat_<unsigned char> const& from,
                                                                cv::Mat_<unsigned char> const& to,
                                                                std::vector<wn::math::FeatureInfo> const& features,
                                                                bool useGpu,
                                                                std::vector<glm::vec2> const& predicted) const;
    // The same, keeping the frames' flow pyramids in `pyramids` for later steps.
    std::vector<wn::math::FeatureInfo> moveFeaturesBySparseFlow(cv::Mat_<unsigned char> const& from,
                                                                cv::Mat_<unsigned char> const& to,
                                                                std::vector<wn::math::FeatureInfo> const& features,
                                                                bool useGpu, std::vector<glm::vec2> const& predicted,
                                                                FlowPyramidCache& pyramids) const;

    int initialMinDistance() const { return initialMinimumDistance; }
    int minDistance() const { return minimumDistance; }
    int gridRows() const { return rows; }
    int gridCols() const { return cols; }
    OptflowSettings const& optflowSettings() const { return flowSettings; }
    unsigned nextId() const { return nextFeatureId; }
    cv::Feature2D const& detector() const { return *cornerDetector; }

private:
    int initialMinimumDistance;
    int minimumDistance;
    int rows;
    int cols;
    OptflowSettings flowSettings;
    unsigned nextFeatureId = 0;
    std::unique_ptr<cv::Feature2D> cornerDetector;
};

} // namespace corners
