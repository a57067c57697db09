// The face solver's objective: residuals against the projection of the closed-form synthetic face, the
// analytic jacobian against central differences of that projection in every focal-length mode and
// rotation form, the block layout, and the keyframe elimination against a dense solve.
#include "mw/solver/MWAnalyticObjective.h"

#include "face_testing/SyntheticFace.h"
#include "face_testing/SyntheticFacePatches.h"
#include "lm/LinearSolvers.h"
#include "mw/model/PatchModel.h"
#include "mw/model/Patches.h"
#include "mw/solver/SurfaceDeformation.h"

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>
#include <opencv2/calib3d.hpp>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace mw::solver {
namespace {

using face_testing::SyntheticFace;
using Mode = MWAnalyticObjective::FocalLengthEstimationMode;

// Image size of the scene's cameras, in pixels.
constexpr float WIDTH = 1280.0f;
constexpr float HEIGHT = 720.0f;
// 12 pins on each of the three pinned keyframes, so 72 residual rows.
constexpr std::size_t PINS = 12;

double elu(double x)
{
    // Negative inputs are squashed: for example, −0.3 gives 0.1 · (0.7408 − 1) ≈ −0.0259.
    // Non-negative inputs pass unchanged.
    return x >= 0.0 ? x : 0.1 * (std::exp(x) - 1.0);
}

std::vector<double> toModelSpace(std::span<const double> values, model::HModelOptions const& options)
{
    std::vector<double> result;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Only entries whose activation function is 1 go through ELU; every other entry is used as
        // it stands. `options` needs at least as many activation entries as there are values.
        result.push_back(options.activationFunctions[i] == 1 ? elu(values[i]) : values[i]);
    }
    return result;
}

glm::dmat3 referenceRotation(glm::dvec3 const& r, bool rodrigues)
{
    if (!rodrigues) {
        // Euler angles go through glm's quaternion from angles; the rotation vector goes through
        // OpenCV, an independent check of the objective's rotation.
        return glm::mat3_cast(glm::dquat(r)); // Rz(z) Ry(y) Rx(x)
    }
    cv::Matx33d m;
    cv::Rodrigues(cv::Vec3d(r.x, r.y, r.z), m);
    glm::dmat3 result;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // OpenCV indexes row-first and glm column-first, so the swapped indices copy the same
            // matrix, not its transpose.
            result[col][row] = m(row, col);
        }
    }
    return result;
}

// One jacobian case: the focal-length mode, rotation vector or Euler angles, whether the
// expression model and its per-keyframe arguments are used, and whether keyframe 0's pose is
// fixed.
struct Case {
    Mode mode;
    bool rodrigues;
    bool expressions;
    bool fixFirstPose; // all six pose parameters of keyframe 0
};

