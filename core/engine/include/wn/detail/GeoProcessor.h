// The tracker's geometry: the input geometry times the tracker's scale, with its bounding box, both
// recomputed only when the input's hash or the scale changes.
#pragma once

#include "geo_processing/scene/Centering.h"
#include "wn/detail/GeoInputProcessor.h"

namespace wn::detail {

// A float's bit pattern as a cache-key part; both zeros give 0 so that 0 and -0 share a key.
utils::Hash scaleHash(float scale);

class GeoProcessor {
public:
    explicit GeoProcessor(GeoInputI const& input) : inputProcessor(input) {}

    GeoInputI const& input() const { return inputProcessor.input(); }
    // Brings the scaled geometry and the box up to date, keeping what it held when it throws:
    // AbsentGeoException without a geometry, std::range_error when the geometry times the scale leaves
    // the tracked reach (a geometry that arrived after the scale was set).
    void evaluateData() const;
    geo::Geo const& geo() const;
    geo_processing::scene::Bbox const& bbox() const;
    // Takes effect at the next geo or bbox.
    void setScale(float value) { scale = value; }
    // Whether every point of the input geometry times `value` is finite and within the tracked reach;
    // true while there is no geometry to scale.
    bool fitsScale(float value) const;
    float getScale() const { return scale; }

private:
    GeoInputProcessor inputProcessor;
    float scale = 1.0f;
    mutable utils::Hash dataHash;
    mutable geo::Geo scaledGeometry;
    mutable geo_processing::scene::Bbox box{glm::vec3(0.0f), glm::vec3(0.0f)};
};

} // namespace wn::detail
