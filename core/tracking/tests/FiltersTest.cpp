// Filter masks and the filters that work without a rendered frame: the at-least-15 rule, flow
// quality quantiles, the 2-D mask checker, reprojection error and face visibility.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "FeatureFixtures.h"
#include "tracking/features/Filters.h"
#include "wn/geo/MeshBuilder.h"

namespace tracking::features {
namespace {

using Ids = std::vector<std::int32_t>;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

std::vector<bool> bitsAt(std::size_t n, std::set<std::size_t> const& set)
{
    std::vector<bool> bits(n, false);
    for (const std::size_t i : set)
        bits[i] = true;
    return bits;
}

// Features 0 .. n - 1 at frame 0 of a fresh storage, all enabled, with the given measures.
std::shared_ptr<Storage> storageWithMeasures(std::vector<float> flowErrors, std::vector<float> distances)
{
    const std::size_t n = flowErrors.size();
    auto storage = trackingtest::fullStorage(0, 1);
    Ids ids(n);
    std::iota(ids.begin(), ids.end(), 0);
    storage->addNew(0, 0, std::vector<wn::geo::SurfacePoint>(n), std::vector<std::uint64_t>(n), ids,
                    std::vector<glm::vec2>(n), std::vector<float>(n), std::move(flowErrors), std::move(distances));
    return storage;
}

std::vector<bool> const& enabledAt0(Storage& storage)
{
    return storage.data().localAt(0, 0).enabled;
}

TEST(BuildFilterMask, LetsAtLeastFifteenPassFailingOnesInIndexOrder)
{
    const PropertyQuantileChecker atMostHalf{0.5f};
    std::vector<float> twenty(20, 1.0f);
    for (const std::size_t i : {2, 5, 11, 19})
        twenty[i] = 0.0f;
    EXPECT_EQ(buildFilterMaskStrict(twenty, twenty.size(), atMostHalf), bitsAt(20, {2, 5, 11, 19}));
    EXPECT_EQ(buildFilterMask(twenty, atMostHalf), bitsAt(20, {2, 5, 11, 19, 0, 1, 3, 4, 6, 7, 8, 9, 10, 12, 13}));

    EXPECT_EQ(buildFilterMask(std::vector<float>(10, 1.0f), atMostHalf), std::vector<bool>(10, true));
    EXPECT_TRUE(buildFilterMask(std::vector<float>{}, atMostHalf).empty());

    std::vector<float> thirty(30, 0.0f);
    std::fill(thirty.begin(), thirty.begin() + 10, 1.0f);
    std::vector<bool> expected(30, true);
    std::fill(expected.begin(), expected.begin() + 10, false);
    EXPECT_EQ(buildFilterMask(thirty, atMostHalf), expected);

    EXPECT_FALSE(atMostHalf(NaN));
    EXPECT_THROW(buildFilterMaskStrict(twenty, 21, atMostHalf), std::invalid_argument);
}

// Distinct values 1 .. n in a shuffled order; the largest values sit at known positions.
std::vector<float> shuffledRanks(std::size_t n, unsigned seed)
{
    std::vector<float> values(n);
    std::iota(values.begin(), values.end(), 1.0f);
    std::shuffle(values.begin(), values.end(), std::mt19937(seed));
    return values;
}

TEST(FilterByFlowQuality, DropsTheLargestValuesOfEitherMeasure)
{
    // k = trunc(n · 0.01f) with the float 0.01 slightly below 0.01.
    struct Case {
        std::size_t n;
        std::size_t k;
    };
    for (const Case c : {Case{100, 0}, Case{101, 1}, Case{250, 2}, Case{500, 4}, Case{1000, 9}}) {
        SCOPED_TRACE(c.n);
        const std::vector<float> flowErrors = shuffledRanks(c.n, 1);
        const std::vector<float> distances = shuffledRanks(c.n, 2);
        const auto storage = storageWithMeasures(flowErrors, distances);
        filterByFlowQuality(SelectionMutable(storage->data(), 0, 0), 0.01f);

        const float worst = static_cast<float>(c.n - c.k); // values above it are the k largest
        std::vector<bool> expected(c.n);
        for (std::size_t i = 0; i < c.n; ++i)
            expected[i] = flowErrors[i] <= worst && distances[i] <= worst;
        EXPECT_EQ(enabledAt0(*storage), expected);
    }
}

TEST(FilterByFlowQuality, ValuesEqualToTheThresholdPassAndNanCountsAmongTheWorst)
{
    {
        // 250 features, k = 2: the third largest flow error (8) is also the fourth.
        std::vector<float> flowErrors(250, 1.0f);
        flowErrors[10] = 10.0f;
        flowErrors[20] = 9.0f;
        flowErrors[30] = 8.0f;
        flowErrors[40] = 8.0f;
        const auto storage = storageWithMeasures(flowErrors, std::vector<float>(250, 0.0f));
        filterByFlowQuality(SelectionMutable(storage->data(), 0, 0), 0.01f);
        std::vector<bool> expected(250, true);
        expected[10] = expected[20] = false;
        EXPECT_EQ(enabledAt0(*storage), expected);
    }
    {
        // 100 features, k = 0: only the NaN fails.
        std::vector<float> distances = shuffledRanks(100, 3);
        distances[42] = NaN;
        const auto storage = storageWithMeasures(std::vector<float>(100, 0.5f), distances);
        filterByFlowQuality(SelectionMutable(storage->data(), 0, 0), 0.01f);
        std::vector<bool> expected(100, true);
        expected[42] = false;
        EXPECT_EQ(enabledAt0(*storage), expected);
    }
    {
        // 250 features, k = 2: a NaN and the largest number fail.
        std::vector<float> flowErrors = shuffledRanks(250, 4);
        const auto largest =
            static_cast<std::size_t>(std::max_element(flowErrors.begin(), flowErrors.end()) - flowErrors.begin());
        const std::size_t nanAt = largest == 0 ? 1 : 0;
        flowErrors[nanAt] = NaN;
        const auto storage = storageWithMeasures(flowErrors, std::vector<float>(250, 0.0f));
        filterByFlowQuality(SelectionMutable(storage->data(), 0, 0), 0.01f);
        std::vector<bool> expected(250, true);
        expected[nanAt] = expected[largest] = false;
        EXPECT_EQ(enabledAt0(*storage), expected);
    }
}

TEST(FilterByFlowQuality, EachMeasureKeepsFifteenBeforeTheyAreCombined)
{
    // 16 features, q = 0.5, k = 8: each measure fails 8, the rule lets 7 of them pass again, so
    // each fails only its last failing feature in index order: 15 for the flow error (rising), 7
    // for the distance (falling).
    std::vector<float> rising(16);
    std::iota(rising.begin(), rising.end(), 1.0f);
    const std::vector<float> falling(rising.rbegin(), rising.rend());
    const auto storage = storageWithMeasures(rising, falling);
    filterByFlowQuality(SelectionMutable(storage->data(), 0, 0), 0.5f);
    std::vector<bool> expected(16, true);
    expected[7] = expected[15] = false;
    EXPECT_EQ(enabledAt0(*storage), expected);
}

TEST(FilterByFlowQuality, QuantileOutsideTheUnitIntervalIsRefused)
{
    const auto storage = storageWithMeasures(shuffledRanks(20, 5), shuffledRanks(20, 6));
    for (const float q : {1.0f, 1.5f, -0.01f, NaN})
        EXPECT_THROW(filterByFlowQuality(SelectionMutable(storage->data(), 0, 0), q), std::invalid_argument) << q;
    EXPECT_EQ(enabledAt0(*storage), std::vector<bool>(20, true));
}

TEST(MaskFeatureChecker, RoundsToTheNearestPixelAndPassesOutsideTheMask)
{
    // 5 rows, 4 columns: column 0 non-zero, a NaN at row 3, column 2, zero elsewhere.
    cv::Mat_<float> mask(5, 4, 0.0f);
    mask.col(0).setTo(1.0f);
    mask(3, 2) = NaN;
    struct Case {
        glm::vec2 point;
        bool passes;
        bool passesInverted;
    };
    const Case cases[] = {
        {{-0.4f, 3.2f}, false, true}, // column 0, row 3
        {{-0.6f, 3.2f}, true, true}, // column -1: outside
        {{0.49999997f, 0.0f}, false, true}, // column 0
        {{0.5f, 0.0f}, true, false}, // halves go away from zero: column 1
        {{1.6f, 0.4f}, true, false}, // column 2, row 0
        {{2.0f, 3.0f}, false, true}, // a NaN pixel is not zero
        {{3.4f, 4.4f}, true, false}, // the last pixel
        {{3.5f, 1.0f}, true, true}, // column 4: outside
        {{1.0f, 4.5f}, true, true}, // row 5: outside
        {{1.0f, -0.5f}, true, true}, // row -1: outside
        {{NaN, 1.0f}, true, true}, // no pixel at all
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ((MaskFeatureChecker{mask, false}(c.point)), c.passes);
        EXPECT_EQ((MaskFeatureChecker{mask, true}(c.point)), c.passesInverted);
    }
    const cv::Mat_<float> empty;
    for (const glm::vec2 p : {glm::vec2(1, 1), glm::vec2(-3, -3)}) {
        EXPECT_FALSE((MaskFeatureChecker{empty, false}(p)));
        EXPECT_FALSE((MaskFeatureChecker{empty, true}(p)));
    }
}

// Points i = (i, 2i, 0) for i < 40.
wn::geo::Geo lineOfPoints()
{
    wn::geo::MeshBuilder builder;
    for (int i = 0; i < 40; ++i)
        builder.addPoint(glm::vec3(static_cast<float>(i), 2.0f * static_cast<float>(i), 0.0f));
    wn::geo::Geo geo;
    geo.addMesh(builder.mesh());
    return geo;
}

// Model coordinates (x, y, z) to image pixels (100 x + 7, 100 y - 3), w = 1.
glm::mat4 pixelMatrix()
{
    glm::mat4 m(1.0f);
    m[0][0] = 100.0f;
    m[1][1] = 100.0f;
    m[3][0] = 7.0f;
    m[3][1] = -3.0f;
    return m;
}

TEST(ErrorFeatureChecker, PassesOnlyStrictlyBelowTheMaximumError)
{
    const wn::geo::Geo geo = lineOfPoints();
    const wn::geo::SurfacePoint onPoint1{{1, 0, 0}, {1, 0, 0}}; // (1, 2, 0) -> (107, 197)
    const wn::geo::SurfacePoint between{{0.5f, 0.5f, 0}, {1, 3, 0}}; // (2, 4, 0) -> (207, 397)
    const wn::geo::SurfacePoint invalid{{1, 0, 0}, {40, 0, 0}};
    glm::mat4 noDepth = pixelMatrix();
    noDepth[3][3] = 0.0f; // w = 0 at z = 0

    struct Case {
        const char* name;
        wn::geo::SurfacePoint sp;
        glm::vec2 image;
        float maxError;
        glm::mat4 matrix;
        bool passes;
    };
    const Case cases[] = {
        {"exact", onPoint1, {107, 197}, 0.5f, pixelMatrix(), true},
        {"3-4-5 below", onPoint1, {110, 201}, 5.0001f, pixelMatrix(), true},
        {"3-4-5 equal", onPoint1, {110, 201}, 5.0f, pixelMatrix(), false},
        {"blended point", between, {207, 397}, 0.01f, pixelMatrix(), true},
        {"blended point off", between, {207, 398}, 0.5f, pixelMatrix(), false},
        {"invalid surface point", invalid, {0, 0}, 1e30f, pixelMatrix(), false},
        {"w of zero", onPoint1, {107, 197}, 1e30f, noDepth, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((ErrorFeatureChecker{geo, c.matrix, c.maxError}(c.sp, c.image)), c.passes);
    }
}

TEST(FilterByError, SwitchesOffDistantFeaturesKeepingFifteen)
{
    const wn::geo::Geo geo = lineOfPoints();
    auto projected = [](int i) { return glm::vec2(100.0f * i + 7.0f, 200.0f * i - 3.0f); };
    struct Case {
        const char* name;
        std::size_t count;
        std::set<std::size_t> far; // 10 pixels off
        std::set<std::size_t> invalid; // surface point not on the geometry
        std::set<std::size_t> off;
    };
    const Case cases[] = {
        {"many pass",
         30,
         {20, 21, 22, 23, 24, 25, 26, 27, 28, 29},
         {0, 1, 2},
         {0, 1, 2, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},
        {"few pass", 16, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {9}, {9}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto storage = trackingtest::fullStorage(0, 1);
        Ids ids;
        std::vector<wn::geo::SurfacePoint> sps;
        std::vector<glm::vec2> points;
        for (std::size_t i = 0; i < c.count; ++i) {
            const int p = static_cast<int>(i);
            ids.push_back(p);
            sps.push_back({{1, 0, 0}, {c.invalid.count(i) ? 100u : static_cast<std::uint32_t>(p), 0, 0}});
            points.push_back(projected(p) + (c.far.count(i) ? glm::vec2(6, 8) : glm::vec2(0.5f, 0)));
        }
        const std::vector<float> zeros(c.count, 0.0f);
        storage->addNew(0, 0, sps, std::vector<std::uint64_t>(c.count), ids, points, zeros, zeros, zeros);
        filterByError(SelectionMutable(storage->data(), 0, 0), geo, pixelMatrix(), 2.0f);
        std::vector<bool> expected(c.count, true);
        for (const std::size_t i : c.off)
            expected[i] = false;
        EXPECT_EQ(enabledAt0(*storage), expected);
    }
}

TEST(FilterInvisible, SwitchesOffFeaturesOnHiddenFacesKeepingFifteen)
{
    const auto storage = trackingtest::fullStorage(0, 1);
    Ids ids(20);
    std::iota(ids.begin(), ids.end(), 0);
    trackingtest::addDetected(*storage, 0, 0, ids); // face 1000 + id
    wn::geo::FaceIdSet visible;
    for (std::uint64_t id = 0; id < 20; id += 2)
        visible.add(1000 + id);
    // Only the enabled ones are filtered: feature 19 stays off although the rule would pick it.
    storage->data().localAt(0, 0).enabled[19] = false;
    filterInvisible(SelectionMutable(storage->data(), 0, 0, std::nullopt, true), visible);
    std::vector<bool> expected(20, true);
    for (const std::size_t i : {11, 13, 15, 17, 19})
        expected[i] = false;
    EXPECT_EQ(enabledAt0(*storage), expected);
}

// The inside mask against a plain scan for the nearest pixel without a face: an object of two faces
// with a notch and a hole, touching the image's left and bottom border, whose pixels along those
// borders stay inside since the image border is no outline.
TEST(InsideMask, KeepsTheObjectsPixelsAtLeastTheMarginFromEveryPixelWithoutAFace)
{
    constexpr int width = 48;
    constexpr int height = 36;
    cn::render::IdsRendererMat image(width, height);
    const auto covered = [](int row, int column) {
        const bool body = column < 40 && row >= 6;
        const bool notch = column >= 28 && row < 16;
        const bool hole = column >= 12 && column < 15 && row >= 20 && row < 22;
        return body && !notch && !hole;
    };
    wn::math::AABBoxI box = wn::math::AABBoxI::none();
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const bool on = covered(row, column);
            image.cell(std::size_t(column), std::size_t(row)) = cn::render::IdsRendererMat::makeCell(
                on ? (column < 20 ? 3u : 4u) : cn::render::IdsRendererMat::NO_ID, on ? 1.0f : 3.0e38f);
            if (on)
                box = {std::min(box.x0, column), std::min(box.y0, row), std::max(box.x1, column + 1),
                       std::max(box.y1, row + 1)};
        }
    }
    const auto nearestUncovered = [&](int row, int column) {
        float nearest = std::numeric_limits<float>::infinity();
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                if (!covered(r, c))
                    nearest = std::min(nearest, std::hypot(float(r - row), float(c - column)));
        return nearest;
    };
    for (const float margin : {0.0f, 1.0f, 2.5f, 4.0f, 6.3f}) {
        const corners::Mask mask = insideMask(image, box, margin);
        std::size_t kept = 0;
        for (int row = -2; row < height + 2; ++row) {
            for (int column = -2; column < width + 2; ++column) {
                const bool inImage = row >= 0 && column >= 0 && row < height && column < width;
                const bool expected = inImage && covered(row, column) && nearestUncovered(row, column) >= margin;
                ASSERT_EQ(mask(row, column), expected) << "margin " << margin << " at " << row << ", " << column;
                kept += expected;
            }
        }
        EXPECT_GT(kept, 100u) << margin;
    }
    // Along the bottom border, far from any other outline.
    EXPECT_TRUE(insideMask(image, box, 6.3f)(height - 1, 22));
}

} // namespace
} // namespace tracking::features