// Four keyframes: one with pins, one without, one with pins seen from a moved camera with non-square
// pixels, and one with pins that keeps its focal length.
class ObjectiveScene {
public:
    // `info` is declared after `face` and `identityArgs`, so both are built before the initialiser
    // uses them. The expression model and options are given only when the case uses expressions.
    explicit ObjectiveScene(Case const& c)
        : testCase(c), face({8, 10, 6, 2, 3, 4, 5}), identityArgs(face.knownIdentityArgs()),
          info(face.identityModel(), RigidityConfig(1.0f, 1.0f, 1.0f, 1.0f), false, false,
               model::FaceModelArgs(identityArgs, 0), face.identityOptions(), nullptr,
               c.expressions ? &face.expressionModel() : nullptr, keyFrameArgs(c), expressionOptions(c))
    {
        // The same 12 surface points, from seed 3, on every pinned keyframe.
        const auto points = face.surfacePoints(PINS, 3);
        const glm::dvec3 poses[4][2] = {{{0.05, -0.3, 0.02}, {1.0, -0.5, -60.0}},
                                        {{0.0, 0.0, 0.0}, {0.0, 0.0, -55.0}},
                                        {{-0.1, 0.25, -0.05}, {-2.0, 1.0, -62.0}},
                                        {{0.02, 0.1, 0.0}, {0.5, 0.0, -58.0}}};
        for (int k = 0; k < 4; ++k) {
            KeyFrameMatchings keyFrame;
            // True focal lengths are 1400, 1500, 1600 and 1700 for keyframes 0 to 3.
            keyFrame.mvp = face_testing::faceCamera(face_testing::poseMatrix(poses[k][0], poses[k][1]),
                                                    1400.0f + 100.0f * static_cast<float>(k), WIDTH, HEIGHT);
            // The normalisation coefficient is the width, so a focal parameter p stands for 1280·p
            // pixels; the start value 1.2 is 1536.
            keyFrame.focalLengthNormCoef = WIDTH;
            if (k == 2) {
                // A camera turned and moved, with non-square pixels.
                keyFrame.mvp.view = face_testing::poseMatrix({0.1, -0.05, 0.03}, {2.0, -1.0, 3.0});
                keyFrame.mvp.viewInverse = glm::inverse(keyFrame.mvp.view);
                // Scaling the y entry by 1.1 makes the y focal length 10% longer than the x one.
                keyFrame.mvp.projection[1][1] *= 1.1f;
            }
            keyFrame.focalLengthFixed = k == 3;
            if (k != 1) {
                // Pins are placed at the true pose with no expression; keyframe 1 is left without
                // any.
                keyFrame.matchings = face_testing::truePins(face, keyFrame.mvp, identityArgs, {}, points);
            }
            keyFrames.push_back(keyFrame);
        }

        // Parameters near the truth; ELU values on their negative branch, piecewise-linear ones
        // between knots.
        for (int k = 0; k < 4; ++k) {
            // Per keyframe: 3 rotation, 3 translation, then 4 expression arguments when enabled.
            // Rotation x gets +0.01 and translation y +0.2, so the residuals are not zero.
            full.insert(full.end(),
                        {poses[k][0].x + 0.01, poses[k][0].y, poses[k][0].z, poses[k][1].x, poses[k][1].y + 0.2,
                         poses[k][1].z});
            if (c.expressions) {
                full.insert(full.end(), {-0.25, 0.3 - 0.1 * k, -0.2, 0.15});
            }
        }
        // The 8 main (identity) arguments follow all keyframe blocks, starting at 4 · block.
        full.insert(full.end(), {-0.3, 0.2, 0.1, -0.15, 0.25, 0.05, 0.37, -0.41});
        // One shared focal length in static mode, one per keyframe in varying mode, none
        // otherwise. With expressions and varying mode, `full` has 40 + 8 + 4 = 52 entries.
        const std::size_t focalLengths = c.mode == MWAnalyticObjective::STATIC_FL_ESTIMATION ? 1
            : c.mode == MWAnalyticObjective::VARYING_FL_ESTIMATION                           ? 4
                                                                                             : 0;
        for (std::size_t k = 0; k < focalLengths; ++k) {
            // Focal parameters 1.2, 1.25, 1.3 and 1.35, in keyframe order.
            full.push_back(1.2 + 0.05 * static_cast<double>(k));
        }

        // A true entry marks a fixed parameter.
        std::vector<bool> mask(full.size(), false);
        const std::size_t block = blockSize();
        mask[1] = true; // rotation y of keyframe 0
        mask[2 * block + 5] = true; // depth of keyframe 2
        // 4 · block + 4 is the fifth main argument.
        mask[4 * block + 4] = true; // a main argument
        if (c.expressions) {
            // Index 6 + 2 is the third expression argument of keyframe 0.
            mask[6 + 2] = true; // an expression argument of keyframe 0
        }
        if (c.fixFirstPose) {
            std::fill(mask.begin(), mask.begin() + 6, true);
        }
        if (c.mode == MWAnalyticObjective::VARYING_FL_ESTIMATION) {
            // The last entry is keyframe 3's focal length in varying mode; it is fixed because
            // that keyframe keeps its focal length.
            mask[full.size() - 1] = true; // keyframe 3 keeps its focal length
        }
        // The fixer moves between the full vector and the free one: separateNotFixedParams drops
        // fixed entries, and mergeParams puts them back at their values.
        fixer = lm::ParametersFixer(full, mask);
    }

