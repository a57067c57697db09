/*
 * Checks the image preprocessing steps: sRGB decoding, weighted gray conversion,
 * difference-of-Gaussians edge boosting, clamping, abnormal-value detection and tiled
 * contrast-limited histogram equalisation. It also checks preprocessInputImageForPrecalc, which
 * runs these steps in sequence and turns a float frame into an 8-bit image. Most checks compare
 * against plain whole-image references built here: dogOfWholeImage for the boost, plainClahe for
 * the equalisation and plainDetectionImage for the whole chain. That chain decodes, converts to
 * gray, boosts, clamps to [0, 1], equalises and scales by 255. randomFrame and levelsImage take
 * explicit seeds, and many checks demand bit-identical results, so tall, odd-sized and repeated
 * frames must match exactly.
 */
#include "wn/math/ImagePreprocessing.h"
#include "wn/math/detail/Clahe.h"

#include <testsupport/FailureText.h>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace wn::math {
namespace {

TEST(SRgbToLinear, DecodesEachChannel)
{
    cv::Mat_<cv::Vec3f> in(1, 2);
    // 0.04045 sits exactly on the threshold and must take the linear branch, 0.04045 / 12.92; 1.0
    // and 0.0 cover both ends.
    in(0, 0) = cv::Vec3f(0.04045f, 1.0f, 0.0f);
    in(0, 1) = cv::Vec3f(0.5f, 0.01f, 0.2f);
    cv::Mat_<cv::Vec3f> out;
    sRgbToLinear(in, out);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_FLOAT_EQ(out(0, 0)[0], 0.04045f / 12.92f);
    EXPECT_NEAR(out(0, 0)[1], 1.0f, 1e-6f);
    EXPECT_EQ(out(0, 0)[2], 0.0f);
    // 0.5 takes the power branch: ((0.5 + 0.055) / 1.055)^2.4 ≈ 0.21404; likewise 0.2 gives ≈
    // 0.03310.
    EXPECT_NEAR(out(0, 1)[0], 0.21404114f, 1e-6f);
    EXPECT_FLOAT_EQ(out(0, 1)[1], 0.01f / 12.92f);
    EXPECT_NEAR(out(0, 1)[2], 0.03310476f, 1e-6f);

    // Same Mat as input and output: the in-place result must equal the separately written one.
    sRgbToLinear(in, in);
    EXPECT_EQ(cv::norm(in, out, cv::NORM_INF), 0.0) << "in place";
}

TEST(SRgbToLinear, EveryRowOfALargeFrameIsDecoded)
{
    // Enough rows to be split over the worker pool; each value against the standard decoding.
    cv::Mat_<cv::Vec3f> in(301, 40);
    cv::randu(in, cv::Scalar::all(0.0), cv::Scalar::all(1.0));
    cv::Mat_<cv::Vec3f> out(5, 5); // a different size is replaced
    sRgbToLinear(in, out);
    ASSERT_EQ(out.size(), in.size());
    for (int y = 0; y < in.rows; ++y) {
        for (int x = 0; x < in.cols; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double v = in(y, x)[c];
                // Reference decoding in double precision: linear up to and including 0.04045,
                // power 2.4 above it.
                const double expected = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
                ASSERT_NEAR(out(y, x)[c], expected, 1e-6) << y << "," << x << "," << c;
            }
        }
    }
}

TEST(RgbToGrayLinear, WeightsTheChannels)
{
    cv::Mat_<cv::Vec3f> in(1, 4);
    in(0, 0) = cv::Vec3f(1, 0, 0);
    in(0, 1) = cv::Vec3f(0, 1, 0);
    in(0, 2) = cv::Vec3f(0, 0, 1);
    in(0, 3) = cv::Vec3f(0.2f, 0.4f, 0.6f);
    cv::Mat_<float> out;
    rgbToGrayLinear(in, out);
    // A pure red, green or blue pixel yields that channel's weight alone.
    EXPECT_FLOAT_EQ(out(0, 0), 0.212656f);
    EXPECT_FLOAT_EQ(out(0, 1), 0.715158f);
    EXPECT_FLOAT_EQ(out(0, 2), 0.072186f);
    EXPECT_NEAR(out(0, 3), 0.2f * 0.212656f + 0.4f * 0.715158f + 0.6f * 0.072186f, 1e-6f);
}

TEST(EnhanceContrastWithDog, BoostsEdgesAndKeepsFlatAreas)
{
    cv::Mat_<float> step(40, 60, 0.25f);
    // Vertical step edge at column 30: 0.25 to the left, 0.75 from there on.
    step.colRange(30, 60).setTo(0.75f);
    for (bool blurFirst : {true, false}) {
        cv::Mat_<float> out;
        enhanceContrastWithDog(step, out, 10.0f, blurFirst);
        // Columns 2 and 57 are far enough from the edge that both blurs see a flat area, their
        // difference is 0 and the input value survives.
        EXPECT_NEAR(out(20, 2), 0.25f, 1e-6f);
        EXPECT_NEAR(out(20, 57), 0.75f, 1e-6f);
        // Next to the edge, the narrow blur minus the wide one is negative on the dark side and
        // positive on the bright side.
        EXPECT_LT(out(20, 28), 0.2f) << "dark side of the edge darkened";
        EXPECT_GT(out(20, 31), 0.8f) << "bright side of the edge brightened";
    }
    cv::Mat_<float> flat(20, 20, 0.4f), out;
    enhanceContrastWithDog(flat, out, 10.0f, true);
    // A constant image has equal blurs everywhere, and the 3x3 pre-blur of a constant is the same
    // constant, so it comes back unchanged.
    EXPECT_NEAR(cv::norm(out - 0.4f, cv::NORM_INF), 0.0, 1e-6);
}

