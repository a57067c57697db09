// Radial basis interpolation of per-point data between face meshes.
//
// The system of one target point couples x, y and z only through one N × N kernel matrix K of its
// neighbours. Every interpolated value is φ(x)ᵀ K⁻¹ y = (K⁻¹ φ(x))ᵀ y (K is symmetric, and so is its
// pseudo-inverse), so one solve per target point serves every mod, coordinate, offset and the mask.
#include "mw/model/ModsConversion.h"

#include "threading/ThreadPool.h"
#include "wn/Exceptions.h"
#include "wn/geo/Geo.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace mw::model {
namespace {

constexpr std::size_t N = InterpolationSolver::NEIGHBOURS;
// Distances computed per pass of the neighbour scan, before the heap is consulted.
constexpr std::size_t SCAN_BLOCK = 256;
// The interval at which runWithProgress wakes to report progress while the workers run.
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(60);

// An exponential kernel: distance 0 gives 1, and distance 4 gives e⁻¹ ≈ 0.37.
double kernel(double distance)
{
    return std::exp(-0.25 * distance);
}

double distance(glm::dvec3 const& a, glm::dvec3 const& b)
{
    const glm::dvec3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

struct Neighbour {
    double distance;
    std::size_t index;
};

// Nearer first; of equal distances the larger index first.
bool closer(Neighbour const& a, Neighbour const& b)
{
    // Candidates are scanned in ascending index. A newcomer at the same distance as the farthest
    // held neighbour therefore counts as closer and replaces it.
    return a.distance < b.distance || (a.distance == b.distance && a.index > b.index);
}

// Weights a with Σ aᵢ yᵢ the interpolated value of any data y at the neighbours: K a = φ(x) by LU, or
// by singular value decomposition (least squares) when K is singular.
cv::Matx<double, N, 1> interpolationWeights(std::array<glm::dvec3, N> const& neighbours, glm::dvec3 const& x)
{
    // K holds kernel values between neighbour pairs, so it is symmetric with ones on its diagonal.
    // atTarget holds the kernel values between the target and each neighbour.
    cv::Matx<double, N, N> kernelMatrix;
    cv::Matx<double, N, 1> atTarget;
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = 0; j < N; ++j) {
            kernelMatrix(static_cast<int>(i), static_cast<int>(j)) = kernel(distance(neighbours[i], neighbours[j]));
        }
        atTarget(static_cast<int>(i)) = kernel(distance(x, neighbours[i]));
    }
    cv::Matx<double, N, 1> weights;
    // LU reports failure when K is singular, for example when two neighbours share a position and
    // give two equal rows. The least-squares solve then still returns weights.
    if (!cv::solve(kernelMatrix, atTarget, weights, cv::DECOMP_LU)) {
        cv::solve(kernelMatrix, atTarget, weights, cv::DECOMP_SVD);
    }
    return weights;
}

} // namespace

