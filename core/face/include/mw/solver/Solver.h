// The face solver: fits the face pose on every keyframe, the main model's arguments, the expression
// model's arguments per keyframe and, on request, focal lengths to the pins of the keyframes, by
// Levenberg-Marquardt over the face objective and its regularisations.
//
// Degree-of-freedom flags: up to six entries (rotation x, y, z, translation x, y, z); a set entry fixes
// that pose parameter on every keyframe. Flags fixing some but not all rotation axes make the rotation
// parameters Euler angles (as in KeyFrameMatchings); otherwise they are a rotation vector.
#pragma once

#include "lm/LossFunction.h"
#include "mw/solver/FaceModelInfo.h"
#include "mw/solver/Matching.h"
#include "mw/solver/SmoothingConfig.h"
#include "mw/solver/SolverResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace wn::geo {
class Geo;
}

namespace mw::solver {

using LossFunctions = std::vector<std::shared_ptr<lm::LossFunction>>;

// One Huber loss, shared by every solve that uses the default list (it has no state).
extern LossFunctions const LOSS_FUNCTIONS;

// The iteration budget of a solve with focal length.
inline constexpr std::uint64_t MAX_LM_ITERATIONS_WITH_FL_ESTIMATION = 29;
// Bounds of normalised focal lengths.
inline constexpr double MIN_FOCAL_LENGTH = 0.138889;
inline constexpr double MAX_FOCAL_LENGTH = 100.0 * MIN_FOCAL_LENGTH;

// One optimiser run of a solve, for those who watch the schedule.
struct LMRunRecord {
    std::uint64_t maxIterations = 0;
    double tolerance = 0.0;
    // The focal-length parameter that receives trial values, as the run starts and as it ends; none
    // without one.
    std::optional<double> startFocalLength;
    std::optional<double> endFocalLength;
    double finalError = 0.0;
};

class Solver {
public:
    using RunObserver = std::function<void(LMRunRecord const&)>;

    // An empty loss list becomes one stage without a robust loss. The geometry must outlive the solver.
    Solver(FaceModelInfo description, wn::geo::Geo const& geo, LossFunctions lossFunctions,
           std::vector<double> helperWeights, SmoothingConfig smoothing);

    // Every solve keeps its description unchanged when it throws, and otherwise holds the solved
    // arguments (model space) afterwards, so the next solve starts from them. They throw
    // std::invalid_argument when flags have more than six entries, when a surface point is not valid on
    // the geometry, when the description's keyFrameArgs do not give one entry per keyframe, or when
    // there are more helper weights than matchings.
    SolverResult solve(std::vector<KeyFrameMatchings> const& keyFrames, std::vector<bool> const& flags);
    // One focal length for every keyframe that does not keep its own.
    SolverResultWithStaticFl solveWithStaticFocalLength(std::vector<KeyFrameMatchings> const& keyFrames,
                                                        std::vector<bool> const& flags);
    // One focal length per keyframe that does not keep its own; the focal length of keyframe
    // `keyFrameIndex` (which must exist) gets the trial starting values.
    SolverResultWithVaryingFl solveWithVaryingFocalLength(std::vector<KeyFrameMatchings> const& keyFrames,
                                                          std::size_t keyFrameIndex, std::vector<bool> const& flags);

    FaceModelInfo const& description() const { return description_; }
    // Called after every optimiser run.
    void setRunObserver(RunObserver observer) { observer_ = std::move(observer); }

private:
    struct Problem;

    enum class FocalLengths { NONE, STATIC, VARYING };

    Problem prepare(FaceModelInfo& working, std::vector<KeyFrameMatchings> const& keyFrames,
                    std::vector<bool> const& flags, FocalLengths focalLengths) const;
    void runSolver(Problem& problem, FaceModelInfo const& working,
                   std::vector<KeyFrameMatchings> const& keyFrames) const;
    void runSolverWithFl(Problem& problem, FaceModelInfo const& working,
                         std::vector<KeyFrameMatchings> const& keyFrames, std::size_t focalLengthFreeIdx,
                         bool varying) const;
    SolverResult processBaseResultParams(Problem const& problem, FaceModelInfo& working,
                                         std::vector<double> const& full, std::size_t keyFramesCount) const;
    void record(LMRunRecord const& run) const;

    FaceModelInfo description_;
    wn::geo::Geo const& geo;
    LossFunctions lossFunctions;
    std::vector<double> helperWeights;
    SmoothingConfig smoothing;
    RunObserver observer_;
};

// Pins a keyframe needs: 4 with fewer than three flags set, else 7 minus the set flags. Throws
// std::invalid_argument for more than six flags.
std::uint64_t calcNeededPinCount(std::vector<bool> const& flags);

// A copy of the last entry whose global arguments continue, in solver space, the step from the
// second-to-last entry (when there is one): f(2 f⁻¹(last) - f⁻¹(previous)). Throws
// std::invalid_argument for an empty list, or when the last entry has fewer global arguments than the one
// before or functions are missing.
model::FaceModelArgs predictModelArgs(std::span<model::FaceModelArgs const> args, ActivationFunctions const& functions);

} // namespace mw::solver