// base + 10 · (b1 - b2) per pixel, every blur taken over the whole untouched image.
cv::Mat_<float> dogOfWholeImage(cv::Mat_<float> const& original, bool blurFirst)
{
    // base starts as a copy so that, without blurFirst, the difference is added to the untouched
    // input.
    cv::Mat_<float> base = original.clone(), b1, b2;
    if (blurFirst) {
        // Sigma 0 lets OpenCV derive each Gaussian's sigma from its kernel size.
        cv::GaussianBlur(original, base, cv::Size(3, 3), 0);
    }
    cv::GaussianBlur(original, b1, cv::Size(5, 5), 0);
    // The wide blur is taken of the narrow result, not of the original, so b2 is the 5x5 blur
    // blurred again by 11x11.
    cv::GaussianBlur(b1, b2, cv::Size(11, 11), 0);
    cv::Mat_<float> expected(original.size());
    for (int y = 0; y < expected.rows; ++y) {
        for (int x = 0; x < expected.cols; ++x) {
            expected(y, x) = base(y, x) + 10.0f * (b1(y, x) - b2(y, x));
        }
    }
    return expected;
}

TEST(EnhanceContrastWithDog, MatchesTheBlurFormulaAndLeavesTheInputAlone)
{
    cv::Mat_<float> in(64, 64);
    cv::randu(in, 0.0f, 1.0f);
    // A deep copy, so any write into in shows up in the second check.
    const cv::Mat_<float> original = in.clone();
    for (bool blurFirst : {true, false}) {
        const cv::Mat_<float> expected = dogOfWholeImage(original, blurFirst);

        cv::Mat_<float> out;
        enhanceContrastWithDog(in, out, 10.0f, blurFirst);
        // A tolerance of 1e-6 here; the tall test below demands exact equality.
        EXPECT_LE(cv::norm(out, expected, cv::NORM_INF), 1e-6) << blurFirst;
        EXPECT_EQ(cv::norm(in, original, cv::NORM_INF), 0.0) << blurFirst;
    }
}

TEST(EnhanceContrastWithDog, TallImagesMatchTheWholeImageBlursAlsoInPlace)
{
    // Tall enough to be blurred in several bands of rows: a band that sees its neighbours' rows as
    // border, or reads rows another band has already overwritten, differs from the whole-image blurs.
    cv::Mat_<float> original(1100, 70);
    cv::randu(original, 0.0f, 1.0f);
    for (bool blurFirst : {true, false}) {
        const cv::Mat_<float> expected = dogOfWholeImage(original, blurFirst);

        cv::Mat_<float> out;
        enhanceContrastWithDog(original, out, 10.0f, blurFirst);
        EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0) << blurFirst;
        cv::Mat_<float> inPlace = original.clone();
        // Input and output share one buffer, yet the result must still equal the whole-image
        // reference bit for bit.
        enhanceContrastWithDog(inPlace, inPlace, 10.0f, blurFirst);
        EXPECT_EQ(cv::norm(inPlace, expected, cv::NORM_INF), 0.0) << blurFirst;
    }
}

TEST(RgbToGrayLinear, TallImagesMatchOpenCvsTransform)
{
    cv::Mat_<cv::Vec3f> in(1100, 50);
    cv::randu(in, cv::Scalar::all(0.0), cv::Scalar::all(1.0));
    cv::Mat_<float> expected;
    // The weights as a 1x3 matrix make cv::transform produce one channel, the weighted sum of the
    // three.
    const cv::Mat_<float> weights = (cv::Mat_<float>(1, 3) << 0.212656f, 0.715158f, 0.072186f);
    cv::transform(in, expected, weights);
    cv::Mat_<float> out;
    rgbToGrayLinear(in, out);
    // Exact equality over 1100 rows, not just closeness.
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0);
}

TEST(Truncate, ClampsToTheUnitRange)
{
    const cv::Mat_<float> in = (cv::Mat_<float>(1, 6) << -3.0f, 0.0f, 0.5f, 1.0f, 7.0f, NAN);
    cv::Mat_<float> out;
    truncate(in, out);
    EXPECT_EQ(out(0, 0), 0.0f);
    EXPECT_EQ(out(0, 1), 0.0f);
    EXPECT_EQ(out(0, 2), 0.5f);
    EXPECT_EQ(out(0, 3), 1.0f);
    EXPECT_EQ(out(0, 4), 1.0f);
    // NaN passes through truncate, unlike in the equalisation below, where it counts as 0.
    EXPECT_TRUE(std::isnan(out(0, 5)));
}

TEST(ContainsAbnormalValues, OutsideTheUnitRangeButNotNaN)
{
    struct Case {
        float value;
        bool abnormal;
    };
    // Both ends and -0 count as normal, and so does NaN; anything beyond the ends, infinities
    // included, is abnormal.
    for (Case c : {Case{0.5f, false}, Case{0.0f, false}, Case{1.0f, false}, Case{-0.0f, false}, Case{1.0001f, true},
                   Case{-0.0001f, true}, Case{NAN, false}, Case{INFINITY, true}, Case{-INFINITY, true}}) {
        cv::Mat_<cv::Vec3f> image(3, 3, cv::Vec3f(0.2f, 0.3f, 0.4f));
        // Only the third channel of one pixel in the last row differs, so the check has to reach
        // every channel of every pixel.
        image(2, 1)[2] = c.value;
        EXPECT_EQ(containsAbnormalValues(image), c.abnormal) << c.value;
    }
    // An empty image has nothing abnormal.
    EXPECT_FALSE(containsAbnormalValues(cv::Mat_<cv::Vec3f>()));
}

