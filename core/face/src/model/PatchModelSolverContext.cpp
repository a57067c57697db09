// The pin solve of the patch model: assembling the joint system, deciding between a rebuild and an update,
// and eliminating the ray depths through the Schur complement of A.
#include "PatchModelSolverContext.h"

#include "mw/model/ModelReach.h"

#include <Eigen/Cholesky>
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mw::model::detail {
namespace {

// From this many stale columns on, they are solved on worker threads.
constexpr std::size_t PARALLEL_COLUMNS_MIN = 1000;

constexpr char UNSOLVABLE_PIN[] = "a patch model pin is not finite or lies beyond the face's coordinates";

Eigen::Vector3d toEigen(glm::dvec3 const& v)
{
    return {v.x, v.y, v.z};
}

// Divides the origin and position by the scale, so the cache stores pins in the patches' unscaled
// coordinates. The direction and weight are left as they are. For example, at scale 2 an origin of
// (4, 0, 0) is stored as (2, 0, 0).
Pin scaledPin(Pin pin, double scale)
{
    pin.origin /= scale;
    pin.position /= scale;
    return pin;
}

// Exact comparisons; a NaN on either side differs.
bool differs(glm::dvec3 const& a, glm::dvec3 const& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

// Barycentric coordinates are compared exactly. Any change of the surface point counts as a change
// of the system's shape.
bool sameSurfacePoint(wn::geo::SurfacePoint const& a, wn::geo::SurfacePoint const& b)
{
    return a.pointIds == b.pointIds && a.bar.x == b.bar.x && a.bar.y == b.bar.y && a.bar.z == b.bar.z;
}

// Emits one triplet per block entry at the given offset. Entries that land at the same position
// are summed by setFromTriplets.
void appendBlock(std::vector<PatchModelSolverContext::Triplet>& triplets, Eigen::MatrixXd const& block,
                 Eigen::Index row, Eigen::Index column)
{
    for (Eigen::Index c = 0; c < block.cols(); ++c) {
        for (Eigen::Index r = 0; r < block.rows(); ++r) {
            triplets.emplace_back(static_cast<int>(row + r), static_cast<int>(column + c), block(r, c));
        }
    }
}

// Adds `values` to rows offset … offset + size − 1 of one column, inserting entries that are absent.
void addToColumn(PatchModelSolverContext::SparseMatrix& matrix, Eigen::Index column, Eigen::Index offset,
                 Eigen::Ref<const Eigen::VectorXd> values)
{
    // r counts how many leading values were added in place. The rest fall through to coeffRef.
    Eigen::Index r = 0;
    if (matrix.isCompressed()) {
        // The entries are usually there already (A's diagonal patch blocks, B's pattern): add in place.
        int const* inner = matrix.innerIndexPtr();
        int const* end = inner + matrix.outerIndexPtr()[column + 1];
        // Finds the first stored row at or above `offset` in the column's sorted row indices. The
        // in-place loop then continues only while the stored rows stay consecutive.
        int const* at = std::lower_bound(inner + matrix.outerIndexPtr()[column], end, static_cast<int>(offset));
        for (; r < values.size() && at != end && *at == offset + r; ++r, ++at) {
            matrix.valuePtr()[at - inner] += values[r];
        }
    }
    // coeffRef inserts each missing entry, which may leave the matrix uncompressed.
    for (; r < values.size(); ++r) {
        matrix.coeffRef(offset + r, column) += values[r];
    }
}

Eigen::Index offsetOf(Patches const& patches, std::uint64_t patch)
{
    return static_cast<Eigen::Index>(patches.argOffsets()[patch]);
}

// A NaN fails each comparison and an infinity exceeds any finite limit, so both return false.
bool finiteWithin(glm::dvec3 const& v, double limit)
{
    return std::abs(v.x) <= limit && std::abs(v.y) <= limit && std::abs(v.z) <= limit;
}

// A pin whose values are not finite, or whose points lie beyond the face's coordinates, would leave the
// cache's sums with an infinity, a NaN or the rounding of a huge term that a later update subtracts again.
bool pinIsSolvable(Pin const& pin, double scale)
{
    // Each direction component may be at most 1 in magnitude, with a small tolerance.
    return finiteWithin(pin.direction, 1.0 + 1e-6) && finiteWithin(pin.origin / scale, MAX_FINITE_COORDINATE) &&
        finiteWithin(pin.position / scale, MAX_FINITE_COORDINATE) && std::isfinite(pin.weight) &&
        std::isfinite(pin.surfacePoint.bar.x) && std::isfinite(pin.surfacePoint.bar.y) &&
        std::isfinite(pin.surfacePoint.bar.z);
}

} // namespace

// Assembles A's constant part. For each overlap, it adds weight·[JAᵀJA, −JAᵀJB; −JBᵀJA, JBᵀJB],
// the normal equations of weight·|JA·xA − JB·xB|². For each patch, it adds the regularisation on
// its diagonal.
std::vector<PatchModelSolverContext::Triplet>
computeOverlappingJacobianTriplets(Patches const& patches, PatchModelSolverParameters const& parameters)
{
    const auto argumentsOf = [&](std::uint64_t patch) { return patches.patchMods()[patch].modsCount(); };
    // Reserves the exact count: (kA + kB)² per overlap, and k² zeros plus k diagonal entries per
    // patch with k arguments.
    std::size_t count = 0;
    for (Patches::Overlapping const& overlapping : patches.overlappings()) {
        const std::size_t both = argumentsOf(overlapping.patchA) + argumentsOf(overlapping.patchB);
        count += both * both;
    }
    for (std::uint64_t p = 0; p < patches.patchesCount(); ++p) {
        count += argumentsOf(p) * (argumentsOf(p) + 1);
    }
    std::vector<PatchModelSolverContext::Triplet> triplets;
    triplets.reserve(count);
    const double weight = parameters.overlapWeight;
    for (Patches::Overlapping const& overlapping : patches.overlappings()) {
        const auto [jacobianA, jacobianB] = patches.jacForOverlapping(overlapping);
        const Eigen::Index offsetA = offsetOf(patches, overlapping.patchA);
        const Eigen::Index offsetB = offsetOf(patches, overlapping.patchB);
        const Eigen::MatrixXd cross = -weight * (jacobianA.transpose() * jacobianB);
        appendBlock(triplets, weight * (jacobianA.transpose() * jacobianA), offsetA, offsetA);
        appendBlock(triplets, weight * (jacobianB.transpose() * jacobianB), offsetB, offsetB);
        appendBlock(triplets, cross, offsetA, offsetB);
        appendBlock(triplets, cross.transpose(), offsetB, offsetA);
    }
    for (std::uint64_t p = 0; p < patches.patchesCount(); ++p) {
        const Eigen::Index offset = offsetOf(patches, p);
        const Eigen::Index count = static_cast<Eigen::Index>(patches.patchMods()[p].modsCount());
        // Explicit zeros make each patch's full diagonal block part of A's pattern. Pin blocks
        // then add in place, and the pattern analysed once stays valid across rebuilds.
        appendBlock(triplets, Eigen::MatrixXd::Zero(count, count), offset, offset);
        for (Eigen::Index j = 0; j < count; ++j) {
            triplets.emplace_back(static_cast<int>(offset + j), static_cast<int>(offset + j),
                                  parameters.regularization);
        }
    }
    return triplets;
}

// Adds a square block on A's diagonal, starting at row and column `offset`.
void addBlockToSparseMatrix(PatchModelSolverContext::SparseMatrix& matrix, Eigen::MatrixXd const& block,
                            Eigen::Index offset)
{
    for (Eigen::Index c = 0; c < block.cols(); ++c) {
        addToColumn(matrix, offset + c, offset, block.col(c));
    }
}

PatchArgs PatchModelSolverContext::solveForPins(Patches const& patches, double scale, std::vector<Pin> const& pins,
                                                PatchModelSolverParameters const& parameters)
{
    // A model without arguments returns no arguments, even when some pins are not solvable.
    if (patches.argsCount() == 0) {
        return {};
    }
    if (!std::all_of(pins.begin(), pins.end(), [scale](Pin const& pin) { return pinIsSolvable(pin, scale); })) {
        throw std::invalid_argument(UNSOLVABLE_PIN);
    }
    // The lock covers the whole update and solve, because the cache's state is shared between
    // calls.
    const std::lock_guard lock(mutex_);
    Eigen::VectorXd solution;
    try {
        getCurrentContext(patches, scale, pins, parameters);
        solution = solve(patches);
    } catch (...) {
        // An update may have been half applied: the next call starts again from its own pins.
        consistent = false;
        throw;
    }
    // fail() marks the cache inconsistent, so the next call rebuilds.
    if (!solution.allFinite()) {
        fail();
    }
    // The clamped solution is stored, and it becomes the prior that the next call pulls toward
    // when previousSolutionWeight is non-zero.
    solution = solution.cwiseMax(-MAX_UNRANGED_ARGUMENT).cwiseMin(MAX_UNRANGED_ARGUMENT);
    previousSolution = solution;
    return PatchArgs(solution.begin(), solution.end());
}

PatchModelSolverCounters PatchModelSolverContext::counters() const
{
    const std::lock_guard lock(mutex_);
    return counters_;
}

// Chooses the cheapest valid path. A change of regularisation or overlap weight recomputes A's
// base, and a change of shape or weights rebuilds. A change only of pin rays is applied as an
// update.
void PatchModelSolverContext::getCurrentContext(Patches const& patches, double scale, std::vector<Pin> const& pins,
                                                PatchModelSolverParameters const& parameters)
{
    // A changed pin weight counts as a change of shape: A carries every pin's weight in its blocks.
    bool shapeChanged = pins.size() != pins_.size();
    // Lists the pins whose surface point and weight match the stored pin but whose ray differs.
    // Only these can be updated in place.
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < pins.size() && !shapeChanged; ++i) {
        Pin const& stored = pins_[i];
        if (!sameSurfacePoint(pins[i].surfacePoint, stored.surfacePoint) || pins[i].weight != stored.weight) {
            shapeChanged = true;
        } else if (differs(pins[i].direction, stored.direction) || differs(pins[i].origin / scale, stored.origin) ||
                   differs(pins[i].position / scale, stored.position)) {
            changed.push_back(i);
        }
    }

    if (baseTriplets.empty() || parameters.regularization != parameters_.regularization ||
        parameters.overlapWeight != parameters_.overlapWeight) {
        baseTriplets = computeOverlappingJacobianTriplets(patches, parameters);
        ++counters_.baseRecomputations;
        parameters_ = parameters;
        rebuild(patches, scale, pins);
        return;
    }
    const bool sameWeights =
        parameters.pinWeight == parameters_.pinWeight && parameters.rayPointWeight == parameters_.rayPointWeight;
    const bool samePreviousWeight = parameters.previousSolutionWeight == parameters_.previousSolutionWeight;
    parameters_ = parameters;
    // A rebuild is needed if the cache is inconsistent, if the pin or ray-point weights changed,
    // since every pin's terms carry them, or if the prior weight changed, since it sits in A.
    if (!consistent || !sameWeights || shapeChanged || !samePreviousWeight) {
        rebuild(patches, scale, pins);
        return;
    }
    // Each replacement subtracts the old pin's terms and adds the new ones. A's pattern and
    // factorisation stay as they are, and only the changed pins' columns turn stale.
    for (const std::size_t i : changed) {
        replacePin(patches, i, scaledPin(pins[i], scale));
    }
    ++counters_.updates;
}

void PatchModelSolverContext::rebuild(Patches const& patches, double scale, std::vector<Pin> const& pins)
{
    const Eigen::Index n = static_cast<Eigen::Index>(patches.argsCount());
    const Eigen::Index m = static_cast<Eigen::Index>(pins.size());
    // The cache stays inconsistent until factorisation succeeds, so an exception anywhere below
    // forces the next call to rebuild.
    consistent = false;
    baseMatrix.resize(n, n);
    baseMatrix.setFromTriplets(baseTriplets.begin(), baseTriplets.end());
    // The prior adds previousSolutionWeight to each diagonal entry; solve() adds the matching
    // right-hand side. Together they penalise the distance from the previous solution.
    if (previousSolution && parameters_.previousSolutionWeight != 0.0) {
        for (Eigen::Index j = 0; j < n; ++j) {
            addToColumn(baseMatrix, j, j, Eigen::Matrix<double, 1, 1>(parameters_.previousSolutionWeight));
        }
    } else {
        // The next call with a non-zero weight then differs and rebuilds with the previous solution.
        parameters_.previousSolutionWeight = 0.0;
    }
    // The pattern is analysed only once. The explicit zero blocks keep later pin terms inside it.
    if (!analysed) {
        factorization.analyzePattern(baseMatrix);
        analysed = true;
        ++counters_.symbolicAnalyses;
    }
    rhs.setZero(n);
    pinDiagonal.setZero(m);
    pinRhs.setZero(m);
    std::vector<std::vector<Patches::LocalSurfacePoint>> localSurfacePoints;
    // A pin's coupling column has one entry per argument of each patch holding its surface point,
    // so the reservation is exact.
    Eigen::VectorXi couplingEntries(m);
    for (Eigen::Index i = 0; i < m; ++i) {
        localSurfacePoints.push_back(patches.getLocalSurfacePoints(pins[static_cast<std::size_t>(i)].surfacePoint));
        couplingEntries[i] = 0;
        for (Patches::LocalSurfacePoint const& point : localSurfacePoints.back()) {
            couplingEntries[i] += static_cast<int>(patches.patchMods()[point.patch].modsCount());
        }
    }
    coupling.resize(n, m);
    if (m > 0) {
        // Eigen reads past the column starts of a matrix without columns once it has reserved room.
        coupling.reserve(couplingEntries);
    }
    solvedCoupling.resize(n, m);
    // Each pin takes three columns, L⁻¹·P·Qᵢ, where Qᵢ is the pin's stacked Jacobians transposed.
    // These depend only on the factorisation and the surface point, and after a rebuild every pin
    // must be solved again.
    pinSolves.resize(n, 3 * m);
    pinSolved.assign(static_cast<std::size_t>(m), 0);
    staleColumns.clear();
    pins_.clear();
    pinLocalSurfacePoints.clear();
    for (Eigen::Index i = 0; i < m; ++i) {
        addPin(patches, scaledPin(pins[static_cast<std::size_t>(i)], scale),
               std::move(localSurfacePoints[static_cast<std::size_t>(i)]));
    }
    coupling.makeCompressed();
    // A is factorised only after every pin's JᵀJ block has been added to it.
    factorization.factorize(baseMatrix);
    ++counters_.rebuilds;
    if (factorization.info() != Eigen::Success) {
        fail();
    }
    consistent = true;
}

// Stores the pin with a zero ray, then lets replacePin add the whole ray as a difference from
// zero. The same code therefore builds and updates.
void PatchModelSolverContext::addPin(Patches const& patches, Pin const& pin,
                                     std::vector<Patches::LocalSurfacePoint> localSurfacePoints)
{
    const std::size_t index = pins_.size();
    Pin zeroRay = pin;
    zeroRay.direction = zeroRay.origin = zeroRay.position = glm::dvec3(0.0);
    pins_.push_back(zeroRay);
    pinLocalSurfacePoints.push_back(std::move(localSurfacePoints));
    const double weight = pin.weight * parameters_.pinWeight;
    for (Patches::LocalSurfacePoint const& point : pinLocalSurfacePoints.back()) {
        const Eigen::MatrixXd jacobian = patches.jacobianForLocalSurfacePoint(point);
        // JᵀJ does not depend on the ray, so it enters A once here. replacePin never touches it,
        // which is why a change of surface point or weight needs a rebuild.
        addBlockToSparseMatrix(baseMatrix, weight * (jacobian.transpose() * jacobian), offsetOf(patches, point.patch));
    }
    replacePin(patches, index, pin);
    // A pin that no single patch holds has no term in its depth but the ray point's; without that term
    // its depth is free, so it is pinned to 0 and the arguments do not see the pin.
    if (pinLocalSurfacePoints.back().empty() && parameters_.rayPointWeight == 0.0) {
        // Without any term, the pin's Schur diagonal would be zero and the LLT would fail. With a
        // diagonal of 1 and a zero right-hand side, its depth comes out as 0.
        pinDiagonal[static_cast<Eigen::Index>(index)] += 1.0;
    }
}

// Applies the difference between the old and new ray to the normal equations of weight·|J·x − t·d
// − (origin − position)|², so that position + J·x lies on origin + t·d, plus rayPointWeight·|t·d +
// origin − position|². For example, from a zero ray to direction (0,0,1), origin (0,0,5) and
// position 0 gives squaredChange 1 and alongChange 5. Without coupling, t = −5 puts origin + t·d
// at the position.
void PatchModelSolverContext::replacePin(Patches const& patches, std::size_t index, Pin const& pin)
{
    Pin const& old = pins_[index];
    const Eigen::Index column = static_cast<Eigen::Index>(index);
    const Eigen::Vector3d newDirection = toEigen(pin.direction);
    const Eigen::Vector3d oldDirection = toEigen(old.direction);
    const Eigen::Vector3d newOffset = toEigen(pin.origin - pin.position);
    const Eigen::Vector3d oldOffset = toEigen(old.origin - old.position);
    const double squaredChange = newDirection.squaredNorm() - oldDirection.squaredNorm();
    const double alongChange = newOffset.dot(newDirection) - oldOffset.dot(oldDirection);
    const double weight = pin.weight * parameters_.pinWeight;
    for (Patches::LocalSurfacePoint const& point : pinLocalSurfacePoints[index]) {
        const Eigen::MatrixXd jacobian = patches.jacobianForLocalSurfacePoint(point);
        const Eigen::Index offset = offsetOf(patches, point.patch);
        addToColumn(coupling, column, offset, -weight * (jacobian.transpose() * (newDirection - oldDirection)));
        pinDiagonal[column] += weight * squaredChange;
        rhs.segment(offset, jacobian.cols()) += weight * (jacobian.transpose() * (newOffset - oldOffset));
        pinRhs[column] -= weight * alongChange;
    }
    pinDiagonal[column] += parameters_.rayPointWeight * squaredChange;
    pinRhs[column] -= parameters_.rayPointWeight * alongChange;
    pins_[index] = pin;
    // Only solvedCoupling depends on the direction. pinSolved stays set, so the cached pinSolves
    // column is reused.
    staleColumns.push_back(index);
}

void PatchModelSolverContext::solveStaleColumns(Patches const& patches)
{
    const auto solveColumn = [&](std::size_t pin) {
        const Eigen::Index j = static_cast<Eigen::Index>(pin);
        auto solves = pinSolves.middleCols(3 * j, 3);
        if (!pinSolved[pin]) {
            // Qᵢ's rows go straight to their rows of PQᵢ: no dense permutation or copy per pin.
            Eigen::VectorXi const& permutation = factorization.permutationP().indices();
            solves.setZero();
            for (Patches::LocalSurfacePoint const& point : pinLocalSurfacePoints[pin]) {
                const Eigen::MatrixXd jacobian = patches.jacobianForLocalSurfacePoint(point);
                const Eigen::Index offset = offsetOf(patches, point.patch);
                for (Eigen::Index r = 0; r < jacobian.cols(); ++r) {
                    solves.row(permutation[offset + r]) += jacobian.col(r).transpose();
                }
            }
            // A pin held by no patch has a zero Q, and its solve would stay zero.
            if (!pinLocalSurfacePoints[pin].empty()) {
                factorization.matrixL().solveInPlace(solves);
            }
            pinSolved[pin] = 1;
        }
        Pin const& stored = pins_[pin];
        const double weight = stored.weight * parameters_.pinWeight;
        // Column j of W = L⁻¹·P·B, because B's column for this pin is −weight·Q·d.
        solvedCoupling.col(j) = solves * (-weight * toEigen(stored.direction));
    };
    // Each pin writes only its own columns of pinSolves and solvedCoupling, so columns can run on
    // separate workers.
    if (staleColumns.size() >= PARALLEL_COLUMNS_MIN) {
        cv::parallel_for_(cv::Range(0, static_cast<int>(staleColumns.size())), [&](cv::Range const& range) {
            for (int i = range.start; i < range.end; ++i) {
                solveColumn(staleColumns[static_cast<std::size_t>(i)]);
            }
        });
        ++counters_.parallelColumnBatches;
    } else {
        for (const std::size_t column : staleColumns) {
            solveColumn(column);
        }
    }
    counters_.columnsSolved += staleColumns.size();
    staleColumns.clear();
}

void PatchModelSolverContext::forwardSubstitute(Eigen::VectorXd& x) const
{
    x = factorization.permutationP() * x;
    factorization.matrixL().solveInPlace(x);
}

void PatchModelSolverContext::backwardSubstitute(Eigen::VectorXd& x) const
{
    factorization.matrixU().solveInPlace(x);
    x = factorization.permutationPinv() * x;
}

// Solves [A B; Bᵀ D][x; t] = [b; c] by eliminating the depths t through the Schur complement D −
// BᵀA⁻¹B. It reuses the forward substitution of b and the cached W.
Eigen::VectorXd PatchModelSolverContext::solve(Patches const& patches)
{
    solveStaleColumns(patches);
    // b is the pin right-hand side plus the prior's pull toward the previous solution.
    Eigen::VectorXd solution = rhs;
    if (previousSolution && parameters_.previousSolutionWeight != 0.0) {
        solution += parameters_.previousSolutionWeight * *previousSolution;
    }
    forwardSubstitute(solution);
    if (coupling.cols() > 0) {
        // BᵀA⁻¹B = WᵀW and BᵀA⁻¹b = Wᵀ(L⁻¹Pb); the Schur factorisation reads the lower triangle only.
        const Eigen::Index m = coupling.cols();
        Eigen::MatrixXd schur = Eigen::MatrixXd::Zero(m, m);
        // The Schur complement is D − WᵀW. Only its lower triangle is filled.
        schur.selfadjointView<Eigen::Lower>().rankUpdate(solvedCoupling.transpose(), -1.0);
        schur.diagonal() += pinDiagonal;
        const Eigen::LLT<Eigen::MatrixXd> schurFactorization(schur);
        if (schurFactorization.info() != Eigen::Success) {
            fail();
        }
        const Eigen::VectorXd depths = schurFactorization.solve(pinRhs - solvedCoupling.transpose() * solution);
        // Since W = L⁻¹·P·B, this turns L⁻¹·P·b into L⁻¹·P·(b − B·t), so the backward substitution
        // yields x = A⁻¹·(b − B·t).
        solution -= solvedCoupling * depths;
    }
    backwardSubstitute(solution);
    return solution;
}

// Marking the cache inconsistent before throwing makes the next call rebuild from its own pins.
void PatchModelSolverContext::fail()
{
    consistent = false;
    throw std::runtime_error("patch model solve failed");
}

} // namespace mw::model::detail
