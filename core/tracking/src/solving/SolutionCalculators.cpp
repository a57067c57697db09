// The three solution calculators and the choice among them.
#include "tracking/solving/SolutionCalculators.h"

#include <stdexcept>

#include "cn/Inliers.h"
#include "logging/Logging.h"
#include "tracking/solving/FaceSolution.h"
#include "tracking/solving/PnPSolution.h"
#include "tracking/solving/RGSolution.h"
#include "tracking/solving/SolverChoice.h"

namespace tracking::solving {
namespace {

using Result = std::tuple<PositionAndShape, glm::mat4, std::vector<bool>>;

// Only the reprojection error limit is set here, derived from the image box width and height;
// other settings keep their defaults.
SolverSettings settingsFor(wn::math::AABBoxI const& imageBox)
{
    SolverSettings settings;
    settings.maxReprojectionError = cn::computeMaxPnPErr(static_cast<std::size_t>(imageBox.x1 - imageBox.x0),
                                                         static_cast<std::size_t>(imageBox.y1 - imageBox.y0));
    return settings;
}

// The camera and helpers of the frame from the client (in that order), with the step's history.
SolvingContext askForContext(ot::tracking::ExecutorClient& client, frame_t previousFrame, frame_t frame,
                             tracking::detail::FrameRange range, std::vector<PositionAndShape> const& previousPoses,
                             std::vector<glm::mat4> const& previousProjections,
                             ot::tracking::SmoothingCoeffs const& penalties, std::vector<bool> const& fixedDoF)
{
    // The client is asked for the view, then the projection, then the helpers.
    const glm::mat4 view = client.viewAt(frame);
    const glm::mat4 projection = client.projAt(frame);
    std::vector<solvers::Helper> helpers = client.loadHelpers(previousFrame, frame);
    return SolvingContext(previousFrame, frame, range.from, range.to, previousPoses, previousProjections, penalties,
                          fixedDoF, view, projection, std::move(helpers));
}

// Stores the client given at creation and ignores the client passed to each call, so that client
// must outlive the calculator.
struct PnPCalculator {
    SolverSettings settings;
    tracking::detail::FrameRange range;
    ot::tracking::SmoothingCoeffs penalties;
    std::vector<bool> fixedDoF;
    ot::tracking::ExecutorClient* client;
    bool estimateFocalLength;
    ExperimentalDataProvider* experimental;

    Result operator()(ot::tracking::ExecutorClient&, frame_t previousFrame, frame_t frame,
                      std::vector<PositionAndShape> const& previousPoses,
                      std::vector<glm::mat4> const& previousProjections,
                      std::vector<wn::geo::SurfacePoint> const& surfacePoints,
                      std::vector<glm::vec2> const& imagePoints) const
    {
        const SolvingContext context = askForContext(*client, previousFrame, frame, range, previousPoses,
                                                     previousProjections, penalties, fixedDoF);
        // Feature surface points are resolved against the geometry as transformed at the previous
        // frame.
        wn::geo::Geo const& geo = client->transformedGeoAt(previousFrame);
        PnPSolution solution = computePnPSolution(context, *client, geo, settings, estimateFocalLength, experimental,
                                                  surfacePoints, imagePoints);
        // A rigid pose carries no bones and no face arguments.
        return {PositionAndShape{solution.model, std::nullopt, std::nullopt}, solution.projection,
                std::move(solution.inliers)};
    }
};

// `sceneHolder` is dereferenced without a check, so it must be non-null whenever this calculator
// is created.
struct RGCalculator {
    tracking::detail::FrameRange range;
    ot::tracking::SmoothingCoeffs penalties;
    std::vector<bool> fixedDoF;
    ot::tracking::ExecutorClient* client;
    wn::geo::SceneHolder const* sceneHolder;

