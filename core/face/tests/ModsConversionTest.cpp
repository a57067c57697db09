// Per-point data carried between face meshes by radial basis interpolation over eleven neighbours.
#include "mw/model/ModsConversion.h"

#include "face_testing/DataFiles.h"
#include "face_testing/MeshContents.h"
#include "face_testing/RecordingProgress.h"
#include "face_testing/Thrown.h"

#include "wn/geo/Geo.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using face_testing::pointsGeo;
using face_testing::randomMods;
using face_testing::RecordingProgress;
using mw::model::ComputedMods;
using mw::model::computeMods;
using mw::model::InterpolationSolver;
using mw::model::ModsList;
using mw::model::PointGroup;

// Neighbour count the solver uses for each target; the tests below compare the solver's output
// with the first N entries of an independently built ordering.
constexpr std::size_t N = InterpolationSolver::NEIGHBOURS;

// A columns × rows grid of the given spacing on the surface z = surface(x, y), shifted by `offset`.
std::vector<glm::vec3> surfaceGrid(int columns, int rows, float spacing, glm::vec2 offset,
                                   std::function<float(float, float)> const& surface)
{
    // Points are stored row by row, so the point in row r and column c has index r * columns + c;
    // the lip test relies on this to pick whole rows by index.
    std::vector<glm::vec3> points;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const float x = offset.x + spacing * static_cast<float>(c);
            const float y = offset.y + spacing * static_cast<float>(r);
            points.push_back({x, y, surface(x, y)});
        }
    }
    return points;
}

// Smooth height of amplitude at most 0.5, so grids built on it are curved but stay close to the
// plane z = 0.
float gentleBump(float x, float y)
{
    return 0.5f * std::sin(0.4f * x) * std::cos(0.3f * y);
}

// The kernel interpolation by its definition: the 3N system with one kernel block per coordinate, solved
// per value by LU, or where it is singular by singular value decomposition (the least-squares solution of
// least norm). `singular` tells which solver ran.
glm::dvec3 kernelInterpolation(std::vector<glm::dvec3> const& p, std::vector<glm::dvec3> const& y, glm::dvec3 const& x,
                                bool* singular = nullptr)
{
    // Row 3i+c and column 3j+c hold phi(p_i, p_j), and every entry linking different coordinates
    // stays zero, so the system splits into three independent n × n kernel systems, one per
    // coordinate. For example, two points 4 apart give phi = exp(-1) ≈ 0.368.
    const int n = static_cast<int>(p.size());
    const auto phi = [](glm::dvec3 const& a, glm::dvec3 const& b) { return std::exp(-0.25 * glm::length(a - b)); };
    cv::Mat_<double> system = cv::Mat_<double>::zeros(3 * n, 3 * n);
    cv::Mat_<double> rhs(3 * n, 1);
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            for (int j = 0; j < n; ++j) {
                system(3 * i + c, 3 * j + c) = phi(p[i], p[j]);
            }
            rhs(3 * i + c) = y[i][c];
        }
    }
    cv::Mat_<double> w;
    // LU reports failure on a singular matrix, for example when two neighbours coincide and give
    // two identical rows; SVD then returns the least-squares weights of least norm.
    const bool solved = cv::solve(system, rhs, w, cv::DECOMP_LU);
    if (!solved) {
        cv::solve(system, rhs, w, cv::DECOMP_SVD);
    }
    if (singular != nullptr) {
        *singular = !solved;
    }
    // The value at x is the sum of phi(x, p_i) times the weights of point i. At x = p_k on a
    // solvable system this returns y_k exactly, which the identical-geometry test relies on.
    glm::dvec3 result(0.0);
    for (int i = 0; i < n; ++i) {
        result += phi(x, p[i]) * glm::dvec3(w(3 * i), w(3 * i + 1), w(3 * i + 2));
    }
    return result;
}

// Eligible source indices sorted nearest first, the larger index first among equal distances.
std::vector<std::size_t> sortedByDistance(std::vector<glm::vec3> const& source, std::vector<std::size_t> eligible,
                                          glm::dvec3 const& x)
{
    // Distances are taken in double after widening the float source points, matching the precision
    // of the target positions passed in.
    const auto distance = [&](std::size_t i) { return glm::length(glm::dvec3(source[i]) - x); };
    // Ties are broken toward the larger index: two points at equal distance with indices 3 and 7
    // come out as 7 before 3.
    std::sort(eligible.begin(), eligible.end(), [&](std::size_t a, std::size_t b) {
        return distance(a) < distance(b) || (distance(a) == distance(b) && a > b);
    });
    return eligible;
}

