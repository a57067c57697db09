// Edge-based pose refinement: search budget and ranges, pose parameters, the objective's gradient,
// the entry's guards, the choice of result, and a rendered cube refined back to its true pose.
#include <testsupport/MatrixDifference.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>
#include <opencv2/imgproc.hpp>

#include "edges/EdgeAdjustment.h"
#include "edges/EdgeAdjustmentImpl.h"
#include "edges/detail/IntegralCalculators.h"
#include "support/EdgeMeshes.h"

namespace edges {
namespace {

constexpr double PI = std::numbers::pi;

// A calculator given by a function of the model-view matrix.
struct FunctionCalculator {
    // Only the model-view matrix reaches f; the projection is ignored.
    std::function<double(glm::mat4 const&)> f;
    double operator()(glm::mat4 const& modelView, glm::mat4 const&) const { return f(modelView); }
};

// A pose test that never bounds the search ranges.
class AcceptEverything final : public PositionTest {
public:
    bool isAcceptable(glm::mat4 const&) const override { return true; }
};

// Accepts poses whose camera-space depth stays within `limit` of the start.
class DepthWithin final : public PositionTest {
public:
    // Compares camera-space depth, the z of the translation column of view * model.
    DepthWithin(glm::mat4 const& view, float startDepth, float limit) : view(view), startDepth(startDepth), limit(limit)
    {}
    bool isAcceptable(glm::mat4 const& model) const override
    {
        ++calls;
        return std::abs((view * model)[3].z - startDepth) <= limit;
    }
    glm::mat4 view;
    float startDepth;
    float limit;
    // Mutable because isAcceptable is const; counts the probes the range search makes.
    mutable int calls = 0;
};

glm::mat4 sampleView()
{
    return glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.2f, -0.1f, -3.0f)), 0.2f, glm::vec3(0, 1, 0));
}

// The uniform scale lets tests check that pose parameters leave the scale alone.
glm::mat4 sampleModel(float scale)
{
    return glm::scale(glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, 0.1f, -5.0f)), 0.7f,
                                  glm::normalize(glm::vec3(0.3f, 1.0f, -0.2f))),
                      glm::vec3(scale));
}

TEST(SearchBudget, ShrinksWithTheModelAndTheKeyFrameEvidence)
{
    struct Case {
        double scale;
        detail::SearchBudget budget;
    };
    // The expected budgets lie between the floor {100, 40, 20} and the ceiling {2000, 1000, 200};
    // with (8, 12) a third argument of 2999 gives the floor and 59 the ceiling.
    const Case cases[] = {
        {detail::budgetScale(500, 1000), {1666, 666, 200}},      {detail::budgetScale(25000, 25000), {100, 40, 20}},
        {detail::budgetScale(1000, 1500), {1000, 400, 200}},     {detail::budgetScale(8, 12), {2000, 1000, 200}},
        {detail::budgetScale(8, 12, 2999), {100, 40, 20}},       {detail::budgetScale(8, 12, 59), {2000, 1000, 200}},
        {detail::budgetScale(500, 1000, 299), {1000, 400, 200}},
    };
    for (Case const& c : cases) {
        const detail::SearchBudget budget = detail::searchBudget(c.scale);
        EXPECT_EQ(budget.hops, c.budget.hops) << c.scale;
        EXPECT_EQ(budget.minIterations, c.budget.minIterations) << c.scale;
        EXPECT_EQ(budget.maxStall, c.budget.maxStall) << c.scale;
    }
}