    Result operator()(ot::tracking::ExecutorClient&, frame_t previousFrame, frame_t frame,
                      std::vector<PositionAndShape> const& previousPoses,
                      std::vector<glm::mat4> const& previousProjections,
                      std::vector<wn::geo::SurfacePoint> const& surfacePoints,
                      std::vector<glm::vec2> const& imagePoints) const
    {
        const SolvingContext context = askForContext(*client, previousFrame, frame, range, previousPoses,
                                                     previousProjections, penalties, fixedDoF);
        // `previousProjections.back()` below assumes the history holds at least one projection.
        RGSolution solution = computeRGSolution(context, *sceneHolder, surfacePoints, imagePoints);
        // The rigged solve keeps the camera: the frame reports the projection it was solved against last.
        return {PositionAndShape{solution.model, std::move(solution.boneTransforms), std::nullopt},
                previousProjections.back(), std::move(solution.inliers)};
    }
};

// Unlike the other two calculators, this one uses the client passed to each call, and it ignores
// the previous projections.
struct FaceCalculator {
    SolverSettings settings;
    wn::math::AABBoxI imageBox;
    bool estimateFocalLength;
    std::vector<bool> fixedDoF;
    std::shared_ptr<mw::solver::SolverFaceModelI> faceModel;
    ot::tracking::SmoothingCoeffs penalties;
    frame_t runFrom;
    bool patchModelEnabled;
    mw::model::PatchModelSolverParameters patchParameters;

    Result operator()(ot::tracking::ExecutorClient& client, frame_t previousFrame, frame_t frame,
                      std::vector<PositionAndShape> const& previousPoses, std::vector<glm::mat4> const&,
                      std::vector<wn::geo::SurfacePoint> const& surfacePoints,
                      std::vector<glm::vec2> const& imagePoints) const
    {
        const glm::mat4 view = client.viewAt(frame);
        const glm::mat4 projection = client.projAt(frame);
        std::vector<glm::mat4> previousModels;
        std::vector<mw::model::FaceModelArgs> previousArgs;
        // Every previous pose must carry face-model arguments, or `argsOf` throws.
        for (PositionAndShape const& pose : previousPoses) {
            previousModels.push_back(pose.model);
            previousArgs.push_back(argsOf(pose));
        }
        // The pose at the start of the run is the keyframe whose global arguments pull the solve.
        const PositionAndShape keyframe = client.initialPoseAt(runFrom);
        const std::vector<solvers::Helper> helpers = client.loadHelpers(previousFrame, frame);
        FaceSolution solution =
            computeFaceSolution(runFrom, previousFrame, frame, view, projection, previousModels, previousArgs,
                                argsOf(keyframe), faceModel, surfacePoints, imagePoints, helpers, penalties, fixedDoF,
                                settings, imageBox, estimateFocalLength, patchModelEnabled, patchParameters);
        return {PositionAndShape{solution.model, std::nullopt, std::move(solution.args)}, solution.projection,
                std::move(solution.inliers)};
    }

    // Returns a reference into the pose, so it is valid only while that pose lives; the keyframe
    // here is a local that outlives the solve call.
    static mw::model::FaceModelArgs const& argsOf(PositionAndShape const& pose)
    {
        if (!pose.faceModelArgs) {
            throw std::logic_error("face tracking: a pose of the run carries no face-model arguments");
        }
        return *pose.faceModelArgs;
    }
};

} // namespace

// Settings, range, penalties and flags are copied into the chosen calculator, while the client
// address is stored, so the client must outlive it.
pipeline::SolutionCalculator createSolutionCalculator(
    ot::tracking::ExecutorClient& client, wn::math::AABBoxI const& imageBox, tracking::detail::FrameRange range,
    bool estimateFocalLength, ot::tracking::SmoothingCoeffs const& penalties, std::vector<bool> const& fixedDoF,
    wn::geo::SceneHolder const* sceneHolder, std::shared_ptr<mw::solver::SolverFaceModelI> const& faceModel,
    ExperimentalDataProvider* experimental, bool patchModelEnabled,
    mw::model::PatchModelSolverParameters const& patchParameters)
{
    switch (determineSolverType(faceModel, sceneHolder, estimateFocalLength)) {
    case SolverType::PNP:
        WN_LOG_DEBUG << "Solver type: PnP";
        return PnPCalculator{settingsFor(imageBox), range,       penalties, fixedDoF, &client,
                             estimateFocalLength,   experimental};
    case SolverType::RG:
        WN_LOG_DEBUG << "Solver type: RG";
        return RGCalculator{range, penalties, fixedDoF, &client, sceneHolder};
    case SolverType::FACE:
        WN_LOG_DEBUG << "Solver type: face";
        return FaceCalculator{
            settingsFor(imageBox), imageBox,       estimateFocalLength, fixedDoF, faceModel, penalties, range.from,
            patchModelEnabled,     patchParameters};
    }
    // Reached only if the solver type is none of the three handled cases.
    throw std::logic_error("createSolutionCalculator: unknown solver type");
}

} // namespace tracking::solving
