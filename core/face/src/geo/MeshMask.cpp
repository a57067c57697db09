// Face masks: building them from face lists and cutting a geometry down to their faces.
#include "mw/geo/MeshMask.h"

#include "wn/Exceptions.h"
#include "wn/geo/MeshBuilder.h"

#include <utility>

namespace mw::geo {

namespace {

// The entries of a per-face-vertex list that belong to the kept faces, in face order.
template <class Value, class EntryOf>
std::vector<Value> keptFaceVertexEntries(wn::geo::Mesh const& mesh, boost::dynamic_bitset<std::uint64_t> const& keep,
                                         EntryOf entryOf)
{
    std::vector<Value> entries;
    // Every face of the mesh is visited, and the entries of each kept face are appended corner by
    // corner, which matches the order in which the kept faces were added.
    for (std::size_t f = 0; f < mesh.facesCount(); ++f) {
        if (keep[f]) {
            for (std::size_t c = 0; c < mesh.faceSize(f); ++c) {
                entries.push_back(entryOf(f, c));
            }
        }
    }
    return entries;
}

// Point-based values are carried over whole; per-face-vertex ones follow the kept faces.
template <class Value, class StoredBegin, class StoredEnd, class EntryOf>
std::pair<wn::geo::AttributeType, std::vector<Value>>
keptAttribute(wn::geo::AttributeType type, StoredBegin begin, StoredEnd end, wn::geo::Mesh const& mesh,
              boost::dynamic_bitset<std::uint64_t> const& keep, EntryOf entryOf)
{
    // Point-based values are copied whole because every point is kept. Any other attribute type
    // gives NONE with no values.
    switch (type) {
    case wn::geo::AttributeType::POINT_BASED:
        return {type, std::vector<Value>(begin, end)};
    case wn::geo::AttributeType::FACE_VERTEX_BASED:
        return {type, keptFaceVertexEntries<Value>(mesh, keep, entryOf)};
    default:
        return {wn::geo::AttributeType::NONE, {}};
    }
}

} // namespace

// All face flags start clear.
MeshMask::MeshMask(std::size_t faceCount) : name("unnamed"), faceFlags(faceCount) {}

MeshMask::MeshMask(std::string name, std::size_t faceCount, std::vector<std::uint32_t> const& faceIndices)
    : name(std::move(name)), faceFlags(faceCount)
{
    for (const std::uint32_t face : faceIndices) {
        // An out-of-range face fails the check; a repeated face simply sets its flag again.
        WN_CHECK_ARGUMENT(face < faceCount);
        faceFlags.set(face);
    }
}

void MeshMask::apply(wn::geo::Geo& geo) const
{
    // An all-set mask leaves the geometry untouched. A mask of size 0 also counts as all set, so
    // it returns here before the size check.
    if (faceFlags.all()) {
        return;
    }
    WN_CHECK_ARGUMENT(faceFlags.size() == geo.facesCount());

    wn::geo::Mesh const& first = geo.mesh(0);
    wn::geo::MeshBuilder builder;
    // Every point is kept, even those used only by dropped faces, so the point indices of kept
    // faces stay valid without remapping.
    for (auto point = geo.pBegin(); point != geo.pEnd(); ++point) {
        builder.addPoint(*point);
    }
    // The geometry's faces counted here are those of its first mesh (a face mesh has only one).
    for (std::size_t f = 0; f < first.facesCount(); ++f) {
        if (faceFlags[f]) {
            const auto face = first.face(f);
            builder.addFace(face.begin(), face.end());
        }
    }
    auto [normalsType, normals] =
        keptAttribute<glm::vec3>(first.normalsAttribute(), first.nBegin(), first.nEnd(), first, faceFlags,
                                 [&](std::size_t f, std::size_t c) { return first.normal(f, c); });
    auto [uvsType, uvs] =
        keptAttribute<glm::vec2>(first.uvsAttribute(), first.uvBegin(), first.uvEnd(), first, faceFlags,
                                 [&](std::size_t f, std::size_t c) { return first.uv(f, c); });
    builder.setNormalsAttribute(normalsType, std::move(normals));
    builder.setUvsAttribute(uvsType, std::move(uvs));

    wn::geo::Geo result;
    result.addMesh(builder.mesh());
    // The geometry is replaced by a new one holding a single mesh.
    geo = std::move(result);
}

void masksApplyToGeo(std::vector<bool> const& flags, std::vector<MeshMask> const& masks, wn::geo::Geo& geo)
{
    if (flags.empty()) {
        return;
    }
    // `flags` may be shorter than `masks`; masks past its end are not used.
    WN_CHECK_ARGUMENT(flags.size() <= masks.size());
    // The result is the union of the selected masks. For example, masks {0,1} and {1,2}, both
    // flagged, keep faces 0, 1 and 2. With no flag set, no face is kept.
    MeshMask combined(geo.facesCount());
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i]) {
            WN_CHECK_ARGUMENT(masks[i].faceFlags.size() == geo.facesCount());
            combined.faceFlags |= masks[i].faceFlags;
        }
    }
    combined.apply(geo);
}

void buildMeshMasks(PolygroupTable const& table, std::size_t faceCount, std::vector<MeshMask>& masks)
{
    for (auto const& [name, faces] : table) {
        // Masks are appended in table order, so masks already in `masks` are kept.
        masks.emplace_back(name, faceCount, faces);
    }
}

} // namespace mw::geo
