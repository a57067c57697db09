// Poses a rigged geometry from image positions of its surface points: the model's global transform
// and every bone's local transform, held near the start pose by smoothing terms.
#pragma once

#include "lm/LossFunction.h"
#include "lm/ObjectiveFunctionI.h"
#include "lm/detail/MatrixCv.h"
#include "rg/SmoothingConfig.h"
#include "rg/View.h"
#include "rg/detail/Params.h"
#include "wn/geo/SceneHolder.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <memory>
#include <vector>

namespace rg {

// Solves one view. fixedDoF holds one flag per parameter in block layout (true = held; entries past
// its end hold nothing). startTransforms holds one (angles, translation) pair per block, the model
// first, then each bone. The last helperWeights.size() points are helpers. Returns the solved pairs
// in the same layout. Throws std::invalid_argument when the inputs do not fit each other or the
// geometry (list lengths, start pair count, point indices).
std::vector<DecomposedTransformation> solveRiggedGeoPnP(const wn::geo::SceneHolder& sceneHolder, const glm::mat4& view,
                                                        const glm::mat4& projection, const std::vector<bool>& fixedDoF,
                                                        const std::vector<wn::geo::SurfacePoint>& surfacePoints,
                                                        const std::vector<glm::vec2>& imagePoints,
                                                        const std::vector<DecomposedTransformation>& startTransforms,
                                                        const std::vector<double>& helperWeights,
                                                        const SmoothingConfig& config);

// The same over several cameras (one view each): a Huber, then a Tukey run of at most 10
// Levenberg-Marquardt iterations each. Without a free parameter the start comes back unchanged.
std::vector<DecomposedTransformation>
runMultiviewRGSolver(const wn::geo::SceneHolder& sceneHolder, const std::vector<View>& views,
                     const SmoothingConfig& config, const std::vector<bool>& fixedDoF,
                     const std::vector<DecomposedTransformation>& startTransforms);

namespace detail {

// One objective with smoothing per view, stacked in view order.
std::shared_ptr<lm::ObjectiveFunctionI<lm::detail::MatrixCv<double>>>
buildMultiviewRGObjectiveWithSmoothing(const wn::geo::SceneHolder& sceneHolder, const std::vector<View>& views,
                                       const SmoothingConfig& config, const SplittedParams& splitParams,
                                       std::shared_ptr<lm::LossFunction> loss);

} // namespace detail
} // namespace rg
