// Building a primitive's geometry through the core, under the lifetime of its cache entry.
#pragma once

#include "solidwatch/components/geo/PrimitiveDescription.h"

#include "corvane/wn/Geo.h"
#include "utils/Lifetime.h"

namespace solidwatch::components::geo {

// The core geometry of `description` with the key's two hashes, deleted when `lifetime` ends. A
// core that makes nothing fails with "Loaded geo can't be null".
corvane::wn::Geo buildPrimitive(const PrimitiveDescription::Any& description, const PrimitiveKey& key,
                                const utils::Lifetime& lifetime);

} // namespace solidwatch::components::geo
