// Edge integrals: where edges are sampled, which edges are contours, key-frame samples and their sum.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>
#include <opencv2/core.hpp>

#include "edges/detail/IntegralCalculators.h"
#include "support/EdgeMeshes.h"
#include "threading/ThreadPool.h"

namespace edges::detail {
namespace {

using Interpolation = Gradient::InterpolationMethod;

// A gradient level of the given size whose field the test fills in.
Gradient blankLevel(int rows, int cols, Interpolation interpolation)
{
    // The image is zero and normalisation is off, so the field is zero everywhere until a test
    // writes into level.gradient.
    Gradient level(cv::Mat(rows, cols, CV_32F, cv::Scalar(0.0)), false, interpolation,
                   Gradient::DerivationMethod::SOBEL);
    return level;
}

// Runs one edge through visitPointsOnEdge on a 50×60 nearest-neighbour field and returns the
// samples' sum and count.
class EdgeSampling : public ::testing::Test {
protected:
    EdgeSampling() : level(blankLevel(50, 60, Interpolation::NEAREST))
    {
        // Weights that tell the samples apart: along row 20 (horizontal edges, y component) and
        // column 45 (vertical edges, x component), and a band along row 30.
        level.gradient(20, 12)[1] = 1.0f;
        level.gradient(20, 16)[1] = 10.0f;
        level.gradient(20, 20)[1] = 100.0f;
        level.gradient(40, 31)[1] = 1000.0f;
        level.gradient(7, 45)[0] = 1.0f;
        level.gradient(11, 45)[0] = 10.0f;
        level.gradient(15, 45)[0] = 100.0f;
        // Every pixel of row 30 has y weight 1, so on an edge along y = 30.5 each sample inside
        // the image adds 1.
        level.gradient.row(30).setTo(cv::Vec2f(0.0f, 1.0f));
    }

    SumAndCount sample(glm::vec2 a, glm::vec2 b, cv::Mat const& mask = cv::Mat())
    {
        // A step of 0.2 gives 0.2 samples per pixel of edge length; the mesh stays empty because
        // only visitPointsOnEdge is called.
        MeshBasedIntegralCalculator calculator(mesh, mask, 0.2);
        calculator.setGradient(level);
        MeshBasedIntegralCalculator::Cache cache;
        // The accumulator collects sum and count while visitPointsOnEdge walks from a to b; each
        // call starts with a fresh cache.
        MeshBasedIntegralCalculator::IntegralCalculator accumulator{calculator, cache};
        calculator.visitPointsOnEdge(a, b, accumulator);
        return {accumulator.sum, accumulator.count};
    }

