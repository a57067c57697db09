// Random point subsets and UV transfer between meshes of the same topology.
#include "geo_processing/MeshHelpers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>

#include "wn/geo/MeshBuilder.h"

namespace geo_processing {

namespace {

bool sameCorners(wn::geo::Mesh::IndexRange a, wn::geo::Mesh::IndexRange b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// For every face of `target` in order, the face of `source` with the same corners, found by one
// walk over the source's faces; nothing when some target face finds none.
std::optional<std::vector<std::size_t>> matchFaces(wn::geo::Mesh const& source, wn::geo::Mesh const& target)
{
    std::vector<std::size_t> matches;
    matches.reserve(target.facesCount());
    for (std::size_t s = 0; s < source.facesCount() && matches.size() < target.facesCount(); ++s)
        if (sameCorners(source.face(s), target.face(matches.size())))
            matches.push_back(s);
    if (matches.size() != target.facesCount())
        return std::nullopt;
    return matches;
}

std::vector<glm::vec2> uvList(wn::geo::Mesh const& mesh)
{
    return {mesh.uvBegin(), mesh.uvEnd()};
}

} // namespace

std::vector<glm::vec3> getRandomPointCloud(wn::geo::Geo const& geo, std::uint64_t n)
{
    if (n == 0)
        return {};
    std::vector<glm::vec3> points = geo.geoVertices();
    const std::size_t count = std::min<std::size_t>(n, points.size());
    // Seeded from the points and the count, not from a generator shared by the calls a thread has
    // made before: the same geometry gives the same subset whichever thread asks, and whenever.
    std::vector<std::uint32_t> words{static_cast<std::uint32_t>(count)};
    words.reserve(1 + 3 * points.size());
    for (const glm::vec3& p : points)
        for (const float value : {p.x, p.y, p.z})
            words.push_back(std::bit_cast<std::uint32_t>(value));
    std::seed_seq seeds(words.begin(), words.end());
    std::mt19937_64 generator(seeds);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t j = std::uniform_int_distribution<std::size_t>(i, points.size() - 1)(generator);
        std::swap(points[i], points[j]);
    }
    points.resize(count);
    return points;
}

wn::geo::Mesh replaceUvs(wn::geo::Mesh const& source, wn::geo::Mesh const& target, bool forceMatching,
                         std::vector<glm::vec2> const& fallbackUvs)
{
    using wn::geo::AttributeType;
    using wn::geo::MeshBuilder;
    MeshBuilder builder(target,
                        MeshBuilder::COPY_POINTS | MeshBuilder::COPY_FACES | MeshBuilder::COPY_POINT_BASED_NORMALS |
                            MeshBuilder::COPY_FACE_VERTEX_BASED_NORMALS);

    if (source.uvsAttribute() == AttributeType::POINT_BASED) {
        builder.setUvsAttribute(AttributeType::POINT_BASED, uvList(source));
        return builder.mesh();
    }
    if (source.uvsAttribute() == AttributeType::FACE_VERTEX_BASED) {
        const bool sameFaceCount = source.facesCount() == target.facesCount();
        if (!forceMatching && sameFaceCount) {
            builder.setUvsAttribute(AttributeType::FACE_VERTEX_BASED, uvList(source));
            return builder.mesh();
        }
        if (source.facesCount() >= target.facesCount()) {
            if (const auto matches = matchFaces(source, target)) {
                if (sameFaceCount) {
                    builder.setUvsAttribute(AttributeType::FACE_VERTEX_BASED, uvList(source));
                    return builder.mesh();
                }
                std::vector<glm::vec2> uvs;
                for (const std::size_t s : *matches)
                    for (std::size_t c = 0; c < source.faceSize(s); ++c)
                        uvs.push_back(source.uv(s, c));
                builder.setUvsAttribute(AttributeType::FACE_VERTEX_BASED, std::move(uvs));
                return builder.mesh();
            }
        }
    }
    // A source without UVs, or one whose faces cannot be matched.
    builder.setUvsAttribute(AttributeType::POINT_BASED, fallbackUvs);
    return builder.mesh();
}

} // namespace geo_processing