    std::size_t blockSize() const { return testCase.expressions ? 10 : 6; }

    // The pixels of every matching, written again from the closed-form face and OpenCV's rotation.
    std::vector<double> referenceResiduals(std::vector<double> const& params) const
    {
        const std::size_t block = blockSize();
        // The main arguments are mapped through their activations once, then shared by every
        // keyframe.
        const std::vector<double> mainArgs =
            toModelSpace(std::span(params).subspan(4 * block, identityArgs.size()), face.identityOptions());
        std::vector<double> residuals;
        for (std::size_t k = 0; k < keyFrames.size(); ++k) {
            KeyFrameMatchings const& keyFrame = keyFrames[k];
            const std::size_t b = k * block;
            const glm::dmat3 r = referenceRotation({params[b], params[b + 1], params[b + 2]}, testCase.rodrigues);
            const glm::dvec3 t(params[b + 3], params[b + 4], params[b + 5]);
            std::vector<double> expressionArgs;
            if (testCase.expressions) {
                expressionArgs = toModelSpace(std::span(params).subspan(b + 6, 4), face.expressionOptions());
            }
            glm::dmat4 projection(keyFrame.mvp.projection);
            if (testCase.mode != MWAnalyticObjective::NO_FL_ESTIMATION && !keyFrame.focalLengthFixed) {
                // Static mode reads the single last entry; varying mode reads entry k of the last
                // four.
                const double p = testCase.mode == MWAnalyticObjective::STATIC_FL_ESTIMATION
                    ? params.back()
                    : params[params.size() - 4 + k];
                const double focal = keyFrame.focalLengthNormCoef * p;
                // The old x entry must be read before it is overwritten. Scaling y by the same
                // ratio keeps each camera's aspect, including keyframe 2's factor of 1.1.
                projection[1][1] *= focal / projection[0][0];
                projection[0][0] = focal;
            }
            // The keyframe's model matrix is not used; the pose comes from the parameters as r·x +
            // t.
            const glm::dmat4 pv = projection * glm::dmat4(keyFrame.mvp.view);
            for (Matching const& matching : keyFrame.matchings) {
                const glm::dvec3 x = face.deformedPoint(matching.surfacePoint, mainArgs, expressionArgs);
                const glm::dvec4 clip = pv * glm::dvec4(r * x + t, 1.0);
                // Two rows per matching, x then y, keyframe by keyframe; keyframe 1 adds none.
                residuals.push_back(clip.x / clip.w - matching.imagePoint.x);
                residuals.push_back(clip.y / clip.w - matching.imagePoint.y);
            }
        }
        return residuals;
    }

    // Columns of free parameters by central differences of the reference residuals.
    cv::Mat_<double> numericJacobian() const
    {
        // Columns follow the free parameters in the order the fixer keeps them.
        const std::vector<double> free = fixer.separateNotFixedParams(full);
        const std::size_t rows = referenceResiduals(full).size();
        cv::Mat_<double> jacobian(static_cast<int>(rows), static_cast<int>(free.size()), 0.0);
        const double h = 1e-6;
        for (std::size_t j = 0; j < free.size(); ++j) {
            std::vector<double> plus = free, minus = free;
            plus[j] += h;
            minus[j] -= h;
            // Each step is merged back into the full vector, so fixed parameters keep their
            // values; the central difference has an error of order h².
            const std::vector<double> up = referenceResiduals(fixer.mergeParams(plus));
            const std::vector<double> down = referenceResiduals(fixer.mergeParams(minus));
            for (std::size_t i = 0; i < rows; ++i) {
                jacobian(static_cast<int>(i), static_cast<int>(j)) = (up[i] - down[i]) / (2.0 * h);
            }
        }
        return jacobian;
    }