    Mesh mesh;
    Gradient level;
};

TEST_F(EdgeSampling, SamplesSitAtTheMiddlesOfEqualSteps)
{
    // An infinite end point must give no samples at all rather than an unbounded count.
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        glm::vec2 a, b;
        double sum;
        std::uint64_t count;
    };
    // First case traced: samples at x 12.3, 16.5 and 20.7, y 20.5; the gradient is read half a
    // pixel up and left, at (11.8, 20), (16, 20) and (20.2, 20), which round to columns 12, 16 and
    // 20 of row 20, giving 1 + 10 + 100 = 111. The vertical case reads rows 7, 11 and 15 of column
    // 45 the same way.
    const Case cases[] = {
        // 12.6 px at 0.2 per pixel: 2.52 rounds to 3 samples, at 1/6, 1/2 and 5/6 of the edge.
        {"12.6 px", {10.2f, 20.5f}, {22.8f, 20.5f}, 111.0, 3},
        {"12.6 px reversed", {22.8f, 20.5f}, {10.2f, 20.5f}, 111.0, 3},
        {"12.6 px vertical", {45.5f, 5.2f}, {45.5f, 17.8f}, 111.0, 3},
        // 2 px rounds to no sample; the one sample sits at the middle.
        {"2 px", {30.2f, 40.5f}, {32.2f, 40.5f}, 1000.0, 1},
        // 30 px, 6 samples 5 px apart from x = -17.7: only those at 2.3 and 7.3 are inside.
        {"partly outside", {-20.2f, 30.5f}, {9.8f, 30.5f}, 2.0, 2},
        {"wholly outside", {-20.0f, 30.5f}, {-5.0f, 30.5f}, 0.0, 0},
        {"on the last column", {59.5f, 25.0f}, {59.5f, 35.0f}, 0.0, 0},
        {"no length", {31.5f, 40.5f}, {31.5f, 40.5f}, 0.0, 0},
        {"infinite", {10.0f, 30.5f}, {inf, 30.5f}, 0.0, 0},
    };
    // In the 2 px case the middle (31.2, 40.5) reads (30.7, 40), column 31, giving 1000; on the
    // last column x − 0.5 = 59 is column 59 of 60, where no sample is counted.
    for (Case const& c : cases) {
        const SumAndCount result = sample(c.a, c.b);
        EXPECT_NEAR(result.sum, c.sum, 1e-9) << c.name;
        EXPECT_EQ(result.count, c.count) << c.name;
    }
}

TEST_F(EdgeSampling, MaskExcludesTheSamplesOnItsNonZeroPixels)
{
    cv::Mat mask(50, 60, CV_8U, cv::Scalar(0));
    mask.at<std::uint8_t>(21, 12) = 255; // under the first sample (12.3, 20.5) rounded
    // The mask is read at the rounded sample point, row 21, while the gradient came from row 20;
    // masking the first sample removes its weight 1, leaving 110 from two samples.
    const SumAndCount masked = sample({10.2f, 20.5f}, {22.8f, 20.5f}, mask);
    EXPECT_EQ(masked.sum, 110.0);
    EXPECT_EQ(masked.count, 2u);
}

// One edge from pixel (10.5, 10.5) to (30.5, 10.5) between faces 0 and 1, on a field whose
// gradient is (0, 1) everywhere: the calculator's value is 1 when the edge is sampled, else 0.
Mesh oneEdgeMesh(bool sharp)
{
    Mesh mesh;
    mesh.points = {{10.5f, 10.5f, -1.0f}, {30.5f, 10.5f, -1.0f}};
    mesh.faces = {{0, 1, 0}, {1, 0, 1}};
    // Both faces start with normal (0, 0, 1), towards the camera, so the unchanged mesh has no
    // silhouette.
    mesh.facePlanes = {{{0, 0, -1}, {0, 0, 1}}, {{0, 0, -1}, {0, 0, 1}}};
    mesh.edges = {{0, 1, 0, 1, sharp}};
    testing::makeEveryCameraInside(mesh);
    return mesh;
}

// A 40×60 field with gradient (0, 1) everywhere, so each sample of the horizontal edge reads 1 and
// the 20-pixel edge yields 20 × 0.2 = 4 samples.
Gradient uniformLevel()
{
    Gradient level = blankLevel(40, 60, Interpolation::BILINEAR);
    level.gradient.setTo(cv::Vec2f(0.0f, 1.0f));
    return level;
}

// Normal (0, 0, 1) faces the camera. An edge is sampled when one face faces it and the other does
// not, a normal at right angles counting as not facing; a sharp edge is sampled between two facing
// faces but not between two turned away.
TEST(ContourEdges, FacePlanesDecideSilhouettesAndVisibleCreases)
{
    const glm::vec3 towards(0, 0, 1), away(0, 0, -1), edgeOn(1, 0, 0);
    struct Case {
        glm::vec3 first, second;
        bool sharp;
        bool sampled;
    };
    const Case cases[] = {
        {towards, away, false, true},     {away, towards, false, true},   {towards, edgeOn, false, true},
        {towards, towards, false, false}, {towards, towards, true, true}, {away, away, true, false},
    };
    for (Case const& c : cases) {
        Mesh mesh = oneEdgeMesh(c.sharp);
        mesh.facePlanes[0].normal = c.first;
        mesh.facePlanes[1].normal = c.second;
        MeshBasedIntegralCalculator calculator(mesh, cv::Mat(), 0.2);
        calculator.setGradient(uniformLevel());
        const SumAndCount result = calculator.calcSumAndCount(glm::mat4(1.0f), testing::unitPixelProjection());
        EXPECT_EQ(result.count, c.sampled ? 4u : 0u) << c.first.z << " " << c.second.z << " " << c.sharp;
        // Four samples of 1 give the value 1; with no samples the value is 0.
        EXPECT_EQ(calculator(glm::mat4(1.0f), testing::unitPixelProjection()), c.sampled ? 1.0 : 0.0);
    }
}

// The same edge, decided by precomputed face types; each case gives the two faces' types.
TEST(ContourEdges, PrecomputedFaceTypesDecideWhereFacesAreNotTested)
{
    struct Case {
        std::uint8_t first, second;
        bool sharp;
        bool sampled;
    };
    const Case cases[] = {
        {0xF1, 0x00, false, true},  {0x00, 0xF1, false, true}, {0xF1, 0xF0, false, true},
        {0xF1, 0x01, false, false}, // bit 0 set: not facing away
        {0x01, 0x00, false, false}, // not 0xF1: not facing the camera
        {0xF1, 0xF1, false, false}, {0xF1, 0xF1, true, true},  {0x00, 0x00, true, false},
    };
    for (Case const& c : cases) {
        Mesh mesh = oneEdgeMesh(c.sharp);
        // The camera sits at (0, 0, 6) in the centred frame: distance 3, third band.
        mesh.precalc.centeringMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 6.0f));
        mesh.precalc.size = 4.0f;
        mesh.precalc.icosphere = testing::octahedronSphere();
        // Every icosphere cell gets the same face types, lists and visits, so the camera's
        // direction does not change the outcome.
        const std::size_t cells = mesh.precalc.icosphere.faces.size();
        precalc::FaceTypeChecker checker;
        checker.faceTypes.assign(cells, {c.first, c.second});
        checker.facesToTest.assign(cells, {});
        // Both points are projected and edge 0 visited from every cell; facesToTest is empty, so
        // no face plane is consulted.
        checker.pointsToProject.assign(cells, {0, 1});
        checker.edgesToVisit.assign(cells, {0});
        // All four bands share one checker, so the result cannot depend on which band the camera
        // distance picks, until checkers[2] alone is changed.
        mesh.precalc.checkers.assign(4, checker);

