// The rigid tracker's model as the overlay draws it: a view over one core tracker of an instance whose
// geometry and point lists are made in the instance's command lifetime, so they outlive a tracker
// built for less (the render-time overlay deletes its tracker before it draws).
#pragma once

#include "components/draw/TrackerGeoRenderModel.h"
#include "framework/effect/PFEffect.h"

namespace solidwatch::draw {

class SolidWatchGeoRenderModel final : public ::components::draw::TrackerGeoRenderModel {
public:
    // Owns neither; valid while the tracker lives.
    SolidWatchGeoRenderModel(corvane::wn::Tracker& tracker, framework::effect::PFEffect& effect)
        : TrackerGeoRenderModel(tracker, effect.lifetime())
    {
    }
};

} // namespace solidwatch::draw
