// Owning wrappers of the core's geometries and of the meshes copied out of them. Each handle is made
// when its wrapper is built and deleted when the wrapper's lifetime terminates; a wrapper used after
// that fails with "Resource has been already released." before reaching the core.
#pragma once

#include "corvane/wn.h"
#include "utils/Hash.h"
#include "utils/Lifetime.h"

#include <cstdint>
#include <functional>

namespace corvane::wn {

class Mesh;

class Geo {
public:
    // Runs `create` now; the geometry it returns is deleted when `lifetime` terminates.
    Geo(const std::function<wn_Geo*()>& create, utils::Hash topologyHash, utils::Hash geometryHash,
        const utils::Lifetime& lifetime);

    // The same for every geometry of one mesh structure (one primitive kind and segment counts).
    utils::Hash topologyHash() const { return topologyHash_; }
    // Identifies the content; the core's geometry input answers it as the geometry hash.
    utils::Hash geometryHash() const { return geometryHash_; }

    // The core handle, for passing to the core.
    wn_Geo* toImplPointer() const { return impl_.resource(); }

    // The number of meshes (the low 32 bits of the core's count).
    std::uint32_t meshesCount() const;
    // A copy of mesh `index`, owned by `lifetime`; it stays valid after this geometry is deleted.
    Mesh mesh(std::uint32_t index, const utils::Lifetime& lifetime) const;

private:
    utils::Hash topologyHash_;
    utils::Hash geometryHash_;
    utils::Allocated<wn_Geo*> impl_;
};

// One mesh as the core copied it out of a geometry. The core does not test indices: keep a face index
// below faceCount and a corner index below that face's faceSize.
class Mesh {
public:
    std::uint32_t faceCount() const;
    // The number of points (the low 32 bits of the core's count).
    std::uint32_t pointsCount() const;
    std::uint32_t faceSize(std::uint32_t face) const;
    std::uint32_t facePoint(std::uint32_t face, std::uint32_t corner) const;

private:
    friend class Geo;
    explicit Mesh(utils::Allocated<wn_Mesh*> impl) : impl_(std::move(impl)) {}

    utils::Allocated<wn_Mesh*> impl_;
};

} // namespace corvane::wn
