// Geometries made by the core: the four parametric primitives and model files.
#pragma once

#include "corvane/wn/Geo.h"
#include "path/Path.h"

#include <cstdint>
#include <functional>

namespace corvane::wn {

// The geometry of a core create function whose failures the binding does not check. A geometry that
// does not come back fails with "Loaded geo can't be null"; the failure the core recorded for it is
// read then (and logged), so that no later, unrelated check raises it a second time.
Geo geoOfUncheckedCreate(const std::function<wn_Geo*()>& create, utils::Hash topologyHash, utils::Hash geometryHash,
                         const utils::Lifetime& lifetime);

// Segment counts are widened with their sign to the core's 64-bit counts.
Geo createPlane(std::int32_t xSegments, std::int32_t ySegments, float width, float height, utils::Hash topologyHash,
                utils::Hash geometryHash, const utils::Lifetime& lifetime);
Geo createCube(std::int32_t xSegments, std::int32_t ySegments, std::int32_t zSegments, float width, float height,
               float depth, utils::Hash topologyHash, utils::Hash geometryHash, const utils::Lifetime& lifetime);
Geo createSphere(std::int32_t rSegments, std::int32_t vSegments, float radius, utils::Hash topologyHash,
                 utils::Hash geometryHash, const utils::Lifetime& lifetime);
Geo createCylinder(std::int32_t rSegments, std::int32_t vSegments, float radius, float height, utils::Hash topologyHash,
                   utils::Hash geometryHash, const utils::Lifetime& lifetime);

// The model file at `path`. Both hashes are the path's hash code, so one path text gives one
// geometry hash. An unreadable file raises the core's error.
Geo loadGeo(const path::Path& path, const utils::Lifetime& lifetime);

} // namespace corvane::wn
