// The face solve of one tracked frame: matched image and surface points wrapped into one keyframe of the
// face solver, its result turned into a model matrix, a projection and face-model arguments; and the
// test of which matches agree with a solved face.
#pragma once

#include "cn/scene/Mvp.h"
#include "mw/model/FaceModelArgs.h"
#include "mw/solver/Matching.h"
#include "mw/solver/SmoothingConfig.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace wn::geo {
class Geo;
struct SurfacePoint;
} // namespace wn::geo

namespace mw::model {
class MFModel;
class PatchModel;
struct HModelOptions;
struct PatchModelSolverParameters;
} // namespace mw::model

namespace mw::solver {

class SolverFaceModelI;

struct FacePnPSolution {
    glm::mat4 model{1.0f};
    glm::mat4 projection{1.0f};
    // The solved global arguments, then the patch arguments (zeros without the patch refinement).
    model::FaceModelArgs args;
};

// Solves the pose and the arguments of `model` (and with `staticFocalLength` one focal length) for one
// frame whose predicted pose is mvp.model, starting the arguments from the preceding frames' (the last is
// the most recent, the list must not be empty). Match i pairs imagePoints[i] with surfacePoints[i]; the
// helper matches come last, one helper weight each. With `refineIdentityPatch` the patch arguments are
// solved too. Throws std::invalid_argument for fewer surface points than image points, an empty list of
// preceding arguments, and the refusals of the face solver.
FacePnPSolution solveFacePnP(model::MFModel const& model, model::PatchModel const& patchModel, wn::geo::Geo const& geo,
                             model::HModelOptions const& options, std::span<model::FaceModelArgs const> previousArgs,
                             float rigidity, float blinkingRigidity, float neckMovementRigidity,
                             cn::scene::Mvp const& mvp, std::pair<std::uint64_t, std::uint64_t> imageSize,
                             std::vector<bool> const& fixedDofs, bool blinkingLocked, bool neckMovementLocked,
                             SmoothingConfig const& smoothing, bool staticFocalLength,
                             std::span<wn::geo::SurfacePoint const> surfacePoints,
                             std::span<glm::vec2 const> imagePoints, std::vector<double> const& helperWeights,
                             bool refineIdentityPatch, model::PatchModelSolverParameters const& parameters);

// The ascending indices of the matches whose surface point, on the face of `args` transformed by `mvp`
// (model to clip space), lands at most `threshold` pixels from its image point. A surface point that is
// not valid on the face's geometry never agrees. Throws std::invalid_argument when the two lists differ
// in length.
std::vector<std::size_t> findInliers(SolverFaceModelI const& faceModel, model::FaceModelArgs const& args,
                                     glm::mat4 const& mvp, std::span<wn::geo::SurfacePoint const> surfacePoints,
                                     std::span<glm::vec2 const> imagePoints, double threshold);

// One keyframe of the matches: the Mvp's camera and pose, focal lengths normalised by the image width.
KeyFrameMatchings buildMatchings(cn::scene::Mvp const& mvp, std::pair<std::uint64_t, std::uint64_t> imageSize,
                                 std::span<glm::vec2 const> imagePoints,
                                 std::span<wn::geo::SurfacePoint const> surfacePoints);

} // namespace mw::solver
