// Where an effect's export links live in its persistent data.
#include "components/LinksManager.h"

#include "framework/effect/AEGPEffect.h"
#include "framework/effect/PFEffect.h"
#include "utils/Exceptions.h"

namespace components {

// getOrPut supplies an empty map for a missing links container or a missing surface-point map, so
// an effect that never stored links decodes to an empty set instead of failing.
SurfacePointsLinks linksIn(const utils::Dynamic::Map& extra)
{
    const utils::Dynamic::Map container =
        extra.getOrPut(utils::Dynamic::Primitive::key(LinksManager::key), [] { return utils::Dynamic::Map(); }).toMap();
    return SurfacePointsLinks(
        container.getOrPut(LinksManager::Companion::surfacePointsLinksKey(), [] { return utils::Dynamic::Map(); })
            .toMap());
}

utils::Dynamic::Primitive LinksManager::Companion::surfacePointsLinksKey()
{
    return utils::Dynamic::Primitive::key("surfacePointsLinks");
}

// A PFEffect fills inside_ with the links decoded now. An AEGPEffect keeps only a pointer in
// outside_, and its extra is re-read on every links() call.
LinksManager::LinksManager(framework::effect::PFEffect& effect) : inside_(linksIn(effect.extra())) {}

LinksManager::LinksManager(framework::effect::AEGPEffect& effect) : outside_(&effect) {}

const SurfacePointsLinks& LinksManager::surfacePointsLinks() const
{
    // The reference is handed out only in the inside mode; a manager built from an AEGPEffect
    // throws here.
    if (!inside_) {
        throw utils::IllegalStateException("The links can be changed only inside a command of the effect.");
    }
    return *inside_;
}

SurfacePointsLinks::Links LinksManager::links() const
{
    if (inside_) {
        return inside_->toMap();
    }
    return linksIn(outside_->readExtra()).toMap();
}

// Dispatches on the dynamic type. Any Effect that is neither a PFEffect nor an AEGPEffect throws.
LinksManager linksManager(framework::effect::Effect& effect)
{
    if (auto* inside = dynamic_cast<framework::effect::PFEffect*>(&effect)) {
        return LinksManager(*inside);
    }
    if (auto* outside = dynamic_cast<framework::effect::AEGPEffect*>(&effect)) {
        return LinksManager(*outside);
    }
    throw utils::IllegalStateException("Impossible branch.");
}

} // namespace components