// Progress sink for calls whose reports the test does not inspect.
const wn::utils::NoProgressCallback NO_PROGRESS;

TEST(ModsConversion, NeighboursAreTheElevenNearestEligibleOnesNearestFirstLargerIndexOnTies)
{
    // Integer points around the targets: many equal distances.
    std::vector<glm::vec3> source;
    // The loop order gives point (x, y, z) the index 10x + 2y + z, so the 50 integer points have
    // many equal distances to the targets.
    for (int x = 0; x < 5; ++x) {
        for (int y = 0; y < 5; ++y) {
            for (int z = 0; z < 2; ++z) {
                source.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
            }
        }
    }
    // Three identical targets differ only in their group membership. The fourth target sits
    // halfway between the two z layers: (1, 3, 0) and (1, 3, 1) both lie 0.5 away, with indices 16
    // and 17, so 17 must come first.
    const std::vector<glm::vec3> targetPoints = {{2, 2, 0}, {2, 2, 0}, {2, 2, 0}, {1, 3, 0.5f}};
    // Source group A: the points with x = 1 (index 2 of them also in B); group B: x = 3 and point 26.
    PointGroup sourceA, sourceB;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i].x == 1) {
            sourceA.insert(i);
        }
        if (source[i].x == 3) {
            sourceB.insert(i);
        }
    }
    // The first point A yields also goes into B, so the groups overlap and the A-takes-precedence
    // rule below is exercised.
    sourceB.insert(*sourceA.begin());
    // Target 0 in A, target 1 in both groups (counts as A), target 2 in B, target 3 in neither.
    const PointGroup targetA = {0, 1};
    const PointGroup targetB = {1, 2};
    const wn::geo::Geo sourceGeo = pointsGeo(source);
    const wn::geo::Geo targetGeo = pointsGeo(targetPoints);
    const ModsList mods = randomMods(source.size(), 1, 1);
    const InterpolationSolver solver(sourceGeo, sourceA, sourceB, targetGeo, targetA, targetB, mods, {}, {});

    // This mirrors the eligibility rule: a source point in both groups counts only as A, because
    // inB requires !inA. A target in A drops the B points, a target in B drops the A points, and a
    // target in neither keeps every point.
    const auto eligibleFor = [&](bool excludeA, bool excludeB) {
        std::vector<std::size_t> eligible;
        for (std::size_t i = 0; i < source.size(); ++i) {
            const bool inA = sourceA.contains(i);
            const bool inB = !inA && sourceB.contains(i);
            if (!(excludeA && inA) && !(excludeB && inB)) {
                eligible.push_back(i);
            }
        }
        return eligible;
    };
    // Target 1 is in both target groups and is treated like target 0, an A target, so its list
    // excludes B and not A.
    const std::vector<std::vector<std::size_t>> eligible = {eligibleFor(false, true), eligibleFor(false, true),
                                                            eligibleFor(true, false), eligibleFor(false, false)};
    for (std::size_t t = 0; t < targetPoints.size(); ++t) {
        const glm::dvec3 x(targetPoints[t]);
        const std::vector<std::size_t> expected = sortedByDistance(source, eligible[t], x);
        // The target index is passed alongside the position because group membership, and with it
        // eligibility, is looked up by index.
        const auto neighbours = solver.nearestNeighbors(t, x);
        EXPECT_EQ(std::vector<std::size_t>(neighbours.begin(), neighbours.end()),
                  std::vector<std::size_t>(expected.begin(), expected.begin() + N))
            << t;
    }
}

