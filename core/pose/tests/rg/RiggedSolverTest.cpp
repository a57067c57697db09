/*
 * Runs solveRiggedGeoPnP and runMultiviewRGSolver end to end on synthetic chains. makeScene builds
 * a rig with a known pose, samples surface points and projects them exactly. It then adds seeded
 * Gaussian noise for the image the solver sees. Each solve starts from a perturbed copy of the
 * truth. Results are checked against the true angles, or by reprojection RMS against the
 * noise-free image. Further tests cover held parameters, bones that move no tracked point, and
 * inputs that do not fit each other, which throw std::invalid_argument.
 */
#include "rg/RiggedGeoSolver.h"

#include "RigScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace {

using rg::DecomposedTransformation;

// Multiplying by this turns degrees into radians.
constexpr double kDegree = std::numbers::pi / 180.0;

// A known pose of a chain: turned model, each bone bent and twisted, bones one unit apart.
std::vector<DecomposedTransformation> truePose(std::size_t bones)
{
    std::vector<DecomposedTransformation> pose{{glm::vec3(0.12f, -0.25f, 0.08f), glm::vec3(0.2f, -0.1f, 0.3f)}};
    for (std::size_t b = 0; b < bones; ++b) {
        // The sign alternates, so neighbouring bones bend opposite ways.
        const float s = b % 2 == 0 ? 1.0f : -1.0f;
        // Bones after the first sit one unit along x from their parent. The first bone has zero
        // translation.
        pose.push_back({glm::vec3(0.2f * s, 0.15f, 0.35f * s), glm::vec3(b == 0 ? 0.0f : 1.0f, 0.0f, 0.0f)});
    }
    return pose;
}

// Every angle moved by 2.5 to 4 degrees, every translation by a few hundredths.
std::vector<DecomposedTransformation> perturbed(std::vector<DecomposedTransformation> pose)
{
    const float offsets[] = {4.0f, -3.0f, 2.5f, -3.5f};
    for (std::size_t b = 0; b < pose.size(); ++b) {
        for (int k = 0; k < 3; ++k) {
            // The offset index (b + k) % 4 gives neighbouring angles different offsets; e.g. block
            // 1, angle 0 takes -3 degrees.
            pose[b].first[k] += offsets[(b + static_cast<std::size_t>(k)) % 4] * static_cast<float>(kDegree);
            // The y translation moves by -0.02 and x and z by +0.02.
            pose[b].second[k] += 0.02f * (k == 1 ? -1.0f : 1.0f);
        }
    }
    return pose;
}

struct Scene {
    wn::geo::SceneHolder holder;
    rigscene::Camera camera;
    std::vector<DecomposedTransformation> truth;
    std::vector<wn::geo::SurfacePoint> points;
    // Noise-free projections of the truth, used only to measure results.
    std::vector<glm::dvec2> exactImage;
    std::vector<glm::vec2> image; // with noise
};

Scene makeScene(std::size_t bones, bool staticBase, std::size_t pointCount = 150, double noise = 0.3)
{
    const glm::mat4 initialGlobal = rigscene::translation(0.0f, 0.1f, -0.3f);
    Scene s{wn::geo::SceneHolder(rigscene::chainRig(bones, staticBase), initialGlobal),
            rigscene::cameraFor(bones),
            truePose(bones),
            {},
            {},
            {}};
    s.points = rigscene::sampleSurface(s.holder.riggedGeo(), pointCount, 11);
    s.exactImage = rigscene::project(s.holder.riggedGeo(), initialGlobal, s.camera, s.truth, s.points);
    // A fixed seed makes the noise, and so every result, the same on each run. x is drawn before y
    // for each point.
    std::mt19937 rng(5);
    std::normal_distribution<double> gauss(0.0, noise);
    for (const glm::dvec2& p : s.exactImage)
        s.image.emplace_back(static_cast<float>(p.x + gauss(rng)), static_cast<float>(p.y + gauss(rng)));
    return s;
}

