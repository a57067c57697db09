// Keyframe detection's view of a tracker: a data source bound to the tracker, typed views of the
// tracker's detection and edge-adjustment byte caches, and a small cache of edge meshes kept per
// owner for the whole process.
#pragma once

#include "edges/KeyFrameData.h"
#include "features/FrameDetectionData.h"
#include "wn/CacheWrapper.h"
#include "wn/LruCache.h"
#include "wn/MagicKeyI.h"
#include "wn/utils/Storage.h"

#include <cstdint>
#include <memory>

namespace edges::detail {
class Mesh;
}

namespace wn {

class MagicKey {
public:
    using MeshCache = LruCache<std::shared_ptr<edges::detail::Mesh>>;
    static constexpr std::uint64_t MESH_CACHE_CAPACITY = 3;

    // Keeps references to the caches, which must outlive the key; registers the provider's owner's
    // mesh cache unless it exists.
    MagicKey(std::shared_ptr<MagicKeyI> provider, CacheI<ByteVector>& detectionCache,
             CacheI<ByteVector>& edgeAdjustingCache);

    MagicKeyI& provider() const { return *provider_; }
    // The mesh cache of the provider's owner.
    std::shared_ptr<MeshCache> meshCache() const { return meshes.get(); }

private:
    std::shared_ptr<MagicKeyI> provider_;
    CacheWrapper<features::FrameDetectionData> detectionData;
    CacheWrapper<edges::KeyFrameData> keyFrameData;
    utils::Storage<MeshCache> meshes;
};

} // namespace wn