        MeshBasedIntegralCalculator calculator(mesh, cv::Mat(), 0.2);
        calculator.setGradient(uniformLevel());
        const SumAndCount result = calculator.calcSumAndCount(glm::mat4(1.0f), testing::unitPixelProjection());
        EXPECT_EQ(result.count, c.sampled ? 4u : 0u) << int(c.first) << " " << int(c.second) << " " << c.sharp;

        // Listed faces are tested on top of their precomputed type.
        mesh.precalc.checkers[2].faceTypes.assign(cells, {0x00, 0x00});
        mesh.precalc.checkers[2].facesToTest.assign(cells, {0});
        // In band 2 both types are 0x00, but face 0 is listed for testing: its plane normal (0, 0,
        // 1) faces the camera while face 1 keeps a type with bit 0 clear, so the edge is a
        // silhouette again and yields 4 samples in every case.
        EXPECT_EQ(calculator.calcSumAndCount(glm::mat4(1.0f), testing::unitPixelProjection()).count, 4u);
    }
}

TEST(ContourEdges, MaskOverTheWholeModelLeavesNoSampleAndValueZero)
{
    const Mesh mesh = oneEdgeMesh(false);
    Mesh facing = mesh;
    // Face 1 turned away makes the edge a silhouette that would give 4 samples without the mask.
    facing.facePlanes[1].normal = {0, 0, -1};
    const cv::Mat mask(40, 60, CV_8U, cv::Scalar(1));
    MeshBasedIntegralCalculator calculator(facing, mask, 0.2);
    calculator.setGradient(uniformLevel());
    EXPECT_EQ(calculator.calcSumAndCount(glm::mat4(1.0f), testing::unitPixelProjection()).count, 0u);
    // With every sample masked the value is 0.
    EXPECT_EQ(calculator(glm::mat4(1.0f), testing::unitPixelProjection()), 0.0);
}

// A point 0.05 to the side of the axis at depth 1, seen by a camera with focal length 100.
EdgePoint pointWithNormalAt(float degrees)
{
    // The normal turns from +z towards +y by the given angle; the expected gradient direction is
    // x.
    const float r = glm::radians(degrees);
    return {{0.0f, 0.0f, -1.0f}, {0.0f, std::sin(r), std::cos(r)}, {1.0f, 0.0f, 0.0f}};
}

