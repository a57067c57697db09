// One view's rigged reprojection rows under a robust loss, then the smoothing rows.
#include "rg/RiggedGeoLMObjectiveWithSmoothing.h"

#include "lm/HelpersLoss.h"
#include "rg/RiggedGeoLMObjective.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace rg {
namespace {

// Perturbation added to one full-vector parameter when a penalty row is differentiated. It is the
// same step constant the reprojection objective exposes.
constexpr double kStep = RiggedGeoLMObjective::kStep;
// Factor that the forward difference (moved - value) is multiplied by to give one penalty-row
// derivative.
constexpr double kInverseStep = 100.0;

// Number of parameters the solver moves, which is the count of false mask entries. It sets the
// Jacobian's column count.
std::uint64_t freeCount(const std::vector<bool>& mask)
{
    return static_cast<std::uint64_t>(std::count(mask.begin(), mask.end(), false));
}

// Builds the reprojection part for one view from the rigged geometry, its initial global
// transform, the view's projection times view matrix, the view's correspondences, and the held
// parameters with their mask, all widened to double precision.
std::shared_ptr<RiggedGeoLMObjective> reprojectionObjective(const wn::geo::SceneHolder& sceneHolder, const View& view,
                                                            const detail::SplittedParams& split)
{
    return std::make_shared<RiggedGeoLMObjective>(
        sceneHolder.riggedGeo(), glm::dmat4(sceneHolder.getInitialGlobalTransform()),
        glm::dmat4(view.projection) * glm::dmat4(view.view), view.surfacePoints, view.imagePoints, split.fixedParams,
        split.fixedMask);
}

} // namespace

// Row count is two per image point (x and y reprojection rows) plus one per smoothing term still
// active after nullifyPointless. config_ is filtered the same way, so the isSet checks in
// fillPenalties write exactly that many extra rows. Example: 4 image points with depth and
// rotation active give 8 + 2 = 10 rows. Reprojection residuals pass through a HelpersLoss built
// from the view's helper weights and the given robust loss.
RiggedGeoLMObjectiveWithSmoothing::RiggedGeoLMObjectiveWithSmoothing(const SmoothingConfig& config,
                                                                     const wn::geo::SceneHolder& sceneHolder,
                                                                     const View& view,
                                                                     const detail::SplittedParams& splitParams,
                                                                     std::shared_ptr<lm::LossFunction> loss)
    : MatrixBasedObjective(freeCount(splitParams.fixedMask),
                           2 * view.imagePoints.size() +
                               activeTermCount(nullifyPointless(config, splitParams.fixedMask))),
      objective_(reprojectionObjective(sceneHolder, view, splitParams),
                 std::make_shared<lm::HelpersLoss>(view.helperWeights, std::move(loss))),
      config_(nullifyPointless(config, splitParams.fixedMask)), view_(glm::dmat4(view.view)),
      reprojectionRows_(2 * view.imagePoints.size())
{
    // Rebuilds the full start vector in initialParams_ and fills two index maps. notFixedIds_[j]
    // is the full index of free parameter j, and allToNotFixed_[p] is the Jacobian column of full
    // index p.
    detail::mergeParams(splitParams.freeParams, splitParams.fixedParams, splitParams.fixedMask, initialParams_,
                        &notFixedIds_, &allToNotFixed_);
    const std::span<const double> start(initialParams_);
    // Camera-space pose of the root block at the start. originShift measures against its
    // translation column.
    initialModelView_ = view_ * detail::paramsToMatrix(start.first(detail::kBlockSize));

    const auto isFree = [&](std::size_t p) { return !splitParams.fixedMask[p]; };
    // Only free root entries are differenced. The first three (angles) feed the rotation row.
    // Every free root entry, angles included, feeds the depth and xy rows, since both go through
    // the root's whole matrix.
    for (std::size_t p = 0; p < detail::kBlockSize; ++p) {
        if (!isFree(p))
            continue;
        if (p < 3)
            rotationParams_.push_back(p);
        depthParams_.push_back(p);
        xyParams_.push_back(p);
    }

    // Keeps one inverse start rotation per block, root included, so relativeAngle can compare any
    // block. Bone blocks (b >= 1) also sort their free angles and free translation entries into
    // the two bone lists.
    const std::size_t blocks = initialParams_.size() / detail::kBlockSize;
    for (std::size_t b = 0; b < blocks; ++b) {
        invInitialRotations_.push_back(glm::inverse(detail::anglesToQuat(start.subspan(b * detail::kBlockSize, 3))));
        if (b == 0)
            continue;
        for (std::size_t k = 0; k < detail::kBlockSize; ++k) {
            const std::size_t p = b * detail::kBlockSize + k;
            if (isFree(p))
                (k < 3 ? bonesRotationParams_ : bonesTranslationParams_).push_back(p);
        }
    }
    const std::size_t bones = sceneHolder.getBonesCount();
    // With no bones the bone terms are scaled by zero instead of dividing by zero.
    invBonesCount_ = bones == 0 ? 0.0 : 1.0 / static_cast<double>(bones);
}

