// The tracker's geometry input over one built primitive. It owns nothing: the geometry belongs to
// the primitive cache, and once its entry is emptied every use of it fails with "Resource has been
// already released." (which the binding answers the core as no geometry).
#pragma once

#include "corvane/wn/TrackerInputs.h"

namespace solidwatch::components::geo {

class PrimitiveGeoInput final : public corvane::wn::GeoInput {
public:
    explicit PrimitiveGeoInput(corvane::wn::Geo geo) : geo_(std::move(geo)) {}

    std::optional<corvane::wn::Geo> geo() override { return geo_; }

private:
    corvane::wn::Geo geo_;
};

} // namespace solidwatch::components::geo
