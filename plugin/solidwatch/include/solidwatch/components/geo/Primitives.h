// Built primitives from the process-wide primitive cache, keyed by geometry hash: a repeated
// description costs two text hashes and one lookup; a miss on a full cache (30 entries) empties it
// before the build. The cache's lock is held during the lookup and the build.
#pragma once

#include "solidwatch/components/geo/PrimitiveDescription.h"

#include "corvane/wn/Geo.h"
#include "utils/Lifetime.h"

#include <functional>

namespace solidwatch::components::geo {

corvane::wn::Geo getPlane(const PrimitiveDescription::Plane& plane);
corvane::wn::Geo getCube(const PrimitiveDescription::Cube& cube);
corvane::wn::Geo getSphere(const PrimitiveDescription::Sphere& sphere);
corvane::wn::Geo getCylinder(const PrimitiveDescription::Cylinder& cylinder);
corvane::wn::Geo getHead(const PrimitiveDescription::Head& head);
corvane::wn::Geo getPrimitive(const PrimitiveDescription::Any& description);

// The geometry cached under the key's geometry hash, or the one `build` makes under the new entry's
// lifetime. A build that fails stores nothing.
corvane::wn::Geo cachedPrimitive(const PrimitiveKey& key,
                                 const std::function<corvane::wn::Geo(const utils::Lifetime&)>& build);

} // namespace solidwatch::components::geo
