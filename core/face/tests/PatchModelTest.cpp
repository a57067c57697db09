// The patch model: scaled offsets, applying arguments to geometries, and the pin solve against the energy's
// normal equations assembled densely, its cache, its failures and its use from several threads.
#include "PatchFixture.h"
#include "face_testing/PatchGrid.h"
#include "face_testing/RandomBasis.h"
#include "mw/model/ModelReach.h"
#include "mw/model/PatchModel.h"
#include "wn/geo/Geo.h"
#include "wn/geo/MeshBuilder.h"

#include <Eigen/Core>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/core/eigen.hpp>

#include <glm/geometric.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

namespace {

using mw::model::DEFAULT_PATCH_MODEL_PARAMETERS;
using mw::model::PatchArgs;
using mw::model::Patches;
using mw::model::PatchModel;
using mw::model::PatchModelSolverParameters;
using mw::model::detail::PatchModelSolverCounters;
using mw::model::detail::Pin;
using patch_testing::localIndex;

// What the energy is made of: per vertex its patches and overlap weight, per patch its basis.
struct EnergyTerms {
    // Per vertex, the patches holding it; order matters only for the pairs taken below.
    std::vector<std::vector<std::uint64_t>> vertexPatches;
    // Held as doubles, converted from the file's float values.
    std::vector<double> overlapWeights;
    // Per patch, three rows per held vertex in ascending vertex order, as localIndex expects.
    std::vector<Eigen::MatrixXd> bases;
};

// The bases come from the read-back patches rather than data.bases, so the ground truth uses
// exactly what the model holds after the file round trip.
EnergyTerms energyTerms(patch_testing::GridPatchData const& data, Patches const& patches)
{
    EnergyTerms terms{data.grid.vertexPatches, {}, {}};
    terms.overlapWeights.assign(data.overlapWeights.begin(), data.overlapWeights.end());
    for (auto const& mods : patches.patchMods()) {
        terms.bases.push_back(mods.matrix());
    }
    return terms;
}

// The minimiser of E(x, t) over the patch arguments x and the ray depths t: every term of the energy a
// weighted squared residual G z - h of z = [x; t], summed into the normal equations and solved by SVD.
Eigen::VectorXd groundTruth(EnergyTerms const& terms, std::vector<Pin> const& pins,
                            PatchModelSolverParameters const& parameters, double scale = 1.0,
                            std::optional<Eigen::VectorXd> const& previous = std::nullopt)
{
    // Patch s owns argument columns offsets[s] onward. For counts 2, 3, 2, 3 the offsets are 0, 2,
    // 5, 7 and n is 10.
    std::vector<Eigen::Index> offsets;
    Eigen::Index n = 0;
    for (auto const& basis : terms.bases) {
        offsets.push_back(n);
        n += basis.cols();
    }
    // One ray depth per pin follows the arguments, so with 12 pins z has 22 entries.
    const auto m = static_cast<Eigen::Index>(pins.size());
    Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(n + m, n + m);
    Eigen::VectorXd right = Eigen::VectorXd::Zero(n + m);
    // Each term adds w Gᵀ G and w Gᵀ h; their sum is the normal system of the total weighted
    // squared residual.
    const auto addResidual = [&](Eigen::MatrixXd const& g, Eigen::VectorXd const& h, double weight) {
        normal += weight * g.transpose() * g;
        right += weight * g.transpose() * h;
    };
    // The three basis rows of the vertex in this patch; the vertex must be one the patch holds.
    const auto rowsOf = [&](std::uint64_t patch, std::uint64_t vertex) {
        return terms.bases[patch].middleRows(
            3 * static_cast<Eigen::Index>(localIndex(terms.vertexPatches, patch, vertex)), 3);
    };
    const auto holds = [&](std::uint64_t patch, std::uint64_t vertex) {
        auto const& list = terms.vertexPatches[vertex];
        return std::find(list.begin(), list.end(), patch) != list.end();
    };

    // Each unordered pair of patches sharing v gives one term, since b < a skips self-pairs and
    // repeats. A vertex in four patches gives six terms. The residual is patch a's offset minus
    // patch b's, weighted by overlapWeight times ω squared.
    for (std::uint64_t v = 0; v < terms.vertexPatches.size(); ++v) {
        for (const std::uint64_t a : terms.vertexPatches[v]) {
            for (const std::uint64_t b : terms.vertexPatches[v]) {
                if (b < a) {
                    Eigen::MatrixXd g = Eigen::MatrixXd::Zero(3, n + m);
                    g.middleCols(offsets[a], terms.bases[a].cols()) = rowsOf(a, v);
                    g.middleCols(offsets[b], terms.bases[b].cols()) -= rowsOf(b, v);
                    const double omega = terms.overlapWeights[v];
                    addResidual(g, Eigen::Vector3d::Zero(), parameters.overlapWeight * omega * omega);
                }
            }
        }
    }
    // Regularisation pulls only the n arguments toward zero; the depth columns of the identity
    // block are zero.
    addResidual(Eigen::MatrixXd::Identity(n, n + m), Eigen::VectorXd::Zero(n), parameters.regularization);
    for (Eigen::Index i = 0; i < m; ++i) {
        Pin const& pin = pins[static_cast<std::size_t>(i)];
        // Origin and position are divided by the model's scale to bring the rays into unscaled
        // units. The direction stays as it is, because a positive scale keeps it a unit vector.
        const Eigen::Vector3d origin(pin.origin.x / scale, pin.origin.y / scale, pin.origin.z / scale);
        const Eigen::Vector3d position(pin.position.x / scale, pin.position.y / scale, pin.position.z / scale);
        const Eigen::Vector3d direction(pin.direction.x, pin.direction.y, pin.direction.z);
        // Every patch holding all three triangle vertices adds a pin term J x_s - t d = origin -
        // position, which puts the deformed point on the ray at depth t. A pin no patch fully
        // holds adds none of these terms.
        for (std::uint64_t s = 0; s < terms.bases.size(); ++s) {
            auto const& ids = pin.surfacePoint.pointIds;
            if (!holds(s, ids[0]) || !holds(s, ids[1]) || !holds(s, ids[2])) {
                continue;
            }
            Eigen::MatrixXd jacobian = Eigen::MatrixXd::Zero(3, terms.bases[s].cols());
            for (int j = 0; j < 3; ++j) {
                jacobian += double(pin.surfacePoint.bar[j]) * rowsOf(s, ids[j]);
            }
            Eigen::MatrixXd g = Eigen::MatrixXd::Zero(3, n + m);
            g.middleCols(offsets[s], jacobian.cols()) = jacobian;
            g.col(n + i) = -direction;
            addResidual(g, origin - position, pin.weight * parameters.pinWeight);
        }
        // The ray-point term pulls the depth toward the undeformed point, origin + t d ≈ position.
        // Its weight is not scaled by the pin's own weight.
        Eigen::MatrixXd g = Eigen::MatrixXd::Zero(3, n + m);
        g.col(n + i) = direction;
        addResidual(g, position - origin, parameters.rayPointWeight);
    }
    // The previous solution adds previousSolutionWeight times the identity to the argument block
    // and pulls toward those arguments.
    if (previous) {
        addResidual(Eigen::MatrixXd::Identity(n, n + m), *previous, parameters.previousSolutionWeight);
    }

    cv::Mat normalCv, rightCv, solution;
    cv::eigen2cv(normal, normalCv);
    cv::eigen2cv(right, rightCv);
    // SVD still solves when a depth column has no term, e.g. a pin that no patch holds and whose
    // ray-point weight is 0, giving a least-squares solution.
    cv::solve(normalCv, rightCv, solution, cv::DECOMP_SVD);
    Eigen::VectorXd z;
    cv::cv2eigen(solution, z);
    // The ray depths are dropped; only the patch arguments are compared.
    return z.head(n);
}

Eigen::VectorXd asEigen(PatchArgs const& args)
{
    // The map only views the arguments' storage; the returned VectorXd owns a copy of it.
    return Eigen::Map<const Eigen::VectorXd>(args.data(), static_cast<Eigen::Index>(args.size()));
}

double relativeError(PatchArgs const& args, Eigen::VectorXd const& expected)
{
    // An all-zero expected vector gives an infinite or NaN ratio, which fails any EXPECT_LT.
    return (asEigen(args) - expected).norm() / expected.norm();
}

// Moves the rays of the listed pins: another camera centre and a turned direction.
std::vector<Pin> withMovedRays(std::vector<Pin> pins, std::vector<std::size_t> const& indices)
{
    // Every index must be below pins.size(). The turned direction is renormalised so it stays a
    // unit vector.
    for (const std::size_t i : indices) {
        pins[i].origin += glm::dvec3(0.4, -0.3, 0.2);
        pins[i].direction = glm::normalize(pins[i].direction + glm::dvec3(0.02, 0.01, -0.03));
    }
    return pins;
}

// data and patches come from separate calls but from the same seeded data, so terms combines the
// model's bases with the matching overlap weights.
class PatchModelSolve : public ::testing::Test {
protected:
    patch_testing::GridPatchData data = patch_testing::smallGridData();
    Patches patches = patch_testing::smallGridPatches();
    EnergyTerms terms = energyTerms(data, patches);
    std::vector<Pin> pins = patch_testing::randomPins(data.grid, 12, 7);
};

TEST(PatchModel, DefaultParametersWeighRegularisationOverlapsAndPinsOnly)
{
    // Field order, as the cases below use it: regularization, overlapWeight, pinWeight,
    // rayPointWeight, previousSolutionWeight.
    EXPECT_EQ(DEFAULT_PATCH_MODEL_PARAMETERS, (PatchModelSolverParameters{0.00001, 0.08, 1.0, 0.0, 0.0}));
    EXPECT_EQ(PatchModelSolverParameters{}, DEFAULT_PATCH_MODEL_PARAMETERS);
}

TEST(PatchModel, ScaleIsReplacedAndMultipliesEveryOffset)
{
    const Patches patches = patch_testing::smallGridPatches();
    PatchModel model(patches, false);
    // 2 + 3 + 2 + 3 arguments.
    EXPECT_EQ(model.argsCount(), 10u);
    model.applyScale(2.0f);
    // The second scale replaces the first instead of multiplying it, giving 3 rather than 6.
    model.applyScale(3.0f);
    EXPECT_EQ(model.scale(), 3.0);
    const std::vector<double> args = {0.5, -1.0, 0.25, 2.0, -0.5, 1.5, 0.75, -0.25, 1.0, 0.1};
    for (std::uint64_t v = 0; v < 36; ++v) {
        // Exact equality: the model's offset is the patches' offset times the scale, and empty
        // arguments give a zero offset.
        EXPECT_EQ(model.getVertexOffset(args, v), 3.0 * patches.getVertexOffset(v, args)) << v;
        EXPECT_EQ(model.getVertexOffset({}, v), glm::dvec3(0.0));
    }
}

TEST(PatchModel, ApplyInplaceAddsSinglePrecisionOffsetsInFlatPointOrder)
{
    PatchModel model(patch_testing::smallGridPatches(), false);
    model.applyScale(1.5f);
    const auto grid = face_testing::patchGrid(6, 6, 2, 2, 2);
    // Two meshes of 20 and 16 points, the flat order running over both.
    wn::geo::Geo geometry;
    wn::geo::MeshBuilder builder;
    for (std::uint64_t v = 0; v < 36; ++v) {
        // The shift keeps the points apart from the grid's own, so the check below shows that the
        // offsets add to what the geometry holds.
        builder.addPoint(glm::vec3(grid.point(v)) + glm::vec3(0.1f, 0.2f, 0.3f));
        if (v == 19 || v == 35) {
            geometry.addMesh(builder.mesh());
        }
    }
    const std::vector<double> args = {0.5, -1.0, 0.25, 2.0, -0.5, 1.5, 0.75, -0.25, 1.0, 0.1};
    const wn::geo::Geo before = geometry;

    // Empty arguments leave every point as it was.
    model.applyInplace({}, geometry);
    EXPECT_EQ(geometry.geoVertices(), before.geoVertices());

    model.applyInplace(args, geometry);
    for (std::uint64_t v = 0; v < 36; ++v) {
        // The offset is computed in double and rounded to float before it is added, so exact
        // equality requires the model to round the same way.
        const glm::dvec3 offset = 1.5 * model.patches().getVertexOffset(v, args);
        const glm::vec3 expected = before.point(v) + glm::vec3(offset);
        EXPECT_EQ(geometry.point(v), expected) << v;
    }

    // A geometry of another point count, or arguments of another length, is refused untouched.
    wn::geo::Geo smaller;
    smaller.addMesh(before.mesh(0));
    // 20 points against 36 offsets is refused, and the check below confirms the points were not
    // touched.
    EXPECT_THROW(model.applyInplace(args, smaller), std::invalid_argument);
    EXPECT_EQ(smaller.geoVertices(), std::vector<glm::vec3>(before.mesh(0).pBegin(), before.mesh(0).pEnd()));
    // Nine arguments instead of ten is refused as well.
    EXPECT_THROW(model.applyInplace(std::vector<double>(9, 1.0), geometry), std::invalid_argument);
}

TEST(PatchModel, EmptyPatchesHaveNoArgumentsToSolve)
{
    // Patches with no arguments give an empty result even when pins are passed.
    const PatchModel model(Patches::empty(36), true);
    EXPECT_EQ(model.argsCount(), 0u);
    const auto grid = face_testing::patchGrid(6, 6, 2, 2, 2);
    EXPECT_TRUE(model.solveForPins(patch_testing::randomPins(grid, 3, 1), DEFAULT_PATCH_MODEL_PARAMETERS).empty());
}

TEST_F(PatchModelSolve, ArgumentsMinimiseTheEnergy)
{
    struct Case {
        char const* name;
        PatchModelSolverParameters parameters;
    };
    const Case cases[] = {
        {"default", DEFAULT_PATCH_MODEL_PARAMETERS},
        {"ray point weight", {1e-5, 0.08, 1.0, 0.7, 0.0}},
        {"heavier regularisation, overlaps and pins", {0.01, 2.0, 3.0, 0.0, 0.0}},
    };
    for (Case const& c : cases) {
        const Eigen::VectorXd expected = groundTruth(terms, pins, c.parameters);
        // The cached and uncached paths must each reach the dense minimiser on their own.
        const PatchModel cached(patches, true);
        const PatchModel uncached(patches, false);
        EXPECT_LT(relativeError(cached.solveForPins(pins, c.parameters), expected), 1e-8) << c.name;
        EXPECT_LT(relativeError(uncached.solveForPins(pins, c.parameters), expected), 1e-8) << c.name;
    }
}

TEST_F(PatchModelSolve, AScaledModelSolvesPinsInUnscaledUnits)
{
    PatchModel unscaled(patches, true);
    PatchModel scaled(patches, true);
    scaled.applyScale(2.0f);
    // Doubling origins and positions keeps every ray parallel, so the directions stay as they are.
    std::vector<Pin> doubled = pins;
    for (Pin& pin : doubled) {
        pin.origin *= 2.0;
        pin.position *= 2.0;
    }
    const PatchArgs args = scaled.solveForPins(doubled, DEFAULT_PATCH_MODEL_PARAMETERS);
    EXPECT_LT(relativeError(args, asEigen(unscaled.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS))), 1e-12);
    // Scale 2 divides the doubled rays back, so this ground truth is the unscaled system.
    EXPECT_LT(relativeError(args, groundTruth(terms, doubled, DEFAULT_PATCH_MODEL_PARAMETERS, 2.0)), 1e-8);
    for (std::uint64_t v = 0; v < 36; ++v) {
        EXPECT_EQ(scaled.getVertexOffset(args, v), 2.0 * unscaled.getVertexOffset(args, v));
    }
}