TEST(ModsConversion, IdenticalGeometriesReproduceEveryModOffsetAndMaskBit)
{
    // An 8 × 8 grid of 64 points serves as both source and target, so each target coincides with
    // one source point.
    std::vector<glm::vec3> points = surfaceGrid(8, 8, 1.0f, {0, 0}, gentleBump);
    std::mt19937 random(2);
    std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
    for (glm::vec3& p : points) {
        // A jitter of up to 0.2 per coordinate moves the points off the regular grid spacing.
        p += glm::vec3(jitter(random), jitter(random), jitter(random));
    }
    const wn::geo::Geo geo = pointsGeo(points);
    const ModsList mods = randomMods(points.size(), 4, 3);
    // A list with one entry per point supplies the per-point offsets, which are interpolated like
    // a single mod.
    const ModsList offsetAsMods = randomMods(points.size(), 1, 4);
    std::vector<glm::dvec3> offset;
    std::vector<bool> mask;
    for (std::size_t i = 0; i < points.size(); ++i) {
        offset.push_back(offsetAsMods[i][0]);
        // The mask bits are drawn from the same engine after the jitter, so they are reproducible.
        mask.push_back(random() % 2 == 0);
    }
    // Empty groups put no point in either group, so every source point is eligible for every
    // target.
    const ComputedMods result = computeMods(geo, {}, {}, geo, {}, {}, mods, offset, mask, NO_PROGRESS);
    ASSERT_EQ(result.mods.size(), points.size());
    ASSERT_EQ(result.baseOffset.size(), points.size());
    // The mask must come back bit for bit, because each target's nearest neighbour is its own
    // source point.
    EXPECT_EQ(result.mask, mask);
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            for (std::size_t j = 0; j < 4; ++j) {
                EXPECT_NEAR(result.mods[i][j][c], mods[i][j][c], 1e-9) << i << " " << j;
            }
            EXPECT_NEAR(result.baseOffset[i][c], offset[i][c], 1e-9) << i;
        }
    }
}

TEST(ModsConversion, ValuesAreTheNeighboursKernelInterpolationWithTheLeastNormSolutionWhereItIsSingular)
{
    // Every source point twice: each neighbourhood holds equal points, so the kernel matrix is singular.
    const std::vector<glm::vec3> grid = surfaceGrid(6, 6, 1.0f, {0, 0}, gentleBump);
    // The duplicated pass doubles the source to 72 points. Each point's twin lies at the same
    // distance, so every set of eleven neighbours contains coinciding points and the kernel system
    // is singular.
    for (const bool duplicated : {false, true}) {
        std::vector<glm::vec3> source = grid;
        if (duplicated) {
            source.insert(source.end(), grid.begin(), grid.end());
        }
        // The offset (0.37, 0.61) keeps every target off the source nodes, so the values are
        // genuine interpolations and not copies.
        const std::vector<glm::vec3> targets = surfaceGrid(5, 5, 1.0f, {0.37f, 0.61f}, gentleBump);
        ModsList mods = randomMods(grid.size(), 3, 5);
        if (duplicated) {
            const ModsList copy = mods;
            // The mods are duplicated along with the points, so equal points carry equal values
            // and the singular system still has an exact solution for SVD to pick.
            mods.insert(mods.end(), copy.begin(), copy.end());
        }
        const wn::geo::Geo sourceGeo = pointsGeo(source);
        const wn::geo::Geo targetGeo = pointsGeo(targets);
        const ComputedMods result = computeMods(sourceGeo, {}, {}, targetGeo, {}, {}, mods, {}, {}, NO_PROGRESS);
        // The solver is built from the same inputs only to obtain the neighbour lists, so the test
        // reimplements just the kernel step and checks computeMods against it.
        const InterpolationSolver solver(sourceGeo, {}, {}, targetGeo, {}, {}, mods, {}, {});

        std::size_t singularSystems = 0;
        for (std::size_t t = 0; t < targets.size(); ++t) {
            const glm::dvec3 x(targets[t]);
            const auto neighbours = solver.nearestNeighbors(t, x);
            std::vector<glm::dvec3> positions;
            for (const std::size_t n : neighbours) {
                positions.emplace_back(source[n]);
            }
            for (std::size_t j = 0; j < 3; ++j) {
                std::vector<glm::dvec3> values;
                for (const std::size_t n : neighbours) {
                    values.push_back(mods[n][j]);
                }
                bool singular = false;
                const glm::dvec3 expected = kernelInterpolation(positions, values, x, &singular);
                singularSystems += singular ? 1 : 0;
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(result.mods[t][j][c], expected[c], 1e-8) << duplicated << " " << t << " " << j;
                }
            }
        }
        // All 25 targets × 3 mods must be singular when the points are duplicated, which gives 75
        // systems, and none otherwise.
        EXPECT_EQ(singularSystems, duplicated ? 3 * targets.size() : 0u);
    }
}