TEST(SearchBudget, KeyFrameScoresGiveUpperMedianAndMaximum)
{
    std::vector<KeyFrameData> keyFrames(1);
    keyFrames[0].score = 0.7;
    // One score is both the upper median and the maximum.
    detail::KeyFrameScores scores = detail::keyFrameScores(keyFrames);
    EXPECT_EQ(scores.median, 0.7);
    EXPECT_EQ(scores.max, 0.7);

    keyFrames.resize(4);
    const double values[] = {0.3, 0.1, 0.4, 0.2};
    for (int i = 0; i < 4; ++i) {
        keyFrames[i].score = values[i];
    }
    // Sorted 0.1, 0.2, 0.3, 0.4: the upper median is the element at n / 2 = 2, 0.3.
    scores = detail::keyFrameScores(keyFrames);
    EXPECT_EQ(scores.median, 0.3);
    EXPECT_EQ(scores.max, 0.4);

    keyFrames.resize(5);
    keyFrames[4].score = std::numeric_limits<double>::quiet_NaN();
    keyFrames[0].score = std::numeric_limits<double>::quiet_NaN();
    scores = detail::keyFrameScores(keyFrames); // 0.1, 0.2, 0.4, NaN, NaN
    // Of five sorted values the element at index 2 is 0.4; the NaNs sort last, so the maximum is
    // NaN rather than 0.4.
    EXPECT_EQ(scores.median, 0.4);
    EXPECT_TRUE(std::isnan(scores.max));
}

TEST(SearchRanges, FollowTheModelSizeAndThePoseTest)
{
    // The box spans 2 in x, 4 in y and 6 in z; their sum over 30 gives 0.4.
    EXPECT_DOUBLE_EQ(detail::calcTranslationLimitSize({{0, 0, 0}, {2, -4, 1}, {1, 0, -5}}), (2.0 + 4.0 + 6.0) / 30.0);
    EXPECT_EQ(detail::calcTranslationLimitSize({}), 0.0);

    const FunctionCalculator calculator{[](glm::mat4 const&) { return 0.0; }};
    const detail::NanCatcher<FunctionCalculator> catcher{calculator};
    const glm::mat4 view = sampleView();
    const glm::mat4 model = sampleModel(2.0f);
    const glm::mat4 projection = testing::pixelProjection(100.0f, 50.0f, 50.0f);

    const AcceptEverything everything;
    // With every pose accepted the rotation range is 30 degrees, translation equals the extent and
    // depth is twice it.
    detail::SearchRanges ranges = detail::findSearchRanges(catcher, model, view, projection, everything, 0.4);
    EXPECT_NEAR(ranges.rotation, PI / 6.0, 1e-12);
    EXPECT_NEAR(ranges.translation, 0.4, 1e-12);
    EXPECT_NEAR(ranges.depth, 0.8, 1e-12);

    const float startDepth = (view * model)[3].z;
    const DepthWithin depth(view, startDepth, 0.1f);
    // The pose test bounds only depth: the search settles at the largest accepted depth step, 0.1,
    // within 1e-5.
    ranges = detail::findSearchRanges(catcher, model, view, projection, depth, 0.4);
    EXPECT_NEAR(ranges.rotation, PI / 6.0, 1e-12);
    EXPECT_NEAR(ranges.translation, 0.4, 1e-12);
    EXPECT_NEAR(ranges.depth, 0.1, 1e-5);

    // Without extent nothing is searched along the translations.
    const DepthWithin counting(view, startDepth, 0.1f);
    ranges = detail::findSearchRanges(catcher, model, view, projection, counting, 0.0);
    EXPECT_EQ(ranges.translation, 0.0);
    EXPECT_EQ(ranges.depth, 0.0);
    // 30 degrees is 0.5236 rad; 19 halvings give 0.5236 / 524288 ≈ 9.99e-7, the first below 1e-6,
    // while 18 give about 2.0e-6.
    EXPECT_EQ(counting.calls, 6 * 19); // the angles only: 19 halvings of 30 degrees reach 1e-6
}