TEST_F(PatchModelSolve, ThePreviousSolutionDrawsEachSolveAfterTheFirst)
{
    const PatchModel model(patches, true);
    PatchModelSolverParameters parameters = DEFAULT_PATCH_MODEL_PARAMETERS;
    parameters.previousSolutionWeight = 0.3;

    // The first solve has no previous solution and ignores the weight.
    const PatchArgs first = model.solveForPins(pins, parameters);
    // Without a previous solution the ground truth adds no previous term, even though the weight
    // is 0.3.
    EXPECT_LT(relativeError(first, groundTruth(terms, pins, parameters)), 1e-8);

    // The next one rebuilds with it, the one after updates.
    const std::vector<Pin> moved = withMovedRays(pins, {0, 3, 5});
    const PatchArgs second = model.solveForPins(moved, parameters);
    EXPECT_LT(relativeError(second, groundTruth(terms, moved, parameters, 1.0, asEigen(first))), 1e-8);
    // The second solve adds 0.3 times the identity to the system matrix, so the cache is built
    // again. The third solve has the same matrix and only updates.
    EXPECT_EQ(model.solverCounters().rebuilds, 2u);
    const PatchArgs third = model.solveForPins(pins, parameters);
    EXPECT_LT(relativeError(third, groundTruth(terms, pins, parameters, 1.0, asEigen(second))), 1e-8);
    EXPECT_EQ(model.solverCounters().rebuilds, 2u);

    // Without pins: A⁻¹ applied to the weight times the previous solution.
    const PatchArgs alone = model.solveForPins({}, parameters);
    // Without pins the system is the base part plus 0.3 times the identity, and its right side is
    // 0.3 times the third solution.
    EXPECT_LT(relativeError(alone, groundTruth(terms, {}, parameters, 1.0, asEigen(third))), 1e-8);
    EXPECT_GT(asEigen(alone).norm(), 0.0);
    // With weight 0 and no pins the right side is zero, so every argument is 0.
    EXPECT_EQ(model.solveForPins({}, DEFAULT_PATCH_MODEL_PARAMETERS), PatchArgs(10, 0.0));
}

