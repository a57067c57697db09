// The geometry a tracker follows, supplied by the caller (the C interface adapts host callbacks).
#pragma once

#include "wn/geo/Geo.h"
#include "wn/utils/Hash.h"

#include <optional>

namespace wn {

class GeoInputI {
public:
    virtual ~GeoInputI() = default;
    // Empty when no geometry is available. The hash changes whenever the geometry does.
    virtual std::optional<utils::Hash> geoHash() const = 0;
    virtual geo::Geo geo() const = 0;
};

} // namespace wn