// Checks that the inputs fit together and sorts the source points into per-class candidate lists.
// It also preallocates every output, so each call of operator() only fills in the entries of its
// own target.
InterpolationSolver::InterpolationSolver(wn::geo::Geo const& source, PointGroup const& sourceGroupA,
                                         PointGroup const& sourceGroupB, wn::geo::Geo const& target,
                                         PointGroup const& targetGroupA, PointGroup const& targetGroupB,
                                         ModsList const& sourceMods, std::vector<glm::dvec3> const& sourceBaseOffset,
                                         std::vector<bool> const& sourceMask)
    : target(target), targetGroupA(targetGroupA), targetGroupB(targetGroupB), sourceMods(sourceMods),
      sourceBaseOffset(sourceBaseOffset), sourceMask(sourceMask), targetPoints(target.pointsCount())
{
    const std::size_t sourcePoints = source.pointsCount();
    WN_CHECK_ARGUMENT(!sourceMods.empty());
    WN_CHECK_ARGUMENT(sourceMods.size() == sourcePoints);
    WN_CHECK_ARGUMENT(sourceBaseOffset.empty() || sourceBaseOffset.size() == sourcePoints);
    WN_CHECK_ARGUMENT(sourceMask.empty() || sourceMask.size() == sourcePoints);
    // All points must carry as many mods as the first one. operator() indexes every neighbour's
    // mods by the target's mod count.
    const std::size_t modsPerPoint = sourceMods.front().size();
    for (auto const& pointMods : sourceMods) {
        WN_CHECK_ARGUMENT(pointMods.size() == modsPerPoint);
    }

    sourcePositions.reserve(sourcePoints);
    for (std::size_t i = 0; i < sourcePoints; ++i) {
        const glm::dvec3 position(source.point(i));
        sourcePositions.push_back(position);
        const bool inA = sourceGroupA.contains(i);
        const bool inB = !inA && sourceGroupB.contains(i);
        // A point in group A is listed for classes A and NONE, and a point in B for B and NONE. A
        // point in neither group is listed for all three. Targets therefore never draw neighbours
        // from the other group. A point in both groups counts as A.
        for (Candidates* list : {inB ? nullptr : &forClassA, inA ? nullptr : &forClassB, &forClassNone}) {
            if (list != nullptr) {
                list->x.push_back(position.x);
                list->y.push_back(position.y);
                list->z.push_back(position.z);
                list->index.push_back(i);
            }
        }
    }
    for (std::size_t t = 0; t < targetPoints; ++t) {
        // The neighbour heap must fill all N slots, or nearestNeighbors would return its
        // zero-initialised entries.
        WN_CHECK_ARGUMENT(candidatesFor(targetClass(t)).index.size() >= NEIGHBOURS);
    }

    // Mods start at zero because operator() accumulates the weighted neighbour mods into them.
    result.mods.assign(targetPoints, std::vector<glm::dvec3>(modsPerPoint, glm::dvec3(0.0)));
    if (!sourceBaseOffset.empty()) {
        result.baseOffset.assign(targetPoints, glm::dvec3(0.0));
    }
    // The mask is kept as numbers, one per target, and copied into result.mask only by takeResult.
    targetMask.assign(targetPoints, 0);
}

// Membership in A wins over membership in B, matching how the constructor sorts the source points.
InterpolationSolver::PointClass InterpolationSolver::targetClass(std::size_t t) const
{
    if (targetGroupA.contains(t)) {
        return PointClass::A;
    }
    return targetGroupB.contains(t) ? PointClass::B : PointClass::NONE;
}

InterpolationSolver::Candidates const& InterpolationSolver::candidatesFor(PointClass pointClass) const
{
    switch (pointClass) {
    case PointClass::A:
        return forClassA;
    case PointClass::B:
        return forClassB;
    case PointClass::NONE:
        break;
    }
    return forClassNone;
}