TEST(PatchModel, PinsOfAKnownDeformationEndOnTheirRays)
{
    // Every patch takes the same arguments of one basis, so the patches agree where they overlap.
    const auto grid = face_testing::patchGrid(6, 6, 2, 2, 2);
    // One basis of two arguments for all 36 vertices, which the patches share.
    const Eigen::MatrixXd basis = face_testing::randomBasis(3 * 36, 2, 11, 0.5);
    const PatchModel model(Patches(basis, grid.vertexPatches), true);
    const Eigen::Vector2d trueArgs(0.6, -0.4);

    std::vector<Pin> pins = patch_testing::randomPins(grid, 20, 12);
    // Re-aiming each ray at the point the true arguments produce means a solve with those
    // arguments leaves every pin on its ray.
    for (Pin& pin : pins) {
        glm::dvec3 deformed = pin.position;
        for (int j = 0; j < 3; ++j) {
            const Eigen::Vector3d offset = basis.middleRows(3 * pin.surfacePoint.pointIds[j], 3) * trueArgs;
            deformed += double(pin.surfacePoint.bar[j]) * glm::dvec3(offset.x(), offset.y(), offset.z());
        }
        pin.direction = glm::normalize(deformed - pin.origin);
        pin.weight = 1.0;
    }
    const auto rayDistance = [](Pin const& pin, glm::dvec3 const& point) {
        const glm::dvec3 fromOrigin = point - pin.origin;
        // Length of the part of the offset perpendicular to the unit direction, i.e. the point's
        // distance from the ray's line.
        return glm::length(fromOrigin - glm::dot(fromOrigin, pin.direction) * pin.direction);
    };

    PatchModelSolverParameters parameters = DEFAULT_PATCH_MODEL_PARAMETERS;
    // Near-zero regularisation keeps the shrink toward zero from holding points off their rays.
    parameters.regularization = 1e-10;
    const PatchArgs args = model.solveForPins(pins, parameters);
    double before = 0.0;
    double after = 0.0;
    for (Pin const& pin : pins) {
        glm::dvec3 solved = pin.position;
        for (int j = 0; j < 3; ++j) {
            solved += double(pin.surfacePoint.bar[j]) * model.getVertexOffset(args, pin.surfacePoint.pointIds[j]);
        }
        before += rayDistance(pin, pin.position);
        after += rayDistance(pin, solved);
    }
    // The first check shows that the true deformation moves points visibly; the second that the
    // solve removes at least 99% of the total miss.
    EXPECT_GT(before, 0.5);
    EXPECT_LT(after, 0.01 * before);
}