// checkAngle holds at 69° and fails at 71°, so the cut-off lies between them; dividing the
// position by the scale while the model view multiplies by it puts the point back at depth 1, and
// the cut-off stays below 80° under that scale.
TEST(KeyFrameSamples, PointsCountOnlyWhileTheirNormalFacesTheCamera)
{
    struct Case {
        float degrees;
        float modelScale;
        bool holds;
    };
    const Case cases[] = {{0.0f, 1.0f, true},    {69.0f, 1.0f, true},  {71.0f, 1.0f, false},
                          {180.0f, 1.0f, false}, {69.0f, 10.0f, true}, {80.0f, 10.0f, false}};
    for (Case const& c : cases) {
        EdgePoint point = pointWithNormalAt(c.degrees);
        point.position /= c.modelScale;
        const glm::mat4 modelView = glm::scale(glm::mat4(1.0f), glm::vec3(c.modelScale));
        EXPECT_EQ(checkAngle(point, modelView), c.holds) << c.degrees << " " << c.modelScale;
    }
}

TEST(KeyFrameSamples, SumTheSignedGradientAlongTheExpectedDirection)
{
    Gradient level = blankLevel(40, 40, Interpolation::BILINEAR);
    // Every pixel holds (0.5, 0), so a point expecting +x reads 0.5.
    level.gradient.setTo(cv::Vec2f(0.5f, 0.0f));
    std::vector<EdgePoint> points;
    // At depth 1 an offset of 0.1 moves the image point 10 pixels, as the mask line shows, so x =
    // −0.1, 0 and 0.1 land at columns 10, 20 and 30, and x = 0.3 at 50, beyond the 40 columns.
    for (float x : {-0.1f, 0.0f, 0.1f}) {
        points.push_back({{x, 0.0f, -1.0f}, {0, 0, 1}, {1.0f, 0.0f, 0.0f}});
    }
    // Direction (−2, 0, 0) yields −0.5, not −1: only the direction's sense, not its length, shapes
    // the sample.
    points.push_back({{0.0f, 0.1f, -1.0f}, {0, 0, 1}, {-2.0f, 0.0f, 0.0f}}); // expects the opposite sign
    points.push_back({{0.0f, 0.0f, -1.0f}, {0, 0, -1}, {1.0f, 0.0f, 0.0f}}); // faces away
    points.push_back({{0.3f, 0.0f, -1.0f}, {0, 0, 1}, {1.0f, 0.0f, 0.0f}}); // outside the image
    points.push_back({{0.0f, 0.0f, -1.0f}, {0, 0, 1}, {0.0f, 0.0f, 0.0f}}); // no expected direction
    // A direction along the line of sight projects to no image direction, so like the zero
    // direction it is skipped.
    points.push_back({{0.0f, 0.0f, -1.0f}, {0, 0, 1}, {0.0f, 0.0f, 0.5f}}); // along the line of sight
    cv::Mat mask(40, 40, CV_8U, cv::Scalar(0));
    mask.at<std::uint8_t>(30, 20) = 1; // under (20, 30): the point at y = 0.1
    const glm::mat4 projection = testing::pixelProjection(100.0f, 20.0f, 20.0f);

    KfBasedIntegralCalculator calculator(points, cv::Mat());
    calculator.setGradient(level);
    SumAndCount result = calculator.calcSumAndCount(glm::mat4(1.0f), projection);
    EXPECT_NEAR(result.sum, 1.0, 1e-6); // three times +0.5, once -0.5
    EXPECT_EQ(result.count, 4u);

    KfBasedIntegralCalculator masked(points, mask);
    masked.setGradient(level);
    result = masked.calcSumAndCount(glm::mat4(1.0f), projection);
    // Masking pixel (20, 30) drops the −0.5 sample: 3 × 0.5 = 1.5 over 3 samples.
    EXPECT_NEAR(result.sum, 1.5, 1e-6);
    EXPECT_EQ(result.count, 3u);
}