TEST(ModsConversion, GroupTargetsNeverTakeDataFromTheOtherGroup)
{
    // Lips: source rows 4 (upper, A) and 5 (lower, B) of a flat grid, with huge values on the other lip.
    const std::vector<glm::vec3> source = surfaceGrid(12, 10, 1.0f, {0, 0}, [](float, float) { return 0.0f; });
    PointGroup sourceA, sourceB;
    for (std::size_t c = 0; c < 12; ++c) {
        // Row 4 has indices 48–59 and row 5 has indices 60–71, so A is the upper lip and B the
        // lower.
        sourceA.insert(4 * 12 + c);
        sourceB.insert(5 * 12 + c);
    }
    // Every point carries the value 1 except the excluded lip, which carries 1e6. Any leak across
    // the lips would therefore dominate the result.
    ModsList mods(source.size(), std::vector<glm::dvec3>{glm::dvec3(1.0)});
    for (const std::size_t i : sourceB) {
        mods[i][0] = glm::dvec3(1e6);
    }
    ModsList reverse(source.size(), std::vector<glm::dvec3>{glm::dvec3(1.0)});
    for (const std::size_t i : sourceA) {
        reverse[i][0] = glm::dvec3(1e6);
    }
    // Targets on the middle between the lips, each lip's own targets nearer to the other lip's points.
    const std::vector<glm::vec3> targets = surfaceGrid(10, 1, 1.0f, {1.0f, 4.6f}, [](float, float) { return 0.0f; });
    const wn::geo::Geo sourceGeo = pointsGeo(source);
    const wn::geo::Geo targetGeo = pointsGeo(targets);
    // All ten targets are placed in target group A for the first call and in group B for the
    // second.
    const PointGroup allTargets = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

    const ComputedMods upper =
        computeMods(sourceGeo, sourceA, sourceB, targetGeo, allTargets, {}, mods, {}, {}, NO_PROGRESS);
    const ComputedMods lower =
        computeMods(sourceGeo, sourceA, sourceB, targetGeo, {}, allTargets, reverse, {}, {}, NO_PROGRESS);
    const ComputedMods ungrouped =
        computeMods(sourceGeo, sourceA, sourceB, targetGeo, {}, {}, mods, {}, {}, NO_PROGRESS);
    for (std::size_t t = 0; t < targets.size(); ++t) {
        // A constant field of eligible points comes out nearly constant.
        EXPECT_NEAR(upper.mods[t][0].x, 1.0, 0.1) << t;
        EXPECT_NEAR(lower.mods[t][0].x, 1.0, 0.1) << t;
        // Points of neither group may use both lips.
        EXPECT_GT(std::abs(ungrouped.mods[t][0].x), 1000.0) << t;
    }
}

TEST(ModsConversion, SmoothFieldOnACurvedFaceComesWithinOnePercentOfItsRange)
{
    // A curved 20-unit face: 41 × 41 nodes onto 20 × 20 points between them.
    const auto face = [](float x, float y) {
        return 4.0f * std::cos(0.12f * (x - 10.0f)) * std::cos(0.1f * (y - 10.0f));
    };
    // Source nodes every 0.5 across 0–20 in both directions. The targets at 0.25 + k lie midway
    // between nodes, the hardest place to interpolate.
    const std::vector<glm::vec3> source = surfaceGrid(41, 41, 0.5f, {0, 0}, face);
    const std::vector<glm::vec3> targets = surfaceGrid(20, 20, 1.0f, {0.25f, 0.25f}, face);
    const auto field = [](glm::vec3 const& p) {
        return glm::dvec3(std::sin(0.3 * p.x) + 0.1 * p.z, std::cos(0.2 * p.y) * p.x / 20.0, 0.05 * p.x * p.y / 20.0);
    };
    ModsList mods;
    // The bounds start at ±1e300 so the first field value sets both; the tolerance is 1% of each
    // component's range over the source points.
    glm::dvec3 low(1e300), high(-1e300);
    for (glm::vec3 const& p : source) {
        mods.push_back({field(p)});
        low = glm::min(low, field(p));
        high = glm::max(high, field(p));
    }
    const ComputedMods result =
        computeMods(pointsGeo(source), {}, {}, pointsGeo(targets), {}, {}, mods, {}, {}, NO_PROGRESS);
    glm::dvec3 worst(0.0);
    for (std::size_t t = 0; t < targets.size(); ++t) {
        // The worst absolute error is tracked per component against the exact field value at each
        // target.
        worst = glm::max(worst, glm::abs(result.mods[t][0] - field(targets[t])));
    }
    for (int c = 0; c < 3; ++c) {
        EXPECT_LT(worst[c], 0.01 * (high[c] - low[c])) << c;
    }
}