TEST_F(PatchModelSolve, APinThatNoSinglePatchHoldsLeavesTheArgumentsAlone)
{
    Pin outside = pins[0];
    // The three vertices 0, 5 and 30 are not all held by any one patch, so this pin adds no pin
    // term.
    outside.surfacePoint = {{0.3f, 0.3f, 0.4f}, {0, 5, 30}};
    std::vector<Pin> withOutside = pins;
    // Inserting at index 4 shifts every later pin's index, so the cache must not match pins by
    // position.
    withOutside.insert(withOutside.begin() + 4, outside);
    // With ray-point weight 0 the inserted pin's depth column has no term at all.
    for (const double rayPointWeight : {0.0, 0.5}) {
        PatchModelSolverParameters parameters = DEFAULT_PATCH_MODEL_PARAMETERS;
        parameters.rayPointWeight = rayPointWeight;
        const PatchModel model(patches, true);
        const PatchArgs args = model.solveForPins(withOutside, parameters);
        // Must equal an uncached solve of the pins without the inserted one.
        EXPECT_LT(relativeError(args, asEigen(PatchModel(patches, false).solveForPins(pins, parameters))), 1e-10)
            << rayPointWeight;
        EXPECT_LT(relativeError(args, groundTruth(terms, withOutside, parameters)), 1e-8) << rayPointWeight;
    }
}

