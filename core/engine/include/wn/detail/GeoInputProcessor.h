// The input geometry, fetched again only when the input's hash changes.
#pragma once

#include "wn/GeoInputI.h"
#include "wn/geo/Geo.h"
#include "wn/utils/Hash.h"

namespace wn::detail {

class GeoInputProcessor {
public:
    // Keeps a reference: the input must outlive the processor.
    explicit GeoInputProcessor(GeoInputI const& input) : input_(&input) {}

    GeoInputI const& input() const { return *input_; }
    // Throws AbsentGeoException ("the operation requires geo") when the input has no geometry.
    utils::Hash geoHash() const;
    // The held geometry, fetched first when the hash differs from that of the held one (0 before the
    // first fetch, so an input answering 0 is never asked).
    geo::Geo const& geo() const;

private:
    GeoInputI const* input_;
    mutable utils::Hash inputHash;
    mutable geo::Geo geometry;
};

} // namespace wn::detail
