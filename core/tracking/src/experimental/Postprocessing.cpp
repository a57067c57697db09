// Edge refinement after a rigid solve, held near the solve's feature error.
#include "tracking/experimental/Postprocessing.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "edges/EdgeAdjustment.h"
#include "wn/utils/ProgressCallback.h"

namespace tracking::experimental {
namespace {

// Fewer pairs than this do not judge a pose well enough to let the edges move it.
constexpr std::size_t MIN_PAIRS = 10;
// Seconds the edge search runs at least and at most.
constexpr double MIN_SECONDS = 0.2;
constexpr double MAX_SECONDS = 1.0;

// The pixels the refinement must not sample: 255 there, 0 elsewhere; empty without a mask.
cv::Mat exclusionMask(Mask2DInputI& client, int frame)
{
    cv::Mat_<float> mask;
    bool inverted = false;
    if (!client.loadMaskAt(frame, mask, inverted)) {
        return {};
    }
    cv::Mat excluded;
    cv::compare(mask, 0.0, excluded, inverted ? cv::CMP_EQ : cv::CMP_NE);
    return excluded;
}

} // namespace

FeatureErrorTest::FeatureErrorTest(cn::pnp::WeightedAvgErrorCalculator calculator, glm::mat4 const& startModel)
    : calculator(std::move(calculator)), initialError(this->calculator(startModel))
{}

bool FeatureErrorTest::isAcceptable(glm::mat4 const& model) const
{
    return tolerance >= std::abs(initialError - calculator(model));
}

glm::mat4 doExperimentalPostprocessing(Mask2DInputI& client, std::vector<bool> const& fixedDoF,
                                       ExperimentalDataProvider& provider, int frame,
                                       std::vector<cn::pnp::PointPair> const& pairs,
                                       std::vector<std::shared_ptr<lm::LossFunction>> const& losses,
                                       glm::mat4 const& model, glm::mat4 const& view, glm::mat4 const& projection)
{
    if (pairs.size() < MIN_PAIRS || std::find(fixedDoF.begin(), fixedDoF.end(), true) != fixedDoF.end()) {
        return model;
    }
    const std::shared_ptr<edges::detail::Mesh> mesh = provider.edgeMesh();
    if (!mesh) {
        return model;
    }
    cv::Mat color(0, 0, CV_32FC3);
    if (!provider.loadColorImageAt(frame, color)) {
        return model;
    }
    cv::Mat gray;
    if (!color.empty()) {
        cv::cvtColor(color, gray, cv::COLOR_RGB2GRAY);
        gray.convertTo(gray, CV_32F);
    }
    if (gray.empty()) {
        return model;
    }
    const cv::Mat mask = exclusionMask(client, frame);

    const FeatureErrorTest test(
        cn::pnp::WeightedAvgErrorCalculator(projection * view, pairs, losses.empty() ? nullptr : losses.back()), model);
    const cn::scene::Mvp mvp{model, view, glm::inverse(view), projection};
    return edges::edjustModel(*mesh, mvp, gray, mask, {}, wn::utils::NoProgressCallback(), &test, MIN_SECONDS,
                              MAX_SECONDS);
}

} // namespace tracking::experimental