TEST(IntegralAdapter, ParametersMoveThePoseAroundTheStartAndKeepTheScale)
{
    const FunctionCalculator calculator{[](glm::mat4 const&) { return 0.0; }};
    const detail::NanCatcher<FunctionCalculator> catcher{calculator};
    const glm::mat4 view = sampleView();
    const glm::mat4 model = sampleModel(2.5f);
    // Ranges 0.3, 0.5 and 0.7 scale the parameters: three rotations, then camera-space x and y by
    // 0.5 and depth by 0.7.
    const detail::IntegralAdapter adapter(catcher, model, view, glm::mat4(1.0f), 0.3, 0.5, 0.7);

    const std::array<double, 6> zero{};
    // Zero parameters give back the start pose.
    EXPECT_LE(testsupport::maxAbsDifference(adapter.makeModelMat(zero.data()), model), 2e-5f);
    EXPECT_LE(testsupport::maxAbsDifference(adapter.makeModelViewMat(zero.data()), view * model), 2e-5f);

    const std::array<double, 6> moved{0.4, -0.8, 1.0, 1.0, -1.0, 0.5};
    const glm::mat4 modelView = adapter.makeModelViewMat(moved.data());
    const glm::mat4 start = view * model;
    // Camera-space shifts are parameter times range: 1.0 * 0.5 = 0.5, -1.0 * 0.5 = -0.5, 0.5 * 0.7
    // = 0.35.
    EXPECT_NEAR(modelView[3].x - start[3].x, 0.5, 1e-5);
    EXPECT_NEAR(modelView[3].y - start[3].y, -0.5, 1e-5);
    EXPECT_NEAR(modelView[3].z - start[3].z, 0.35, 1e-5);
    const glm::mat4 newModel = adapter.makeModelMat(moved.data());
    for (int axis = 0; axis < 3; ++axis) {
        // Every axis column keeps length 2.5, so the rotation is applied without changing the
        // scale.
        EXPECT_NEAR(glm::length(glm::vec3(newModel[axis])), 2.5f, 1e-5f) << axis;
    }
    // The rotation differs from the start's.
    EXPECT_GT(glm::length(glm::vec3(newModel[0]) - glm::vec3(model[0])), 0.1f);
}

TEST(EdgeObjective, GradientIsTheCentralDifferenceOfTheScaledValue)
{
    // The value grows with the depth and the first column of the model-view rotation.
    const FunctionCalculator calculator{
        [](glm::mat4 const& mv) { return double(mv[3].z) + 0.5 * double(mv[0].y) - 0.25 * double(mv[1].z); }};
    const detail::NanCatcher<FunctionCalculator> catcher{calculator};
    using Adapter = detail::IntegralAdapter<detail::NanCatcher<FunctionCalculator>>;
    Adapter adapter(catcher, sampleModel(1.0f), sampleView(), glm::mat4(1.0f), 0.2, 0.3, 0.6);

    const std::array<double, 6> x{0.1, -0.2, 0.3, 0.0, 0.5, -0.5};
    std::array<double, 6> gradient{};
    // Returns the adapter's scaled value and writes its gradient.
    const double value =
        detail::calcEdgeIntegral<detail::NanCatcher<FunctionCalculator>>(6, x.data(), gradient.data(), &adapter);
    EXPECT_EQ(value, adapter.value(x.data()));
    // A null gradient pointer gives the value alone.
    EXPECT_EQ(value, detail::calcEdgeIntegral<detail::NanCatcher<FunctionCalculator>>(6, x.data(), nullptr, &adapter));
    // Each entry must be exactly the central difference with step 0.001 on each side.
    for (int i = 0; i < 6; ++i) {
        std::array<double, 6> lo = x, hi = x;
        lo[i] -= 0.001;
        hi[i] += 0.001;
        EXPECT_EQ(gradient[i], (adapter.value(hi.data()) - adapter.value(lo.data())) / 0.002) << i;
    }
    // Depth is linear in the last parameter: 100 * depthRange.
    EXPECT_NEAR(gradient[5], 60.0, 0.1);
    // Parameter 3 moves camera-space x, which the function ignores, so its slope is near 0.
    EXPECT_NEAR(gradient[3], 0.0, 0.1);

    const FunctionCalculator notANumber{[](glm::mat4 const&) { return std::numeric_limits<double>::quiet_NaN(); }};
    const detail::NanCatcher<FunctionCalculator> nanCatcher{notANumber};
    Adapter nanAdapter(nanCatcher, sampleModel(1.0f), sampleView(), glm::mat4(1.0f), 0.2, 0.3, 0.6);
    // NanCatcher turns a NaN value into 0 and the gradient into zeros.
    EXPECT_EQ(
        detail::calcEdgeIntegral<detail::NanCatcher<FunctionCalculator>>(6, x.data(), gradient.data(), &nanAdapter),
        0.0);
    EXPECT_EQ(gradient[0], 0.0);
}

