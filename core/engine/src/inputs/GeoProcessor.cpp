// Fetching, scaling and bounding the tracker's geometry.
#include "wn/detail/GeoProcessor.h"

#include "wn/Exceptions.h"
#include "wn/detail/GeometryScale.h"

#include <bit>
#include <cstdint>
#include <stdexcept>

namespace wn::detail {

utils::Hash scaleHash(float scale)
{
    return utils::Hash(scale == 0.0f ? 0u : std::bit_cast<std::uint32_t>(scale));
}

utils::Hash GeoInputProcessor::geoHash() const
{
    const std::optional<utils::Hash> hash = input_->geoHash();
    if (!hash) {
        throw exceptions::AbsentGeoException("the operation requires geo");
    }
    return *hash;
}

geo::Geo const& GeoInputProcessor::geo() const
{
    const utils::Hash hash = geoHash();
    if (!(hash == inputHash)) {
        geometry = input_->geo();
        inputHash = hash;
    }
    return geometry;
}

void GeoProcessor::evaluateData() const
{
    const utils::Hash key = utils::HashBuilder().write(inputProcessor.geoHash()).write(scaleHash(scale)).build();
    if (key == dataHash) {
        return;
    }
    geo::Geo const& input = inputProcessor.geo();
    // The setters check a scale against the geometry they see; a geometry that arrives later, or the
    // first one after a scale set without any, is checked here.
    if (!scaledGeometryWithinReach(input, scale)) {
        throw std::range_error(SCALED_GEOMETRY_BEYOND_REACH);
    }
    geo::Geo scaled = input;
    scaled.applyScale(scale);
    box = geo_processing::scene::calculateBbox(scaled.pBegin(), scaled.pEnd());
    scaledGeometry = std::move(scaled);
    dataHash = key;
}

bool GeoProcessor::fitsScale(float value) const
{
    if (!input().geoHash()) {
        return true;
    }
    return scaledGeometryWithinReach(inputProcessor.geo(), value);
}

geo::Geo const& GeoProcessor::geo() const
{
    evaluateData();
    return scaledGeometry;
}

geo_processing::scene::Bbox const& GeoProcessor::bbox() const
{
    evaluateData();
    return box;
}

} // namespace wn::detail
