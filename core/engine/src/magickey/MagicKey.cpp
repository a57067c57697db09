// Construction of a tracker's magic key.
#include "wn/MagicKey.h"

#include "edges/detail/Mesh.h"

namespace wn {

MagicKey::MagicKey(std::shared_ptr<MagicKeyI> provider, CacheI<ByteVector>& detectionCache,
                   CacheI<ByteVector>& edgeAdjustingCache)
    : provider_(std::move(provider)), detectionData(detectionCache), keyFrameData(edgeAdjustingCache),
      meshes(provider_->ownerId(), MESH_CACHE_CAPACITY)
{}

} // namespace wn
