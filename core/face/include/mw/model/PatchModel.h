// The patch deformation of a face model in use: patches, a scale, and an optional cache that lets repeated
// pin solves with moved rays reuse the sparse factorisation.
#pragma once

#include "mw/model/FaceModelArgs.h"
#include "wn/geo/SurfacePoint.h"
#include "wn/utils/View.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace wn::geo {
class Geo;
}

namespace mw::model {

class Patches;

// The weights of the terms of the pin solve's energy.
struct PatchModelSolverParameters {
    double regularization = 0.00001; // squared norm of every patch argument
    double overlapWeight = 0.08; // agreement of overlapping patches on their shared vertices
    double pinWeight = 1.0; // factor of every pin's weight for its ray terms
    double rayPointWeight = 0.0; // keeps each pin's ray point near its undeformed position
    double previousSolutionWeight = 0.0; // keeps the arguments near the previous solution of the same cache

    bool operator==(PatchModelSolverParameters const&) const = default;
};

inline constexpr PatchModelSolverParameters DEFAULT_PATCH_MODEL_PARAMETERS{1e-5, 0.08, 1.0, 0.0, 0.0};

namespace detail {

// One target of the solve: a point of the face mesh and the ray it should meet, in model coordinates.
struct Pin {
    wn::geo::SurfacePoint surfacePoint;
    glm::dvec3 direction{0.0}; // of the ray; callers give unit length
    glm::dvec3 origin{0.0}; // a point of the ray, the camera centre
    glm::dvec3 position{0.0}; // where the surface point lies without patch deformation
    double weight = 1.0;

    bool operator==(Pin const&) const = default;
};

// What a solver context has done since it was made; tests and diagnostics read it.
struct PatchModelSolverCounters {
    std::uint64_t rebuilds = 0; // base matrix, pins and numeric factorisation assembled again
    std::uint64_t baseRecomputations = 0; // the entries that come from the patches and parameters alone
    std::uint64_t symbolicAnalyses = 0;
    std::uint64_t updates = 0; // solves that only replaced changed pins
    std::uint64_t columnsSolved = 0; // columns of A⁻¹B computed
    std::uint64_t parallelColumnBatches = 0; // batches of stale columns spread over worker threads

    bool operator==(PatchModelSolverCounters const&) const = default;
};

class PatchModelSolverContext;

} // namespace detail

class PatchModel {
public:
    // With `withSolverContext`, repeated solves share a cache.
    PatchModel(Patches patches, bool withSolverContext);
    // Copies keep the patches (shared: they never change) and the scale; a copy of a model with a cache
    // gets a fresh, empty one.
    PatchModel(PatchModel const& other);
    PatchModel& operator=(PatchModel const& other);
    PatchModel(PatchModel&&) noexcept;
    PatchModel& operator=(PatchModel&&) noexcept;
    ~PatchModel();

    // The number of patch arguments.
    std::uint64_t argsCount() const;

    // Replaces the scale that multiplies every offset.
    void applyScale(float value);
    double scale() const { return scale_; }

    // Zero for an empty `args`; otherwise the scale times the patches' offset of the vertex. Throws
    // std::invalid_argument for a vertex outside the model or args not argsCount() long.
    glm::dvec3 getVertexOffset(wn::utils::View<PatchArgs::value_type const> args, std::uint64_t vertex) const;

    // Adds the scaled offset of every vertex, each component in single precision, to the geometry's
    // points in flat order; nothing for an empty `args`. Throws std::invalid_argument, changing nothing,
    // when the geometry has not the model's vertex count or args are not argsCount() long.
    void applyInplace(wn::utils::View<PatchArgs::value_type const> args, wn::geo::Geo& geometry) const;

    // The patch arguments that bring the pins' surface points onto their rays, each held within
    // ±MAX_UNRANGED_ARGUMENT (ModelReach.h). Uses and updates the cache when the model has one, a
    // temporary one otherwise. The face models of one version and folder share their patch models: solves
    // of one model on several threads run one at a time.
    // A pin whose triangle no single patch holds (or names a vertex outside the model) does not move the
    // arguments. Throws std::invalid_argument, before the cache is touched, for a pin with a value that is
    // not finite, a direction that is not of unit length or less, or an origin or position (divided by
    // the scale) beyond MAX_FINITE_COORDINATE. Throws std::runtime_error "patch model solve failed" when the
    // system is not positive definite (a zero regularisation or non-positive weights) or the solution is
    // not finite; the cache is then rebuilt by the next solve, as after any other failure.
    PatchArgs solveForPins(std::vector<detail::Pin> const& pins, PatchModelSolverParameters const& parameters) const;

    Patches const& patches() const { return *patches_; }
    bool hasSolverContext() const { return context_ != nullptr; }
    // All zero for a model without a cache.
    detail::PatchModelSolverCounters solverCounters() const;

private:
    // Behind a pointer, so that users of the model need not compile the patches' matrix types.
    std::shared_ptr<Patches const> patches_;
    double scale_ = 1.0;
    std::unique_ptr<detail::PatchModelSolverContext> context_;
};

} // namespace mw::model
