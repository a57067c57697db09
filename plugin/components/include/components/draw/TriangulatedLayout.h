// Where each face's fan triangles sit in a geometry's independent-triangle list, and the per-corner
// highlight flags of the surface-mask faces built from it. The layout depends only on the topology and
// is cached per topology hash; the cache lives on the rendering worker and has no lock.
#pragma once

#include "corvane/wn/Geo.h"
#include "utils/Cache.h"
#include "utils/Hash.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

namespace components::draw {

struct TriangulatedLayout {
    // Face id (flat across meshes) to the positions its triangle corners take in the list; faces of
    // fewer than three corners have no entry.
    std::map<std::uint32_t, std::vector<std::uint32_t>> indices;
    // The length of the list.
    std::int32_t verticesCount = 0;

    friend bool operator==(const TriangulatedLayout&, const TriangulatedLayout&) = default;
};

// Face by face, mesh by mesh, as the core lists independent triangles. A core error propagates.
TriangulatedLayout buildTriangulatedLayout(const corvane::wn::Geo& geo);

// Capacity 10: an eleventh topology first drops every entry. Rendering worker only.
::utils::ClearingCache<::utils::Hash, std::shared_ptr<const TriangulatedLayout>>& surfaceMaskIndexCache();

// One float a corner of the independent-triangle list: 1 on the corners of the faces in
// `ignoredFaces`, else 0. Ids with no entry (past the faces, or of faces under three corners) change
// nothing. Rendering worker only (it reads the cache).
std::vector<float> getSurfaceMaskColors(const corvane::wn::Geo& geo, const std::unordered_set<std::int32_t>& ignoredFaces);

} // namespace components::draw