// A stand-in calculator whose value differs between the coarse and the fine gradient level.
struct StagedCalculator {
    // Scores poses until the second setGradient call, i.e. on the coarse level.
    std::function<double(glm::mat4 const&)> coarse;
    std::function<double(glm::mat4 const&)> fine;
    int level = 0; // gradients set so far: 1 coarse, 2 fine

    void setGradient(detail::Gradient const&) { ++level; }
    double operator()(glm::mat4 const& modelView, glm::mat4 const&) const
    {
        // The first call to setGradient selects coarse, the second fine.
        return level < 2 ? coarse(modelView) : fine(modelView);
    }
};

// The calculator stands in for the image, so a plain grey 32 × 32 image is enough.
class Choice : public ::testing::Test {
protected:
    Choice()
        : mesh(testing::cubeEdgeMesh(1.0f)), view(sampleView()), model(sampleModel(1.0f)),
          image(32, 32, CV_32F, cv::Scalar(0.5))
    {
        const glm::vec3 start = glm::vec3((view * model)[3]);
        // On the coarse level the best pose lies 0.1 to the side (r = 0.2: half the range).
        coarse = [start](glm::mat4 const& mv) {
            const glm::vec3 d = glm::vec3(mv[3]) - (start + glm::vec3(0.1f, 0.0f, 0.0f));
            return 1.0 - 10.0 * double(glm::dot(d, d));
        };
        // Scores 1 only within 1e-3 of the start translation, 0 elsewhere.
        atStart = [start](glm::mat4 const& mv) { return glm::length(glm::vec3(mv[3]) - start) < 1e-3f ? 1.0 : 0.0; };
    }

    glm::mat4 refine(StagedCalculator& calculator, wn::utils::ProgressCallback const& progress)
    {
        detail::IterBasedCriterion criterion(2, 2);
        return edjustModelImpl(calculator, criterion, 4, model, view, glm::mat4(1.0f), mesh, image, progress, nullptr);
    }

    detail::Mesh mesh;
    glm::mat4 view;
    glm::mat4 model;
    cv::Mat image;
    std::function<double(glm::mat4 const&)> coarse;
    std::function<double(glm::mat4 const&)> atStart;
    wn::utils::NoProgressCallback noProgress;
};

TEST_F(Choice, StartPoseIsKeptOnlyWhenItScoresHigherOnTheFineLevel)
{
    StagedCalculator keeps{coarse, atStart};
    // The fine level scores the start 1 and the refined pose 0, so the start model is returned
    // exactly; level 2 shows both levels ran.
    EXPECT_EQ(refine(keeps, noProgress), model);
    EXPECT_EQ(keeps.level, 2);

    // Equal scores, and scores that are not numbers, give the refined pose.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A fine level scoring 0 everywhere ties; one giving NaN compares false; both must keep the
    // coarse result 0.1 to the side.
    for (auto fine : std::vector<std::function<double(glm::mat4 const&)>>{[](glm::mat4 const&) { return 0.0; },
                                                                          [nan](glm::mat4 const&) { return nan; }}) {
        StagedCalculator moves{coarse, fine};
        const glm::mat4 refined = refine(moves, noProgress);
        EXPECT_NEAR((view * refined)[3].x - (view * model)[3].x, 0.1f, 1e-3f);
    }
}

TEST_F(Choice, AbortEndsTheFirstStageButTheSecondStillRuns)
{
    class AbortAtOnce final : public wn::utils::ProgressCallback {
    public:
        bool setProgressAndCheckAbort(double progress) const override
        {
            // Every report is recorded; returning true asks for an abort.
            reported.push_back(progress);
            return true;
        }
        mutable std::vector<double> reported;
    } abort;
    // The fine level pulls the pose 0.05 the other way.
    const glm::vec3 start = glm::vec3((view * model)[3]);
    StagedCalculator calculator{coarse, [start](glm::mat4 const& mv) {
                                    const glm::vec3 d = glm::vec3(mv[3]) - (start - glm::vec3(0.05f, 0.0f, 0.0f));
                                    return 1.0 - 10.0 * double(glm::dot(d, d));
                                }};
    const glm::mat4 refined = refine(calculator, abort);
    // Only the report at 0.0 is made: the first stage stops at once and the second reports
    // nothing.
    EXPECT_EQ(abort.reported, std::vector<double>{0.0});
    // The second stage still runs from the start and reaches the fine peak 0.05 the other way.
    EXPECT_NEAR((view * refined)[3].x - start.x, -0.05f, 1e-3f);
}

