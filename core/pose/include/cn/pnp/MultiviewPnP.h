// Levenberg-Marquardt refinement of one rigid model pose from correspondences in one or several
// views, optionally with the focal length of the current view, by optimisation or by a direct search
// over a fixed grid of starting focal lengths.
//
// The current view (index k) gives the camera axes of the smoothing terms and the focal length that
// is estimated. Losses are applied one run after another; a null loss is plain least squares.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "cn/pnp/PointPair.h"
#include "cn/pnp/SmoothingConfig.h"
#include "cn/pnp/View.h"
#include "cn/scene/Mvp.h"
#include "lm/LossFunction.h"
#include "lm/ObjectiveFunctionI.h"
#include "lm/ParametersFixer.h"
#include "lm/detail/MatrixCv.h"

namespace cn::pnp {

using Losses = std::vector<std::shared_ptr<lm::LossFunction>>;
using DenseObjectivePtr = std::shared_ptr<lm::ObjectiveFunctionI<lm::detail::MatrixCv<double>>>;

// The model matrix refined from `model`: one run per loss (none for an empty list), at most 20
// iterations each, smoothing terms referenced to the starting pose.
glm::mat4 solvePnP(const std::vector<View>& views, std::size_t currentView, const glm::mat4& model,
                   const std::vector<bool>& fixedDoF, const Losses& losses, const SmoothingConfig& smoothing);

// As above for one view made of mvp's view and projection and the pairs (helpers last, one weight
// each), starting from mvp.model.
glm::mat4 solvePnP(const std::vector<PointPair>& pairs, const scene::Mvp& mvp, const std::vector<bool>& fixedDoF,
                   const Losses& losses, const std::vector<double>& helperWeights, const SmoothingConfig& smoothing);

// As solvePnP over pairs, with the focal length as a free seventh parameter bounded to
// [100, 400000]; flags are padded with false to seven. Returns (model matrix, focal length).
std::pair<glm::mat4, double> solvePnPWithFocalLengthEstimation(const std::vector<PointPair>& pairs,
                                                               const scene::Mvp& mvp, const std::vector<bool>& fixedDoF,
                                                               const Losses& losses,
                                                               const std::vector<double>& helperWeights,
                                                               const SmoothingConfig& smoothing);

// Plain least squares of pose and focal length from 41 starts of at most 10 iterations: the current
// focal length, then 100 + 10000 j for j = 0..39, each with mvp.model's pose. A later run wins only
// with a strictly lower final error.
std::pair<glm::mat4, double> solvePnPWithFocalLengthDirectSearch(const std::vector<View>& views,
                                                                 std::size_t currentView, const scene::Mvp& mvp,
                                                                 const std::vector<bool>& fixedDoF);

// Refines params (six entries, or seven with a free focal length last) in place.
void runMultiviewPnPIteratively(std::vector<double>& params, const std::vector<View>& views, std::size_t currentView,
                                bool rodrigues, const std::vector<bool>& fixedDoF, const Losses& losses,
                                const SmoothingConfig& smoothing);

// One objective stacking the reprojection residuals of every view in view order. The current view
// uses currentFixer; the others use otherFixer wrapped in a focal-length stub when stubOthers is set,
// else currentFixer. A non-null loss wraps each view with its helper weights.
// The views and fixers are kept by reference.
DenseObjectivePtr buildMultiviewPnPObjective(const std::vector<View>& views, std::size_t currentView, bool rodrigues,
                                             const lm::ParametersFixer& currentFixer,
                                             const lm::ParametersFixer& otherFixer, bool stubOthers,
                                             const std::shared_ptr<lm::LossFunction>& loss);

// Splits pairs into object points and image points, in pair order (both lists are replaced).
void buildObjImgPoints(const std::vector<PointPair>& pairs, std::vector<glm::vec3>& objectPoints,
                       std::vector<glm::vec2>& imagePoints);

namespace detail {

// A fixer over the pose entries only: params without its last entry when it has more than six
// (with the matching flags when there is one flag per parameter, else nothing fixed), otherwise
// params and flags as they are.
lm::ParametersFixer getFixerWithoutFl(const std::vector<double>& params, const std::vector<bool>& fixedDoF);

} // namespace detail
} // namespace cn::pnp