TEST(PatchModel, APatchThatOverlapsNoOtherKeepsItsPinBlocksInTheAnalysedPattern)
{
    // Two patches of three vertices that share none: only the explicit zero blocks put the pins' entries
    // into the pattern analysed before any pin is added.
    const std::vector<std::vector<std::uint64_t>> vertexPatches = {{0}, {0}, {0}, {1}, {1}, {1}};
    const Patches patches(face_testing::randomBasis(18, 3, 31), vertexPatches);
    EXPECT_TRUE(patches.overlappings().empty());
    // The overlap weights of 1 enter no term, because no vertex is in two patches.
    EnergyTerms terms{vertexPatches, std::vector<double>(6, 1.0), {}};
    for (auto const& mods : patches.patchMods()) {
        terms.bases.push_back(mods.matrix());
    }
    std::vector<Pin> pins;
    for (std::uint32_t first : {0u, 3u}) {
        for (int i = 0; i < 3; ++i) {
            Pin pin;
            // The coordinates sum to 1 for each i, e.g. (0.4, 0.3, 0.3) for i = 1, and all stay
            // positive.
            pin.surfacePoint = {{0.2f + 0.2f * float(i), 0.3f, 0.5f - 0.2f * float(i)}, {first, first + 1, first + 2}};
            pin.position = glm::dvec3(first, i, 0.0);
            pin.origin = glm::dvec3(1.0, 1.0, 10.0);
            pin.direction = glm::normalize(pin.position + glm::dvec3(0.1 * i, -0.2, 0.3) - pin.origin);
            pins.push_back(pin);
        }
    }
    const PatchModel model(patches, true);
    EXPECT_LT(relativeError(model.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS),
                            groundTruth(terms, pins, DEFAULT_PATCH_MODEL_PARAMETERS)),
              1e-8);
    PatchModelSolverParameters heavier = DEFAULT_PATCH_MODEL_PARAMETERS;
    heavier.pinWeight = 2.0;
    EXPECT_LT(relativeError(model.solveForPins(pins, heavier), groundTruth(terms, pins, heavier)), 1e-8);
    // Changing the pin weight reuses the one analysis made for the first solve.
    EXPECT_EQ(model.solverCounters().symbolicAnalyses, 1u);
}

TEST_F(PatchModelSolve, TheSamePinsAgainRecomputeNoColumn)
{
    const PatchModel model(patches, true);
    const PatchArgs first = model.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS);
    const PatchModelSolverCounters afterFirst = model.solverCounters();
    // The first solve builds the cache and computes one column per pin.
    EXPECT_EQ(afterFirst.rebuilds, 1u);
    EXPECT_EQ(afterFirst.columnsSolved, pins.size());

    // Identical pins give an identical result, counted as an update, with no new columns.
    EXPECT_EQ(model.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS), first);
    const PatchModelSolverCounters afterSecond = model.solverCounters();
    EXPECT_EQ(afterSecond.rebuilds, 1u);
    EXPECT_EQ(afterSecond.updates, 1u);
    EXPECT_EQ(afterSecond.columnsSolved, pins.size());
}

TEST_F(PatchModelSolve, MovedRaysRecomputeOnlyTheirColumns)
{
    struct Case {
        char const* name;
        PatchModelSolverParameters parameters;
        float scale;
    };
    const Case cases[] = {
        {"default", DEFAULT_PATCH_MODEL_PARAMETERS, 1.0f},
        {"ray point weight, scale 2", {1e-5, 0.08, 1.0, 0.7, 0.0}, 2.0f},
    };
    for (Case const& c : cases) {
        // Scaling origins and positions puts the rays in the scaled model's units.
        std::vector<Pin> scaledPins = pins;
        for (Pin& pin : scaledPins) {
            pin.origin *= double(c.scale);
            pin.position *= double(c.scale);
        }
        PatchModel model(patches, true);
        model.applyScale(c.scale);
        (void)model.solveForPins(scaledPins, c.parameters);
        for (int round = 0; round < 3; ++round) {
            // Pins 1 and 4 and one further pin are moved each round, and that further pin is a
            // different one each round.
            const std::vector<Pin> moved = withMovedRays(scaledPins, {1, 4, static_cast<std::size_t>(6 + round)});
            const std::uint64_t columnsBefore = model.solverCounters().columnsSolved;
            const PatchArgs args = model.solveForPins(moved, c.parameters);
            // After the first round, pins 1 and 4 are where the last solve left them; the previous round's
            // third pin moves back.
            EXPECT_EQ(model.solverCounters().columnsSolved - columnsBefore, round == 0 ? 3u : 2u) << c.name;
            EXPECT_EQ(model.solverCounters().rebuilds, 1u) << c.name;
            // A fresh model solved from scratch is the reference; the update's different
            // arithmetic is allowed an error of 1e-9.
            PatchModel fresh(patches, true);
            fresh.applyScale(c.scale);
            EXPECT_LT(relativeError(args, asEigen(fresh.solveForPins(moved, c.parameters))), 1e-9) << c.name;
        }
    }
}