class Entry : public ::testing::Test {
protected:
    // 100 rows by 200 columns; the projection below maps camera x / -z to pixel 100 * x / -z +
    // 100.
    Entry() : mesh(testing::cubeEdgeMesh(1.0f)), image(100, 200, CV_32F, cv::Scalar(0.5))
    {
        mvp.view = glm::mat4(1.0f);
        mvp.viewInverse = glm::mat4(1.0f);
        mvp.projection = testing::pixelProjection(100.0f, 100.0f, 50.0f);
    }

    // The cube at depth 10 with its centre at pixel column `column`.
    void placeAtColumn(float column)
    {
        // Column c sits at x = (c - 100) / 10 at depth 10, which projects to 100 * x / 10 + 100 =
        // c.
        mvp.model = glm::translate(glm::mat4(1.0f), glm::vec3((column - 100.0f) / 10.0f, 0.0f, -10.0f));
    }

    glm::mat4 run()
    {
        return edjustModel(mesh, mvp, image, cv::Mat(), {}, wn::utils::NoProgressCallback(), nullptr, 0.0, 1.0);
    }

    detail::Mesh mesh;
    cv::Mat image;
    cn::scene::Mvp mvp;
};

TEST_F(Entry, MeshFarOutsideTheImageIsReturnedUnchanged)
{
    // Column 700 is 500 pixels, 2.5 widths of 200, past the right edge.
    placeAtColumn(200.0f + 2.5f * 200.0f); // 2.5 image widths to the right of the image
    EXPECT_EQ(run(), mvp.model);

    placeAtColumn(100.0f);
    detail::Mesh empty;
    // An empty mesh is returned unchanged as well.
    EXPECT_EQ(edjustModel(empty, mvp, image, cv::Mat(), {}, wn::utils::NoProgressCallback(), nullptr, 0.0, 1.0),
              mvp.model);

    // A point on the camera plane projects nowhere.
    detail::Mesh onCameraPlane = mesh;
    // With identity view and the model at z = -10, this point lands at camera z = 0.
    onCameraPlane.points.push_back({0.0f, 0.0f, 10.0f});
    EXPECT_EQ(edjustModel(onCameraPlane, mvp, image, cv::Mat(), {}, wn::utils::NoProgressCallback(), nullptr, 0.0, 1.0),
              mvp.model);
}

TEST_F(Entry, MeshBesideTheImageLeavesAnEmptyCropAndRaisesTheImageLibrarysError)
{
    // Column 350 puts the centre 150 pixels right of the image's right edge.
    placeAtColumn(200.0f + 150.0f); // wholly to the right, within two image widths
    EXPECT_THROW(run(), cv::Exception);

    // One point just right of the image: a crop of width 0, or of negative width further out.
    mvp.model = glm::mat4(1.0f);
    for (float column : {200.5f, 250.5f}) {
        detail::Mesh point;
        // At depth 1 with identity model, x = (c - 100) / 100 projects to column c, just past 200
        // or 50.5 further out.
        point.points = {{(column - 100.0f) / 100.0f, 0.0f, -1.0f}};
        EXPECT_THROW(edjustModel(point, mvp, image, cv::Mat(), {}, wn::utils::NoProgressCallback(), nullptr, 0.0, 1.0),
                     cv::Exception)
            << column;
    }
}

// A cube with flat faces of different greys on a plain background, rendered at a known pose.
struct CubeScene {
    // Drawing at four times the size and area-averaging down gives edges partial coverage grey
    // levels.
    static constexpr int WIDTH = 160;
    static constexpr int HEIGHT = 120;
    static constexpr int SUPERSAMPLING = 4;

