// Corner detection: the parameters of the corner machinery, the detector chain against OpenCV's
// detector run by hand per level and cell, and the corner quality against OpenCV's eigenvalue map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <opencv2/core/ocl.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "GrayImages.h"
#include "corners/CornerQuality.h"
#include "corners/Detection.h"
#include "corners/Detector.h"
#include "corners/Features.h"

namespace corners {
namespace {

using trackingtest::texturedGray;

// (x, y, level) of a key point, rounded to 1/1000 pixel for set comparisons.
using PointKey = std::tuple<long, long, int>;

// Rounding to thousandths makes two points that differ only by float noise compare equal: x =
// 12.3456 gives 12346. The level stays part of the key, so the same pixel found at two levels
// counts twice.
PointKey keyOf(float x, float y, int level)
{
    return {std::lround(x * 1000.0f), std::lround(y * 1000.0f), level};
}

// The octave serves as the level. Equal keys collapse in the set, so a set smaller than the list
// means the list holds duplicates.
std::set<PointKey> keysOf(std::vector<cv::KeyPoint> const& keypoints)
{
    std::set<PointKey> keys;
    for (cv::KeyPoint const& k : keypoints)
        keys.insert(keyOf(k.pt.x, k.pt.y, k.octave));
    return keys;
}

// An empty mask, the default, restricts nothing, as OpenCV's detect treats it.
std::vector<cv::KeyPoint> detect(cv::Feature2D& detector, cv::Mat const& image, cv::Mat const& mask = cv::Mat())
{
    std::vector<cv::KeyPoint> keypoints;
    detector.detect(image, keypoints, mask);
    return keypoints;
}

// OpenCV's good-features-to-track detector with the chain's settings, run on each cell of each
// pyramid level by hand; the points of a cell are the `budget` strongest.
std::set<PointKey> detectByHand(cv::Mat const& image, int minDistance, int rows, int cols, std::size_t budget)
{
    // The arguments are the maximum count 50000, quality level 1e-4, the minimum distance, block
    // size 6, gradient size 3, no Harris measure and k 0.04. Block size 6 is also the key point
    // size expected at level 0 further down.
    const auto gftt = cv::GFTTDetector::create(50000, 1e-4, minDistance, 6, 3, false, 0.04);
    std::set<PointKey> keys;
    cv::Mat level = image;
    // Levels 0 to minDistance / 5 + 2: minDistance 3 gives levels 0..2, and minDistance 10 gives
    // 0..4.
    for (int l = 0; l <= minDistance / 5 + 2; ++l) {
        for (int cy = 0; cy < rows; ++cy) {
            for (int cx = 0; cx < cols; ++cx) {
                // Integer division makes the cells tile each level with no gap or overlap. A
                // 200-wide, 160-high image in 2 x 3 cells gives rows 0..80 and 80..160, and
                // columns 0..66, 66..133 and 133..200.
                const cv::Range rowRange(cy * level.rows / rows, (cy + 1) * level.rows / rows);
                const cv::Range colRange(cx * level.cols / cols, (cx + 1) * level.cols / cols);
                // Detection runs on a view of the cell, so the detector sees only the cell's
                // pixels and returns cell-local coordinates.
                std::vector<cv::KeyPoint> found = detect(*gftt, level(rowRange, colRange));
                // Strongest response first, so that truncating to the budget keeps the strongest
                // points. With a budget of 50000 nothing is cut in practice.
                std::sort(found.begin(), found.end(),
                          [](auto const& a, auto const& b) { return a.response > b.response; });
                found.resize(std::min(found.size(), budget));
                for (cv::KeyPoint const& k : found)
                    keys.insert(keyOf((k.pt.x + float(colRange.start)) * float(1 << l),
                                      (k.pt.y + float(rowRange.start)) * float(1 << l), l));
            }
        }
        cv::Mat smaller;
        // Each pass halves the level for the next one. The pass after the last level is never
        // read.
        cv::pyrDown(level, smaller);
        level = smaller;
    }
    return keys;
}

TEST(CornerDetector, FindsWhatOpenCvsDetectorFindsPerCellAndPyramidLevel)
{
    const cv::Mat_<unsigned char> image = texturedGray(200, 160, 1);
    // The three settings cover a mid distance on a 2 x 3 grid, a distance of 10 with one cell and
    // five levels, and distance 0 on a 4 x 2 grid.
    for (auto const& [minDistance, rows, cols] : {std::tuple{3, 2, 3}, std::tuple{10, 1, 1}, std::tuple{0, 4, 2}}) {
        const auto detector = buildDetector(minDistance, rows, cols);
        const std::vector<cv::KeyPoint> found = detect(*detector, image);
        EXPECT_EQ(keysOf(found), detectByHand(image, minDistance, rows, cols, 50000))
            << minDistance << " " << rows << "x" << cols;
        // No point may appear twice, neither within a cell nor across cells.
        EXPECT_EQ(found.size(), keysOf(found).size());
        // Sizes grow with the level like the coordinates.
        for (cv::KeyPoint const& k : found)
            EXPECT_FLOAT_EQ(k.size, 6.0f * float(1 << k.octave));
    }
}

TEST(CornerDetector, ListsLevelByLevelAndCellByCellInTheDetectorsOrder)
{
    // The list's order sets ids and breaks quality ties: OpenCV's detector by hand on each cell of
    // each level, in that order, each cell's points as it gives them (no cell exceeds its budget),
    // with and without a mask (grown for the coarser levels, then applied at full resolution).
    const cv::Mat_<unsigned char> image = texturedGray(230, 170, 7);
    // The whole image is allowed except a 90 wide by 100 high hole at (40, 30).
    cv::Mat_<unsigned char> mask(image.size(), 255);
    mask(cv::Rect(40, 30, 90, 100)).setTo(0);
    for (bool masked : {false, true}) {
        for (auto const& [minDistance, rows, cols] : {std::tuple{3, 2, 3}, std::tuple{5, 3, 1}}) {
            const auto gftt = cv::GFTTDetector::create(50000, 1e-4, minDistance, 6, 3, false, 0.04);
            cv::Mat grown;
            // The default 3 x 3 dilation widens the nonzero part by one pixel and so shrinks the
            // hole. This grown mask is only used for levels 1 and up.
            cv::dilate(mask, grown, cv::Mat());
            std::vector<cv::KeyPoint> expected;
            cv::Mat level = image;
            // Level 0 uses the mask exactly as given.
            cv::Mat levelMask = masked ? cv::Mat(mask) : cv::Mat();
            for (int l = 0; l <= minDistance / 5 + 2; ++l) {
                for (int cy = 0; cy < rows; ++cy) {
                    for (int cx = 0; cx < cols; ++cx) {
                        const cv::Range rowRange(cy * level.rows / rows, (cy + 1) * level.rows / rows);
                        const cv::Range colRange(cx * level.cols / cols, (cx + 1) * level.cols / cols);
                        // The cell's mask is cut with the same ranges as the image, so the two
                        // stay aligned.
                        for (cv::KeyPoint k : detect(*gftt, level(rowRange, colRange),
                                                     masked ? levelMask(rowRange, colRange) : cv::Mat())) {
                            k.pt.x += float(colRange.start);
                            k.pt.y += float(rowRange.start);
                            // The offset is added before scaling, so the cell origin is scaled
                            // together with the point.
                            k.pt *= float(1 << l);
                            expected.push_back(k);
                        }
                    }
                }
                cv::Mat smaller;
                cv::pyrDown(level, smaller);
                level = smaller;
                if (masked)
                    cv::resize(grown, levelMask, level.size(), 0, 0, cv::INTER_AREA);
            }
            if (masked)
                cv::KeyPointsFilter::runByPixelsMask(expected, mask);

            const std::vector<cv::KeyPoint> found =
                detect(*buildDetector(minDistance, rows, cols), image, masked ? cv::Mat(mask) : cv::Mat());
            SCOPED_TRACE(testing::Message() << minDistance << " " << rows << "x" << cols << " masked " << masked);
            // Positions and responses must match exactly and in the same order, not just as a set.
            // The same floating point path has to be followed.
            ASSERT_EQ(found.size(), expected.size());
            for (std::size_t i = 0; i < found.size(); ++i) {
                ASSERT_EQ(found[i].pt, expected[i].pt) << i;
                ASSERT_EQ(found[i].response, expected[i].response) << i;
            }
        }
    }
}

TEST(CornerDetector, KeepsTheStrongestOfACellBeyondItsBudget)
{
    // 16 x 16 cells of 60 x 60 pixels of noise: many cells hold more than 195 corners at level 0.
    cv::Mat_<unsigned char> image(960, 960);
    // A fixed seed gives the same noise image on every run.
    cv::RNG(2).fill(image, cv::RNG::UNIFORM, 0, 256);
    // A 960-pixel image on a 16 x 16 grid gives 60 x 60-pixel cells at level 0, and distance 0
    // gives levels 0..2.
    const auto detector = buildDetector(0, 16, 16);
    const std::vector<cv::KeyPoint> found = detect(*detector, image);
    std::vector<cv::KeyPoint> levelZero;
    std::copy_if(found.begin(), found.end(), std::back_inserter(levelZero),
                 [](auto const& k) { return k.octave == 0; });
    auto levelZeroOf = [](std::set<PointKey> const& keys) {
        std::set<PointKey> level;
        std::copy_if(keys.begin(), keys.end(), std::inserter(level, level.end()),
                     [](PointKey const& key) { return std::get<2>(key) == 0; });
        return level;
    };
    // The budget acts: without it there are more.
    EXPECT_GT(levelZeroOf(detectByHand(image, 0, 16, 16, 50000)).size(), levelZero.size() + 500u);
    // 256 cells with at most 195 points each caps level 0 at 49920.
    EXPECT_LE(levelZero.size(), 256u * 195u);
    // The kept points are exactly the 195 highest responses of each cell. Only level 0 is
    // compared.
    EXPECT_EQ(keysOf(levelZero), levelZeroOf(detectByHand(image, 0, 16, 16, 195)));
}

TEST(CornerDetector, GivesTheSameListInTheSameOrderOnEveryRun)
{
    // Many cells detected in parallel: the list, whose order later sets ids and breaks quality ties,
    // must not follow the scheduling.
    const cv::Mat_<unsigned char> image = texturedGray(480, 360, 5);
    const auto detector = buildDetector(2, 8, 8);
    const std::vector<cv::KeyPoint> first = detect(*detector, image);
    // Over 1000 points on 64 cells, so a change in the order of cells would almost surely show up.
    ASSERT_GT(first.size(), 1000u);
    for (int run = 0; run < 5; ++run) {
        const std::vector<cv::KeyPoint> again = detect(*detector, image);
        ASSERT_EQ(again.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            ASSERT_EQ(again[i].pt, first[i].pt) << "run " << run << ", point " << i;
            ASSERT_EQ(again[i].response, first[i].response) << "run " << run << ", point " << i;
            ASSERT_EQ(again[i].octave, first[i].octave) << "run " << run << ", point " << i;
        }
    }
}

TEST(CornerDetector, MaskKeepsPointsOffItsZeroPixels)
{
    const cv::Mat_<unsigned char> image = texturedGray(200, 160, 3);
    cv::Mat_<unsigned char> mask(image.size(), 0);
    // A 100-wide, 160-high rectangle allows the left half of the 200 x 160 image.
    mask(cv::Rect(0, 0, 100, 160)).setTo(255);
    const auto detector = buildDetector(3, 2, 2);
    const std::vector<cv::KeyPoint> found = detect(*detector, image, mask);
    ASSERT_FALSE(found.empty());
    for (cv::KeyPoint const& k : found)
        EXPECT_NE(mask(int(k.pt.y + 0.5f), int(k.pt.x + 0.5f)), 0) << k.pt;
}

TEST(CornerDetector, RefusesGridsWithoutCells)
{
    // A grid with zero rows or zero columns, or a negative distance, is refused. Distance 0 is
    // accepted, as the other tests use it.
    EXPECT_THROW(buildDetector(3, 0, 4), std::invalid_argument);
    EXPECT_THROW(buildDetector(3, 4, 0), std::invalid_argument);
    EXPECT_THROW(buildDetector(-1, 4, 4), std::invalid_argument);
}

TEST(CornerFeatures, StartFromThePixelCount)
{
    struct Case {
        unsigned long pixels;
        int minDistance;
    };
    // Below 50000 pixels the distance is 0, and exactly 50000 gives 1. Every pixel count gets the
    // same grid, windows and starting id.
    for (Case const c : {Case{1920ul * 1080ul, 6}, Case{640ul * 480ul, 2}, Case{49999ul, 0}, Case{100ul * 100ul, 0},
                         Case{50000ul, 1}}) {
        const Features features(c.pixels);
        EXPECT_EQ(features.initialMinDistance(), c.minDistance) << c.pixels;
        EXPECT_EQ(features.minDistance(), c.minDistance) << c.pixels;
        EXPECT_EQ(features.gridRows(), 16);
        EXPECT_EQ(features.gridCols(), 16);
        EXPECT_EQ(features.optflowSettings().cpuWindowSide, 31);
        EXPECT_EQ(features.optflowSettings().oclWindowSide, 23);
        EXPECT_EQ(features.nextId(), 0u);
    }
}

TEST(CornerFeatures, SpecifyParametersAdaptsToTheRegion)
{
    struct Case {
        unsigned long pixels;
        int width, height;
        int minDistance, rows, cols, cpuWindow, oclWindow;
    };
    const Case cases[] = {
        {1920ul * 1080ul, 1920, 1080, 6, 12, 16, 31, 23}, // min(28, 6)
        {100000000ul, 1920, 1080, 28, 12, 16, 31, 23}, // initial 44
        {1920ul * 1080ul, 200, 150, 3, 1, 2, 31, 23}, // windows 37 capped
        {640ul * 480ul, 200, 150, 2, 1, 2, 31, 23}, // an initial distance below 3 wins
        {1920ul * 1080ul, 150, 40, 3, 1, 1, 11, 11}, // distance 2 raised to 3, windows 11
        {1920ul * 1080ul, 40, 40, 3, 1, 1, 11, 11}, // windows raised to 11
        {1920ul * 1080ul, 179, 180, 3, 2, 1, 31, 23}, // 45 capped
        {1920ul * 1080ul, 2000, 2000, 6, 16, 16, 31, 23}, // grid capped at 16
        {1920ul * 1080ul, 88, 88, 3, 1, 1, 23, 23}, // 22 | 1 = 23
        {1920ul * 1080ul, -60, 100, 3, 1, 1, 11, 11}, // a region beside the frame
    };
    for (Case const& c : cases) {
        Features features(c.pixels);
        // A fresh object per case, so no case carries state into the next one. The third argument
        // is 1333 throughout.
        features.specifyParameters(c.width, c.height, 1333);
        EXPECT_EQ(features.minDistance(), c.minDistance) << c.width << "x" << c.height;
        EXPECT_EQ(features.gridRows(), c.rows) << c.width << "x" << c.height;
        EXPECT_EQ(features.gridCols(), c.cols) << c.width << "x" << c.height;
        EXPECT_EQ(features.optflowSettings().cpuWindowSide, c.cpuWindow) << c.width << "x" << c.height;
        EXPECT_EQ(features.optflowSettings().oclWindowSide, c.oclWindow) << c.width << "x" << c.height;
    }
    Features features(1920ul * 1080ul);
    // The same call with 0 as the third argument is refused.
    EXPECT_THROW(features.specifyParameters(100, 100, 0), std::invalid_argument);
}

TEST(CornerFeatures, KeepTheDetectorWhileTheDerivedValuesStayAndNeverResetIds)
{
    const cv::Mat_<unsigned char> image = texturedGray(200, 150, 5);
    Features features(1920ul * 1080ul);
    features.specifyParameters(200, 150, 1333);
    // The address is kept to tell later whether the detector object was rebuilt.
    cv::Feature2D const* detector = &features.detector();
    const std::size_t first = features.detectFeatures(image).size();
    ASSERT_GT(first, 0u);
    // Ids start at 0 and advance by one per detected feature.
    EXPECT_EQ(features.nextId(), first);

    // 205 x 155 gives the same distance, grid and detector; 400 x 300 a new one.
    features.specifyParameters(205, 155, 1333);
    // Unchanged derived values keep the same detector object.
    EXPECT_EQ(&features.detector(), detector);
    EXPECT_EQ(features.optflowSettings().cpuWindowSide, 31);
    features.specifyParameters(400, 300, 1333);
    // New derived values build a new object, here with 3 grid rows.
    EXPECT_NE(&features.detector(), detector);
    EXPECT_EQ(features.gridRows(), 3);

    const std::vector<wn::math::FeatureInfo> second = features.detectFeatures(image);
    ASSERT_FALSE(second.empty());
    // Ids continue from the first detection across the rebuild and are never reset.
    EXPECT_EQ(second.front().id, first);
    EXPECT_EQ(second.back().id, first + second.size() - 1);
}

// The smaller eigenvalue of [[a, b], [b, d]] in double, from the closed form.
double smallerEigenvalue(double a, double b, double d)
{
    // The eigenvalues of a symmetric 2 x 2 matrix are the mean of the diagonal plus or minus
    // sqrt(half-difference^2 + b^2), and the smaller takes the minus. a = 4, b = 0, d = 0 gives 2
    // - 2 = 0.
    return 0.5 * (a + d) - std::sqrt(0.25 * (a - d) * (a - d) + b * b);
}

// The quality at pixel (r, c) of an image mirrored far enough by OpenCV, with OpenCV's Sobel.
double qualityByHand(cv::Mat_<unsigned char> const& image, int r, int c)
{
    constexpr int pad = 8;
    cv::Mat padded;
    // copyMakeBorder mirrors the image, repeatedly where the pad exceeds its size, so the Sobel
    // and window reads below never leave the padded image.
    cv::copyMakeBorder(image, padded, pad, pad, pad, pad, cv::BORDER_REFLECT_101);
    cv::Mat_<short> gx, gy;
    cv::Sobel(padded, gx, CV_16S, 1, 0, 3, 1.0, 0.0, cv::BORDER_REFLECT_101);
    cv::Sobel(padded, gy, CV_16S, 0, 1, 3, 1.0, 0.0, cv::BORDER_REFLECT_101);
    double sxx = 0, sxy = 0, syy = 0;
    // Six rows and columns, from three before the pixel to two after it, the placement of an even
    // 6-wide block around the pixel.
    for (int i = r - 3; i <= r + 2; ++i)
        for (int j = c - 3; j <= c + 2; ++j) {
            const double x = gx(i + pad, j + pad);
            const double y = gy(i + pad, j + pad);
            sxx += x * x;
            sxy += x * y;
            syy += y * y;
        }
    const double norm = 37454400.0;
    return smallerEigenvalue(sxx / norm, sxy / norm, syy / norm);
}

TEST(CornerQuality, MatchesOpenCvsEigenvalueMapAwayFromTheBorder)
{
    const cv::Mat_<unsigned char> image = texturedGray(64, 48, 6, 4.0f);
    cv::Mat_<float> map;
    // The reference is block 6, aperture 3 and a mirrored border, the same settings used by
    // detectByHand.
    cv::cornerMinEigenVal(image, map, 6, 3, cv::BORDER_REFLECT_101);
    // A four-pixel margin keeps the comparison away from the image border.
    for (int r = 4; r < image.rows - 4; ++r)
        for (int c = 4; c < image.cols - 4; ++c) {
            // Arguments are (y, x). Offsets of +0.3 and -0.4 still match map(r, c), so the point
            // is rounded to the nearest pixel; truncation would give column c - 1.
            const float quality = calcCornerQuality(image, float(r) + 0.3f, float(c) - 0.4f);
            // The tolerance is 1e-6 absolute plus 1e-4 relative.
            EXPECT_NEAR(quality, map(r, c), 1e-6f + 1e-4f * std::abs(map(r, c))) << r << ", " << c;
        }
}

TEST(CornerQuality, IsZeroOnAUniformImage)
{
    const cv::Mat_<unsigned char> image(20, 30, static_cast<unsigned char>(117));
    // A uniform image has zero gradients everywhere, so the quality is exactly 0 inside, at the
    // corners and far outside.
    for (auto const& [y, x] :
         {std::pair{10.0f, 15.0f}, std::pair{0.0f, 0.0f}, std::pair{19.0f, 29.0f}, std::pair{-50.0f, 400.0f}})
        EXPECT_EQ(calcCornerQuality(image, y, x), 0.0f) << y << ", " << x;
}

TEST(CornerQuality, MirrorsPixelsAsOftenAsNeededNearAndFarOutsideTheImage)
{
    // Images smaller than the 8 x 8 pixels a window reads, and points far outside: every read lands
    // inside the image, as OpenCV's mirrored border gives it.
    for (auto const& [rows, cols] : {std::pair{3, 3}, std::pair{1, 5}, std::pair{4, 1}, std::pair{9, 7}}) {
        // Width comes first, so this image is `rows` high and `cols` wide.
        const cv::Mat_<unsigned char> image = texturedGray(cols, rows, 7, 1.0f);
        for (auto const& [r, c] : {std::pair{0, 0}, std::pair{rows - 1, cols - 1}, std::pair{rows / 2, 0}}) {
            const float quality = calcCornerQuality(image, float(r), float(c));
            EXPECT_TRUE(std::isfinite(quality));
            EXPECT_NEAR(quality, qualityByHand(image, r, c), 1e-6) << rows << "x" << cols << " at " << r << ", " << c;
        }
        // Mirroring repeats every 2 (n - 1) pixels.
        const int rowPeriod = 2 * std::max(rows - 1, 1);
        const int colPeriod = 2 * std::max(cols - 1, 1);
        // Whole multiples of both periods map back to (0, 0), so the two results must be exactly
        // equal.
        EXPECT_EQ(calcCornerQuality(image, float(1000 * rowPeriod), float(-3000 * colPeriod)),
                  calcCornerQuality(image, 0.0f, 0.0f));
    }
    const cv::Mat_<unsigned char> image = texturedGray(9, 7, 8, 1.0f);
    // Huge coordinates still give a finite result and a NaN coordinate gives NaN, while an empty
    // image throws.
    EXPECT_TRUE(std::isfinite(calcCornerQuality(image, -3.0e9f, 4.0e12f)));
    EXPECT_TRUE(std::isnan(calcCornerQuality(image, std::nanf(""), 1.0f)));
    EXPECT_THROW(calcCornerQuality(cv::Mat_<unsigned char>(), 0.0f, 0.0f), cv::Exception);
}

TEST(CornerDetection, GivesFreshIdsAndQualitiesOfEitherMeasure)
{
    const cv::Mat_<unsigned char> image = texturedGray(120, 90, 9);
    const auto detector = buildDetector(2, 1, 1);
    const std::vector<cv::KeyPoint> keypoints = detect(*detector, image);

    // Starting at 40 shows that ids begin at the value passed in, which is advanced by reference.
    unsigned nextId = 40;
    const std::vector<wn::math::FeatureInfo> single = detectFeatures(nextId, *detector, image);
    ASSERT_EQ(single.size(), keypoints.size());
    EXPECT_EQ(nextId, 40u + keypoints.size());
    for (std::size_t i = 0; i < single.size(); ++i) {
        EXPECT_EQ(single[i].id, 40u + i);
        EXPECT_EQ(single[i].x, keypoints[i].pt.x);
        EXPECT_EQ(single[i].y, keypoints[i].pt.y);
        // Each feature's quality is calcCornerQuality at its own (y, x).
        EXPECT_EQ(single[i].quality, calcCornerQuality(image, single[i].y, single[i].x));
        EXPECT_FALSE(single[i].flowQuality.tracked);
    }

    // The second call continues from 40 plus the first call's count, and also returns the whole
    // eigenvalue map.
    const auto [mapped, map] = detectFeaturesAndCorners(nextId, *detector, image);
    cv::Mat_<float> expectedMap;
    cv::cornerMinEigenVal(image, expectedMap, 6, 3, cv::BORDER_REFLECT_101);
    // The returned map must equal OpenCV's map exactly.
    EXPECT_EQ(cv::norm(map, expectedMap, cv::NORM_INF), 0.0);
    ASSERT_EQ(mapped.size(), keypoints.size());
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        EXPECT_EQ(mapped[i].id, 40u + keypoints.size() + i);
        // Here quality is read from the map at the rounded pixel, clamped into the image.
        const int r = std::clamp(int(std::round(mapped[i].y)), 0, image.rows - 1);
        const int c = std::clamp(int(std::round(mapped[i].x)), 0, image.cols - 1);
        EXPECT_EQ(mapped[i].quality, map(r, c));
    }
    // After both calls OpenCL is reported as not in use.
    EXPECT_FALSE(cv::ocl::useOpenCL());
}

} // namespace
} // namespace corners