    Case testCase;
    SyntheticFace face;
    model::GlobalArgs identityArgs;
    std::vector<KeyFrameMatchings> keyFrames;
    FaceModelInfo info;
    std::vector<double> full;
    lm::ParametersFixer fixer;

private:
    // Without expressions no per-keyframe arguments are given. Otherwise each of the 4 keyframes
    // gets zero arguments with 4 global and no patch entries.
    std::vector<model::FaceModelArgs> keyFrameArgs(Case const& c) const
    {
        if (!c.expressions) {
            return {};
        }
        return std::vector<model::FaceModelArgs>(4, model::FaceModelArgs::zero(4, 0));
    }
    model::HModelOptions const* expressionOptions(Case const& c) const
    {
        // Null when the case has no expression model, matching the null model in `info`.
        return c.expressions ? &face.expressionOptions() : nullptr;
    }
};

// The objective's block jacobian laid out densely over all free parameters.
cv::Mat_<double> denseJacobian(lm::FaceSolverMatrix const& j, MWAnalyticObjective const& objective)
{
    // Rows come keyframe by keyframe. Each local block goes under columns offsets[k], and the
    // shared block goes under offsets.back() in every keyframe's rows.
    cv::Mat_<double> dense(static_cast<int>(j.rows()), static_cast<int>(j.cols()), 0.0);
    const std::vector<std::size_t>& offsets = objective.offsets();
    int row = 0;
    for (std::size_t k = 0; k < j.frameCount(); ++k) {
        const int rows = static_cast<int>(j.rowsAt(k));
        // A keyframe without rows adds nothing and leaves the row counter unchanged.
        if (rows == 0) {
            continue;
        }
        const cv::Range rowRange(row, row + rows);
        if (j.colsAt(k) > 0) {
            cv::Mat_<double> local = j.localFrameBlockMatAt(k);
            const int begin = static_cast<int>(offsets[k]);
            local.copyTo(dense(rowRange, cv::Range(begin, begin + static_cast<int>(j.colsAt(k)))));
        }
        if (j.sharedCols() > 0) {
            cv::Mat_<double> shared = j.subFormBlockMatAt(k);
            const int begin = static_cast<int>(offsets.back());
            shared.copyTo(dense(rowRange, cv::Range(begin, begin + static_cast<int>(j.sharedCols()))));
        }
        row += rows;
    }
    return dense;
}

std::string caseName(::testing::TestParamInfo<Case> const& info)
{
    // Names are indexed by the mode's value, in the order no, static, varying.
    static char const* const modes[] = {"NoFocalLength", "StaticFocalLength", "VaryingFocalLength"};
    Case const& c = info.param;
    // For example, varying mode with a rotation vector and expressions is named
    // VaryingFocalLengthRotationVectorWithExpressions.
    return std::string(modes[c.mode]) + (c.rodrigues ? "RotationVector" : "EulerAngles") +
        (c.expressions ? "WithExpressions" : "") + (c.fixFirstPose ? "FirstPoseFixed" : "");
}

class ObjectiveJacobian : public ::testing::TestWithParam<Case> {};

TEST_P(ObjectiveJacobian, MatchesCentralDifferencesOfTheProjectedFace)
{
    const ObjectiveScene scene(GetParam());
    const MWAnalyticObjective objective(scene.info, scene.face.geo(), scene.keyFrames, scene.fixer, GetParam().mode,
                                        GetParam().rodrigues);
    const std::vector<double> free = scene.fixer.separateNotFixedParams(scene.full);
    ASSERT_EQ(objective.paramCount(), free.size());
    // 2 rows × 3 pinned keyframes × 12 pins = 72.
    ASSERT_EQ(objective.measurementCount(), 2 * 3 * PINS); // the keyframe without pins adds no rows

    std::vector<double> residuals(objective.measurementCount());
    lm::FaceSolverMatrix jacobian = objective.initializeJacobian();
    // The final true asks for the jacobian along with the residuals.
    ASSERT_TRUE(objective.computeView(free, residuals, jacobian, true));
    const std::vector<double> reference = scene.referenceResiduals(scene.full);
    for (std::size_t i = 0; i < residuals.size(); ++i) {
        // Camera coordinates and mods are single precision.
        EXPECT_NEAR(residuals[i], reference[i], 2e-3) << "residual " << i;
    }

    const cv::Mat_<double> analytic = denseJacobian(jacobian, objective);
    const cv::Mat_<double> numeric = scene.numericJacobian();
    ASSERT_EQ(analytic.size(), numeric.size());
    const double scale = cv::norm(numeric, cv::NORM_INF);
    for (int r = 0; r < numeric.rows; ++r) {
        for (int c = 0; c < numeric.cols; ++c) {
            // The tolerance is relative to each entry, with a floor at 1e-3 of the largest entry,
            // so entries near zero are not held to an impossible bound.
            EXPECT_NEAR(analytic(r, c), numeric(r, c), 1e-5 * std::max(std::abs(numeric(r, c)), 1e-3 * scale))
                << "row " << r << ", free parameter " << c;
        }
    }
}

