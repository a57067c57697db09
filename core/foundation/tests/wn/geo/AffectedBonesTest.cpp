/*
 * Checks getAffectedBones, which turns surface points on rigged geometry into one flag per bone. A
 * bone is flagged when any corner of a point's triangle is in its weight list, and every ancestor
 * of that bone in the node tree is flagged with it. chainGeo builds the shared fixture, and its
 * bone order A, B, C, D fixes the index of each flag.
 */
#include "wn/geo/AffectedBones.h"

#include "wn/geo/MeshBuilder.h"

#include <gtest/gtest.h>

namespace {

using wn::geo::Bone;
using wn::geo::GeoNode;
using wn::geo::SurfacePoint;

// Six points; bones A > B > C form a chain and D hangs off the root beside them.
wn::geo::RiggedGeo chainGeo()
{
    wn::geo::MeshBuilder builder;
    for (int i = 0; i < 6; ++i)
        builder.addPoint({static_cast<float>(i), 0, 0});
    wn::geo::Geo geo;
    geo.addMesh(builder.mesh());
    const auto bone = [](const char* name, std::vector<std::pair<std::uint64_t, float>> weights) {
        // Each bone gets an identity matrix and a list of (point index, weight) pairs; B's list is
        // empty.
        return Bone{name, {glm::mat4(1.0f)}, {std::move(weights)}};
    };
    // Points 0-2 only by C (point 2 with weight zero), point 3 by D, points 4-5 by A.
    const std::vector<Bone> bones{bone("A", {{4, 1.0f}, {5, 1.0f}}), bone("B", {}),
                                  bone("C", {{0, 1.0f}, {1, 1.0f}, {2, 0.0f}}), bone("D", {{3, 1.0f}})};
    // A is the parent of B and B is the parent of C; D sits beside A under root, which names no
    // bone.
    GeoNode c("C"), b("B"), a("A"), d("D"), root("root");
    b.addChild(c);
    a.addChild(b);
    root.addChild(a);
    root.addChild(d);
    return wn::geo::RiggedGeo(std::move(geo), bones, root, {}, false);
}

TEST(AffectedBones, FlagsTheInfluencingBonesAndAllTheirAncestors)
{
    const wn::geo::RiggedGeo geo = chainGeo();
    const SurfacePoint onC{{0.2f, 0.3f, 0.5f}, {0, 1, 2}};
    // Corners 0, 1 and 2 all belong to C, so C and its ancestors B and A are flagged, but D is
    // not.
    EXPECT_EQ(wn::geo::getAffectedBones({onC}, geo), (std::vector<bool>{true, true, true, false}));
    const SurfacePoint onD{{1, 0, 0}, {3, 3, 3}};
    EXPECT_EQ(wn::geo::getAffectedBones({onD}, geo), (std::vector<bool>{false, false, false, true}));
    const SurfacePoint zeroWeightOnly{{1, 0, 0}, {2, 2, 2}};
    // Point 2 has weight zero in C's list yet still flags C, so a listed influence counts whatever
    // its weight.
    EXPECT_EQ(wn::geo::getAffectedBones({zeroWeightOnly}, geo), (std::vector<bool>{true, true, true, false}));
    const SurfacePoint onA{{1, 0, 0}, {4, 5, 4}};
    // A is flagged without B and C because ancestors are followed upward only; the flags from
    // several points are combined.
    EXPECT_EQ(wn::geo::getAffectedBones({onA, onD}, geo), (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(wn::geo::getAffectedBones({}, geo), std::vector<bool>(4, false));
}

TEST(AffectedBones, GeometryWithoutBonesGivesNoFlags)
{
    wn::geo::MeshBuilder builder;
    builder.addPoint({0, 0, 0});
    wn::geo::Geo geo;
    geo.addMesh(builder.mesh());
    // A rig with no bones gives an empty flag vector, even when the point list is not empty.
    const wn::geo::RiggedGeo rigged(std::move(geo), {}, GeoNode(), {}, false);
    EXPECT_TRUE(wn::geo::getAffectedBones({SurfacePoint{}}, rigged).empty());
}

} // namespace