TEST_F(PatchModelSolve, PinsAreComparedExactly)
{
    struct Case {
        char const* name;
        std::function<void(Pin&)> change;
    };
    // A change of one ulp in any ray field must count as a change.
    const Case cases[] = {
        {"origin one ulp further",
         [](Pin& p) { p.origin.x = std::nextafter(p.origin.x, std::numeric_limits<double>::infinity()); }},
        {"position one ulp further",
         [](Pin& p) { p.position.z = std::nextafter(p.position.z, std::numeric_limits<double>::infinity()); }},
        {"direction one ulp further",
         [](Pin& p) { p.direction.y = std::nextafter(p.direction.y, std::numeric_limits<double>::infinity()); }},
    };
    for (Case const& c : cases) {
        const PatchModel model(patches, true);
        (void)model.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS);
        std::vector<Pin> changed = pins;
        c.change(changed[2]);
        (void)model.solveForPins(changed, DEFAULT_PATCH_MODEL_PARAMETERS);
        (void)model.solveForPins(changed, DEFAULT_PATCH_MODEL_PARAMETERS);
        // One more column than the first solve, so the repeated identical call adds none.
        EXPECT_EQ(model.solverCounters().columnsSolved, pins.size() + 1) << c.name;
        // A changed ray costs only a column, never a rebuild.
        EXPECT_EQ(model.solverCounters().rebuilds, 1u) << c.name;
    }
}

// The models of one face-data folder share this cache: a pin it cannot take must not reach its sums, or
// every later update of another fitter subtracts from a NaN, an infinity or a huge term's rounding.
TEST_F(PatchModelSolve, PinsTheCacheCannotTakeAreRefusedAndLeaveItAsItWas)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        char const* name;
        std::function<void(Pin&)> spoil;
    };
    const Case cases[] = {
        {"direction not a number", [&](Pin& p) { p.direction = glm::dvec3(nan, 0.0, 0.0); }},
        {"direction far longer than a unit", [](Pin& p) { p.direction *= 1e20; }},
        {"origin infinite", [&](Pin& p) { p.origin.z = infinity; }},
        {"origin beyond the face's coordinates", [](Pin& p) { p.origin.x = 2e9; }},
        {"position not a number", [&](Pin& p) { p.position.y = nan; }},
        {"position beyond the face's coordinates", [](Pin& p) { p.position.y = -1e300; }},
        {"weight not a number", [&](Pin& p) { p.weight = nan; }},
        {"barycentric weight not a number", [](Pin& p) { p.surfacePoint.bar.y = std::nanf(""); }},
    };
    // Pins 2 and 6 are moved first, so a refused solve would otherwise have been an update of two
    // columns.
    const std::vector<Pin> moved = withMovedRays(pins, {2, 6});
    const Eigen::VectorXd expected = groundTruth(terms, moved, DEFAULT_PATCH_MODEL_PARAMETERS);
    for (Case const& c : cases) {
        const PatchModel model(patches, true);
        (void)model.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS);
        const PatchModelSolverCounters before = model.solverCounters();
        std::vector<Pin> spoilt = moved;
        c.spoil(spoilt[2]);
        EXPECT_THROW((void)model.solveForPins(spoilt, DEFAULT_PATCH_MODEL_PARAMETERS), std::invalid_argument) << c.name;
        // The refusal changes none of the counters.
        EXPECT_EQ(model.solverCounters(), before) << c.name;

        // The next solve of ordinary pins is an update of the cache as the first solve left it.
        const PatchArgs args = model.solveForPins(moved, DEFAULT_PATCH_MODEL_PARAMETERS);
        EXPECT_LT(relativeError(args, expected), 1e-8) << c.name;
        // Still one rebuild and one update, as if the refused call had never been made.
        EXPECT_EQ(model.solverCounters().rebuilds, 1u) << c.name;
        EXPECT_EQ(model.solverCounters().updates, 1u) << c.name;
    }
}

TEST_F(PatchModelSolve, ASolutionThatIsNotFiniteFailsAndTheNextSolveRebuilds)
{
    const PatchModel model(patches, true);
    (void)model.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS);
    PatchModelSolverParameters broken = DEFAULT_PATCH_MODEL_PARAMETERS;
    // A NaN regularisation makes the whole system NaN.
    broken.regularization = std::numeric_limits<double>::quiet_NaN();
    try {
        (void)model.solveForPins(pins, broken);
        ADD_FAILURE() << "a NaN system was solved";
    } catch (std::runtime_error const& error) {
        EXPECT_STREQ(error.what(), "patch model solve failed");
    }
    // An update would start from the failed solve's sums; the cache is built again from these pins.
    const std::vector<Pin> moved = withMovedRays(pins, {1});
    const PatchArgs args = model.solveForPins(moved, DEFAULT_PATCH_MODEL_PARAMETERS);
    EXPECT_LT(relativeError(args, groundTruth(terms, moved, DEFAULT_PATCH_MODEL_PARAMETERS)), 1e-8);
    // Three rebuilds: the first solve, the failed one, whose regularisation differs, and this one,
    // which would otherwise have been an update.
    EXPECT_EQ(model.solverCounters().rebuilds, 3u);
}