TEST(ClaheGrid, TilesAndClipCount)
{
    struct Case {
        int rows, cols;
        int tilesY, tilesX, tileHeight, tileWidth, clip;
    };
    // Expected values follow plainClahe's formulas: tiles = max(1, size / 90), tile size =
    // ceil(size / tiles), clip = max(1, trunc(w · h · 3 / 3333)). For 1080x1920: 12 and 21 tiles,
    // ceil(1920 / 21) = 92 wide, 92 · 90 · 3 / 3333 ≈ 7.45 gives clip 7. For 32x32, 0.92 is raised
    // to 1. For 181 rows, 2 tiles of ceil(181 / 2) = 91.
    for (Case c : {Case{1080, 1920, 12, 21, 90, 92, 7}, Case{100, 100, 1, 1, 100, 100, 9},
                   Case{32, 32, 1, 1, 32, 32, 1}, Case{181, 95, 2, 1, 91, 95, 7}}) {
        const detail::ClaheGrid grid = detail::claheGrid(c.rows, c.cols, 3.0, 90, 90, 3333);
        EXPECT_EQ(grid.tilesY, c.tilesY) << c.rows << "x" << c.cols;
        EXPECT_EQ(grid.tilesX, c.tilesX) << c.rows << "x" << c.cols;
        EXPECT_EQ(grid.tileHeight, c.tileHeight) << c.rows << "x" << c.cols;
        EXPECT_EQ(grid.tileWidth, c.tileWidth) << c.rows << "x" << c.cols;
        EXPECT_EQ(grid.clip, c.clip) << c.rows << "x" << c.cols;
    }
}

TEST(ClaheHistogram, ClipsAtTheLimitAndSpreadsTheExcessEvenlyThenInSteps)
{
    constexpr int BINS = 3333;
    std::vector<std::int32_t> histogram(BINS, 0);
    histogram[100] = 17; // clip 10: excess 7
    detail::clipHistogram(histogram.data(), BINS, 10);
    std::vector<std::int32_t> expected(BINS, 0);
    expected[100] = 10;
    // With excess 7 and no whole share per bin, the step is 3333 / 7 = 476, starting at 476 / 2 =
    // 238, which yields exactly these seven bins.
    for (int bin : {238, 714, 1190, 1666, 2142, 2618, 3094}) {
        expected[std::size_t(bin)] += 1;
    }
    EXPECT_EQ(histogram, expected);

    // excess 2000 < bins: step 1 puts one unit on every bin, 3333 units in all.
    std::vector<std::int32_t> large(BINS, 0);
    large[5] = 2009;
    detail::clipHistogram(large.data(), BINS, 9);
    // Bin 5 ends at its clip of 9 plus the one unit that step 1, starting at bin 0, puts on every
    // bin.
    EXPECT_EQ(large[5], 10);
    EXPECT_EQ(std::accumulate(large.begin(), large.end(), 0), 9 + BINS);

    // excess 7000: two units everywhere, the remainder 334 every 9th bin from 4.
    std::vector<std::int32_t> many(BINS, 0);
    many[0] = 7001;
    detail::clipHistogram(many.data(), BINS, 1);
    // 7000 / 3333 = 2 whole units, remainder 334, step 3333 / 334 = 9 starting at 4: bin 0 holds 1
    // + 2, bins 4 and 13 get the extra unit, bin 5 only the 2.
    EXPECT_EQ(many[0], 3);
    EXPECT_EQ(many[4], 3);
    EXPECT_EQ(many[13], 3);
    EXPECT_EQ(many[5], 2);
}

TEST(ClaheHistogram, CumulativeWithoutTheFirstNonEmptyStep)
{
    std::vector<std::int32_t> h = {0, 0, 3, 2, 0, 4, 1};
    detail::accumulateHistogram(h.data(), int(h.size()));
    // The first non-empty bin (index 2) becomes 0 and the next keeps its own count, so the 3 drops
    // out: 2, 0 + 2, 4 + 2, 1 + 6.
    EXPECT_EQ(h, (std::vector<std::int32_t>{0, 0, 0, 2, 2, 6, 7}));

    std::vector<std::int32_t> empty(5, 0);
    detail::accumulateHistogram(empty.data(), 5);
    // Without any count nothing changes.
    EXPECT_EQ(empty, std::vector<std::int32_t>(5, 0));

    std::vector<std::int32_t> lastOnly = {0, 0, 0, 5};
    detail::accumulateHistogram(lastOnly.data(), 4);
    // When the only non-empty bin is the last, it is zeroed and everything ends at 0.
    EXPECT_EQ(lastOnly, (std::vector<std::int32_t>{0, 0, 0, 0}));
}

TEST(EqualizeHistWithClahe, SmallImagesPassThroughSharingPixels)
{
    // cv::Size is width by height: 1000x31 has 31 rows and 31x1000 has 31 columns. Below 32 in
    // either direction the image passes through, with out sharing in's buffer rather than holding
    // a copy.
    for (cv::Size size : {cv::Size(1000, 31), cv::Size(31, 1000), cv::Size(0, 0)}) {
        cv::Mat_<float> in(size, 0.3f);
        cv::Mat_<float> out;
        equalizeHistWithClahe(in, out, 3.0, 90, 90, 3333);
        EXPECT_EQ(out.data, in.data);
        EXPECT_EQ(out.size(), in.size());
    }
}

