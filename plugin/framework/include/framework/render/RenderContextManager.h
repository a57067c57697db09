// The GL objects the overlay draws a geometry from, built once per topology and cached. Geometries
// that differ only in their vertex positions share one entry; the drawing refills its buffers.
// Everything here runs on the rendering worker with the shared context current.
#pragma once

#include "corvane/wn/Geo.h"
#include "opengl/GLBuffer.h"
#include "opengl/GLVertexArray.h"
#include "utils/Cache.h"
#include "utils/Hash.h"
#include "utils/ReferenceCounterResource.h"

#include <cstdint>
#include <memory>

namespace framework {

// Edges as lines for the wireframe program: "vPos" from positions, "vNorm" (normalised) from normals.
struct NonIndexedResources {
    opengl::GLVertexArray vertexArray;
    opengl::GLBuffer positions;
    opengl::GLBuffer normals;
};

// Faces as indexed triangles for the triangles program: "vPos" from positions, the vertex array's
// element buffer `indices`.
struct IndexedResources {
    opengl::GLVertexArray vertexArray;
    opengl::GLBuffer positions;
    opengl::GLBuffer indices;
};

// Independent triangles for the ignored-faces program: "vPos" from positions and one float a corner,
// "vHighlightingEnabled", from highlighting.
struct NonIndexedColoredResources {
    opengl::GLVertexArray vertexArray;
    opengl::GLBuffer positions;
    opengl::GLBuffer highlighting;
};

struct RenderResources {
    NonIndexedResources nonIndexed;
    IndexedResources indexed;
    NonIndexedColoredResources nonIndexedColored;
    // The number of indices in `indexed.indices`, fixed when the resources are built.
    std::int32_t indexCount = 0;
    // The number of line vertices last uploaded into `nonIndexed`; the drawing sets it.
    std::int32_t lineVertexCount = 0;
};

class RenderContextManager {
public:
    static constexpr std::int32_t capacity = 100;

    // The resources of the geometry's topology, built on a miss: a full cache is first cleared whole,
    // which deletes every cached GL object. Fails with utils::NullReferenceException when a program
    // holder is empty or its program has no GL id; nothing is cached then, so the next call tries
    // again.
    std::shared_ptr<RenderResources> get(const corvane::wn::Geo& geo);

    // Deletes the GL objects cached for the topology at once; an unknown hash changes nothing.
    void remove(utils::Hash topologyHash);

    // Keyed by topology hash; each entry's GL objects live on the entry's lifetime and are deleted,
    // newest first, when it ends.
    utils::ClearingCache<utils::Hash, std::shared_ptr<RenderResources>> cache{capacity};
};

// The process-wide holder of the manager: the set-up job's use() makes one with an empty cache, the
// tear-down job's last free() clears its cache.
utils::ReferenceCounterResource<std::shared_ptr<RenderContextManager>>& renderContextManager();

} // namespace framework
