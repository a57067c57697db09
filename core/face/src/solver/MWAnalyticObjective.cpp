// Residuals, analytic jacobian and keyframe elimination of the face solver's objective.
#include "mw/solver/MWAnalyticObjective.h"

#include "cn/pnp/detail/RotationMath.h"
#include "mw/model/MFModel.h"
#include "mw/solver/SurfaceDeformation.h"
#include "wn/Exceptions.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"
#include "wn/math/Projection.h"

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

namespace mw::solver {
namespace {

using lm::ParametersFixer;
using Matrix = lm::detail::MatrixCv<double>;

// Narrows a size to the int index type that the Matrix accessors and cv::Range take. The values
// passed here are row and column positions within one solve.
int toInt(std::size_t v)
{
    return static_cast<int>(v);
}

// A full-vector index counts as free when the fixer maps it to a not-fixed index.
bool isFree(ParametersFixer const& fixer, std::size_t full)
{
    return fixer.allToNotFixedIdx(full) != ParametersFixer::UNDEFINED_IDX;
}

// Gives the number of focal-length entries at the tail of the full vector: one shared entry in
// static mode and one per keyframe in varying mode. Fixed keyframes still count, because the fixer
// masks them. Example: 4 keyframes in varying mode give 4 entries.
std::size_t focalLengthCount(MWAnalyticObjective::FocalLengthEstimationMode mode, std::size_t keyFrames)
{
    switch (mode) {
    case MWAnalyticObjective::STATIC_FL_ESTIMATION:
        return 1;
    case MWAnalyticObjective::VARYING_FL_ESTIMATION:
        return keyFrames;
    default:
        return 0;
    }
}

// The derivatives of one matching's pixel position by the posed point Y (before the view).
struct PixelGradient {
    // Derivative of the horizontal pixel coordinate by Y.
    glm::dvec3 u{0.0};
    // Derivative of the vertical pixel coordinate by Y.
    glm::dvec3 v{0.0};
};

// Writes the pixel derivatives of a point motion dY into column `col` of rows (row, row + 1).
void writeColumn(Matrix& block, int row, int col, PixelGradient const& g, glm::dvec3 const& dY)
{
    block(row, col) = glm::dot(g.u, dY);
    block(row + 1, col) = glm::dot(g.v, dY);
}

} // namespace

// What computeFrame needs of one keyframe at the current parameters.
struct MWAnalyticObjective::FrameInput {
    // Keyframe position. It selects the matchings, the parameter block and the offsets_ entry.
    std::size_t index = 0;
    // The merged full parameter vector, with fixed values filled in, in the layout the constructor
    // checks.
    std::span<const double> full;
    // The keyframe's projection, with its focal length replaced by the current estimate when it is
    // estimated.
    glm::mat4 projection{1.0f};
    // Free index of the keyframe's focal length, UNDEFINED_IDX when it has none.
    std::size_t focalLengthFreeIdx = ParametersFixer::UNDEFINED_IDX;
    // Main model arguments after the activation functions. computeView computes them once per call
    // and every frame shares them.
    std::vector<double> const* mainArgs = nullptr; // model space
};

// The full vector holds n keyframe blocks of blockSize() entries (3 rotation, 3 translation, then
// expression arguments), then the main arguments, then the focal lengths. Jacobian columns follow
// the free order. Each keyframe's free local columns come first, at offsets_[k], and the shared
// columns (focal lengths, then free main arguments) start at offsets_.back(). Example: two
// keyframes with 3 and 5 free local entries and 4 shared give offsets 0, 3, 8 and paramCount_ 12.
MWAnalyticObjective::MWAnalyticObjective(FaceModelInfo const& info, wn::geo::Geo const& geo,
                                         std::vector<KeyFrameMatchings> const& keyFrames,
                                         lm::ParametersFixer const& fixer, FocalLengthEstimationMode mode,
                                         bool rodrigues)
    : info_(info), geo_(geo), keyFrames_(keyFrames), fixer_(fixer), mode_(mode), rodrigues_(rodrigues),
      expressionArgsCount_(info.expressionModel != nullptr && !info.keyFrameArgs.empty()
                               ? info.keyFrameArgs.front().globalArgsCount()
                               : 0),
      mainArgsCount_(info.args.globalArgsCount())
{
    const std::size_t n = keyFrames.size();
    // With an expression model there must be one argument set per keyframe, because each block
    // carries its own expression arguments.
    WN_CHECK_ARGUMENT(info.expressionModel == nullptr || info.keyFrameArgs.size() == n);
    for (model::FaceModelArgs const& entry : info.keyFrameArgs) {
        // Every block must have the same size, since blockSize() is derived from the first
        // argument set.
        WN_CHECK_ARGUMENT(entry.globalArgsCount() == expressionArgsCount_);
    }
    const std::size_t flCount = focalLengthCount(mode, n);
    // Example: 2 keyframes with blockSize 10, 30 main arguments and static mode need 2·10 + 30 + 1
    // = 51 entries.
    WN_CHECK_ARGUMENT(fixer.initialAllParams().size() == n * blockSize() + mainArgsCount_ + flCount);
    for (KeyFrameMatchings const& keyFrame : keyFrames) {
        for (Matching const& matching : keyFrame.matchings) {
            WN_CHECK_ARGUMENT(wn::geo::surfacePointValid(geo, matching.surfacePoint));
        }
    }

    // Shared focal-length columns are counted from the mode and the keyframe flags, not through
    // the fixer. Static mode always contributes one column, and varying mode contributes one per
    // keyframe that is not flagged fixed.
    std::size_t focalLengths = 0;
    if (mode == STATIC_FL_ESTIMATION) {
        focalLengths = 1;
    } else if (mode == VARYING_FL_ESTIMATION) {
        for (KeyFrameMatchings const& keyFrame : keyFrames) {
            focalLengths += keyFrame.focalLengthFixed ? 0 : 1;
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        // Each matching gives two residual rows, u then v.
        rowsPerKeyFrame_.push_back(2 * keyFrames[k].matchings.size());
        std::size_t count = 0;
        // Counts the free entries of keyframe k's block, from k·blockSize() up to
        // (k+1)·blockSize().
        for (std::size_t j = k * blockSize(); j < (k + 1) * blockSize(); ++j) {
            count += isFree(fixer, j) ? 1 : 0;
        }
        freePerKeyFrame_.push_back(count);
    }
    std::size_t shared = focalLengths;
    for (std::size_t j = n * blockSize(); j < n * blockSize() + mainArgsCount_; ++j) {
        shared += isFree(fixer, j) ? 1 : 0;
    }
    // freePerKeyFrame_ ends with the shared column count, so it has n + 1 entries while
    // rowsPerKeyFrame_ has n.
    freePerKeyFrame_.push_back(shared);
    // offsets_ holds running sums of the local free counts, so offsets_[k] is keyframe k's first
    // local column and offsets_[n] is the first shared column.
    offsets_.push_back(0);
    for (std::size_t k = 0; k < n; ++k) {
        offsets_.push_back(offsets_.back() + freePerKeyFrame_[k]);
    }
    paramCount_ = offsets_.back() + shared;
    for (const std::size_t rows : rowsPerKeyFrame_) {
        measurementCount_ += rows;
    }
}

// Only the block shape is set here, with row blocks per keyframe, a local column block per
// keyframe and the shared columns. computeFrame fills the values.
lm::FaceSolverMatrix MWAnalyticObjective::initializeJacobian() const
{
    return lm::FaceSolverMatrix(rowsPerKeyFrame_, freePerKeyFrame_, 0.0);
}

// Merges the free parameters into the full vector and applies the activation functions to the main
// arguments once. Each keyframe then writes its residual rows at a running row offset. The result
// is always true.
bool MWAnalyticObjective::computeView(std::span<const double> params, std::span<double> residuals,
                                      lm::FaceSolverMatrix& jacobian, bool computeJacobian) const
{
    const std::vector<double> full = fixer_.mergeParams(std::vector<double>(params.begin(), params.end()));
    const std::size_t n = keyFrames_.size();
    const std::size_t mainOrigin = n * blockSize();
    const std::vector<double> mainArgs = detail::computeActivationArgs(
        wn::utils::View<double const>(full.data() + mainOrigin, full.data() + mainOrigin + mainArgsCount_),
        info_.activationFunctions);

    std::size_t row = 0;
    for (std::size_t k = 0; k < n; ++k) {
        KeyFrameMatchings const& keyFrame = keyFrames_[k];
        FrameInput frame;
        frame.index = k;
        frame.full = full;
        frame.mainArgs = &mainArgs;
        frame.projection = keyFrame.mvp.projection;
        // The projection is overridden only when the keyframe's focal length is estimated.
        // Otherwise the stored projection is used and no focal column is written.
        if (!keyFrame.focalLengthFixed && mode_ != NO_FL_ESTIMATION) {
            // Static mode reads the single last entry, and varying mode reads the keyframe's own
            // entry among the last n. Example: n = 3, full size 50 and k = 1 give index 48.
            const std::size_t flIndex = mode_ == STATIC_FL_ESTIMATION ? full.size() - 1 : full.size() - n + k;
            // The parameter holds the focal length divided by focalLengthNormCoef, so the
            // coefficient is applied again here.
            frame.projection = wn::math::setFocalLength(
                frame.projection, keyFrame.focalLengthNormCoef * static_cast<float>(full[flIndex]));
            frame.focalLengthFreeIdx = fixer_.allToNotFixedIdx(flIndex);
        }
        // Passing a null jacobian makes computeFrame fill the residuals only.
        computeFrame(frame, residuals.subspan(row, rowsPerKeyFrame_[k]), computeJacobian ? &jacobian : nullptr);
        row += rowsPerKeyFrame_[k];
    }
    return true;
}

// Each matching's surface point is deformed by the model, posed with R·x + t and mapped through
// the negated view. It is then projected with the pinhole terms from the projection, and the
// residual is projected minus observed pixel. When a jacobian is given, the keyframe's local block
// and shared block are zeroed and refilled column by column.
void MWAnalyticObjective::computeFrame(FrameInput const& frame, std::span<double> residuals,
                                       lm::FaceSolverMatrix* jacobian) const
{
    const std::size_t k = frame.index;
    KeyFrameMatchings const& keyFrame = keyFrames_[k];
    // A keyframe with no matchings owns no rows, so nothing is written.
    if (keyFrame.matchings.empty()) {
        return;
    }
    const std::size_t blockStart = k * blockSize();
    const std::span<const double> full = frame.full;

    cn::pnp::detail::RotationJacobian rotationJacobian;
    const glm::dvec3 rotation(full[blockStart], full[blockStart + 1], full[blockStart + 2]);
    // The rotation jacobian is filled only when derivatives are needed.
    const glm::dmat3 r = cn::pnp::detail::rotationMatrix(rotation, rodrigues_, jacobian ? &rotationJacobian : nullptr);
    const glm::dvec3 t(full[blockStart + 3], full[blockStart + 4], full[blockStart + 5]);

    // The view with its z row negated, so that depths in front of the camera are positive.
    glm::mat4 view = keyFrame.mvp.view;
    for (int c = 0; c < 4; ++c) {
        view[c][2] = -view[c][2];
    }
    const glm::dmat4 viewD(view);

    std::vector<double> expressionArgs;
    // Expression arguments follow the six pose entries of the block and pass through their own
    // activation functions.
    if (info_.expressionModel != nullptr) {
        expressionArgs = detail::computeActivationArgs(
            wn::utils::View<double const>(full.data() + blockStart + 6,
                                          full.data() + blockStart + 6 + expressionArgsCount_),
            info_.expressionActivationFunctions);
    }

    const double fx = frame.projection[0][0];
    const double fy = frame.projection[1][1];
    // The principal point is read as the negated third-column entries of the projection, so that u
    // = fx·x/z + cx.
    const double cx = -static_cast<double>(frame.projection[2][0]);
    const double cy = -static_cast<double>(frame.projection[2][1]);

    Matrix local;
    Matrix shared;
    const bool hasLocal = jacobian != nullptr && jacobian->colsAt(k) > 0;
    const bool hasShared = jacobian != nullptr && jacobian->sharedCols() > 0;
    if (hasLocal) {
        // Both blocks are cleared first because only free columns are written. For example,
        // another keyframe's focal-length column in the shared block must stay zero.
        local = jacobian->localFrameBlockMatAt(k);
        local.setTo(0.0);
    }
    if (hasShared) {
        shared = jacobian->subFormBlockMatAt(k);
        shared.setTo(0.0);
    }
    const std::size_t localOffset = offsets_[k];
    const std::size_t sharedOffset = offsets_.back();
    // Holds the model gradient for one surface point. It is sized for the larger of the two
    // models, so both fillBlock calls can reuse it.
    std::vector<glm::dvec3> grad(std::max(mainArgsCount_, expressionArgsCount_));

    for (std::size_t m = 0; m < keyFrame.matchings.size(); ++m) {
        Matching const& matching = keyFrame.matchings[m];
        // The objective never applies the patch model.
        const glm::dvec3 x = deformSurfacePoint(info_.model.get(), nullptr, geo_, *frame.mainArgs, {},
                                                matching.surfacePoint, info_.expressionModel, expressionArgs);
        const glm::dvec3 y = r * x + t;
        const glm::dvec4 cameraD = viewD * glm::dvec4(y, 1.0);
        const glm::dvec3 c(static_cast<float>(cameraD.x), static_cast<float>(cameraD.y), static_cast<float>(cameraD.z));
        // At zero depth the division uses 1, so the residual stays finite.
        const double d = c.z == 0.0 ? 1.0 : c.z;
        residuals[2 * m] = fx * c.x / d + cx - matching.imagePoint.x;
        residuals[2 * m + 1] = fy * c.y / d + cy - matching.imagePoint.y;
        if (jacobian == nullptr) {
            continue;
        }

        // du/dY = du/dc · dc/dY with dc/dY the view's linear part over its corner.
        const double w = viewD[3][3];
        // These are the derivatives of fx·c.x/d and fy·c.y/d by c. The depth d stands for c.z,
        // which gives the −f·c/d² terms.
        const glm::dvec3 duDc(fx / d, 0.0, -fx * c.x / (d * d));
        const glm::dvec3 dvDc(0.0, fy / d, -fy * c.y / (d * d));
        PixelGradient g;
        // Each component is the chain rule through column col of the view's linear part.
        for (int col = 0; col < 3; ++col) {
            const glm::dvec3 viewColumn(viewD[col][0] / w, viewD[col][1] / w, viewD[col][2] / w);
            g.u[col] = glm::dot(duDc, viewColumn);
            g.v[col] = glm::dot(dvDc, viewColumn);
        }
        const int row = toInt(2 * m);

        // The residual u is coef·f·c.x/d + cx in the normalised focal parameter f, which gives
        // coef·c.x/d. The v row also carries the factor fy/fx. Example: a free index of 11 with
        // sharedOffset 8 gives column 3.
        if (frame.focalLengthFreeIdx != ParametersFixer::UNDEFINED_IDX) {
            // Both focal lengths move together: P[1][1] keeps its ratio to P[0][0].
            const double coef = keyFrame.focalLengthNormCoef;
            const int col = toInt(frame.focalLengthFreeIdx - sharedOffset);
            shared(row, col) = coef * c.x / d;
            shared(row + 1, col) = coef * (fy / fx) * c.y / d;
        }
        if (hasLocal) {
            // Walks the six pose entries and skips fixed ones. A rotation entry moves Y by
            // (dR/dr_i)·x, and a translation entry moves Y by a unit vector.
            for (std::size_t i = 0; i < 6; ++i) {
                const std::size_t free = fixer_.allToNotFixedIdx(blockStart + i);
                if (free == ParametersFixer::UNDEFINED_IDX) {
                    continue;
                }
                glm::dvec3 dY(0.0);
                if (i < 3) {
                    const int ri = static_cast<int>(i);
                    for (int rr = 0; rr < 3; ++rr) {
                        // Row ri of the rotation jacobian holds dR/dr_ri in row-major order, so
                        // entry 3·rr + cc is the derivative of R[rr][cc].
                        dY[rr] = rotationJacobian(ri, 3 * rr) * x.x + rotationJacobian(ri, 3 * rr + 1) * x.y +
                            rotationJacobian(ri, 3 * rr + 2) * x.z;
                    }
                } else {
                    dY[static_cast<int>(i - 3)] = 1.0;
                }
                writeColumn(local, row, toInt(free - localOffset), g, dY);
            }
        }
        // Writes one column per free model argument. grad[i] is the point's derivative by the
        // activated argument i. It is chained with the activation derivative at the raw parameter
        // and rotated by R, since t does not depend on model arguments.
        const auto fillBlock = [&](model::MFModel const& model, std::vector<double> const& modelArgs,
                                   ActivationFunctions const& functions, std::size_t origin, Matrix& block,
                                   std::size_t offset) {
            model.fillGrad(modelArgs, matching.surfacePoint, grad);
            for (std::size_t i = 0; i < modelArgs.size(); ++i) {
                const std::size_t free = fixer_.allToNotFixedIdx(origin + i);
                if (free == ParametersFixer::UNDEFINED_IDX) {
                    continue;
                }
                const glm::dvec3 dY = r * (grad[i] * functions[i]->calcDerivative(full[origin + i]));
                writeColumn(block, row, toInt(free - offset), g, dY);
            }
        };
        if (hasShared) {
            // Main arguments are shared by all keyframes, so their columns go to the shared block
            // and start after the n keyframe blocks.
            fillBlock(info_.model.get(), *frame.mainArgs, info_.activationFunctions, keyFrames_.size() * blockSize(),
                      shared, sharedOffset);
        }
        if (hasLocal && info_.expressionModel != nullptr) {
            // Expression arguments belong to this keyframe and fill its local block after the pose
            // columns.
            fillBlock(*info_.expressionModel, expressionArgs, info_.expressionActivationFunctions, blockStart + 6,
                      local, localOffset);
        }
    }
}

// Solves the normal equations by eliminating the keyframe-local unknowns. Each keyframe's rows
// touch only its own local columns and the shared ones, so the local blocks U_k are independent.
// The reduced shared system is S = V − Σ L_k W_k with rhs b_s − Σ L_k b_k, and each x_k =
// U_k⁻¹(b_k − W_k x_s) follows from it. Without an expression model the whole system goes to
// denseSolver.
void MWAnalyticObjective::solveLinearSystem(DenseSolver const& denseSolver, lm::detail::MatrixCv<double> const& a,
                                            cv::Mat_<double> const& b, cv::Mat_<double>& x) const
{
    if (info_.expressionModel == nullptr) {
        denseSolver(a, b, x);
        return;
    }
    const std::size_t n = keyFrames_.size();
    const int f = toInt(offsets_[n]);
    const int total = toInt(paramCount_);
    const int s = total - f;
    // Example: with offsets 0, 3, 8 and paramCount_ 12, f = 8, s = 4 and the shared range is [8,
    // 12).
    const cv::Range sharedRange(f, total);

    // Per keyframe: U_k⁻¹ and L_k = W'_k U_k⁻¹.
    std::vector<cv::Mat_<double>> inverses(n);
    std::vector<cv::Mat_<double>> ls(n);
    // Cloned so that the in-place subtractions below leave a unchanged.
    cv::Mat_<double> schur = cv::Mat_<double>(a(sharedRange, sharedRange)).clone();
    cv::Mat_<double> rhs = cv::Mat_<double>(b.rowRange(sharedRange)).clone();
    for (std::size_t k = 0; k < n; ++k) {
        // A keyframe with no free local entries has an empty block and adds nothing.
        if (freePerKeyFrame_[k] == 0) {
            continue;
        }
        const cv::Range block(toInt(offsets_[k]), toInt(offsets_[k + 1]));
        // cv::invert returns 0 when the Cholesky factorisation fails. The elimination is then
        // abandoned and the full system is solved densely instead.
        if (cv::invert(a(block, block), inverses[k], cv::DECOMP_CHOLESKY) == 0.0) {
            denseSolver(a, b, x);
            return;
        }
        const cv::Mat_<double> wT = a(sharedRange, block);
        ls[k] = wT * inverses[k];
        schur -= ls[k] * cv::Mat_<double>(a(block, sharedRange));
        rhs -= ls[k] * cv::Mat_<double>(b.rowRange(block));
    }
    // Zero-filled so that a problem without shared columns back-substitutes with x_s = 0.
    cv::Mat_<double> xS(s, 1, 0.0);
    if (s > 0) {
        denseSolver(lm::detail::MatrixCv<double>(schur), rhs, xS);
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (freePerKeyFrame_[k] == 0) {
            continue;
        }
        const cv::Range block(toInt(offsets_[k]), toInt(offsets_[k + 1]));
        // Back-substitution for keyframe k, taking its shared coupling into account when shared
        // unknowns exist.
        cv::Mat_<double> right = cv::Mat_<double>(b.rowRange(block)).clone();
        if (s > 0) {
            right -= cv::Mat_<double>(a(block, sharedRange)) * xS;
        }
        const cv::Mat_<double> xL = inverses[k] * right;
        xL.copyTo(x.rowRange(block));
    }
    if (s > 0) {
        xS.copyTo(x.rowRange(sharedRange));
    }
}

} // namespace mw::solver
