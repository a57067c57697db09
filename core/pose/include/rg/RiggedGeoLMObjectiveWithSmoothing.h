// The rigged reprojection objective of one view under a robust loss, followed by smoothing rows
// that hold the pose near its start.
#pragma once

#include "lm/MatrixBasedObjectiveWithLoss.h"
#include "lm/LossFunction.h"
#include "lm/ObjectiveFunctionBase.h"
#include "rg/SmoothingConfig.h"
#include "rg/View.h"
#include "rg/detail/Params.h"
#include "wn/geo/SceneHolder.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace rg {

// Rows: 2 per image point (reprojection, loss applied), then one per set smoothing weight in the
// order depth, bonesRotation, bonesTranslation, rotation, xyTranslation. The smoothing reference is
// the start pose of splitParams. The scene holder and the view must outlive the objective.
class RiggedGeoLMObjectiveWithSmoothing : public lm::MatrixBasedObjective {
public:
    RiggedGeoLMObjectiveWithSmoothing(const SmoothingConfig& config, const wn::geo::SceneHolder& sceneHolder,
                                      const View& view, const detail::SplittedParams& splitParams,
                                      std::shared_ptr<lm::LossFunction> loss);

    // The result of the reprojection part.
    bool computeView(std::span<const double> params, std::span<double> residuals,
                     lm::detail::MatrixCv<double>& jacobian, bool computeJacobian) const override;

    // Fills the smoothing rows (from row 2 x image points on) and, when asked, their Jacobian rows.
    void fillPenalties(std::span<const double> params, std::span<double> residuals,
                       lm::detail::MatrixCv<double>& jacobian, bool computeJacobian) const;

    const SmoothingConfig& config() const { return config_; }

private:
    // The model's camera-space origin shift from the start: (MV[3] - MV0[3]).xyz.
    glm::dvec3 originShift(const std::vector<double>& full) const;
    // 2 acos of the real part of the block's rotation relative to its start, in float.
    float relativeAngle(const std::vector<double>& full, std::size_t block) const;
    double depthResidual(const std::vector<double>& full) const;
    double bonesRotationResidual(const std::vector<double>& full) const;
    double bonesTranslationResidual(const std::vector<double>& full) const;
    double rotationResidual(const std::vector<double>& full) const;
    double xyResidual(const std::vector<double>& full) const;

    lm::MatrixBasedObjectiveWithLoss<lm::detail::MatrixCv<double>> objective_;
    SmoothingConfig config_;
    std::vector<double> initialParams_;
    std::vector<glm::quat> invInitialRotations_;
    std::vector<std::size_t> notFixedIds_;
    std::vector<std::size_t> allToNotFixed_;
    std::vector<std::size_t> depthParams_;
    std::vector<std::size_t> xyParams_;
    std::vector<std::size_t> rotationParams_;
    std::vector<std::size_t> bonesTranslationParams_;
    std::vector<std::size_t> bonesRotationParams_;
    glm::dmat4 view_;
    glm::dmat4 initialModelView_;
    double invBonesCount_;
    std::size_t reprojectionRows_;
};

} // namespace rg
