// The face solve of one frame.
#include "tracking/solving/FaceSolution.h"

#include <cmath>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>

#include "mw/model/HModelOptions.h"
#include "tracking/Exceptions.h"
#include "tracking/solving/Prediction.h"

namespace tracking::solving {
namespace {

// Fewer image points than this throws at once; it is also the least number of inliers needed
// before a second, refining pass is run.
constexpr std::size_t MIN_FEATURES = 5;
// The face inlier test is this many times looser than the rigid one.
constexpr double FACE_INLIER_FACTOR = 5.0;
// Frames from the keyframe over which its arguments pull the solve.
constexpr int KEYFRAME_PULL_FRAMES = 10;

// `values` is taken by value, so the copy is extended and returned while both inputs stay
// unchanged.
template <class T>
std::vector<T> appended(std::vector<T> values, std::vector<T> const& more)
{
    values.insert(values.end(), more.begin(), more.end());
    return values;
}

} // namespace

std::vector<double> computeRegularizationInitialValue(frame_t runFrom, frame_t frame,
                                                      wn::utils::View<double const> keyframeGlobalArgs)
{
    // The weight falls off linearly with the distance from the keyframe: distance 1 gives 1.0,
    // distance 5 gives 1 - 4/10 = 0.6, distance 10 gives 0.1, and from 11 on it is 0.
    const int distance = std::abs(frame - runFrom);
    const double weight =
        distance > KEYFRAME_PULL_FRAMES ? 0.0 : 1.0 - static_cast<double>(distance - 1) / KEYFRAME_PULL_FRAMES;
    std::vector<double> values;
    values.reserve(keyframeGlobalArgs.size());
    // The result has one entry per keyframe global argument, each scaled by the same weight.
    for (const double value : keyframeGlobalArgs) {
        values.push_back(value * weight);
    }
    return values;
}

FaceSolution computeFaceSolution(
    frame_t runFrom, frame_t previousFrame, frame_t frame, glm::mat4 const& view, glm::mat4 const& projection,
    std::vector<glm::mat4> const& previousModels, std::vector<mw::model::FaceModelArgs> const& previousArgs,
    mw::model::FaceModelArgs const& keyframeArgs, std::shared_ptr<mw::solver::SolverFaceModelI> const& faceModel,
    std::vector<wn::geo::SurfacePoint> const& surfacePoints, std::vector<glm::vec2> const& imagePoints,
    std::vector<solvers::Helper> const& helpers, ot::tracking::SmoothingCoeffs penalties,
    std::vector<bool> const& fixedDoF, SolverSettings const& settings, wn::math::AABBoxI const& imageBox,
    bool estimateFocalLength, bool patchModelEnabled, mw::model::PatchModelSolverParameters const& patchParameters)
{
    if (imagePoints.size() < MIN_FEATURES) {
        throw NotEnoughFeaturesException(previousFrame, frame);
    }
    if (!faceModel) {
        throw std::invalid_argument("computeFaceSolution: no face model");
    }
    // The prediction from the previous models seeds the camera used by every solve pass.
    const glm::mat4 predicted = predictModelMat(previousModels, fixedDoF);
    const cn::scene::Mvp camera{predicted, view, glm::inverse(view), projection};

    std::vector<wn::geo::SurfacePoint> helperSurfacePoints;
    std::vector<glm::vec2> helperImagePoints;
    std::vector<double> helperWeights;
    // Helpers are split into points, pixels and weights; the points and pixels are appended to
    // every pass, and the weights are passed alongside.
    solvers::decomposeHelpers(helpers, helperSurfacePoints, helperImagePoints, helperWeights);

    // The face model's regularization targets are moved toward the keyframe's global arguments,
    // scaled by the distance weight.
    const mw::model::HModelOptions options = detail::pullTowardKeyframe(
        faceModel->options(), computeRegularizationInitialValue(runFrom, frame, keyframeArgs.global()));
    const mw::solver::SmoothingConfig smoothing(penalties.depth, penalties.xyTranslations, penalties.rotations,
                                                penalties.faceArgs);
    // Image size in pixels is box width by box height: a box from x0 = 0 to x1 = 1920 gives a
    // width of 1920.
    const std::pair<std::uint64_t, std::uint64_t> imageSize{static_cast<std::uint64_t>(imageBox.x1 - imageBox.x0),
                                                            static_cast<std::uint64_t>(imageBox.y1 - imageBox.y0)};
    mw::solver::SolverFaceModelI const& face = *faceModel;

    // The lambdas capture locals by reference, so they stay valid only while `runFacePasses` runs
    // inside this call.
    const detail::FacePass pass = [&](std::vector<wn::geo::SurfacePoint> const& passSurfacePoints,
                                      std::vector<glm::vec2> const& passImagePoints) {
        const std::vector<wn::geo::SurfacePoint> points = appended(passSurfacePoints, helperSurfacePoints);
        const std::vector<glm::vec2> pixels = appended(passImagePoints, helperImagePoints);
        return mw::solver::solveFacePnP(
            face.mods(), face.patchModel(), face.modelGeometry(), options,
            std::span<mw::model::FaceModelArgs const>(previousArgs), face.rigidity(), face.blinkingRigidity(),
            face.neckMovementRigidity(), camera, imageSize, fixedDoF, face.blinkingLocked(), face.neckMovementLocked(),
            smoothing, estimateFocalLength, points, pixels, helperWeights, patchModelEnabled, patchParameters);
    };
    const detail::FaceInlierTest inliers = [&](mw::solver::FacePnPSolution const& solution) {
        // Inliers are always measured over all features of the frame, not the subset passed to the
        // pass, so the indices refer to `surfacePoints` and `imagePoints`; the threshold is five
        // times the rigid one, so a 2 px limit becomes 10 px.
        return mw::solver::findInliers(face, solution.args, solution.projection * view * solution.model, surfacePoints,
                                       imagePoints,
                                       FACE_INLIER_FACTOR * static_cast<double>(settings.maxReprojectionError));
    };
    return detail::runFacePasses(surfacePoints, imagePoints, pass, inliers);
}

namespace detail {

mw::model::HModelOptions pullTowardKeyframe(mw::model::HModelOptions options, std::vector<double> const& targets)
{
    // Only terms whose two argument indices are equal get a target, namely `targets[index]`; terms
    // linking two different arguments keep theirs.
    for (mw::model::RegularizationDescription& term : options.regularizations) {
        if (term.firstArgument != term.secondArgument) {
            continue;
        }
        // An index past the end of the keyframe's global arguments throws rather than reading out
        // of range.
        if (term.firstArgument >= targets.size()) {
            throw std::invalid_argument("computeFaceSolution: the keyframe has no global argument " +
                                        std::to_string(term.firstArgument) + " for the face model's options");
        }
        term.target = targets[term.firstArgument];
    }
    return options;
}

FaceSolution runFacePasses(std::vector<wn::geo::SurfacePoint> const& surfacePoints,
                           std::vector<glm::vec2> const& imagePoints, FacePass const& pass,
                           FaceInlierTest const& inliers)
{
    // The first pass uses every feature; if at least `MIN_FEATURES` of them agree with it, a
    // second pass runs on just those, and the inliers are measured again against the refined
    // solution; otherwise the first solution stands.
    mw::solver::FacePnPSolution solution = pass(surfacePoints, imagePoints);
    std::vector<std::size_t> agreeing = inliers(solution);
    if (agreeing.size() >= MIN_FEATURES) {
        std::vector<wn::geo::SurfacePoint> points;
        std::vector<glm::vec2> pixels;
        for (const std::size_t i : agreeing) {
            points.push_back(surfacePoints.at(i));
            pixels.push_back(imagePoints.at(i));
        }
        solution = pass(points, pixels);
        agreeing = inliers(solution);
    }
    // Flags cover every image point and are true only for the last inlier set; `at` throws on an
    // index out of range.
    std::vector<bool> flags(imagePoints.size(), false);
    for (const std::size_t i : agreeing) {
        flags.at(i) = true;
    }
    return {solution.model, solution.projection, std::move(solution.args), std::move(flags)};
}

} // namespace detail
} // namespace tracking::solving