// A tile below one pixel would divide by zero and a bin count outside 2..65536 would index past the
// histograms or the 16-bit quantisation: both are refused, whatever the image size.
TEST(EqualizeHistWithClahe, RefusesTilesBelowOnePixelAndBinCountsOutsideTheRange)
{
    struct Case {
        int tileWidth, tileHeight, bins;
        const char* condition;
    };
    const std::vector<Case> refused = {
        {0, 90, 3333, "tileWidth >= 1 && tileHeight >= 1"},  {90, 0, 3333, "tileWidth >= 1 && tileHeight >= 1"},
        {-4, 90, 3333, "tileWidth >= 1 && tileHeight >= 1"}, {90, 90, 1, "bins >= 2 && bins <= 65536"},
        {90, 90, 0, "bins >= 2 && bins <= 65536"},           {90, 90, 65537, "bins >= 2 && bins <= 65536"},
    };
    // 8x8 is below the pass-through size, so the argument checks must come before that shortcut.
    for (cv::Size size : {cv::Size(40, 40), cv::Size(8, 8)}) {
        const cv::Mat_<float> in(size, 0.5f);
        for (const Case& c : refused) {
            cv::Mat_<float> out;
            // The text captured by testsupport::failureText must name the violated condition, and
            // out must stay empty.
            const std::string text = testsupport::failureText(
                [&] { equalizeHistWithClahe(in, out, 3.0, c.tileWidth, c.tileHeight, c.bins); });
            EXPECT_NE(text.find(c.condition), std::string::npos) << text;
            EXPECT_TRUE(out.empty());
        }
    }
    const cv::Mat_<float> in(40, 40, 0.5f);
    cv::Mat_<float> out;
    // The limits themselves are accepted: 2 and 65536 bins and a 1x1 tile.
    EXPECT_NO_THROW(equalizeHistWithClahe(in, out, 3.0, 40, 40, 2));
    EXPECT_NO_THROW(equalizeHistWithClahe(in, out, 3.0, 40, 40, 65536));
    EXPECT_NO_THROW(equalizeHistWithClahe(in, out, 3.0, 1, 1, 16));
}

TEST(EqualizeHistWithClahe, ConstantImageMapsToOneValue)
{
    cv::Mat_<float> in(100, 100, 0.6f), out;
    equalizeHistWithClahe(in, out, 3.0, 90, 90, 3333);
    double lo = 0, hi = 0;
    cv::minMaxLoc(out, &lo, &hi);
    // All pixels share one bin in one tile, so they read the same table entry: a single value
    // within [0, 1].
    EXPECT_EQ(lo, hi);
    EXPECT_GE(lo, 0.0);
    EXPECT_LE(lo, 1.0);
}

// Levels and their pixel counts; the image is filled level after level in row-major order and
// then shuffled, so one tile sees exactly these counts.
cv::Mat_<float> levelsImage(int rows, int cols, std::vector<std::pair<int, int>> const& levelCounts, int bins,
                            unsigned seed)
{
    std::vector<float> pixels;
    for (auto [level, count] : levelCounts) {
        // Each level is stored as level / (bins - 1), which the quantisation by bins - 1 maps back
        // to that same bin.
        pixels.insert(pixels.end(), std::size_t(count), float(level) / float(bins - 1));
    }
    // The counts must fill the image exactly.
    EXPECT_EQ(pixels.size(), std::size_t(rows * cols));
    std::shuffle(pixels.begin(), pixels.end(), std::mt19937(seed));
    // A Mat built over the vector's data does not own it, so clone copies the pixels before the
    // vector goes away.
    return cv::Mat_<float>(rows, cols, pixels.data()).clone();
}

TEST(EqualizeHistWithClahe, OneTileWithoutClippingIsTheShiftedDistribution)
{
    // 40x40 pixels, one tile, four levels; a clip limit this high clips nothing.
    constexpr int BINS = 16;
    const std::vector<std::pair<int, int>> levels = {{3, 100}, {5, 300}, {9, 600}, {14, 600}};
    const cv::Mat_<float> in = levelsImage(40, 40, levels, BINS, 1);
    cv::Mat_<float> out;
    // Tiles of 90 on a 40x40 image give one tile of 40x40; the clip 40 · 40 · 1000 / 16 = 100000
    // is above any count.
    equalizeHistWithClahe(in, out, 1000.0, 90, 90, BINS);
    // The first non-empty bin counts as nothing: (cumulative - 100) / (1600 - 100).
    const std::map<int, float> expected = {{3, 0.0f}, {5, 300.0f / 1500}, {9, 900.0f / 1500}, {14, 1.0f}};
    for (int y = 0; y < in.rows; ++y) {
        for (int x = 0; x < in.cols; ++x) {
            // Recovers the level by undoing levelsImage's division.
            const int level = int(std::lround(in(y, x) * (BINS - 1)));
            ASSERT_FLOAT_EQ(out(y, x), expected.at(level)) << y << "," << x;
        }
    }
}