TEST(SumOfIntegrals, AddsTheKeyFrameMeanFromOneHundredSamples)
{
    Mesh mesh = oneEdgeMesh(false);
    mesh.facePlanes[1].normal = {0, 0, -1}; // a silhouette: mesh mean 1
    Gradient level = blankLevel(40, 60, Interpolation::BILINEAR);
    level.gradient.setTo(cv::Vec2f(0.0f, 1.0f));
    // Facing the camera, expecting the gradient upwards: it samples -1.
    const EdgePoint point{{20.0f, 20.0f, -1.0f}, glm::normalize(glm::vec3(-20.0f, -20.0f, 1.0f)), {0.0f, -1.0f, 0.0f}};

    // With 99 key-frame points the result is the mesh mean alone, 1; with 100 the key-frame mean
    // −1 is added, giving 1 + (−1) = 0.
    for (std::size_t count : {99u, 100u}) {
        SumOfIntegrals sum(mesh, cv::Mat(), 0.2, std::vector<EdgePoint>(count, point));
        sum.setGradient(level);
        EXPECT_DOUBLE_EQ(sum(glm::mat4(1.0f), testing::unitPixelProjection()), count < 100 ? 1.0 : 0.0) << count;
    }

    Mesh hidden = mesh;
    hidden.facePlanes[1].normal = {0, 0, 1};
    // Both faces facing the camera, with no sharp edge, leave no mesh sample; the sum is then NaN
    // however many key-frame points there are, whereas the mesh calculator alone gives 0.
    SumOfIntegrals noMeshSample(hidden, cv::Mat(), 0.2, std::vector<EdgePoint>(200, point));
    noMeshSample.setGradient(level);
    EXPECT_TRUE(std::isnan(noMeshSample(glm::mat4(1.0f), testing::unitPixelProjection())));
}

// The same poses are evaluated one by one and then concurrently through one calculator, and the
// values must match exactly, double for double.
TEST(ContourEdges, ConcurrentEvaluationsOfMeshesOfEverySizeAgree)
{
    cv::Mat_<float> image(80, 80);
    cv::RNG rng(99);
    rng.fill(image, cv::RNG::UNIFORM, 0.0, 1.0);
    const Gradient level(image, true, Interpolation::BILINEAR, Gradient::DerivationMethod::SOBEL);
    const glm::mat4 projection = testing::pixelProjection(300.0f, 40.0f, 40.0f);

    Mesh small = testing::cubeEdgeMesh(0.5f);
    Mesh large = small;
    // Pads the cube to 600 points, each extra at (0.1, 0.2, 0.3), so the calculator sees a larger
    // point array than the cube's.
    large.points.resize(600, glm::vec3(0.1f, 0.2f, 0.3f));
    testing::makeEveryCameraInside(large);

    // The same calculator slot serves meshes of several sizes, so caches left by one are reused.
    std::optional<MeshBasedIntegralCalculator> calculator;
    for (Mesh const* mesh : {&small, &large, &small}) {
        // emplace destroys the previous calculator and builds the new one in the same storage.
        calculator.emplace(*mesh, cv::Mat(), 0.2);
        calculator->setGradient(level);
        std::vector<glm::mat4> poses;
        // 48 poses 8 units down −z, rotated from 0 to 2.35 rad in steps of 0.05 about (0.3, 1,
        // 0.2), which glm::rotate normalises.
        for (int i = 0; i < 48; ++i) {
            const float angle = 0.05f * float(i);
            poses.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -8.0f)) *
                            glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0.3f, 1.0f, 0.2f)));
        }
        std::vector<double> expected;
        for (glm::mat4 const& pose : poses) {
            expected.push_back((*calculator)(pose, projection));
        }
        std::vector<double> values(poses.size());
        // Each index writes only its own slot of values, so the parallel writes never overlap.
        threading::parallelFor(poses.size(), [&](unsigned long i) { values[i] = (*calculator)(poses[i], projection); });
        EXPECT_EQ(values, expected);
        // A positive first value shows that the unrotated cube yields samples, so the comparison
        // is not between empty results.
        EXPECT_GT(expected.front(), 0.0);
    }
}

} // namespace
} // namespace edges::detail
