// Off-screen drawing on real GL and the real core, judged against a cube projected here: visible and
// hidden edges, the surface-mask faces, the GL calls and state, buffer reuse and failures.
#include "CubeScene.h"
#include "RenderTest.h"

#include "components/draw/OffscreenDrawing.h"
#include "components/draw/RenderResourcesRemoval.h"
#include "components/draw/TriangulatedLayout.h"
#include "corvane/wn/GeoCreation.h"
#include "gl_testing/EntryReplacement.h"
#include "gl_testing/PixelComparison.h"
#include "opengl/GLEntryPoints.h"
#include "pluginlog_testing/RecordedLog.h"
#include "testsupport/CoreMesh.h"
#include "utils/Lifetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace drawtest;
using components::draw::DrawMeshRecipe;
using corvane::wn::Geo;
using gltest::BGRA;
using rendertest::counts;
using rendertest::Counts;
using rendertest::linesStartingWith;
using testsupport::MeshData;

constexpr std::int32_t width = 200;
constexpr std::int32_t height = 160;

std::uint8_t byteOf(float value)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Within one step of the expected byte: GL rounds its float channels its own way.
::testing::AssertionResult near(const BGRA& actual, const BGRA& expected)
{
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::abs(int(actual[i]) - int(expected[i])) > 1) {
            return ::testing::AssertionFailure()
                << "BGRA(" << int(actual[0]) << ", " << int(actual[1]) << ", " << int(actual[2]) << ", "
                << int(actual[3]) << ") instead of (" << int(expected[0]) << ", " << int(expected[1]) << ", "
                << int(expected[2]) << ", " << int(expected[3]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Premultiplied, as the overlay blends over transparent black.
BGRA premultiplied(float r, float g, float b, float a)
{
    return {byteOf(b * a), byteOf(g * a), byteOf(r * a), byteOf(a)};
}

class OffscreenDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        framework::postGLResourcesSetUp();
        ASSERT_EQ(counts(), (Counts{1, 1, 1, 1, 1, 1}));
    }
    void TearDown() override
    {
        framework::postGLResourcesTearDown();
        EXPECT_EQ(counts(), (Counts{0, 0, 0, 0, 0, 0}));
        geometries.terminate();
    }

    Geo cube(std::uint64_t topology = 1, std::uint64_t geometry = 1)
    {
        return corvane::wn::createCube(1, 1, 1, 2, 2, 2, utils::Hash{topology}, utils::Hash{geometry},
                                       geometries.lifetime());
    }
    Geo geometry(const std::vector<MeshData>& meshes, std::uint64_t topology, std::uint64_t geometry)
    {
        return Geo([&] { return testsupport::coreGeo(meshes); }, utils::Hash{topology}, utils::Hash{geometry},
                   geometries.lifetime());
    }

    // The cube turned so that three faces face the camera, 6 units in front of it.
    Camera camera() const
    {
        return Camera{multiply(translation(0, 0, -6), multiply(rotationY(35), rotationX(25))),
                      identity(),
                      pinhole(250, width, height),
                      identity(),
                      identity(),
                      width,
                      height};
    }

    DrawMeshRecipe recipe(const Geo& geo, const Camera& cam)
    {
        DrawMeshRecipe r{.geo = geo};
        r.modelMat = cam.model;
        r.viewMat = cam.view;
        r.projectionMat = cam.projection;
        r.aeMat = cam.ae;
        r.viewportMat = cam.viewport;
        r.wireframeColor = {1, 0.5f, 0.25f, 1};
        r.lineWidth = 3;
        r.surfaceMaskColor = {0, 0, 1, 0.5f};
        r.portWidth = cam.width;
        r.portHeight = cam.height;
        return r;
    }

    std::vector<std::uint8_t> draw(DrawMeshRecipe r, std::uint8_t fill = 0xAB)
    {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(r.portWidth) * r.portHeight * 4, fill);
        r.output = pixels.data();
        components::draw::drawMeshOverlayToBuffer(r);
        return pixels;
    }

    static BGRA at(const std::vector<std::uint8_t>& pixels, Point2 p)
    {
        return gltest::pixelAt(pixels, width, static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    }

    utils::LifetimeDefinition geometries;
};

TEST_F(OffscreenDrawing, VisibleEdgesAreDrawnHiddenOnesAndTheOutsideStayEmpty)
{
    const Geo geo = cube();
    const Camera cam = camera();
    const std::vector<std::uint8_t> pixels = draw(recipe(geo, cam));
    const std::vector<Edge> edges = edgesOf(cam, facesOf(geo), {0, 0, 0});
    ASSERT_EQ(edges.size(), 12u);

    std::vector<std::pair<Point2, Point2>> visible;
    int hiddenChecked = 0;
    for (const Edge& edge : edges) {
        if (edge.facingFaces > 0) {
            visible.emplace_back(cam.project(edge.a), cam.project(edge.b));
            EXPECT_TRUE(near(at(pixels, cam.project(midpoint(edge))), premultiplied(1, 0.5f, 0.25f, 1)));
        }
    }
    for (const Edge& edge : edges) {
        if (edge.facingFaces > 0) {
            continue;
        }
        const Point2 mid = cam.project(midpoint(edge));
        float nearest = 1e9f;
        for (const auto& [a, b] : visible) {
            nearest = std::min(nearest, distanceToSegment(mid, a, b));
        }
        if (nearest > 3 * 3 + 2) {
            EXPECT_EQ(at(pixels, mid), (BGRA{0, 0, 0, 0})) << "a hidden back edge";
            ++hiddenChecked;
        }
    }
    EXPECT_GE(hiddenChecked, 1);

    // Outside the silhouette, 3 × lineWidth + 2 pixels off each of its edges.
    const Point2 centre = cam.project({0, 0, 0});
    for (const Edge& edge : edges) {
        if (edge.facingFaces != 1) {
            continue;
        }
        const Point2 a = cam.project(edge.a), b = cam.project(edge.b), m = cam.project(midpoint(edge));
        float nx = -(b.y - a.y), ny = b.x - a.x;
        const float length = std::sqrt(nx * nx + ny * ny);
        nx /= length;
        ny /= length;
        if (nx * (m.x - centre.x) + ny * (m.y - centre.y) < 0) {
            nx = -nx;
            ny = -ny;
        }
        const Point2 outside{m.x + nx * 11, m.y + ny * 11};
        EXPECT_EQ(at(pixels, outside), (BGRA{0, 0, 0, 0})) << "off the silhouette";
    }
}