TEST(EqualizeHistWithClahe, BlendsNeighbouringTilesBetweenTheirCentres)
{
    // 64x64 in 2x2 tiles of 32 holding levels 1, 4 and 6 in their own proportions, so that level 4
    // maps to b / (b + c) in each tile (level 1 is the first non-empty step and counts as nothing).
    constexpr int BINS = 8;
    // COUNTS[ty][tx] holds the pixel counts of levels 1, 4 and 6; each tile sums to 1024 = 32 ·
    // 32.
    constexpr int COUNTS[2][2][3] = {{{100, 200, 724}, {300, 500, 224}}, {{50, 900, 74}, {400, 100, 524}}};
    // Points are (x, y): the four tile centres, the halfway points between them and two quarter
    // points.
    const std::vector<cv::Point> probes = {{16, 16}, {48, 16}, {16, 48}, {48, 48}, {16, 32}, {32, 16},
                                           {48, 32}, {32, 48}, {32, 32}, {16, 24}, {40, 16}};
    const float level4 = 4.0f / (BINS - 1);
    cv::Mat_<float> in(64, 64);
    float table[2][2];
    for (int ty = 0; ty < 2; ++ty) {
        for (int tx = 0; tx < 2; ++tx) {
            auto const& n = COUNTS[ty][tx];
            cv::Mat_<float> tile = levelsImage(32, 32, {{1, n[0]}, {4, n[1]}, {6, n[2]}}, BINS, unsigned(ty * 2 + tx));
            // Put level-4 pixels under the probes of this tile by swapping (the counts stay).
            for (cv::Point probe : probes) {
                const cv::Point local = probe - cv::Point(tx * 32, ty * 32);
                // Skips probes outside this tile and probes already at level 4.
                if (local.x < 0 || local.y < 0 || local.x >= 32 || local.y >= 32 || tile(local) == level4) {
                    continue;
                }
                // Finds a level-4 pixel that is not itself a probe and swaps it under the probe.
                for (int k = 0; k < 1024; ++k) {
                    const cv::Point other(k % 32, k / 32);
                    const bool isProbe =
                        std::find(probes.begin(), probes.end(), other + cv::Point(tx * 32, ty * 32)) != probes.end();
                    if (tile(other) == level4 && !isProbe) {
                        std::swap(tile(other), tile(local));
                        break;
                    }
                }
            }
            tile.copyTo(in(cv::Rect(tx * 32, ty * 32, 32, 32)));
            // Level 4's table value: cumulative count n[1] over the total n[1] + n[2], since level
            // 1's count is zeroed.
            table[ty][tx] = float(n[1]) / float(n[1] + n[2]);
        }
    }
    cv::Mat_<float> out;
    // Tiles of 32 give a 2x2 grid. With f = i / 32 - 0.5, positions 16 and 48 are tile centres
    // (weight 0) and 32 lies halfway between them (weight 0.5).
    equalizeHistWithClahe(in, out, 1000.0, 32, 32, BINS);

    auto half = [](float a, float b) { return 0.5f * a + 0.5f * b; };
    // Tile centres read their own table; halfway between centres the tables are blended.
    EXPECT_FLOAT_EQ(out(16, 16), table[0][0]);
    EXPECT_FLOAT_EQ(out(16, 48), table[0][1]);
    EXPECT_FLOAT_EQ(out(48, 16), table[1][0]);
    EXPECT_FLOAT_EQ(out(48, 48), table[1][1]);
    EXPECT_FLOAT_EQ(out(16, 32), half(table[0][0], table[0][1]));
    EXPECT_FLOAT_EQ(out(32, 16), half(table[0][0], table[1][0]));
    EXPECT_FLOAT_EQ(out(32, 48), half(table[0][1], table[1][1]));
    EXPECT_FLOAT_EQ(out(48, 32), half(table[1][0], table[1][1]));
    EXPECT_FLOAT_EQ(out(32, 32), half(half(table[0][0], table[0][1]), half(table[1][0], table[1][1])));
    // A quarter of the way down from the top centres, three quarters across from the left ones.
    EXPECT_FLOAT_EQ(out(24, 16), 0.75f * table[0][0] + 0.25f * table[1][0]);
    EXPECT_FLOAT_EQ(out(16, 40), 0.25f * table[0][0] + 0.75f * table[0][1]);
    // Level 1 is 0 and level 6 is 1 in every tile, so everywhere.
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (in(y, x) < level4) {
                ASSERT_EQ(out(y, x), 0.0f);
            } else if (in(y, x) > level4) {
                ASSERT_EQ(out(y, x), 1.0f);
            }
        }
    }
}

TEST(EqualizeHistWithClahe, ValuesOutsideTheUnitRangeCountAsItsEnds)
{
    cv::Mat_<float> in(40, 40, 0.5f);
    // Top half at 7, one pixel at -2 and one NaN. The expected image is the clamped copy with the
    // NaN set to 0.
    in.rowRange(0, 20).setTo(7.0f);
    in(30, 30) = -2.0f;
    in(31, 31) = NAN;
    cv::Mat_<float> clamped;
    truncate(in, clamped);
    cv::Mat_<float> out, expected;
    equalizeHistWithClahe(in, out, 3.0, 90, 90, 3333);
    // NaN must equalise exactly like 0.
    clamped(31, 31) = 0.0f;
    equalizeHistWithClahe(clamped, expected, 3.0, 90, 90, 3333);
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0);
}

