// Carrying per-point data of one face mesh onto another: mods, base offset and a mask are interpolated at
// every target point from its eleven nearest source points with exponential radial basis functions. Two
// point groups (the upper and the lower lip) never borrow from each other.
#pragma once

#include "mw/model/MFModel.h"
#include "wn/utils/ProgressCallback.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace wn::geo {
class Geo;
}

namespace mw::model {

// Flat point indices of one geometry.
using PointGroup = std::set<std::size_t>;

struct ComputedMods {
    ModsList mods; // one entry per target point
    std::vector<glm::dvec3> baseOffset; // empty when the source has none
    std::vector<bool> mask; // one bit per target point
};

// The interpolation of one conversion. A point is of class A when it is in group A of its geometry (also
// when it is in group B too), else of class B when it is in group B. A target of class A uses no source
// point of class B, and the reverse; other targets use every source point.
class InterpolationSolver {
public:
    static constexpr std::size_t NEIGHBOURS = 11;

    // Keeps references to both geometries and to the mods list, which must outlive the solver; copies the
    // rest. Throws std::invalid_argument, before any work, for an empty mods
    // list, mods, a non-empty offset or a non-empty mask of another length than the source points, mods
    // entries of different sizes, or a target point with fewer than eleven eligible source points.
    InterpolationSolver(wn::geo::Geo const& source, PointGroup const& sourceGroupA, PointGroup const& sourceGroupB,
                        wn::geo::Geo const& target, PointGroup const& targetGroupA, PointGroup const& targetGroupB,
                        ModsList const& sourceMods, std::vector<glm::dvec3> const& sourceBaseOffset,
                        std::vector<bool> const& sourceMask);

    // The eleven eligible source points nearest to `position`, nearest first; of equal distances the larger
    // index first.
    std::array<std::size_t, NEIGHBOURS> nearestNeighbors(std::size_t target, glm::dvec3 const& position) const;

    // Fills the results of one target point; calls for different targets may run at once.
    void operator()(std::size_t target);

    std::size_t targetsCount() const { return targetPoints; }
    std::size_t finishedCount() const;
    // The results; the solver is spent afterwards.
    ComputedMods takeResult();

private:
    enum class PointClass { A, B, NONE };

    // Source points a target class may use, as coordinate columns for the distance scan.
    struct Candidates {
        std::vector<double> x, y, z;
        std::vector<std::size_t> index;
    };

    PointClass targetClass(std::size_t target) const;
    Candidates const& candidatesFor(PointClass pointClass) const;

    wn::geo::Geo const& target;
    PointGroup targetGroupA;
    PointGroup targetGroupB;
    ModsList const& sourceMods;
    std::vector<glm::dvec3> sourceBaseOffset;
    std::vector<bool> sourceMask;

    std::size_t targetPoints = 0;
    std::vector<glm::dvec3> sourcePositions;
    Candidates forClassA; // every source point not of class B
    Candidates forClassB; // every source point not of class A
    Candidates forClassNone; // every source point

    ComputedMods result; // its mask stays empty until takeResult
    // One byte per target: threads must not share the words of a bit vector.
    std::vector<std::uint8_t> targetMask;
    mutable std::mutex finishedMutex;
    std::size_t finished = 0;
};

// The source data carried onto the target points. The work runs on the default thread pool; the calling
// thread reports finished / T to `progress` at least every 60 ms and 1.0 at the end (the conversion
// cannot be cancelled, so the answer is ignored). Exceptions as InterpolationSolver; an exception of a
// worker reaches the caller.
ComputedMods computeMods(wn::geo::Geo const& source, PointGroup const& sourceGroupA, PointGroup const& sourceGroupB,
                         wn::geo::Geo const& target, PointGroup const& targetGroupA, PointGroup const& targetGroupB,
                         ModsList const& sourceMods, std::vector<glm::dvec3> const& sourceBaseOffset,
                         std::vector<bool> const& sourceMask, wn::utils::ProgressCallback const& progress);

namespace detail {
// Runs body(i) for i in [0, count) on the default pool, reporting finished() / count as computeMods does.
void runWithProgress(std::size_t count, std::function<void(std::size_t)> const& body,
                     std::function<std::size_t()> const& finished, wn::utils::ProgressCallback const& progress);
} // namespace detail

} // namespace mw::model