// The cases cover each focal-length mode, both rotation forms, expressions on and off, and a fixed
// first pose.
INSTANTIATE_TEST_SUITE_P(ModesAndRotations, ObjectiveJacobian,
                         ::testing::Values(Case{MWAnalyticObjective::NO_FL_ESTIMATION, true, true, false},
                                           Case{MWAnalyticObjective::STATIC_FL_ESTIMATION, true, true, false},
                                           Case{MWAnalyticObjective::VARYING_FL_ESTIMATION, true, true, false},
                                           Case{MWAnalyticObjective::VARYING_FL_ESTIMATION, false, true, false},
                                           Case{MWAnalyticObjective::STATIC_FL_ESTIMATION, false, false, true},
                                           Case{MWAnalyticObjective::NO_FL_ESTIMATION, true, false, true}),
                         caseName);

TEST(ObjectiveLayout, CountsFreeParametersPerKeyFrameAndSharesArgumentsAndFocalLengths)
{
    const ObjectiveScene scene({MWAnalyticObjective::VARYING_FL_ESTIMATION, true, true, false});
    const MWAnalyticObjective objective(scene.info, scene.face.geo(), scene.keyFrames, scene.fixer,
                                        MWAnalyticObjective::VARYING_FL_ESTIMATION);
    // Keyframe 0 lost a rotation and an expression argument, keyframe 2 its depth; the shared part holds
    // seven main arguments and the focal lengths of the three keyframes that do not keep their own.
    EXPECT_EQ(objective.freeParamsPerKeyFrame(), (std::vector<std::size_t>{8, 10, 9, 10, 7 + 3}));
    // Offsets are running sums of those counts: 0, 8, 18, 27, 37.
    EXPECT_EQ(objective.offsets(), (std::vector<std::size_t>{0, 8, 18, 27, 37}));
    const lm::FaceSolverMatrix jacobian = objective.initializeJacobian();
    // Keyframe 1 has no pins, so it has no rows.
    EXPECT_EQ(jacobian.rowsAt(1), 0u);
}

TEST(ObjectiveLayout, FixedPoseWithoutExpressionModelHasNoLocalBlock)
{
    const ObjectiveScene scene({MWAnalyticObjective::NO_FL_ESTIMATION, true, false, true});
    const MWAnalyticObjective objective(scene.info, scene.face.geo(), scene.keyFrames, scene.fixer,
                                        MWAnalyticObjective::NO_FL_ESTIMATION);
    // Without expressions a block is the 6 pose parameters, and all of keyframe 0's are fixed, so
    // it has no local columns.
    EXPECT_EQ(objective.initializeJacobian().colsAt(0), 0u);
    EXPECT_EQ(objective.freeParamsPerKeyFrame().front(), 0u);
}