TEST(EqualizeHistWithClahe, FullFrameStaysInTheUnitRangeAndKeepsOrderWithinATile)
{
    // 1080x1920 with tiles of 90 is the 12 by 21 grid checked in ClaheGrid.
    cv::Mat_<float> in(1080, 1920);
    cv::randu(in, 0.0f, 1.0f);
    cv::Mat_<float> out;
    equalizeHistWithClahe(in, out, 3.0, 90, 90, 3333);
    ASSERT_EQ(out.size(), in.size());
    double lo = 0, hi = 0;
    cv::minMaxLoc(out, &lo, &hi);
    EXPECT_GE(lo, 0.0);
    EXPECT_LE(hi, 1.0);
    // Near a tile centre every pixel reads the same table, which is non-decreasing.
    std::vector<std::pair<float, float>> pairs;
    // Rows and columns 40 to 49 lie around the first tile's centre at 45.
    for (int y = 40; y < 50; ++y) {
        for (int x = 40; x < 50; ++x) {
            pairs.emplace_back(in(y, x), out(y, x));
        }
    }
    // Sorted by input value, the outputs must then not decrease, within 1e-6.
    std::sort(pairs.begin(), pairs.end());
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        EXPECT_LE(pairs[i - 1].second, pairs[i].second + 1e-6f);
    }
}

TEST(PreprocessInputImageForPrecalc, ModesMeetInOneGrayPipeline)
{
    cv::Mat_<cv::Vec3f> srgb(120, 160);
    cv::randu(srgb, cv::Scalar::all(0.0), cv::Scalar::all(1.0));
    cv::Mat_<cv::Vec3f> linear;
    sRgbToLinear(srgb, linear);

    // An sRGB frame and its decoded linear version must give identical bytes, as must the gray
    // image computed from that linear version.
    const cv::Mat_<uchar> fromSrgb = preprocessInputImageForPrecalc(srgb, ImageInputMode::SRGB);
    const cv::Mat_<uchar> fromLinear = preprocessInputImageForPrecalc(linear, ImageInputMode::LINEAR_RGB);
    ASSERT_EQ(fromSrgb.size(), cv::Size(160, 120));
    EXPECT_EQ(cv::norm(fromSrgb, fromLinear, cv::NORM_INF), 0.0);

    cv::Mat_<float> gray;
    rgbToGrayLinear(linear, gray);
    const cv::Mat_<uchar> fromGray = preprocessInputImageForPrecalc(gray, ImageInputMode::GRAYSCALE);
    EXPECT_EQ(cv::norm(fromGray, fromLinear, cv::NORM_INF), 0.0);

    // A mode value outside the enumeration yields an empty result.
    EXPECT_TRUE(preprocessInputImageForPrecalc(srgb, ImageInputMode(7)).empty());
}

TEST(PreprocessInputImageForPrecalc, LeavesTheCallersImageUnchangedInEveryMode)
{
    cv::Mat_<cv::Vec3f> colour(64, 64);
    cv::randu(colour, cv::Scalar::all(0.0), cv::Scalar::all(1.0));
    cv::Mat_<float> gray(64, 64);
    cv::randu(gray, 0.0f, 1.0f);
    // Each pair holds a header sharing the buffer of colour or gray, so any write by the call
    // shows up against the clone.
    for (auto [mode, image] : {std::pair<ImageInputMode, cv::Mat>{ImageInputMode::LINEAR_RGB, colour},
                               {ImageInputMode::SRGB, colour},
                               {ImageInputMode::GRAYSCALE, gray}}) {
        const cv::Mat original = image.clone();
        const cv::Mat_<uchar> result = preprocessInputImageForPrecalc(image, mode);
        ASSERT_EQ(result.size(), image.size());
        // Freshly allocated Mats are continuous, so total · elemSize covers every pixel byte.
        const std::size_t bytes = image.total() * image.elemSize();
        EXPECT_EQ(std::memcmp(image.data, original.data, bytes), 0) << int(mode);
    }
}