TEST(ModsConversion, MaskBitsFollowTheirNeighbourhoodAndAnEmptyMaskOrOffsetStaysEmpty)
{
    // Left half set, right half clear.
    const std::vector<glm::vec3> source = surfaceGrid(12, 6, 1.0f, {0, 0}, gentleBump);
    std::vector<bool> mask;
    for (glm::vec3 const& p : source) {
        // Columns 0–5 (x ≤ 5) are set and columns 6–11 are clear.
        mask.push_back(p.x < 5.5f);
    }
    // Target x = 1.3 lies deep in the set half and x = 9.7 deep in the clear half, so all of their
    // neighbours agree.
    const std::vector<glm::vec3> targets = {{1.3f, 2.5f, gentleBump(1.3f, 2.5f)}, {9.7f, 2.5f, gentleBump(9.7f, 2.5f)}};
    const wn::geo::Geo sourceGeo = pointsGeo(source);
    const wn::geo::Geo targetGeo = pointsGeo(targets);
    const ModsList mods = randomMods(source.size(), 2, 6);

    const ComputedMods masked = computeMods(sourceGeo, {}, {}, targetGeo, {}, {}, mods, {}, mask, NO_PROGRESS);
    EXPECT_EQ(masked.mask, (std::vector<bool>{true, false}));
    // An empty offset input yields an empty baseOffset, not a vector of zeros.
    EXPECT_TRUE(masked.baseOffset.empty());

    const ComputedMods unmasked = computeMods(sourceGeo, {}, {}, targetGeo, {}, {}, mods, {}, {}, NO_PROGRESS);
    // With no mask given, the output still holds one bit per target, each false.
    EXPECT_EQ(unmasked.mask, (std::vector<bool>{false, false}));
    EXPECT_TRUE(unmasked.baseOffset.empty());
    ASSERT_EQ(unmasked.mods.size(), 2u);
    EXPECT_EQ(unmasked.mods[0].size(), 2u);
}

TEST(ModsConversion, InputsOutsideTheDataModelAreRefusedBeforeAnyWork)
{
    const std::vector<glm::vec3> points = surfaceGrid(4, 3, 1.0f, {0, 0}, gentleBump);
    const wn::geo::Geo source = pointsGeo(points);
    // The first 10 of the 12 grid points: one fewer than the eleven neighbours needed.
    const wn::geo::Geo tenPoints = pointsGeo(std::vector<glm::vec3>(points.begin(), points.begin() + 10));
    const wn::geo::Geo target = pointsGeo({{1, 1, 0}, {2, 1, 0}});
    const ModsList mods = randomMods(points.size(), 2, 7);
    ModsList uneven = mods;
    // Point 3 keeps one mod while the others keep two, so the list is ragged.
    uneven[3].pop_back();
    // The offset is one entry short (11 of 12) and the mask one entry long (13 of 12).
    const std::vector<glm::dvec3> shortOffset(points.size() - 1);
    const std::vector<bool> longMask(points.size() + 1);
    // Two points of group B leave target 1 of group A ten eligible points.
    const PointGroup sourceB = {0, 5};

    const std::vector<std::pair<std::string, std::function<void(RecordingProgress const&)>>> cases = {
        {"ten source points",
         [&](auto const& p) {
             computeMods(tenPoints, {}, {}, target, {}, {}, ModsList(mods.begin(), mods.begin() + 10), {}, {}, p);
         }},
        {"ten eligible points",
         [&](auto const& p) { computeMods(source, {}, sourceB, target, {1}, {}, mods, {}, {}, p); }},
        {"empty mods list", [&](auto const& p) { computeMods(source, {}, {}, target, {}, {}, {}, {}, {}, p); }},
        {"mods of another length",
         [&](auto const& p) {
             computeMods(source, {}, {}, target, {}, {}, ModsList(mods.begin(), mods.end() - 1), {}, {}, p);
         }},
        {"uneven mods", [&](auto const& p) { computeMods(source, {}, {}, target, {}, {}, uneven, {}, {}, p); }},
        {"offset of another length",
         [&](auto const& p) { computeMods(source, {}, {}, target, {}, {}, mods, shortOffset, {}, p); }},
        {"mask of another length",
         [&](auto const& p) { computeMods(source, {}, {}, target, {}, {}, mods, {}, longMask, p); }},
    };
    for (auto const& [name, call] : cases) {
        // Each call gets a fresh recorder so that a report made before the throw would show up for
        // that case alone.
        const RecordingProgress progress(false);
        EXPECT_THROW(call(progress), std::invalid_argument) << name;
        // No progress may be reported before the refusal, which shows the inputs are checked
        // before any work.
        EXPECT_TRUE(progress.values().empty()) << name;
    }
    // Eleven eligible points are enough, and the groups' extra points are not checked against anything.
    const PointGroup oneInB = {0, 99};
    EXPECT_NO_THROW(computeMods(source, {}, oneInB, target, {1}, {}, mods, {}, {}, NO_PROGRESS));
}