bool RiggedGeoLMObjectiveWithSmoothing::computeView(std::span<const double> params, std::span<double> residuals,
                                                    lm::detail::MatrixCv<double>& jacobian, bool computeJacobian) const
{
    // Left empty when no Jacobian is wanted or there are no reprojection rows. Otherwise it is a
    // view of the top reprojectionRows_ rows over all columns, so the inner objective writes
    // straight into the shared matrix.
    lm::detail::MatrixCv<double> reprojectionRows;
    if (computeJacobian && reprojectionRows_ > 0)
        reprojectionRows = jacobian.view(0, reprojectionRows_, 0, static_cast<std::size_t>(jacobian.cols));
    const bool evaluated =
        objective_.computeView(params, residuals.first(reprojectionRows_), reprojectionRows, computeJacobian);
    // Penalty rows follow the reprojection rows. They are filled only after a successful
    // evaluation and only when some smoothing term is active.
    if (evaluated && measurementCount() > reprojectionRows_)
        fillPenalties(params, residuals, jacobian, computeJacobian);
    return evaluated;
}

// Camera-space displacement of the root origin from its start, read from the translation column of
// view times the root matrix.
glm::dvec3 RiggedGeoLMObjectiveWithSmoothing::originShift(const std::vector<double>& full) const
{
    const glm::dmat4 modelView =
        view_ * detail::paramsToMatrix(std::span<const double>(full).first(detail::kBlockSize));
    return glm::dvec3(modelView[3]) - glm::dvec3(initialModelView_[3]);
}

// Rotation angle in radians of a block's orientation relative to its start, computed as 2·acos of
// the real part of current times inverse start. It lies in [0, 2π] and is 0 at the start. The work
// is done in float, since glm::quat is single precision.
float RiggedGeoLMObjectiveWithSmoothing::relativeAngle(const std::vector<double>& full, std::size_t block) const
{
    const glm::quat current =
        detail::anglesToQuat(std::span<const double>(full).subspan(block * detail::kBlockSize, 3));
    const glm::quat relative = glm::normalize(current * invInitialRotations_[block]);
    // Rounding can carry the real part of a unit quaternion just past 1.
    return 2.0f * std::acos(std::clamp(relative.w, -1.0f, 1.0f));
}

double RiggedGeoLMObjectiveWithSmoothing::depthResidual(const std::vector<double>& full) const
{
    // Signed camera-space depth shift of the root origin, times its weight.
    return originShift(full).z * static_cast<double>(config_.depth);
}

// Sum of the squared relative angles of every bone block, times the weight, divided by the bone
// count. Example: two bones at 0.1 and 0.2 rad with weight 1 give (0.01 + 0.04) / 2 = 0.025.
double RiggedGeoLMObjectiveWithSmoothing::bonesRotationResidual(const std::vector<double>& full) const
{
    double sum = 0.0;
    for (std::size_t b = 1; b < invInitialRotations_.size(); ++b) {
        const double angle = relativeAngle(full, b);
        sum += angle * angle;
    }
    return sum * static_cast<double>(config_.bonesRotation) * invBonesCount_;
}

