// The least-squares objective of the face solver: for every pin of every keyframe, how far (in pixels)
// the pinned surface point of the posed and deformed face lands from its pin, with the analytic
// block-sparse jacobian and a linear solve that eliminates the per-keyframe parameters.
//
// Full parameter vector (n keyframes, E expression arguments, I main-model arguments): per keyframe 3
// rotation values, 3 translation values and its E expression arguments; then the I main arguments; then
// no focal length, one shared, or one per keyframe. Arguments are in solver space.
#pragma once

#include "lm/FaceSolverMatrix.h"
#include "lm/ObjectiveFunctionI.h"
#include "lm/ParametersFixer.h"
#include "mw/solver/FaceModelInfo.h"
#include "mw/solver/Matching.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace wn::geo {
class Geo;
}

namespace mw::solver {

class MWAnalyticObjective : public lm::ObjectiveFunctionI<lm::FaceSolverMatrix> {
public:
    enum FocalLengthEstimationMode {
        NO_FL_ESTIMATION = 0,
        STATIC_FL_ESTIMATION = 1,
        VARYING_FL_ESTIMATION = 2,
    };

    // Solves A x = b into x's storage.
    using DenseSolver =
        std::function<void(lm::detail::MatrixCv<double> const&, cv::Mat_<double> const&, cv::Mat_<double>&)>;

    // Keeps references to the description, geometry, keyframes and fixer: they must outlive the
    // objective. `rodrigues` tells how the three rotation values are read: a rotation vector, or Euler
    // angles as in KeyFrameMatchings. Throws std::invalid_argument when the fixer's vector does not have
    // the layout's length, when keyFrameArgs do not give one entry per keyframe, or when a surface point
    // is not valid on the geometry.
    MWAnalyticObjective(FaceModelInfo const& info, wn::geo::Geo const& geo,
                        std::vector<KeyFrameMatchings> const& keyFrames, lm::ParametersFixer const& fixer,
                        FocalLengthEstimationMode mode, bool rodrigues = true);

    // Residuals in keyframe order, x then y of each matching; always true.
    bool computeView(std::span<const double> params, std::span<double> residuals, lm::FaceSolverMatrix& jacobian,
                     bool computeJacobian) const override;
    lm::FaceSolverMatrix initializeJacobian() const override;
    std::uint64_t paramCount() const override { return paramCount_; }
    std::uint64_t measurementCount() const override { return measurementCount_; }

    // Solves the damped normal equations A x = b over the free parameters. With an expression model
    // the keyframe blocks are eliminated first and only the shared part goes to `denseSolver`; should a
    // keyframe block not be positive definite, the whole system goes to it instead.
    void solveLinearSystem(DenseSolver const& denseSolver, lm::detail::MatrixCv<double> const& a,
                           cv::Mat_<double> const& b, cv::Mat_<double>& x) const;

    // Free parameters of each keyframe's block, then of the shared part.
    std::vector<std::size_t> const& freeParamsPerKeyFrame() const { return freePerKeyFrame_; }
    // Where each keyframe's block starts among the free parameters, then where the shared part does.
    std::vector<std::size_t> const& offsets() const { return offsets_; }

private:
    struct FrameInput;

    void computeFrame(FrameInput const& frame, std::span<double> residuals, lm::FaceSolverMatrix* jacobian) const;

    std::size_t blockSize() const { return 6 + expressionArgsCount_; }
    std::size_t sharedCount() const { return freePerKeyFrame_.back(); }

    FaceModelInfo const& info_;
    wn::geo::Geo const& geo_;
    std::vector<KeyFrameMatchings> const& keyFrames_;
    lm::ParametersFixer const& fixer_;
    FocalLengthEstimationMode mode_;
    bool rodrigues_;
    std::size_t expressionArgsCount_;
    std::size_t mainArgsCount_;
    std::vector<std::size_t> rowsPerKeyFrame_;
    std::vector<std::size_t> freePerKeyFrame_;
    std::vector<std::size_t> offsets_;
    std::uint64_t paramCount_ = 0;
    std::uint64_t measurementCount_ = 0;
};

} // namespace mw::solver
