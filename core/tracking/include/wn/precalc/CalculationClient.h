// What the analysis builder asks of its caller: the frames of the clip, and whether to go on at each
// progress report. All calls come on the thread that runs the build.
#pragma once

#include <optional>
#include <string>

#include <opencv2/core/mat.hpp>

namespace wn::precalc {

class CalculationClient {
public:
    // The fraction done (0 to below 1) and a text for the user; false stops the build.
    virtual bool onProgress(double progress, std::string const& message) = 0;
    // The frame as linear RGB; none when it cannot be delivered, which stops the build.
    virtual std::optional<cv::Mat_<cv::Vec<float, 3>>> loadImageAt(int frame) = 0;
    // The frame as gray, for builds from gray input.
    virtual std::optional<cv::Mat_<float>> loadGrayscaleImageAt(int frame) = 0;
    virtual ~CalculationClient() = default;
};

// A client of RGB frames only.
class RgbCalculationClient : public CalculationClient {
public:
    // wn::exceptions::NotImplementedException "this method should not be called!".
    std::optional<cv::Mat_<float>> loadGrayscaleImageAt(int frame) override;
};

} // namespace wn::precalc