std::vector<DecomposedTransformation> solve(const Scene& s, const std::vector<bool>& fixedDoF,
                                            const std::vector<DecomposedTransformation>& start,
                                            const rg::SmoothingConfig& config = {})
{
    return rg::solveRiggedGeoPnP(s.holder, s.camera.view, s.camera.projection, fixedDoF, s.points, s.image, start, {},
                                 config);
}

double reprojectionRms(const Scene& s, const std::vector<DecomposedTransformation>& pose)
{
    // The RMS is taken against exactImage, not the noisy image, so it measures distance from the
    // truth.
    const auto image =
        rigscene::project(s.holder.riggedGeo(), s.holder.getInitialGlobalTransform(), s.camera, pose, s.points);
    double sum = 0.0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        const glm::dvec2 d = image[i] - s.exactImage[i];
        sum += glm::dot(d, d);
    }
    return std::sqrt(sum / static_cast<double>(image.size()));
}

void expectAnglesNear(const DecomposedTransformation& got, const DecomposedTransformation& want, const char* what,
                      std::size_t block)
{
    // Only angles are compared, within half a degree. Translations are not checked.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got.first[k], want.first[k], 0.5 * kDegree) << what << ", block " << block << ", angle " << k;
}

TEST(RiggedSolver, RecoversBoneAnglesWhenTheGlobalBlockIsHeldAtItsTrueValue)
{
    for (std::size_t bones : {1u, 2u}) {
        const Scene s = makeScene(bones, false);
        std::vector<DecomposedTransformation> start = perturbed(s.truth);
        start[0] = s.truth[0];
        // Six true entries hold exactly the global block, which start[0] sets to its true value.
        const auto got = solve(s, std::vector<bool>(6, true), start);
        ASSERT_EQ(got.size(), bones + 1);
        EXPECT_EQ(got[0], s.truth[0]) << "held parameters come back unchanged";
        for (std::size_t b = 1; b <= bones; ++b)
            expectAnglesNear(got[b], s.truth[b], bones == 1 ? "one bone" : "two bones", b);
    }
}

TEST(RiggedSolver, AllFreeReprojectsThePointsWhenEveryPointFollowsABone)
{
    // The model and the first bone can trade rotation for one another, so only the image is pinned.
    for (std::size_t bones : {1u, 2u}) {
        const Scene s = makeScene(bones, false);
        const auto start = perturbed(s.truth);
        // Ensures the start is far enough from the truth that reaching 0.5 means the solve did the
        // work.
        ASSERT_GT(reprojectionRms(s, start), 10.0);
        EXPECT_LT(reprojectionRms(s, solve(s, {}, start)), 0.5) << bones << " bones";
    }
}

TEST(RiggedSolver, RecoversEveryAngleWhenSomePointsFollowNoBone)
{
    const Scene s = makeScene(2, true);
    const auto got = solve(s, {}, perturbed(s.truth));
    ASSERT_EQ(got.size(), 3u);
    for (std::size_t b = 0; b < got.size(); ++b)
        expectAnglesNear(got[b], s.truth[b], "static base", b);
    EXPECT_LT(reprojectionRms(s, got), 0.5);
}

TEST(RiggedSolver, HelpersAtTheEndOfThePointListsJoinTheSolve)
{
    Scene s = makeScene(2, true);
    const std::size_t helpers = 4;
    // Four weights for 150 points: the weights apply to the last four points.
    std::vector<double> weights(helpers, 2.0);
    const auto got = rg::solveRiggedGeoPnP(s.holder, s.camera.view, s.camera.projection, {}, s.points, s.image,
                                           perturbed(s.truth), weights, {});
    for (std::size_t b = 0; b < got.size(); ++b)
        expectAnglesNear(got[b], s.truth[b], "with helpers", b);
}