// Pins far off their rays ask for arguments beyond the limit stored arguments are held to: the solve
// holds each there, and those within it keep the energy's minimiser.
TEST_F(PatchModelSolve, ArgumentsAreHeldWithinTheLimitOfStoredArguments)
{
    std::vector<Pin> far = pins;
    for (Pin& pin : far) {
        // (d.y, -d.x, 0) is orthogonal to the direction d, so each position moves 2000 times that
        // vector off its ray.
        pin.position += 2000.0 * glm::dvec3(pin.direction.y, -pin.direction.x, 0.0);
    }
    const Eigen::VectorXd free = groundTruth(terms, far, DEFAULT_PATCH_MODEL_PARAMETERS);
    const double limit = mw::model::MAX_UNRANGED_ARGUMENT;
    // These asserts make the test meaningful: at least one free argument exceeds the limit and at
    // least one stays within it.
    ASSERT_GT(free.cwiseAbs().maxCoeff(), limit);
    ASSERT_LT(free.cwiseAbs().minCoeff(), limit);
    // The expected result clamps each component of the free minimiser on its own.
    const Eigen::VectorXd held = free.cwiseMax(-limit).cwiseMin(limit);
    for (bool cached : {true, false}) {
        const PatchArgs args = PatchModel(patches, cached).solveForPins(far, DEFAULT_PATCH_MODEL_PARAMETERS);
        EXPECT_LT(relativeError(args, held), 1e-8) << cached;
        // Exact equality: at least one argument ends exactly on the limit.
        EXPECT_EQ(asEigen(args).cwiseAbs().maxCoeff(), limit) << cached;
    }
}

TEST_F(PatchModelSolve, ShapeAndWeightChangesRebuildTheCache)
{
    struct Case {
        char const* name;
        std::function<void(std::vector<Pin>&, PatchModelSolverParameters&)> change;
        bool recomputesBase;
    };
    // Only regularisation and overlap weight recompute the base, the part of the system that holds
    // no pin term.
    const Case cases[] = {
        {"a barycentric weight", [](auto& p, auto&) { p[3].surfacePoint.bar.x += 0.01f; }, false},
        {"a point index", [](auto& p, auto&) { p[3].surfacePoint.pointIds.z -= 1; }, false},
        {"a pin more", [](auto& p, auto&) { p.push_back(p[0]); }, false},
        {"a pin fewer", [](auto& p, auto&) { p.pop_back(); }, false},
        {"a pin's weight", [](auto& p, auto&) { p[5].weight *= 2.0; }, false},
        {"pin weight", [](auto&, auto& w) { w.pinWeight = 1.5; }, false},
        {"ray point weight", [](auto&, auto& w) { w.rayPointWeight = 0.2; }, false},
        {"previous solution weight", [](auto&, auto& w) { w.previousSolutionWeight = 0.2; }, false},
        {"regularisation", [](auto&, auto& w) { w.regularization = 1e-3; }, true},
        {"overlap weight", [](auto&, auto& w) { w.overlapWeight = 0.5; }, true},
    };
    for (Case const& c : cases) {
        const PatchModel model(patches, true);
        const PatchArgs first = model.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS);
        std::vector<Pin> changedPins = pins;
        PatchModelSolverParameters parameters = DEFAULT_PATCH_MODEL_PARAMETERS;
        c.change(changedPins, parameters);
        const PatchArgs args = model.solveForPins(changedPins, parameters);

        const PatchModelSolverCounters counters = model.solverCounters();
        // Every change rebuilds once, and none repeats the symbolic analysis.
        EXPECT_EQ(counters.rebuilds, 2u) << c.name;
        EXPECT_EQ(counters.baseRecomputations, c.recomputesBase ? 2u : 1u) << c.name;
        EXPECT_EQ(counters.symbolicAnalyses, 1u) << c.name;
        // The previous solution enters only where its weight is nonzero, as in the model.
        const auto previous = parameters.previousSolutionWeight != 0.0 ? std::optional(asEigen(first)) : std::nullopt;
        EXPECT_LT(relativeError(args, groundTruth(terms, changedPins, parameters, 1.0, previous)), 1e-8) << c.name;
    }
}

