// The view of one effect instance's export links, kept in its persistent data under
// "ExportResultsLinksManager" / "surfacePointsLinks". Made for one call, inside a host command (where
// the links map can be changed) or outside one (where the links are read through a generic call
// into the effect). Main thread.
#pragma once

#include "components/SurfacePointsLinks.h"

#include "framework/effect/Effect.h"

#include <optional>

namespace framework::effect {
class PFEffect;
class AEGPEffect;
} // namespace framework::effect

namespace components {

class LinksManager {
public:
    // The key of the links container in the persistent data.
    static constexpr const char* key = "ExportResultsLinksManager";

    struct Companion {
        // The key of the links map in the container.
        static utils::Dynamic::Primitive surfacePointsLinksKey();
    };

    // Inside a command: the container and the links map are created when missing.
    explicit LinksManager(framework::effect::PFEffect& effect);
    // Outside a command: nothing is read yet.
    explicit LinksManager(framework::effect::AEGPEffect& effect);

    // The live links; inside a command only (an illegal-state error otherwise).
    const SurfacePointsLinks& surfacePointsLinks() const;
    // The decoded links. Outside a command the data is read through a generic call into the effect
    // (the container and the links map are created there when missing), which fails when it yields
    // no data.
    SurfacePointsLinks::Links links() const;

private:
    framework::effect::AEGPEffect* outside_ = nullptr;
    std::optional<SurfacePointsLinks> inside_;
};

// The links map inside an instance's persistent data; the container and the map are made when missing.
SurfacePointsLinks linksIn(const utils::Dynamic::Map& extra);

// The manager of an effect seen inside a command (PFEffect) or outside one (AEGPEffect); any other
// view fails with "Impossible branch.".
LinksManager linksManager(framework::effect::Effect& effect);

} // namespace components