// Returns the N candidate indices nearest to the target, nearest first. Only candidates of the
// target's own class are scanned.
std::array<std::size_t, InterpolationSolver::NEIGHBOURS>
InterpolationSolver::nearestNeighbors(std::size_t t, glm::dvec3 const& position) const
{
    Candidates const& candidates = candidatesFor(targetClass(t));
    const std::size_t count = candidates.index.size();
    // A max-heap under `closer`: its front is the farthest of the best N so far.
    std::array<Neighbour, N> best{};
    std::size_t held = 0;
    std::array<double, SCAN_BLOCK> distances{};
    for (std::size_t begin = 0; begin < count; begin += SCAN_BLOCK) {
        // The last block is shorter. With 600 candidates, for example, the blocks hold 256, 256
        // and 88.
        const std::size_t size = std::min(SCAN_BLOCK, count - begin);
        for (std::size_t k = 0; k < size; ++k) {
            const double dx = position.x - candidates.x[begin + k];
            const double dy = position.y - candidates.y[begin + k];
            const double dz = position.z - candidates.z[begin + k];
            distances[k] = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        for (std::size_t k = 0; k < size; ++k) {
            const Neighbour candidate{distances[k], candidates.index[begin + k]};
            // Until N candidates are held, each one is taken.
            if (held < N) {
                best[held++] = candidate;
                std::push_heap(best.begin(), best.begin() + held, closer);
            } else if (closer(candidate, best.front())) {
                std::pop_heap(best.begin(), best.end(), closer);
                best.back() = candidate;
                std::push_heap(best.begin(), best.end(), closer);
            }
        }
    }
    // The constructor made sure that every target has N candidates.
    std::sort_heap(best.begin(), best.end(), closer);
    std::array<std::size_t, N> indices{};
    std::transform(best.begin(), best.end(), indices.begin(), [](Neighbour const& n) { return n.index; });
    return indices;
}

// Interpolates every output for one target. It writes only that target's entries, plus the shared
// counter, which is guarded by the mutex.
void InterpolationSolver::operator()(std::size_t t)
{
    const glm::dvec3 x(target.point(t));
    const std::array<std::size_t, N> neighbours = nearestNeighbors(t, x);
    std::array<glm::dvec3, N> positions;
    for (std::size_t i = 0; i < N; ++i) {
        positions[i] = sourcePositions[neighbours[i]];
    }
    // One weight vector serves the mods, the base offset and the mask alike.
    const cv::Matx<double, N, 1> weights = interpolationWeights(positions, x);

    std::vector<glm::dvec3>& mods = result.mods[t];
    for (std::size_t i = 0; i < N; ++i) {
        const double w = weights(static_cast<int>(i));
        std::vector<glm::dvec3> const& neighbourMods = sourceMods[neighbours[i]];
        for (std::size_t j = 0; j < mods.size(); ++j) {
            mods[j] += w * neighbourMods[j];
        }
    }
    if (!sourceBaseOffset.empty()) {
        glm::dvec3 offset(0.0);
        for (std::size_t i = 0; i < N; ++i) {
            offset += weights(static_cast<int>(i)) * sourceBaseOffset[neighbours[i]];
        }
        result.baseOffset[t] = offset;
    }
    if (!sourceMask.empty()) {
        double value = 0.0;
        for (std::size_t i = 0; i < N; ++i) {
            value += sourceMask[neighbours[i]] ? weights(static_cast<int>(i)) : 0.0;
        }
        // Sums the weights of masked neighbours and rounds to a flag. For example, two masked
        // neighbours with weights 0.3 and 0.3 give 0.6, so the target is masked.
        targetMask[t] = value >= 0.5 ? 1 : 0;
    }

    // The counter only feeds the progress fraction in runWithProgress.
    std::lock_guard lock(finishedMutex);
    ++finished;
}

// Call only after every target is done. The result is moved out, so a second call gets what
// remains after the move.
ComputedMods InterpolationSolver::takeResult()
{
    result.mask.assign(targetMask.begin(), targetMask.end());
    return std::move(result);
}

std::size_t InterpolationSolver::finishedCount() const
{
    std::lock_guard lock(finishedMutex);
    return finished;
}

namespace detail {

// Runs body for indices 0 … count − 1 on the thread pool. Each time the wait times out, it reports
// finished()/count; for example, 250 of 1000 targets gives 0.25. When count is zero, it reports 1.
void runWithProgress(std::size_t count, std::function<void(std::size_t)> const& body,
                     std::function<std::size_t()> const& finished, wn::utils::ProgressCallback const& progress)
{
    const auto fraction = [&] { return count == 0 ? 1.0 : static_cast<double>(finished()) / count; };
    threading::Waiter waiter = threading::detail::parallelForImpl<std::function<void(std::size_t)>, false>(
        body, count, true, 1, threading::CONCURRENCY_LEVEL - 1, threading::defaultThreadPool());
    // The conversion cannot be cancelled: the callback's answer is not used.
    while (waiter.waitFor(PROGRESS_INTERVAL) == std::cv_status::timeout) {
        progress.setProgressAndCheckAbort(fraction());
    }
    // The final report comes after every body has returned, so it reads the complete count.
    progress.setProgressAndCheckAbort(fraction());
}

} // namespace detail

// Builds the solver, which validates the inputs, then interpolates every target in parallel and
// hands back the collected result.
ComputedMods computeMods(wn::geo::Geo const& source, PointGroup const& sourceGroupA, PointGroup const& sourceGroupB,
                         wn::geo::Geo const& target, PointGroup const& targetGroupA, PointGroup const& targetGroupB,
                         ModsList const& sourceMods, std::vector<glm::dvec3> const& sourceBaseOffset,
                         std::vector<bool> const& sourceMask, wn::utils::ProgressCallback const& progress)
{
    InterpolationSolver solver(source, sourceGroupA, sourceGroupB, target, targetGroupA, targetGroupB, sourceMods,
                               sourceBaseOffset, sourceMask);
    detail::runWithProgress(
        solver.targetsCount(), [&solver](std::size_t t) { solver(t); }, [&solver] { return solver.finishedCount(); },
        progress);
    return solver.takeResult();
}

} // namespace mw::model