TEST(ModsConversion, ProgressRisesToOneAndAbortRequestsAreIgnored)
{
    const std::vector<glm::vec3> source = surfaceGrid(30, 30, 1.0f, {0, 0}, gentleBump);
    // 900 source points and 841 targets with 20 mods each give enough work for several progress
    // reports.
    const std::vector<glm::vec3> targets = surfaceGrid(29, 29, 1.0f, {0.5f, 0.5f}, gentleBump);
    const wn::geo::Geo sourceGeo = pointsGeo(source);
    const wn::geo::Geo targetGeo = pointsGeo(targets);
    const ModsList mods = randomMods(source.size(), 20, 8);
    // This recorder answers every report with true, the abort request that the test name says is
    // ignored.
    const RecordingProgress abortRequest(true);
    const ComputedMods result = computeMods(sourceGeo, {}, {}, targetGeo, {}, {}, mods, {}, {}, abortRequest);
    const std::vector<double> reports = abortRequest.values();
    ASSERT_FALSE(reports.empty());
    // The last report must be exactly 1.0, and the sequence must never fall.
    EXPECT_EQ(reports.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_GE(reports.front(), 0.0);
    // Every target was computed although each report asked to stop.
    const ComputedMods reference = computeMods(sourceGeo, {}, {}, targetGeo, {}, {}, mods, {}, {}, NO_PROGRESS);
    // Exact equality with an uninterrupted run shows that the abort answers changed nothing.
    EXPECT_EQ(result.mods, reference.mods);

    const RecordingProgress nothingToDo(false);
    const ComputedMods empty = computeMods(sourceGeo, {}, {}, pointsGeo({}), {}, {}, mods, {}, {}, nothingToDo);
    EXPECT_TRUE(empty.mods.empty());
    // With no targets the call still reports exactly once, with 1.0.
    EXPECT_EQ(nothingToDo.values(), std::vector<double>{1.0});
}

TEST(ModsConversion, AWorkersExceptionReachesTheCaller)
{
    // Atomic because the test name implies that the body runs on worker threads; the progress
    // callable reads the count concurrently.
    std::atomic<std::size_t> done = 0;
    const auto body = [&](std::size_t i) {
        // Only index 17 throws, so the other 99 calls may complete or be skipped; the test checks
        // only that this message reaches the caller.
        if (i == 17) {
            throw std::runtime_error("target 17 failed");
        }
        ++done;
    };
    // thrownMessage runs the call and returns the message of the caught runtime_error; it must
    // match the text thrown inside the worker.
    EXPECT_EQ(face_testing::thrownMessage<std::runtime_error>([&] {
                  mw::model::detail::runWithProgress(
                      100, body, [&] { return done.load(); }, NO_PROGRESS);
              }),
              "target 17 failed");
}

} // namespace