// The detection image computed step by step on whole images, each step in its plainest form:
// OpenCV's transform and blurs, the clamp by thresholds, the equalisation in plain loops and
// OpenCV's 8-bit conversion.
cv::Mat_<float> plainClahe(cv::Mat_<float> const& in)
{
    constexpr int BINS = 3333;
    const int rows = in.rows, cols = in.cols;
    // Mirrors the pass-through of small images: the input itself is returned.
    if (rows < 32 || cols < 32) {
        return in;
    }
    // Grid as ClaheGrid expects. E.g. 641 wide, 359 high: 3 tiles of ceil(359 / 3) = 120 rows, 7
    // of ceil(641 / 7) = 92 columns, clip trunc(92 · 120 · 3 / 3333) = 9.
    const int tilesY = std::max(1, rows / 90), tilesX = std::max(1, cols / 90);
    const int th = (rows + tilesY - 1) / tilesY, tw = (cols + tilesX - 1) / tilesX;
    const int clip = std::max(1, int(std::trunc(double(tw) * (double(th) * 3.0) / BINS)));
    cv::Mat q;
    // Quantises to 0..3332 with rounding; convertTo saturates, so negatives become 0 and values
    // above 1 exceed 3332, hence the min with BINS - 1 wherever q is read.
    in.convertTo(q, CV_16U, BINS - 1);
    std::vector<std::vector<float>> lookup(std::size_t(tilesY * tilesX)); // [tile row · tilesX + tile column]
    for (int ty = 0; ty < tilesY; ++ty) {
        for (int tx = 0; tx < tilesX; ++tx) {
            std::vector<long> h(BINS, 0);
            // Tile ty covers rows from ty · th, cut at the image end; with rounded-up tile sizes
            // the last tile can be shorter (359 rows: 120, 120, 119).
            for (int y = ty * th; y < std::min((ty + 1) * th, rows); ++y) {
                for (int x = tx * tw; x < std::min((tx + 1) * tw, cols); ++x) {
                    ++h[std::min<std::size_t>(q.at<std::uint16_t>(y, x), BINS - 1)];
                }
            }
            // Cuts every count to clip and sums what was cut.
            long excess = 0;
            for (long& count : h) {
                excess += std::max(0L, count - clip);
                count = std::min<long>(count, clip);
            }
            // Whole shares go to every bin, then the remainder r one unit every step bins,
            // starting at step / 2.
            for (long& count : h) {
                count += excess / BINS;
            }
            if (const long r = excess % BINS; r > 0) {
                const long step = BINS / r;
                for (long i = step / 2; i < BINS; i += step) {
                    ++h[std::size_t(i)];
                }
            }
            // The first non-empty bin is zeroed. The running sum starts two bins after it, because
            // the next bin plus that zero is already its own count.
            const auto first = std::find_if(h.begin(), h.end(), [](long count) { return count != 0; });
            if (first != h.end()) {
                *first = 0;
                for (auto k = first + 2; k < h.end(); ++k) {
                    *k += k[-1];
                }
            }
            std::vector<float>& table = lookup[std::size_t(ty * tilesX + tx)];
            // Normalised by the last cumulative value; if that is 0, the table is the identity k /
            // (BINS - 1).
            for (int k = 0; k < BINS; ++k) {
                table.push_back(h.back() == 0 ? float(k) / float(BINS - 1)
                                              : float(h[std::size_t(k)]) / float(h.back()));
            }
        }
    }
    // f is the pixel's distance in tiles from the first tile centre. Floor and ceiling, clamped to
    // the grid, pick two tiles, and f - first is their blend weight, 0 before the first centre.
    // E.g. th = 90: y = 0 gives f = -0.5, tiles 0 and 0, weight 0; y = 90 gives f = 0.5, tiles 0
    // and 1, weight 0.5.
    auto position = [](int i, int size, int tiles) {
        const float f = float(i) * (1.0f / float(size)) - 0.5f;
        const int first = std::clamp(int(std::floor(f)), 0, tiles - 1);
        return std::tuple(first, std::clamp(int(std::ceil(f)), 0, tiles - 1), std::max(0.0f, f - float(first)));
    };
    // Returns a exactly at weight 0, so pixels at a tile centre read their table without rounding.
    auto mix = [](float a, float b, float w) { return w == 0.0f ? a : (1.0f - w) * a + w * b; };
    cv::Mat_<float> out(rows, cols);
    for (int y = 0; y < rows; ++y) {
        const auto [y0, y1, wy] = position(y, th, tilesY);
        for (int x = 0; x < cols; ++x) {
            const auto [x0, x1, wx] = position(x, tw, tilesX);
            const std::size_t v = std::min<std::size_t>(q.at<std::uint16_t>(y, x), BINS - 1);
            auto at = [&](int ty, int tx) { return lookup[std::size_t(ty * tilesX + tx)][v]; };
            // Bilinear blend of the four neighbouring tables at the pixel's own bin: across first,
            // then down.
            out(y, x) = mix(mix(at(y0, x0), at(y0, x1), wx), mix(at(y1, x0), at(y1, x1), wx), wy);
        }
    }
    return out;
}

// Reference for the whole chain on whole images: gray conversion, DoG boost with 3x3 pre-blur and
// gain 10, clamp to [0, 1], plainClahe, then ×255 to 8 bits.
cv::Mat_<uchar> plainDetectionImage(cv::Mat const& image, ImageInputMode mode)
{
    cv::Mat_<float> gray;
    if (mode == ImageInputMode::GRAYSCALE) {
        // Gray input is used as it is, without a copy.
        gray = image;
    } else {
        // Colour input is cloned, so the in-place decode below leaves the caller's frame alone.
        cv::Mat_<cv::Vec3f> linear = image.clone();
        if (mode == ImageInputMode::SRGB) {
            for (cv::Vec3f& pixel : linear) {
                for (int c = 0; c < 3; ++c) {
                    const float v = pixel[c];
                    // The sRGB decode with reciprocals as multipliers: 1 / 12.92 = 0.07739938, 1 /
                    // 1.055 = 0.94786733, 0.055 / 1.055 = 0.0521327.
                    pixel[c] = v <= 0.04045f ? v * 0.07739938f : std::pow(v * 0.94786733f + 0.0521327f, 2.4f);
                }
            }
        }
        // The coefficients wrapped as a 1x3 matrix for cv::transform; the const_cast only
        // satisfies the non-const pointer of the Mat constructor, and the matrix is only read.
        cv::transform(linear, gray, cv::Mat_<float>(1, 3, const_cast<float*>(RGB_TO_GRAY_COEFFS.data())));
    }
    const cv::Mat_<float> boosted = dogOfWholeImage(gray, true);
    cv::Mat clamped;
    // Two truncations clamp to [0, 1]. The first caps values above 1. The second, on the negated
    // image, caps -x at 0, which after negating back raises values below 0 to 0.
    cv::threshold(boosted, clamped, 1.0, 0.0, cv::THRESH_TRUNC);
    clamped = -clamped;
    cv::threshold(clamped, clamped, 0.0, 0.0, cv::THRESH_TRUNC);
    clamped = -clamped;
    cv::Mat_<uchar> result;
    // convertTo rounds and saturates to 0..255.
    plainClahe(clamped).convertTo(result, CV_8U, 255.0);
    return result;
}

