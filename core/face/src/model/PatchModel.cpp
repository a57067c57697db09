// The patch model: scaled offsets of the patches applied to vertices and geometries, and the pin solve
// in the model's own cache or in a temporary one.
#include "mw/model/PatchModel.h"

#include "PatchModelSolverContext.h"
#include "mw/model/Patches.h"
#include "wn/Exceptions.h"
#include "wn/geo/Geo.h"

#include <utility>

namespace mw::model {

// The patches are held immutably behind a shared pointer, so copies share them. The solver cache
// is optional.
PatchModel::PatchModel(Patches patches, bool withSolverContext)
    : patches_(std::make_shared<Patches const>(std::move(patches))),
      context_(withSolverContext ? std::make_unique<detail::PatchModelSolverContext>() : nullptr)
{}

// A copy shares the patches and the scale. It gets a fresh, empty cache only if the other model
// had one, and none of the cached factorisation is copied.
PatchModel::PatchModel(PatchModel const& other)
    : patches_(other.patches_), scale_(other.scale_),
      context_(other.context_ ? std::make_unique<detail::PatchModelSolverContext>() : nullptr)
{}

// Copy-and-move: the copy is built first, so a throwing copy leaves this model unchanged.
PatchModel& PatchModel::operator=(PatchModel const& other)
{
    if (this != &other) {
        PatchModel copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// A moved-from model keeps the (shared) patches, so it stays a usable model without a cache.
PatchModel::PatchModel(PatchModel&& other) noexcept
    : patches_(other.patches_), scale_(other.scale_), context_(std::move(other.context_))
{}

// The other model keeps its shared patches but loses its cache, exactly as with the move
// constructor.
PatchModel& PatchModel::operator=(PatchModel&& other) noexcept
{
    patches_ = other.patches_;
    scale_ = other.scale_;
    context_ = std::move(other.context_);
    return *this;
}
PatchModel::~PatchModel() = default;

std::uint64_t PatchModel::argsCount() const
{
    return patches_->argsCount();
}

void PatchModel::applyScale(float value)
{
    scale_ = value;
}

glm::dvec3 PatchModel::getVertexOffset(wn::utils::View<PatchArgs::value_type const> args, std::uint64_t vertex) const
{
    // Empty arguments give no offset, without consulting the patches.
    if (args.empty()) {
        return glm::dvec3(0.0);
    }
    return scale_ * patches_->getVertexOffset(vertex, args);
}

void PatchModel::applyInplace(wn::utils::View<PatchArgs::value_type const> args, wn::geo::Geo& geometry) const
{
    if (args.empty()) {
        return;
    }
    // Each geometry point is matched by position to the patches' vertex with the same index.
    WN_CHECK_ARGUMENT(geometry.pointsCount() == patches_->verticesCount());
    WN_CHECK_ARGUMENT(args.size() == argsCount());
    std::uint64_t vertex = 0;
    for (auto point = geometry.pBegin(); point != geometry.pEnd(); ++point, ++vertex) {
        // The offset is computed in double precision and rounded to float only when it is added to
        // the point.
        const glm::dvec3 offset = scale_ * patches_->getVertexOffset(vertex, args);
        *point += glm::vec3(static_cast<float>(offset.x), static_cast<float>(offset.y), static_cast<float>(offset.z));
    }
}

// Without a cache, every call builds a temporary context, so each solve does a full rebuild.
PatchArgs PatchModel::solveForPins(std::vector<detail::Pin> const& pins,
                                   PatchModelSolverParameters const& parameters) const
{
    if (context_) {
        return context_->solveForPins(*patches_, scale_, pins, parameters);
    }
    detail::PatchModelSolverContext temporary;
    return temporary.solveForPins(*patches_, scale_, pins, parameters);
}

detail::PatchModelSolverCounters PatchModel::solverCounters() const
{
    // A model without a cache reports all counters as zero.
    return context_ ? context_->counters() : detail::PatchModelSolverCounters{};
}

} // namespace mw::model