    glm::mat4 view;
    glm::mat4 model;
    // Focal length 160 with the principal point at the 160 × 120 image's centre.
    glm::mat4 projection = testing::pixelProjection(160.0f, 80.0f, 60.0f);
    detail::Mesh mesh = testing::cubeEdgeMesh(1.0f);
    cv::Mat image;

    CubeScene(glm::mat4 const& view, glm::mat4 const& model) : view(view), model(model) { render(); }

    glm::vec2 project(glm::mat4 const& m, glm::vec3 const& p) const
    {
        const glm::vec4 v = projection * view * m * glm::vec4(p, 1.0f);
        return glm::vec2(v) / v.w;
    }

    void render()
    {
        const float greys[] = {0.15f, 0.3f, 0.7f, 0.85f, 0.95f, 0.05f};
        const int s = SUPERSAMPLING;
        cv::Mat large(HEIGHT * s, WIDTH * s, CV_32F, cv::Scalar(0.5));
        // The camera position in model coordinates; a side is drawn only if the camera is on its
        // normal's side.
        const glm::vec4 eye = glm::inverse(view * model) * glm::vec4(0, 0, 0, 1);
        for (std::size_t side = 0; side < 6; ++side) {
            const std::size_t face = 2 * side; // the two triangles of a side share its plane
            const detail::FacePlane& plane = mesh.facePlanes[face];
            if (glm::dot(glm::vec3(eye) - plane.point, plane.normal) <= 0.0f) {
                continue; // a convex body: the sides facing the camera never overlap
            }
            std::vector<cv::Point> polygon;
            const auto& a = mesh.faces[face];
            const auto& b = mesh.faces[face + 1];
            for (std::uint32_t corner : {a[0], a[1], a[2], b[2]}) {
                // Pixel centres sit at .5; OpenCV draws with them at integers, here with 4 fractional bits.
                const glm::vec2 p = project(model, mesh.points[corner]) * float(s) - 0.5f;
                // Scaling by 16 matches the shift of 4 passed to fillConvexPoly.
                polygon.emplace_back(int(std::lround(p.x * 16.0f)), int(std::lround(p.y * 16.0f)));
            }
            cv::fillConvexPoly(large, polygon, cv::Scalar(greys[side]), cv::LINE_8, 4);
        }
        // INTER_AREA averages each 4 × 4 block into one output pixel.
        cv::resize(large, image, cv::Size(WIDTH, HEIGHT), 0.0, 0.0, cv::INTER_AREA);
    }

    // The model matrix moved by `pixels` across the view (at the cube's depth) and turned by
    // `degrees` about an oblique axis through its centre.
    glm::mat4 perturbed(glm::vec2 pixels, float degrees) const
    {
        const glm::mat4 modelView = view * model;
        const float depth = -modelView[3].z;
        // At focal 160 a shift of pixels * depth / 160 moves the projection by `pixels`; at depth
        // 8, 3 pixels is 0.15 units.
        const glm::vec3 shift(pixels.x * depth / 160.0f, pixels.y * depth / 160.0f, 0.0f);
        // Translating on the left moves in camera space; rotating on the right turns about the
        // cube's own centre.
        const glm::mat4 moved = glm::translate(glm::mat4(1.0f), shift) * modelView *
            glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::normalize(glm::vec3(1.0f, -0.6f, 0.4f)));
        return glm::inverse(view) * moved;
    }

    float largestCornerError(glm::mat4 const& m) const
    {
        float worst = 0.0f;
        for (glm::vec3 const& p : mesh.points) {
            // Measured in pixels between each corner's projections at m and at the true model.
            worst = std::max(worst, glm::length(project(m, p) - project(model, p)));
        }
        return worst;
    }

    glm::mat4 refine(glm::mat4 const& start) const
    {
        detail::MeshBasedIntegralCalculator calculator(mesh, cv::Mat(), 0.2);
        detail::IterBasedCriterion criterion(20, 10);
        return edjustModelImpl(calculator, criterion, 40, start, view, projection, mesh, image,
                               wn::utils::NoProgressCallback(), nullptr);
    }
};

