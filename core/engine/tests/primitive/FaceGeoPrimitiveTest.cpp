// The head primitive: scaling and part selection on a small model, and sizes from its box. The
// process-wide model's load is tested on face data in an executable of its own (capi_head_primitive_tests).
#include "wn/FaceGeoPrimitive.h"

#include "mw/geo/MeshMask.h"
#include "wn/geo/MeshBuilder.h"

#include "testsupport/FailureText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Three triangles over five points: mask "left" holds face 0, mask "right" face 1; face 2 lies in no
// mask.
mw::geo::HModelGeo smallModel()
{
    // The points get indices 0 to 4 in the order added. Point 4, at (3, 3, 3), is used by no face,
    // so the tests can check that points outside every face are still kept and still count towards
    // the sizes.
    wn::geo::MeshBuilder builder;
    for (const glm::vec3 p :
         {glm::vec3(-1, 0, 0.5f), glm::vec3(0, 2, 0), glm::vec3(1, 0, -0.5f), glm::vec3(0, -1, 1), glm::vec3(3, 3, 3)})
        builder.addPoint(p);
    // Faces get indices in the order listed: face 0 is {0, 1, 3}, face 1 is {1, 2, 3} and face 2
    // is {0, 3, 2}. The masks and the expected face lists refer to faces by these indices.
    const std::vector<std::vector<std::uint32_t>> faces{{0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    for (const auto& face : faces)
        builder.addFace(face.begin(), face.end());
    mw::geo::HModelGeo model;
    model.geo.addMesh(builder.mesh());
    // The order of the masks sets the flag index: flag 0 chooses "left" and flag 1 chooses
    // "right". The flag cases and the mask-name test rely on this order.
    model.masks.emplace_back("left", 3, std::vector<std::uint32_t>{0});
    model.masks.emplace_back("right", 3, std::vector<std::uint32_t>{1});
    return model;
}

// Copies each face's point indices into plain vectors so a whole face list can be compared with
// EXPECT_EQ. It reads only mesh 0, which is enough because smallModel adds exactly one mesh.
std::vector<std::vector<std::uint32_t>> facesOf(wn::geo::Geo const& geo)
{
    std::vector<std::vector<std::uint32_t>> faces;
    for (std::size_t f = 0; f < geo.mesh(0).facesCount(); ++f) {
        const auto face = geo.mesh(0).face(f);
        faces.emplace_back(face.begin(), face.end());
    }
    return faces;
}

TEST(FaceGeoPrimitive, FactorsScaleEachAxisOfEveryPoint)
{
    const auto model = smallModel();
    const wn::geo::Geo unit = wn::detail::generateFaceGeoPrimitive(model, {}, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(unit.geoVertices(), model.geo.geoVertices());

    // A factor of 2 on x alone doubles only x. For example, point 0 at (-1, 0, 0.5) becomes (-2,
    // 0, 0.5).
    const wn::geo::Geo stretched = wn::detail::generateFaceGeoPrimitive(model, {}, 2.0f, 1.0f, 1.0f);
    const auto before = model.geo.geoVertices();
    const auto after = stretched.geoVertices();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], glm::vec3(2.0f * before[i].x, before[i].y, before[i].z)) << "point " << i;

    // All three factors at once, one of them negative: point 4 at (3, 3, 3) becomes (0.5·3, 3·3,
    // -1·3), which is (1.5, 9, -3).
    const wn::geo::Geo all = wn::detail::generateFaceGeoPrimitive(model, {}, 0.5f, 3.0f, -1.0f);
    EXPECT_EQ(all.geoVertices()[4], glm::vec3(1.5f, 9.0f, -3.0f));
}

TEST(FaceGeoPrimitive, FlagsKeepTheFacesOfTheChosenPartsAndEveryPoint)
{
    const auto model = smallModel();
    struct Case {
        std::vector<bool> flags;
        std::vector<std::vector<std::uint32_t>> faces;
    };
    // Empty flags keep every face, face 2 included. A list shorter than the mask count ({true})
    // treats the missing flag as not chosen. Face 2 lies in no mask, so once any flag is given it
    // is never kept.
    const std::vector<Case> cases{
        {{}, {{0, 1, 3}, {1, 2, 3}, {0, 3, 2}}},
        {{false, true}, {{1, 2, 3}}},
        {{true}, {{0, 1, 3}}},
        {{true, true}, {{0, 1, 3}, {1, 2, 3}}},
    };
    for (const Case& c : cases) {
        const wn::geo::Geo geo = wn::detail::generateFaceGeoPrimitive(model, c.flags, 1.0f, 1.0f, 1.0f);
        EXPECT_EQ(facesOf(geo), c.faces) << "flags " << c.flags.size();
        // Points are never dropped, so the indices in the kept faces still name the same points.
        EXPECT_EQ(geo.pointsCount(), 5u);
    }
}

TEST(FaceGeoPrimitive, MoreFlagsThanPartsAreRefused)
{
    // Three flags are given but the model has only two masks.
    EXPECT_THROW(wn::detail::generateFaceGeoPrimitive(smallModel(), {true, false, true}, 1.0f, 1.0f, 1.0f),
                 std::invalid_argument);
}

TEST(FaceGeoPrimitive, MaskNamesByIndexBelowTheCount)
{
    const auto model = smallModel();
    EXPECT_EQ(wn::detail::faceGeoPrimitiveMaskName(model, 0), "left");
    EXPECT_EQ(wn::detail::faceGeoPrimitiveMaskName(model, 1), "right");
    // An index equal to the mask count is already out of range. failureText captures the thrown
    // message so its wording can be checked.
    EXPECT_EQ(testsupport::failureText([&] { wn::detail::faceGeoPrimitiveMaskName(model, 2); }),
              "The mask index 2 is not below the mask count 2.");
    EXPECT_THROW(wn::detail::faceGeoPrimitiveMaskName(model, 2), std::out_of_range);
}

TEST(FaceGeoPrimitive, DefaultSizesAreTheExtentsOfTheUnscaledModel)
{
    // The extents are taken over all five points: x from -1 to 3 gives 4, y from -1 to 3 gives 4,
    // and z from -0.5 to 3 gives 3.5.
    EXPECT_EQ(wn::detail::faceGeoPrimitiveSizes(smallModel()), glm::vec3(4.0f, 4.0f, 3.5f));
}

} // namespace