TEST_F(OffscreenDrawing, AHalfTransparentEdgeIsPremultipliedAndRowZeroIsTheBottom)
{
    // One quad seen square on, its top half in the upper rows of the framebuffer.
    const Geo plane = geometry({{{{-1, 0.2f, 0}, {1, 0.2f, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2, 3}}}}, 2, 2);
    Camera cam = camera();
    cam.model = translation(0, 0, -6);
    DrawMeshRecipe r = recipe(plane, cam);
    r.wireframeColor = {1, 0.5f, 0.25f, 0.6f};
    const std::vector<std::uint8_t> pixels = draw(r);
    const Point2 top = cam.project({0, 1, 0});
    ASSERT_GT(top.y, height / 2.0f);
    EXPECT_TRUE(near(at(pixels, top), premultiplied(1, 0.5f, 0.25f, 0.6f)));
    EXPECT_EQ(at(pixels, {top.x, height - 1 - top.y}), (BGRA{0, 0, 0, 0})) << "the mirrored row is empty";
}

TEST_F(OffscreenDrawing, MaskFacesInViewAreTintedBackFacesAreNot)
{
    const Geo geo = cube();
    const Camera cam = camera();
    const std::vector<Face> faces = facesOf(geo);
    const Face* front = nullptr;
    const Face* back = nullptr;
    for (const Face& face : faces) {
        (facesCamera(cam, face, {0, 0, 0}) ? front : back) = &face;
    }
    ASSERT_TRUE(front && back);
    const Point2 frontCentre = cam.project(centroid(front->corners));
    const Point2 backCentre = cam.project(centroid(back->corners));

    struct Case {
        const char* what;
        bool ignoreSurfaceMask;
        float maskAlpha;
        BGRA expected;
    };
    const Case cases[] = {
        {"the mask colour", false, 0.5f, premultiplied(0, 0, 1, 0.5f)},
        {"ignored mask, alpha 1", true, 1.0f, premultiplied(0.5f, 0.5f, 0.5f, 0.66f)},
        {"ignored mask, alpha 0.5", true, 0.5f, premultiplied(0.5f, 0.5f, 0.5f, 0.33f)},
    };
    for (const Case& c : cases) {
        DrawMeshRecipe r = recipe(geo, cam);
        r.ignoredFaces = {front->id};
        r.ignoreSurfaceMask = c.ignoreSurfaceMask;
        r.surfaceMaskColor.a = c.maskAlpha;
        EXPECT_TRUE(near(at(draw(r), frontCentre), c.expected)) << c.what;
    }

    DrawMeshRecipe r = recipe(geo, cam);
    r.ignoredFaces = {back->id};
    const BGRA behind = at(draw(r), backCentre);
    r.ignoredFaces = {};
    EXPECT_EQ(behind, at(draw(r), backCentre)) << "a back face in the mask changes nothing";
}

TEST_F(OffscreenDrawing, APlaneSeenFromBehindIsTintedOnlyWithoutCulling)
{
    // Corners counter-clockwise in the window: with clockwise front faces, the camera sees its back.
    const MeshData quad{{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2, 3}}};
    const Geo plane = geometry({quad}, 3, 3);
    Camera cam = camera();
    cam.model = translation(0, 0, -6);
    const Point2 a = cam.project({-1, -1, 0}), b = cam.project({1, -1, 0}), c = cam.project({1, 1, 0});
    ASSERT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0) << "counter-clockwise in the window";

    DrawMeshRecipe r = recipe(plane, cam);
    r.ignoredFaces = {0};
    r.surfaceMaskColor = {0, 0, 1, 1};
    const Point2 centre = cam.project({0.5f, 0.5f, 0});
    r.backfaceCulling = false;
    EXPECT_TRUE(near(at(draw(r), centre), premultiplied(0, 0, 1, 1)));
    r.backfaceCulling = true;
    EXPECT_EQ(at(draw(r), centre), (BGRA{0, 0, 0, 0}));
}

TEST(LightPlacement, TwoLightsBesideTheCameraAtTheModelsDistance)
{
    const auto lights = components::draw::lightPositions(identity(), translation(0, 0, -10));
    EXPECT_EQ(lights[0], math::Vec3F(0, 0, 0));
    EXPECT_EQ(lights[1], math::Vec3F(-20, 0, -10));
    EXPECT_EQ(lights[2], math::Vec3F(20, 0, -10));

    // A moved camera carries its lights along: they are given in camera space.
    const auto moved = components::draw::lightPositions(translation(0, 0, -4), translation(0, 0, -10));
    EXPECT_EQ(moved[0], math::Vec3F(0, 0, 4));
    EXPECT_EQ(moved[1], math::Vec3F(-12, 0, -2));
}

} // namespace