glm::mat4 cubeView()
{
    return glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -2.0f)), 0.15f, glm::vec3(0, 1, 0));
}

glm::mat4 cubeModel(glm::vec3 axis, float angle)
{
    // view * model is then the cube 8 units in front, slightly off-centre, turned by `angle`.
    return glm::inverse(cubeView()) *
        glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, -0.05f, -8.0f)), angle, glm::normalize(axis));
}

TEST(CubeRefinement, RenderedCubeStartedOffReturnsToItsTruePose)
{
    const CubeScene scene(cubeView(), cubeModel({0.4f, 1.0f, 0.2f}, 0.6f));
    const glm::mat4 start = scene.perturbed({3.0f, -2.0f}, 3.0f);
    // The start is more than 3 pixels off, so a result under 1 pixel shows real refinement.
    ASSERT_GT(scene.largestCornerError(start), 3.0f);

    const glm::mat4 refined = scene.refine(start);
    EXPECT_LT(scene.largestCornerError(refined), 1.0f);
}

TEST(CubeRefinement, RefinementsOnTwoThreadsKeepApart)
{
    const CubeScene first(cubeView(), cubeModel({0.4f, 1.0f, 0.2f}, 0.6f));
    const CubeScene second(cubeView(), cubeModel({-0.7f, 0.5f, 0.3f}, 0.9f));
    glm::mat4 firstResult(1.0f), secondResult(1.0f);
    // Each thread refines its own scene with its own calculator; both must converge when run
    // together.
    std::thread other([&] { secondResult = second.refine(second.perturbed({-3.0f, 2.0f}, 3.0f)); });
    firstResult = first.refine(first.perturbed({3.0f, 1.0f}, -3.0f));
    other.join();
    EXPECT_LT(first.largestCornerError(firstResult), 1.0f);
    EXPECT_LT(second.largestCornerError(secondResult), 1.0f);
}

TEST(CubeRefinement, PoseTestBoundsTheSearch)
{
    const CubeScene scene(cubeView(), cubeModel({0.4f, 1.0f, 0.2f}, 0.6f));
    const glm::mat4 start = scene.perturbed({2.0f, 3.0f}, 3.0f);
    const float startDepth = (scene.view * start)[3].z;
    // Only poses within 0.02 of the start depth are acceptable.
    const DepthWithin depth(scene.view, startDepth, 0.02f);

    detail::MeshBasedIntegralCalculator calculator(scene.mesh, cv::Mat(), 0.2);
    detail::IterBasedCriterion criterion(20, 10);
    const glm::mat4 refined = edjustModelImpl(calculator, criterion, 40, start, scene.view, scene.projection,
                                              scene.mesh, scene.image, wn::utils::NoProgressCallback(), &depth);
    // The tolerance is just above the 0.02 allowed by the pose test.
    EXPECT_NEAR((scene.view * refined)[3].z, startDepth, 0.021f);
    EXPECT_LT(scene.largestCornerError(refined), 1.0f);
}

// The entry on a rendered cube: the image is cropped around the model. Unused points at the cube's
// centre shrink the search budget to its least (100 hops, at least 40), which then ends the search
// long before the time limit.
class CubeEntry : public ::testing::Test {
protected:
    CubeEntry() : scene(cubeView(), cubeModel({0.4f, 1.0f, 0.2f}, 0.6f))
    {
        mesh = scene.mesh;
        // The padding points at the origin are the unused points that shrink the budget.
        mesh.points.resize(50000, glm::vec3(0.0f));
        mvp.model = scene.perturbed({-3.0f, 2.0f}, 3.0f);
        mvp.view = scene.view;
        mvp.viewInverse = glm::inverse(scene.view);
        mvp.projection = scene.projection;
    }

    glm::mat4 run(std::vector<KeyFrameData> const& keyFrames)
    {
        return edjustModel(mesh, mvp, scene.image, cv::Mat(), keyFrames, wn::utils::NoProgressCallback(), nullptr, 0.0,
                           120.0);
    }