TEST(ObjectiveLayout, RefusesSurfacePointsOutsideTheGeometryAndShortParameterVectors)
{
    ObjectiveScene scene({MWAnalyticObjective::NO_FL_ESTIMATION, true, true, false});
    const std::size_t points = scene.face.geo().pointsCount();
    // An id equal to the point count is one past the last point.
    scene.keyFrames[2].matchings[3].surfacePoint.pointIds[1] = static_cast<std::uint32_t>(points);
    EXPECT_THROW(MWAnalyticObjective(scene.info, scene.face.geo(), scene.keyFrames, scene.fixer,
                                     MWAnalyticObjective::NO_FL_ESTIMATION),
                 std::invalid_argument);
    const ObjectiveScene valid({MWAnalyticObjective::NO_FL_ESTIMATION, true, true, false});
    // The valid scene was built for no focal-length estimation, so `full` has no focal entry;
    // static mode expects one more parameter and refuses.
    EXPECT_THROW(MWAnalyticObjective(valid.info, valid.face.geo(), valid.keyFrames, valid.fixer,
                                     MWAnalyticObjective::STATIC_FL_ESTIMATION),
                 std::invalid_argument);
}

// The damped normal matrix of the scene's jacobian, as the optimiser forms it.
cv::Mat_<double> dampedNormalMatrix(ObjectiveScene const& scene, MWAnalyticObjective const& objective)
{
    const std::vector<double> free = scene.fixer.separateNotFixedParams(scene.full);
    std::vector<double> residuals(objective.measurementCount());
    lm::FaceSolverMatrix jacobian = objective.initializeJacobian();
    objective.computeView(free, residuals, jacobian, true);
    const int n = static_cast<int>(objective.paramCount());
    lm::detail::MatrixCv<double> a(n, n, 0.0);
    lm::FaceSolverMatrixTraits::transposeAndMul(jacobian, a);
    for (int i = 0; i < n; ++i) {
        // The diagonal is scaled by 1.001 and raised by 1e-3, which keeps JᵀJ positive definite.
        a(i, i) = a(i, i) * 1.001 + 1e-3;
    }
    return a;
}

cv::Mat_<double> randomVector(int n)
{
    // A fixed seed gives the same right-hand side in every run.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    cv::Mat_<double> b(n, 1);
    for (int i = 0; i < n; ++i) {
        b(i) = value(random);
    }
    return b;
}

void luSolve(lm::detail::MatrixCv<double> const& a, cv::Mat_<double> const& b, cv::Mat_<double>& x)
{
    // A dense LU solve, used as the callback for the solver's dense part.
    cv::solve(a, b, x, cv::DECOMP_LU);
}

TEST(ObjectiveLinearSolve, KeyFrameEliminationEqualsADenseSolve)
{
    const ObjectiveScene scene({MWAnalyticObjective::STATIC_FL_ESTIMATION, true, true, false});
    const MWAnalyticObjective objective(scene.info, scene.face.geo(), scene.keyFrames, scene.fixer,
                                        MWAnalyticObjective::STATIC_FL_ESTIMATION);
    const cv::Mat_<double> a = dampedNormalMatrix(scene, objective);
    const cv::Mat_<double> b = randomVector(a.rows);
    cv::Mat_<double> dense;
    cv::solve(a, b, dense, cv::DECOMP_LU);
    cv::Mat_<double> x(a.rows, 1, 0.0);
    std::size_t denseCalls = 0;
    objective.solveLinearSystem(
        [&](lm::detail::MatrixCv<double> const& m, cv::Mat_<double> const& rhs, cv::Mat_<double>& out) {
            ++denseCalls;
            // Keyframe blocks are eliminated, so the callback sees only the shared part: 7 main
            // arguments plus 1 focal length.
            EXPECT_EQ(m.rows, static_cast<int>(objective.freeParamsPerKeyFrame().back()));
            luSolve(m, rhs, out);
        },
        a, b, x);
    // The shared system is solved once, and the result must match the dense LU solve to a relative
    // 1e-9.
    EXPECT_EQ(denseCalls, 1u);
    EXPECT_LE(cv::norm(x - dense), 1e-9 * cv::norm(dense));
}