// Same averaging, here over squared changes of each bone block's entries from index 3 onward,
// measured against the start values.
double RiggedGeoLMObjectiveWithSmoothing::bonesTranslationResidual(const std::vector<double>& full) const
{
    double sum = 0.0;
    for (std::size_t b = 1; b < invInitialRotations_.size(); ++b) {
        for (std::size_t k = 3; k < detail::kBlockSize; ++k) {
            const std::size_t p = b * detail::kBlockSize + k;
            const double shift = full[p] - initialParams_[p];
            sum += shift * shift;
        }
    }
    return sum * static_cast<double>(config_.bonesTranslation) * invBonesCount_;
}

// The root's relative rotation angle, times its weight.
double RiggedGeoLMObjectiveWithSmoothing::rotationResidual(const std::vector<double>& full) const
{
    return static_cast<double>(relativeAngle(full, 0) * config_.rotation);
}

double RiggedGeoLMObjectiveWithSmoothing::xyResidual(const std::vector<double>& full) const
{
    const glm::dvec3 shift = originShift(full);
    // The x and y camera-space shifts of the root origin are summed into one signed row.
    return (shift.y + shift.x) * static_cast<double>(config_.xyTranslation);
}

void RiggedGeoLMObjectiveWithSmoothing::fillPenalties(std::span<const double> params, std::span<double> residuals,
                                                      lm::detail::MatrixCv<double>& jacobian,
                                                      bool computeJacobian) const
{
    // Held entries keep their start values and free ones take the current params, so every
    // residual function sees a complete vector.
    std::vector<double> full = initialParams_;
    for (std::size_t j = 0; j < notFixedIds_.size(); ++j)
        full[notFixedIds_[j]] = params[j];

    int row = static_cast<int>(reprojectionRows_);
    // Penalty rows are cleared first because each row writes only the columns of the parameters it
    // differences. Every other column of that row must read zero.
    if (computeJacobian) {
        for (int r = row; r < jacobian.rows; ++r)
            for (int c = 0; c < jacobian.cols; ++c)
                jacobian(r, c) = 0.0;
    }

    // Writes one residual at row. Then, for each listed parameter, it takes a forward difference:
    // nudge full[p] by kStep, re-evaluate, restore full[p] before the next parameter, and store
    // (moved - value) times kInverseStep in that parameter's free column.
    const auto addRow = [&](double (RiggedGeoLMObjectiveWithSmoothing::*residualOf)(const std::vector<double>&) const,
                            const std::vector<std::size_t>& differenced) {
        const double value = (this->*residualOf)(full);
        residuals[static_cast<std::size_t>(row)] = value;
        if (computeJacobian) {
            for (std::size_t p : differenced) {
                const double start = full[p];
                full[p] += kStep;
                const double moved = (this->*residualOf)(full);
                full[p] = start;
                jacobian(row, static_cast<int>(allToNotFixed_[p])) = (moved - value) * kInverseStep;
            }
        }
        ++row;
    };

    // Row order must stay depth, bone rotation, bone translation, rotation, xy. The count matches
    // activeTermCount, and a term that is not set takes no row.
    if (isSet(config_.depth))
        addRow(&RiggedGeoLMObjectiveWithSmoothing::depthResidual, depthParams_);
    if (isSet(config_.bonesRotation))
        addRow(&RiggedGeoLMObjectiveWithSmoothing::bonesRotationResidual, bonesRotationParams_);
    if (isSet(config_.bonesTranslation)) {
        residuals[static_cast<std::size_t>(row)] = bonesTranslationResidual(full);
        if (computeJacobian) {
            // Analytic derivative of the averaged sum of squares, 2 · shift · weight / bones.
            // Example: shift 0.5, weight 1 and two bones give 0.5.
            const double weight = static_cast<double>(config_.bonesTranslation);
            for (std::size_t p : bonesTranslationParams_)
                jacobian(row, static_cast<int>(allToNotFixed_[p])) =
                    2.0 * (full[p] - initialParams_[p]) * weight * invBonesCount_;
        }
        ++row;
    }
    if (isSet(config_.rotation))
        addRow(&RiggedGeoLMObjectiveWithSmoothing::rotationResidual, rotationParams_);
    if (isSet(config_.xyTranslation))
        addRow(&RiggedGeoLMObjectiveWithSmoothing::xyResidual, xyParams_);
}

} // namespace rg