TEST(RiggedSolver, ABoneThatMovesNoTrackedPointKeepsItsStartExactly)
{
    // Three bones, but only points on the first stretch are tracked.
    Scene s = makeScene(3, true, 400);
    std::vector<wn::geo::SurfacePoint> points;
    std::vector<glm::vec2> image;
    const auto& bind = s.holder.riggedGeo().bindCopy().points;
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        bool early = true;
        for (int k = 0; k < 3; ++k)
            early = early && bind[s.points[i].pointIds[k]].x < 0.9f;
        if (early) {
            points.push_back(s.points[i]);
            image.push_back(s.image[i]);
        }
    }
    // Guards that the filter leaves enough points for a solve.
    ASSERT_GE(points.size(), 100u);
    s.points = points;
    s.image = image;

    const auto start = perturbed(s.truth);
    // The fixed list even names bone 2's parameters as free: they stay held regardless.
    const auto got = solve(s, std::vector<bool>(24, false), start, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    // Exact equality holds even though every smoothing weight is 1.
    EXPECT_EQ(got[2], start[2]);
    EXPECT_EQ(got[3], start[3]);
    EXPECT_NE(got[1], start[1]) << "the bone that moves the points is solved";
}

TEST(RiggedSolver, WithEveryParameterHeldTheStartComesBackUntouched)
{
    const Scene s = makeScene(2, true);
    const auto start = perturbed(s.truth);
    // 18 entries cover the global block and both bone blocks of a two-bone chain.
    const auto got = solve(s, std::vector<bool>(18, true), start, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(got, start);
}

TEST(RiggedSolver, InputsThatDoNotFitEachOtherAreRejected)
{
    const Scene s = makeScene(1, false, 20);
    const auto start = s.truth;
    const auto call = [&](const std::vector<wn::geo::SurfacePoint>& points, const std::vector<glm::vec2>& image,
                          const std::vector<DecomposedTransformation>& startPose, const std::vector<double>& weights) {
        return rg::solveRiggedGeoPnP(s.holder, s.camera.view, s.camera.projection, {}, points, image, startPose,
                                     weights, {});
    };
    std::vector<glm::vec2> shortImage = s.image;
    shortImage.pop_back();
    // One image point fewer than surface points.
    EXPECT_THROW(call(s.points, shortImage, start, {}), std::invalid_argument);
    // Only the global block for a one-bone rig.
    EXPECT_THROW(call(s.points, s.image, {start[0]}, {}), std::invalid_argument);
    // 21 weights for 20 points is too many, while 20 is accepted.
    EXPECT_THROW(call(s.points, s.image, start, std::vector<double>(21, 1.0)), std::invalid_argument);
    std::vector<wn::geo::SurfacePoint> outside = s.points;
    // The vertex id is far past the rig's vertex count.
    outside[3].pointIds.y = 100000;
    EXPECT_THROW(call(outside, s.image, start, {}), std::invalid_argument);
    EXPECT_NO_THROW(call(s.points, s.image, start, std::vector<double>(20, 1.0)));
}

TEST(RiggedSolver, TwoViewsOfOneScenePoseItTogether)
{
    const Scene s = makeScene(2, true);
    rg::View front{s.camera.view, s.camera.projection, s.points, s.image, {}};
    // A second camera from the side sees the same points.
    const glm::mat4 sideView =
        glm::lookAt(glm::vec3(0.5f, 1.0f, -6.0f), glm::vec3(0.5f, 0.0f, 0.0f), glm::vec3(0, 1, 0));
    const rigscene::Camera side{sideView, s.camera.projection};
    // The side view's image is projected from the true pose without noise.
    rg::View back{sideView, s.camera.projection, s.points, {}, {}};
    for (const glm::dvec2& p :
         rigscene::project(s.holder.riggedGeo(), s.holder.getInitialGlobalTransform(), side, s.truth, s.points))
        back.imagePoints.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));

    // Both views share one pose, which starts perturbed.
    const auto got = rg::runMultiviewRGSolver(s.holder, {front, back}, {}, {}, perturbed(s.truth));
    for (std::size_t b = 0; b < got.size(); ++b)
        expectAnglesNear(got[b], s.truth[b], "two views", b);
}

} // namespace