    // Edge points along the sides' borders seen at the true pose, expecting the gradient towards the
    // brighter side.
    std::vector<EdgePoint> truePoseEdgePoints() const
    {
        // Must match CubeScene::render's greys so the expected gradient signs agree with the
        // image.
        const float greys[] = {0.15f, 0.3f, 0.7f, 0.85f, 0.95f, 0.05f};
        const glm::vec4 eye4 = glm::inverse(scene.view * scene.model) * glm::vec4(0, 0, 0, 1);
        const glm::vec3 eye(eye4);
        // True when the camera is on the normal's side of the face, i.e. the side is visible.
        const auto faces = [&](std::uint32_t face) {
            const detail::FacePlane& plane = scene.mesh.facePlanes[face];
            return glm::dot(eye - plane.point, plane.normal) > 0.0f;
        };
        std::vector<EdgePoint> points;
        for (detail::MeshEdge const& edge : scene.mesh.edges) {
            if (!edge.sharp) {
                continue;
            }
            // Tries both faces of the edge and keeps the first visible one.
            for (auto [face, other] :
                 {std::pair(edge.firstFace, edge.secondFace), std::pair(edge.secondFace, edge.firstFace)}) {
                if (!faces(face)) {
                    continue;
                }
                const glm::vec3 a = scene.mesh.points[edge.firstPoint];
                const glm::vec3 b = scene.mesh.points[edge.secondPoint];
                const glm::vec3 n = scene.mesh.facePlanes[face].normal;
                // Across the edge, out of this side.
                glm::vec3 out = glm::normalize(glm::cross(b - a, n));
                // The cube is centred at the origin, so the outward direction points away from it
                // at the edge's midpoint.
                if (glm::dot(out, 0.5f * (a + b)) < 0.0f) {
                    out = -out;
                }
                // An unseen neighbour shows the background grey 0.5 beyond the edge.
                const float beyond = faces(other) ? greys[other / 2] : 0.5f;
                const glm::vec3 brighter = beyond > greys[face / 2] ? out : -out;
                // 19 points strictly inside the edge, leaving out the corners.
                for (int k = 1; k < 20; ++k) {
                    const glm::vec3 p = a + (b - a) * (float(k) / 20.0f);
                    // Each point sits 0.02 inside the side, with the side's normal and a gradient
                    // of length 0.1 towards the brighter side.
                    points.push_back({p - 0.02f * out, n, 0.1f * brighter});
                }
                break; // one side is enough
            }
        }
        return points;
    }

    CubeScene scene;
    detail::Mesh mesh;
    cn::scene::Mvp mvp;
};

TEST_F(CubeEntry, RefinesTheCroppedImageBackToTheTruePose)
{
    ASSERT_GT(scene.largestCornerError(mvp.model), 3.0f);
    EXPECT_LT(scene.largestCornerError(run({})), 1.0f);
}

TEST_F(CubeEntry, KeyFramesAddTheirEdgePoints)
{
    std::vector<KeyFrameData> keyFrames(2);
    const std::vector<EdgePoint> points = truePoseEdgePoints();
    ASSERT_GE(points.size(), 100u);
    // The points are split in halves, one per key frame.
    keyFrames[0].edgePoints.assign(points.begin(), points.begin() + std::ptrdiff_t(points.size() / 2));
    keyFrames[1].edgePoints.assign(points.begin() + std::ptrdiff_t(points.size() / 2), points.end());
    keyFrames[0].score = 3.0;
    keyFrames[1].score = 4.0;

    // The key-frame points agree with the image at the true pose.
    detail::KfBasedIntegralCalculator check(points, cv::Mat());
    check.setGradient(detail::buildGradientLvls(scene.image).fine);
    // Scores the key-frame points at the true pose against the image's fine gradient level.
    const detail::SumAndCount atTruth = check.calcSumAndCount(scene.view * scene.model, scene.projection);
    EXPECT_GE(atTruth.count, 100u);
    // At least 100 points land in view and their mean score exceeds 0.5.
    EXPECT_GT(atTruth.sum / double(atTruth.count), 0.5);

    EXPECT_LT(scene.largestCornerError(run(keyFrames)), 1.0f);
}

} // namespace
} // namespace edges
