// Meshes and the mesh builder: face layout, corner attributes, views and seeding from a mesh.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <list>
#include <vector>

#include "GeoTestSupport.h"
#include "wn/geo/MeshBuilder.h"

namespace wn::geo {
namespace {

using testing::facesOf;
using testing::normalsOf;
using testing::pointsOf;
using testing::uvsOf;

// The three attribute types; the corner test runs every one of the nine normals-by-UVs
// combinations.
constexpr std::array<AttributeType, 3> ALL_TYPES{AttributeType::POINT_BASED, AttributeType::FACE_VERTEX_BASED,
                                                 AttributeType::NONE};

// Five points and faces of 3, 0, 1 and 4 corners (8 corners in all). Every attribute entry is distinct,
// so a lookup through the wrong index shows.
const std::vector<std::vector<std::uint32_t>> MIXED_FACES{{0, 1, 2}, {}, {3}, {4, 3, 2, 1}};

// Entry i is (tag, i, -i). The tag keeps points, normals and UVs apart and the y component gives
// the index, so numberedVec3s(2, 2.0f) is (2, 0, -0) and (2, 1, -1).
std::vector<glm::vec3> numberedVec3s(std::size_t n, float tag)
{
    std::vector<glm::vec3> list;
    for (std::size_t i = 0; i < n; ++i)
        list.emplace_back(tag, static_cast<float>(i), -static_cast<float>(i));
    return list;
}

// Entry i is (tag, i), the two-component form of numberedVec3s.
std::vector<glm::vec2> numberedVec2s(std::size_t n, float tag)
{
    std::vector<glm::vec2> list;
    for (std::size_t i = 0; i < n; ++i)
        list.emplace_back(tag, static_cast<float>(i));
    return list;
}

// Point-based lists need one entry per point (5). Face-vertex lists need one per corner (3 + 0 + 1
// + 4 = 8). NONE gets an empty list.
std::size_t attributeLength(AttributeType type)
{
    return type == AttributeType::POINT_BASED ? 5 : type == AttributeType::FACE_VERTEX_BASED ? 8 : 0;
}

// Points carry tag 1, normals tag 2 and UVs tag 3. Each list is sized by attributeLength, so every
// index the chosen type looks up exists.
Mesh mixedFacesMesh(AttributeType normalsType, AttributeType uvsType)
{
    MeshBuilder builder;
    for (const glm::vec3& p : numberedVec3s(5, 1.0f))
        builder.addPoint(p);
    for (const auto& face : MIXED_FACES)
        builder.addFace(face.begin(), face.end());
    builder.setNormalsAttribute(normalsType, numberedVec3s(attributeLength(normalsType), 2.0f));
    builder.setUvsAttribute(uvsType, numberedVec2s(attributeLength(uvsType), 3.0f));
    return builder.mesh();
}

TEST(Mesh, FacesOfAnySizeLieOneAfterTheOtherInTheIndexList)
{
    const Mesh mesh = mixedFacesMesh(AttributeType::NONE, AttributeType::NONE);

    EXPECT_EQ(mesh.pointsCount(), 5u);
    ASSERT_EQ(mesh.facesCount(), 4u);
    EXPECT_EQ(facesOf(mesh), MIXED_FACES);
    const std::array<std::size_t, 4> sizes{3, 0, 1, 4};
    for (std::size_t f = 0; f < 4; ++f)
        EXPECT_EQ(mesh.faceSize(f), sizes[f]) << "face " << f;
    // Face 3 is {4, 3, 2, 1}, so its corner 2 is point 2.
    EXPECT_EQ(mesh.facePoint(3, 2), 2u);

    // One past the last face: the empty range at the end of the index list.
    EXPECT_EQ(mesh.faceSize(4), 0u);
    EXPECT_TRUE(mesh.face(4).empty());
    // The empty range starts right after face 3's four indices, at offset 3 + 0 + 1 + 4 = 8 of the
    // index list.
    EXPECT_EQ(mesh.face(4).data(), mesh.face(3).data() + 4);
    EXPECT_TRUE(mesh.getFaceView<Mesh::IndexRange>(4).empty());
    EXPECT_TRUE(mesh.faceVertices(4).empty());
}

TEST(Mesh, CornerAttributesFollowTheAttributeType)
{
    for (AttributeType normalsType : ALL_TYPES) {
        for (AttributeType uvsType : ALL_TYPES) {
            SCOPED_TRACE(::testing::Message()
                         << "normals " << static_cast<int>(normalsType) << ", uvs " << static_cast<int>(uvsType));
            const Mesh mesh = mixedFacesMesh(normalsType, uvsType);
            // Point-based entries are found by point index and face-vertex ones by the running
            // corner position. NONE gives nullptr. The return type is a pointer to the element
            // that begin refers to.
            const auto expectedAttribute = [](AttributeType type, auto begin, std::size_t position,
                                              std::uint32_t pointIdx) -> decltype(&*begin) {
                if (type == AttributeType::POINT_BASED)
                    return &*(begin + pointIdx);
                if (type == AttributeType::FACE_VERTEX_BASED)
                    return &*(begin + position);
                return nullptr;
            };

            // Counts corners across all faces in order; face 3, corner 0 sits at 3 + 0 + 1 = 4.
            std::size_t position = 0;
            for (std::size_t f = 0; f < mesh.facesCount(); ++f) {
                const auto view = mesh.faceVertices(f);
                ASSERT_EQ(view.size(), mesh.faceSize(f));
                auto it = view.begin();
                for (std::size_t c = 0; c < mesh.faceSize(f); ++c, ++position, ++it) {
                    const std::uint32_t pointIdx = mesh.facePoint(f, c);
                    // faceVertex takes the mesh-wide corner position, not a face and corner pair.
                    const detail::ConstFaceVertex corner = mesh.faceVertex(position);
                    EXPECT_EQ(corner.point, &mesh.point(pointIdx));
                    EXPECT_EQ(corner.normal, expectedAttribute(normalsType, mesh.nBegin(), position, pointIdx));
                    EXPECT_EQ(corner.uv, expectedAttribute(uvsType, mesh.uvBegin(), position, pointIdx));
                    EXPECT_EQ(it->point, corner.point);
                    EXPECT_EQ(it->normal, corner.normal);
                    EXPECT_EQ(it->uv, corner.uv);
                    // The view's iterator reports the same mesh-wide position as the counter.
                    EXPECT_EQ(it.position(), position);
                    if (normalsType != AttributeType::NONE) {
                        // The index follows the type: point 4 for a point-based list and position
                        // 4 for a face-vertex one at face 3, corner 0.
                        EXPECT_EQ(mesh.normalIdx(f, c),
                                  normalsType == AttributeType::POINT_BASED ? pointIdx : position);
                        EXPECT_EQ(&mesh.normal(f, c), corner.normal);
                    }
                    if (uvsType != AttributeType::NONE) {
                        EXPECT_EQ(mesh.uvIdx(f, c), uvsType == AttributeType::POINT_BASED ? pointIdx : position);
                        EXPECT_EQ(&mesh.uv(f, c), corner.uv);
                    }
                }
                EXPECT_TRUE(it == view.end());
            }

            // After the loop the position is 8, one past the last corner. For every type
            // combination this yields three null pointers.
            const detail::ConstFaceVertex pastTheEnd = mesh.faceVertex(position);
            EXPECT_EQ(pastTheEnd.point, nullptr);
            EXPECT_EQ(pastTheEnd.normal, nullptr);
            EXPECT_EQ(pastTheEnd.uv, nullptr);
        }
    }
}

TEST(Mesh, FaceIteratorsVisitEveryFaceInOrder)
{
    const Mesh mesh = mixedFacesMesh(AttributeType::FACE_VERTEX_BASED, AttributeType::POINT_BASED);

    std::vector<std::vector<std::uint32_t>> visited;
    std::size_t f = 0;
    // fBegin walks the index ranges of the faces, and it.face() reports the face number, including
    // for the empty face 1.
    for (auto it = mesh.fBegin(); it != mesh.fEnd(); ++it, ++f) {
        visited.emplace_back(it->begin(), it->end());
        EXPECT_EQ(it.face(), f);
    }
    EXPECT_EQ(visited, MIXED_FACES);

    f = 0;
    // fvBegin walks per-face corner views; each must start where faceVertices(f) starts.
    for (auto it = mesh.fvBegin(); it != mesh.fvEnd(); ++it, ++f) {
        EXPECT_EQ(it->size(), mesh.faceSize(f));
        EXPECT_TRUE(it->begin() == mesh.faceVertices(f).begin());
    }
    EXPECT_EQ(f, mesh.facesCount());

    // The face iterator supports difference and +=. Jumping by 0 to 4, the end included, must
    // agree with stepping one at a time.
    EXPECT_EQ(mesh.fEnd() - mesh.fBegin(), 4);
    for (std::ptrdiff_t n = 0; n <= 4; ++n) {
        auto jumped = mesh.fBegin();
        jumped += n;
        EXPECT_TRUE(jumped == std::next(mesh.fBegin(), n)) << n;
    }
}

TEST(Mesh, MutableAccessWritesInPlaceWithoutChangingCounts)
{
    Mesh mesh = mixedFacesMesh(AttributeType::FACE_VERTEX_BASED, AttributeType::POINT_BASED);

    // Face 3 names points 4, 3, 2, 1 once each, so each point moves by 10 exactly once.
    // Face-vertex normals are written at corners 4 to 7. Point-based UVs 4, 3, 2 and 1 are set,
    // and UV 0 is left alone.
    for (const detail::FaceVertex& corner : mesh.faceVertices(3)) {
        *corner.point += glm::vec3(10.0f);
        *corner.normal = glm::vec3(7.0f);
        *corner.uv = glm::vec2(-1.0f);
    }
    // Writes an index in place, so face 0 becomes {0, 4, 2}.
    mesh.face(0)[1] = 4;

    // Face 3 holds points 4, 3, 2, 1 (each once) and the last four corners.
    const std::vector<glm::vec3> original = numberedVec3s(5, 1.0f);
    for (std::uint32_t p = 1; p < 5; ++p)
        EXPECT_EQ(mesh.point(p), original[p] + glm::vec3(10.0f));
    EXPECT_EQ(mesh.point(0), original[0]);
    for (std::size_t n = 4; n < 8; ++n)
        EXPECT_EQ(normalsOf(mesh)[n], glm::vec3(7.0f));
    EXPECT_EQ(uvsOf(mesh)[1], glm::vec2(-1.0f));
    EXPECT_EQ(uvsOf(mesh)[0], glm::vec2(3.0f, 0.0f));
    EXPECT_EQ(mesh.facePoint(0, 1), 4u);
    EXPECT_EQ(mesh.pointsCount(), 5u);
    EXPECT_EQ(mesh.facesCount(), 4u);
    EXPECT_EQ(mesh.normalsCount(), 8u);
}

TEST(Mesh, CopiesAreIndependent)
{
    Mesh original = mixedFacesMesh(AttributeType::POINT_BASED, AttributeType::FACE_VERTEX_BASED);
    // The copy is taken before the first point, normal and UV of the original are overwritten. It
    // must keep the values it was built with.
    const Mesh copy = original;
    *original.pBegin() = glm::vec3(-5.0f);
    *original.nBegin() = glm::vec3(-5.0f);
    *original.uvBegin() = glm::vec2(-5.0f);

    EXPECT_EQ(copy.point(0), numberedVec3s(5, 1.0f)[0]);
    // The point-based normals hold 5 entries and the face-vertex UVs hold 8, matching
    // attributeLength.
    EXPECT_EQ(normalsOf(copy), numberedVec3s(5, 2.0f));
    EXPECT_EQ(uvsOf(copy), numberedVec2s(8, 3.0f));
    EXPECT_EQ(facesOf(copy), MIXED_FACES);
    EXPECT_EQ(copy.normalsAttribute(), AttributeType::POINT_BASED);
    EXPECT_EQ(copy.uvsAttribute(), AttributeType::FACE_VERTEX_BASED);
}

TEST(MeshBuilder, NewBuilderMakesAnEmptyMeshWithoutAttributes)
{
    MeshBuilder builder;
    EXPECT_EQ(builder.pointsCount(), 0u);
    const Mesh mesh = builder.mesh();
    EXPECT_EQ(mesh.pointsCount(), 0u);
    EXPECT_EQ(mesh.facesCount(), 0u);
    EXPECT_EQ(mesh.normalsAttribute(), AttributeType::NONE);
    EXPECT_EQ(mesh.uvsAttribute(), AttributeType::NONE);
    // With no faces, the face iterators' begin and end compare equal.
    EXPECT_TRUE(mesh.fBegin() == mesh.fEnd());
}

TEST(MeshBuilder, AddFaceTakesAnyRangeOfIndicesUnchecked)
{
    const std::uint32_t constIndices[] = {0, 1, 2};
    std::uint32_t mutableIndices[] = {2, 3};
    const std::vector<std::uint32_t> vectorIndices{3, 2, 1, 0};
    const int hostIndices[] = {1, 99}; // the C interface passes ints; 99 names no point
    const std::list<std::uint32_t> listIndices{4};

    MeshBuilder builder;
    builder.addPoint({0, 0, 0}).addPoint({1, 0, 0});
    // addFace accepts iterators of any container and element type. The int values are converted,
    // and no index is checked against pointsCount: 99, 2, 3 and 4 exceed the two points and are
    // kept.
    builder.addFace(std::begin(constIndices), std::end(constIndices))
        .addFace(std::begin(mutableIndices), std::end(mutableIndices))
        .addFace(vectorIndices.begin(), vectorIndices.end())
        .addFace(std::begin(hostIndices), std::end(hostIndices))
        .addFace(vectorIndices.end(), vectorIndices.end())
        .addFace(listIndices.begin(), listIndices.end());
    const Mesh mesh = builder.mesh();

    const std::vector<std::vector<std::uint32_t>> expected{{0, 1, 2}, {2, 3}, {3, 2, 1, 0}, {1, 99}, {}, {4}};
    EXPECT_EQ(facesOf(mesh), expected);
    EXPECT_EQ(mesh.faceSize(4), 0u);
    EXPECT_EQ(mesh.pointsCount(), 2u);
}

TEST(MeshBuilder, TypeNoneKeepsTheStoredList)
{
    MeshBuilder builder;
    builder.addPoint({0, 0, 0}).addPoint({1, 0, 0}).addPoint({0, 1, 0});
    const std::array<std::uint32_t, 3> triangle{0, 1, 2};
    builder.addFace(triangle.begin(), triangle.end());
    builder.setNormalsAttribute(AttributeType::POINT_BASED, numberedVec3s(3, 2.0f));
    builder.setUvsAttribute(AttributeType::FACE_VERTEX_BASED, numberedVec2s(3, 3.0f));
    // Type NONE changes only the type. The 7-entry normals and the empty UV list are ignored, and
    // the 3-entry lists from the earlier calls stay.
    builder.setNormalsAttribute(AttributeType::NONE, numberedVec3s(7, 9.0f));
    builder.setUvsAttribute(AttributeType::NONE, {});
    const Mesh mesh = builder.mesh();

    EXPECT_EQ(mesh.normalsAttribute(), AttributeType::NONE);
    EXPECT_EQ(mesh.uvsAttribute(), AttributeType::NONE);
    EXPECT_EQ(normalsOf(mesh), numberedVec3s(3, 2.0f));
    EXPECT_EQ(uvsOf(mesh), numberedVec2s(3, 3.0f));
    // With type NONE the corner has no normal or UV pointer, even though a list is stored.
    EXPECT_EQ(mesh.faceVertex(0).normal, nullptr);
    EXPECT_EQ(mesh.faceVertex(0).uv, nullptr);
}

TEST(MeshBuilder, ATypeOutsideTheThreeCountsAsNone)
{
    MeshBuilder builder;
    builder.setNormalsAttribute(AttributeType::POINT_BASED, numberedVec3s(1, 2.0f));
    // The values 7 and -1 are none of the three types and act as NONE. The normals keep the single
    // entry from the first call, and the UVs, never set before, stay empty.
    builder.setNormalsAttribute(static_cast<AttributeType>(7), numberedVec3s(4, 9.0f));
    builder.setUvsAttribute(static_cast<AttributeType>(-1), numberedVec2s(4, 9.0f));
    const Mesh mesh = builder.mesh();

    EXPECT_EQ(mesh.normalsAttribute(), AttributeType::NONE);
    EXPECT_EQ(mesh.uvsAttribute(), AttributeType::NONE);
    EXPECT_EQ(mesh.normalsCount(), 1u);
    EXPECT_EQ(mesh.uvsCount(), 0u);
}

TEST(MeshBuilder, MeshHandsTheListsOverAndKeepsTheTypes)
{
    MeshBuilder builder;
    builder.addPoint({1, 2, 3});
    const std::array<std::uint32_t, 1> corner{0};
    builder.addFace(corner.begin(), corner.end());
    builder.setNormalsAttribute(AttributeType::FACE_VERTEX_BASED, numberedVec3s(1, 2.0f));
    builder.setUvsAttribute(AttributeType::POINT_BASED, numberedVec2s(1, 3.0f));

    // mesh() hands the lists over: afterwards the builder reports no points.
    const Mesh first = builder.mesh();
    EXPECT_EQ(pointsOf(first), (std::vector<glm::vec3>{{1, 2, 3}}));
    EXPECT_EQ(facesOf(first), (std::vector<std::vector<std::uint32_t>>{{0}}));
    EXPECT_EQ(first.normalsCount(), 1u);
    EXPECT_EQ(first.uvsCount(), 1u);
    EXPECT_EQ(builder.pointsCount(), 0u);

    // A second call yields empty lists but keeps both attribute types set earlier.
    const Mesh second = builder.mesh();
    EXPECT_EQ(second.pointsCount(), 0u);
    EXPECT_EQ(second.facesCount(), 0u);
    EXPECT_EQ(second.normalsCount(), 0u);
    EXPECT_EQ(second.uvsCount(), 0u);
    EXPECT_EQ(second.normalsAttribute(), AttributeType::FACE_VERTEX_BASED);
    EXPECT_EQ(second.uvsAttribute(), AttributeType::POINT_BASED);

    // Later additions start a new mesh that starts its faces at position 0 again.
    builder.addPoint({4, 5, 6});
    builder.addFace(corner.begin(), corner.end());
    const Mesh third = builder.mesh();
    EXPECT_EQ(pointsOf(third), (std::vector<glm::vec3>{{4, 5, 6}}));
    EXPECT_EQ(third.faceSize(0), 1u);
    EXPECT_EQ(third.normalsAttribute(), AttributeType::FACE_VERTEX_BASED);
}

// One seeding case: the mask, the attribute types of the source mesh, and what the seeded mesh
// must hold.
struct SeedCase {
    std::uint64_t mask;
    AttributeType sourceNormals;
    AttributeType sourceUvs;
    bool points;
    bool faces;
    AttributeType normals; // expected type; its list is copied exactly when it is not NONE
    AttributeType uvs;
};

TEST(MeshBuilder, SeedingCopiesOnlyTheAttributesWhoseTypeTheMaskNames)
{
    constexpr auto P = AttributeType::POINT_BASED;
    constexpr auto FV = AttributeType::FACE_VERTEX_BASED;
    constexpr auto N = AttributeType::NONE;
    // As the cases read, 2 alone copies faces, 1 with it adds points, and 4 copies normals only
    // when they are point-based (1|2|4 with face-vertex normals gives none). 16 brings face-vertex
    // normals (23 = 1+2+4+16), and 8 copies point-based UVs.
    const std::vector<SeedCase> cases{
        {23, FV, P, true, true, FV, N}, // points, faces and normals of either kind: the UVs are dropped
        {23, P, FV, true, true, P, N},  {1 | 2 | 4, FV, P, true, true, N, N}, // point-based normals asked, the mesh has face-vertex ones
        {8, FV, P, false, false, N, P}, {16 | 32, FV, P, false, false, FV, N}, {63, FV, P, true, true, FV, P},
        {63, N, N, true, true, N, N},   {2, P, P, false, true, N, N},          {0, FV, FV, false, false, N, N},
    };
    for (const SeedCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "mask " << c.mask << ", source normals " << static_cast<int>(c.sourceNormals) << ", uvs "
                     << static_cast<int>(c.sourceUvs));
        const Mesh source = mixedFacesMesh(c.sourceNormals, c.sourceUvs);
        // Each seeded mesh is built from a fresh source, so cases do not affect one another.
        const Mesh seeded = MeshBuilder(source, c.mask).mesh();

        EXPECT_EQ(pointsOf(seeded), c.points ? pointsOf(source) : std::vector<glm::vec3>{});
        EXPECT_EQ(facesOf(seeded), c.faces ? MIXED_FACES : std::vector<std::vector<std::uint32_t>>{});
        EXPECT_EQ(seeded.normalsAttribute(), c.normals);
        EXPECT_EQ(seeded.uvsAttribute(), c.uvs);
        // Unlike setNormalsAttribute with NONE, a type the mask drops leaves an empty list in the
        // seeded mesh.
        EXPECT_EQ(normalsOf(seeded), c.normals != N ? normalsOf(source) : std::vector<glm::vec3>{});
        EXPECT_EQ(uvsOf(seeded), c.uvs != N ? uvsOf(source) : std::vector<glm::vec2>{});
    }
}

} // namespace
} // namespace wn::geo