TEST_F(PatchModelSolve, CopiesKeepPatchesAndScaleAndStartAFreshCache)
{
    PatchModel model(patches, true);
    model.applyScale(2.0f);
    const PatchArgs args = model.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS);

    const auto expectFreshCopy = [&](PatchModel const& copy) {
        EXPECT_EQ(copy.scale(), 2.0);
        EXPECT_EQ(copy.argsCount(), 10u);
        // The copies keep the solver context without keeping the original's cache.
        EXPECT_TRUE(copy.hasSolverContext());
        EXPECT_EQ(copy.solverCounters(), PatchModelSolverCounters{});
        // A copy reaches the same result through its own first rebuild.
        EXPECT_EQ(copy.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS), args);
        EXPECT_EQ(copy.solverCounters().rebuilds, 1u);
    };
    expectFreshCopy(PatchModel(model));
    PatchModel assigned(Patches::empty(3), false);
    // Assignment replaces an uncached model with no arguments by a copy of the cached one.
    assigned = model;
    expectFreshCopy(assigned);
    // A copy of an uncached model stays uncached.
    EXPECT_FALSE(PatchModel(PatchModel(patches, false)).hasSolverContext());
}

TEST_F(PatchModelSolve, AFailedFactorisationThrowsAndTheNextSolveRebuilds)
{
    struct Case {
        char const* name;
        PatchModelSolverParameters parameters;
        bool withPins;
    };
    // Zero regularisation, zero overlap weight and no pins leave an all-zero system. Zero pin
    // weight with zero ray-point weight leaves every depth column empty.
    const Case cases[] = {
        {"no regularisation, overlaps or pins", {0.0, 0.0, 1.0, 0.0, 0.0}, false},
        {"pins without weight", {1e-5, 0.08, 0.0, 0.0, 0.0}, true},
    };
    for (Case const& c : cases) {
        const PatchModel model(patches, true);
        (void)model.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS);
        try {
            (void)model.solveForPins(c.withPins ? pins : std::vector<Pin>{}, c.parameters);
            ADD_FAILURE() << c.name << " did not throw";
        } catch (std::runtime_error const& error) {
            EXPECT_STREQ(error.what(), "patch model solve failed") << c.name;
        }
        const PatchArgs args = model.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS);
        EXPECT_LT(relativeError(args, groundTruth(terms, pins, DEFAULT_PATCH_MODEL_PARAMETERS)), 1e-8) << c.name;
        // Three rebuilds: the first solve, the failed one and the recovery, with still one
        // symbolic analysis.
        EXPECT_EQ(model.solverCounters().rebuilds, 3u) << c.name;
        EXPECT_EQ(model.solverCounters().symbolicAnalyses, 1u) << c.name;
    }
}

TEST(PatchModel, ManyStaleColumnsAreSolvedOnWorkerThreadsAlikeInOrder)
{
    // A 30 × 30 grid in nine patches of two arguments, 1000 pins: the fewest that go to worker threads.
    const auto grid = face_testing::patchGrid(30, 30, 3, 3, 2);
    const Patches patches(face_testing::randomBasis(3 * 900, 2, 21), grid.vertexPatches);
    const std::vector<Pin> pins = patch_testing::randomPins(grid, 1000, 22);

    const PatchModel parallel(patches, true);
    const PatchArgs args = parallel.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS);
    // The first solve computes all 1000 columns in one batch on worker threads.
    EXPECT_EQ(parallel.solverCounters().parallelColumnBatches, 1u);
    EXPECT_EQ(parallel.solverCounters().columnsSolved, 1000u);

    // One worker: the same columns computed one after another.
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const PatchArgs inOrder = PatchModel(patches, true).solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS);
    cv::setNumThreads(threads);
    EXPECT_EQ(args, inOrder);

    // 500 moved pins take the sequential path on top of columns solved in parallel.
    std::vector<std::size_t> half(500);
    std::iota(half.begin(), half.end(), 0);
    const PatchModel updated(patches, true);
    (void)updated.solveForPins(withMovedRays(pins, half), DEFAULT_PATCH_MODEL_PARAMETERS);
    const PatchArgs mixed = updated.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS);
    // 500 stale columns stay below the parallel threshold, so they add no batch.
    EXPECT_EQ(updated.solverCounters().parallelColumnBatches, 1u);
    EXPECT_EQ(updated.solverCounters().columnsSolved, 1500u);
    EXPECT_LT(relativeError(mixed, asEigen(args)), 1e-9);
}

TEST_F(PatchModelSolve, AModelWithoutCacheSolvesOnSeveralThreads)
{
    // Two threads share one uncached model, and every result must equal the single-thread one
    // exactly.
    const PatchModel model(patches, false);
    const std::vector<Pin> otherPins = patch_testing::randomPins(data.grid, 9, 8);
    const PatchArgs expectedA = model.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS);
    const PatchArgs expectedB = model.solveForPins(otherPins, DEFAULT_PATCH_MODEL_PARAMETERS);
    std::vector<PatchArgs> resultsA;
    std::vector<PatchArgs> resultsB;
    // Each thread pushes only to its own results vector.
    std::thread a([&] {
        for (int i = 0; i < 50; ++i) {
            resultsA.push_back(model.solveForPins(pins, DEFAULT_PATCH_MODEL_PARAMETERS));
        }
    });
    std::thread b([&] {
        for (int i = 0; i < 50; ++i) {
            resultsB.push_back(model.solveForPins(otherPins, DEFAULT_PATCH_MODEL_PARAMETERS));
        }
    });
    a.join();
    b.join();
    EXPECT_EQ(resultsA, std::vector<PatchArgs>(50, expectedA));
    EXPECT_EQ(resultsB, std::vector<PatchArgs>(50, expectedB));
}

} // namespace