TEST(ObjectiveLinearSolve, KeyFrameBlockThatIsNotPositiveDefiniteMakesOneDenseSolve)
{
    const ObjectiveScene scene({MWAnalyticObjective::NO_FL_ESTIMATION, true, true, false});
    const MWAnalyticObjective objective(scene.info, scene.face.geo(), scene.keyFrames, scene.fixer,
                                        MWAnalyticObjective::NO_FL_ESTIMATION);
    cv::Mat_<double> a = dampedNormalMatrix(scene, objective);
    // Keyframe 2's block turned negative definite; the whole matrix stays regular.
    const cv::Range block(static_cast<int>(objective.offsets()[2]), static_cast<int>(objective.offsets()[3]));
    // The block shares memory with `a`, so negating it changes `a` itself.
    cv::Mat_<double> keyFrameBlock = a(block, block);
    keyFrameBlock *= -1.0;
    const cv::Mat_<double> b = randomVector(a.rows);
    cv::Mat_<double> dense;
    cv::solve(a, b, dense, cv::DECOMP_LU);
    cv::Mat_<double> x(a.rows, 1, 0.0);
    objective.solveLinearSystem(luSolve, a, b, x);
    // Even with that block indefinite, the result must equal a dense solve of the whole system.
    EXPECT_LE(cv::norm(x - dense), 1e-9 * cv::norm(dense));
}

TEST(ObjectiveLinearSolve, WithoutExpressionModelSolvesTheWholeSystemAtOnce)
{
    const ObjectiveScene scene({MWAnalyticObjective::NO_FL_ESTIMATION, true, false, false});
    const MWAnalyticObjective objective(scene.info, scene.face.geo(), scene.keyFrames, scene.fixer,
                                        MWAnalyticObjective::NO_FL_ESTIMATION);
    const cv::Mat_<double> a = dampedNormalMatrix(scene, objective);
    const cv::Mat_<double> b = randomVector(a.rows);
    cv::Mat_<double> x(a.rows, 1, 0.0);
    int sizeSeen = 0;
    objective.solveLinearSystem(
        [&](lm::detail::MatrixCv<double> const& m, cv::Mat_<double> const& rhs, cv::Mat_<double>& out) {
            sizeSeen = m.rows;
            luSolve(m, rhs, out);
        },
        a, b, x);
    // Without expressions the callback receives the whole matrix.
    EXPECT_EQ(sizeSeen, a.rows);
}

TEST(DeformSurfacePoint, MovesThePointByEveryModelGiven)
{
    const SyntheticFace face({8, 10, 6, 2, 3, 4, 5});
    const face_testing::SyntheticFacePatches patches(face, 2, 2);
    const model::PatchModel patchModel(patches.patches(), false);
    const model::GlobalArgs identity = face.knownIdentityArgs();
    const model::GlobalArgs expression = face.knownExpressionArgs(2);
    const std::vector<double> patchArgs = patches.uniformArgs({0.1, -0.2, 0.3}, {0.4, 0.0, -0.1}, {0.0, 0.2, 0.1});
    for (wn::geo::SurfacePoint const& point : face.surfacePoints(20, 8)) {
        // With identity, patch and expression models all given, the point must move by each of
        // them, to within 1e-5.
        const glm::dvec3 all = deformSurfacePoint(face.identityModel(), &patchModel, face.geo(), identity, patchArgs,
                                                  point, &face.expressionModel(), expression);
        const glm::dvec3 expected = face.deformedPoint(point, identity, expression) + patches.offset(point, patchArgs);
        EXPECT_LT(glm::distance(all, expected), 1e-5);
        // Empty patch arguments leave out the patch offset even when a patch model is given.
        const glm::dvec3 withoutPatch = deformSurfacePoint(face.identityModel(), &patchModel, face.geo(), identity, {},
                                                           point, &face.expressionModel(), expression);
        EXPECT_LT(glm::distance(withoutPatch, face.deformedPoint(point, identity, expression)), 1e-5);
        const glm::dvec3 identityOnly =
            deformSurfacePoint(face.identityModel(), nullptr, face.geo(), identity, patchArgs, point, nullptr, {});
        EXPECT_LT(glm::distance(identityOnly, face.deformedPoint(point, identity, {})), 1e-5);
    }
}

} // namespace
} // namespace mw::solver