// Smooth structure at several scales plus pixel noise, with `sharpness` of the noise.
cv::Mat randomFrame(cv::Size size, int channels, double sharpness, std::uint64_t seed)
{
    // Seeded explicitly, so a given seed always gives the same frame.
    cv::RNG rng(seed);
    cv::Mat noise(size, CV_32FC(channels));
    rng.fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(0.0), cv::Scalar::all(1.0));
    cv::Mat smooth;
    // Size(0, 0) makes OpenCV derive the kernel size from sigma 3.
    cv::GaussianBlur(noise, smooth, cv::Size(0, 0), 3.0);
    // Stretches the blurred noise, all channels together, back to span [0, 1].
    cv::normalize(smooth, smooth, 0.0, 1.0, cv::NORM_MINMAX);
    // sharpness 0 gives only smooth structure, 1 only pixel noise.
    cv::Mat frame = (1.0 - sharpness) * smooth + sharpness * noise;
    cv::min(cv::max(frame, 0.0), 1.0, frame);
    return frame;
}

TEST(EqualizeHistWithClahe, EqualsThePlainStepsForAnySize)
{
    for (cv::Size size :
         {cv::Size(32, 32), cv::Size(47, 33), cv::Size(301, 97), cv::Size(200, 179), cv::Size(641, 359)}) {
        // Seeded by area, so each size gets its own frame and every run the same one.
        cv::Mat_<float> in = randomFrame(size, 1, 0.5, std::uint64_t(size.area()));
        in = 1.2f * in - 0.1f; // some values beyond both ends
        cv::Mat_<float> out;
        equalizeHistWithClahe(in, out, 3.0, 90, 90, 3333);
        // Exact equality, also for the values pushed beyond both ends.
        EXPECT_EQ(cv::norm(out, plainClahe(in), cv::NORM_INF), 0.0) << size;
    }
}

TEST(PreprocessInputImageForPrecalc, EqualsThePlainStepsOnWholeImagesForAnySize)
{
    // Odd and tiny sizes, tiles of over 128 rows (200 x 179) and tall frames (150 x 1100).
    const std::vector<cv::Size> sizes = {{1, 1},    {5, 3},    {40, 2},    {200, 31},  {32, 32},    {47, 33},
                                         {95, 181}, {301, 97}, {333, 250}, {200, 179}, {150, 1100}, {641, 359}};
    // One running seed, so each size, mode and sharpness gets a different frame.
    std::uint64_t seed = 1;
    for (cv::Size size : sizes) {
        for (ImageInputMode mode : {ImageInputMode::LINEAR_RGB, ImageInputMode::SRGB, ImageInputMode::GRAYSCALE}) {
            // Gray mode takes one channel, the colour modes three.
            const int channels = mode == ImageInputMode::GRAYSCALE ? 1 : 3;
            for (double sharpness : {0.05, 0.6}) {
                const cv::Mat frame = randomFrame(size, channels, sharpness, seed++);
                const cv::Mat_<uchar> expected = plainDetectionImage(frame, mode);
                const cv::Mat_<uchar> actual = preprocessInputImageForPrecalc(frame, mode);
                ASSERT_EQ(actual.size(), size);
                EXPECT_EQ(cv::norm(actual, expected, cv::NORM_INF), 0.0)
                    << size << " mode " << int(mode) << " sharpness " << sharpness;
            }
        }
    }
}

TEST(PreprocessInputImageForPrecalc, FramesOfFewLevelsEqualThePlainSteps)
{
    // Footage of 8 and 10 bits repeats its values in every frame and row.
    for (double levels : {255.0, 1023.0}) {
        for (ImageInputMode mode : {ImageInputMode::SRGB, ImageInputMode::LINEAR_RGB}) {
            // Rounding through 16 bits with scale levels leaves only multiples of 1 / levels.
            cv::Mat frame = randomFrame(cv::Size(257, 131), 3, 0.4, std::uint64_t(levels));
            frame.convertTo(frame, CV_16U, levels);
            frame.convertTo(frame, CV_32F, 1.0 / levels);
            // The same frame runs twice and must match the reference both times.
            for (int round = 0; round < 2; ++round) {
                EXPECT_EQ(cv::norm(preprocessInputImageForPrecalc(frame, mode), plainDetectionImage(frame, mode),
                                   cv::NORM_INF),
                          0.0)
                    << levels << " mode " << int(mode) << " round " << round;
            }
        }
    }
}

TEST(PreprocessInputImageForPrecalc, FullFrameEqualsThePlainStepsAlsoWhenRepeated)
{
    // A full frame, then a smaller one and the full one again: nothing of one frame may leak into
    // the next.
    const cv::Mat full = randomFrame(cv::Size(1920, 1080), 3, 0.3, 99);
    const cv::Mat small = randomFrame(cv::Size(333, 250), 3, 0.3, 98);
    const cv::Mat_<uchar> expectedFull = plainDetectionImage(full, ImageInputMode::LINEAR_RGB);
    const cv::Mat_<uchar> expectedSmall = plainDetectionImage(small, ImageInputMode::LINEAR_RGB);
    // Full, small, full, small: a result that depends on the previous call's size or content fails
    // here.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(
            cv::norm(preprocessInputImageForPrecalc(full, ImageInputMode::LINEAR_RGB), expectedFull, cv::NORM_INF), 0.0)
            << round;
        EXPECT_EQ(
            cv::norm(preprocessInputImageForPrecalc(small, ImageInputMode::LINEAR_RGB), expectedSmall, cv::NORM_INF),
            0.0)
            << round;
    }
}

} // namespace
} // namespace wn::math
