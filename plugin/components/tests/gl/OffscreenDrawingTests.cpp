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
using rendertest::linesStartingWith;
using testsupport::MeshData;

// The port every OffscreenDrawing test draws into.
constexpr std::int32_t width = 200;
constexpr std::int32_t height = 160;

std::uint8_t byteOf(float value)
{
    // Clamps to [0, 1] and rounds to the nearest byte. For example, 0.3 × 255 = 76.5 rounds to 77.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Within one step of the expected byte: GL rounds its float channels its own way.
::testing::AssertionResult near(const BGRA& actual, const BGRA& expected)
{
    // Each of the four channels may differ by at most 1.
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
    // Bytes in B, G, R, A order, with colour scaled by alpha. For example, (1, 0.5, 0.25, 0.6)
    // gives (38, 77, 153, 153).
    return {byteOf(b * a), byteOf(g * a), byteOf(r * a), byteOf(a)};
}

class OffscreenDrawing : public ::testing::Test {
protected:
    // Without the shared fixture's GL call log: these tests record the logs they read.
    void SetUp() override { rendertest::setUpSharedResources(); }
    // Releases the shared GL resources first, then ends the lifetime of every geometry the test
    // created.
    void TearDown() override
    {
        rendertest::tearDownSharedResources();
        geometries.terminate();
    }

    // Both hashes default to 1. Tests pass other values to present a new topology or a new
    // geometry to the drawing code.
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
        // The cube is rotated about x by 25°, then about y by 35°, then moved 6 units down -z. The
        // pinhole camera has a focal length of 250 px.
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
        // The colours are chosen so that each expected pixel is distinct: an orange wireframe and
        // a half-transparent blue mask.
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

    // The buffer is prefilled with 0xAB, so bytes the drawing never wrote stay recognisable.
    std::vector<std::uint8_t> draw(DrawMeshRecipe r, std::uint8_t fill = 0xAB)
    {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(r.portWidth) * r.portHeight * 4, fill);
        r.output = pixels.data();
        components::draw::drawMeshOverlayToBuffer(r);
        return pixels;
    }

    static BGRA at(const std::vector<std::uint8_t>& pixels, Point2 p)
    {
        // Samples the pixel containing the point, flooring both coordinates.
        return gltest::pixelAt(pixels, width, static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    }

    // Owns every Geo created through the fixture; it is terminated in TearDown.
    utils::LifetimeDefinition geometries;
};

TEST_F(OffscreenDrawing, VisibleEdgesAreDrawnHiddenOnesAndTheOutsideStayEmpty)
{
    const Geo geo = cube();
    const Camera cam = camera();
    const std::vector<std::uint8_t> pixels = draw(recipe(geo, cam));
    const std::vector<Edge> edges = edgesOf(cam, facesOf(geo), {0, 0, 0});
    // A cube has 12 distinct edges after the shared edges are merged.
    ASSERT_EQ(edges.size(), 12u);

    std::vector<std::pair<Point2, Point2>> visible;
    int hiddenChecked = 0;
    for (const Edge& edge : edges) {
        if (edge.facingFaces > 0) {
            visible.emplace_back(cam.project(edge.a), cam.project(edge.b));
            // The midpoint of each visible edge must carry the full orange wireframe colour.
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
        // A hidden edge is only checked when its midpoint lies more than 3 × 3 + 2 = 11 px from
        // every visible edge, so the 3 px lines cannot cover it.
        if (nearest > 3 * 3 + 2) {
            EXPECT_EQ(at(pixels, mid), (BGRA{0, 0, 0, 0})) << "a hidden back edge";
            ++hiddenChecked;
        }
    }
    // At least one hidden edge must be clear of the visible lines for this test to prove anything.
    EXPECT_GE(hiddenChecked, 1);

    // Outside the silhouette, 3 × lineWidth + 2 pixels off each of its edges.
    const Point2 centre = cam.project({0, 0, 0});
    for (const Edge& edge : edges) {
        // Silhouette edges are the ones bordering exactly one camera-facing face.
        if (edge.facingFaces != 1) {
            continue;
        }
        const Point2 a = cam.project(edge.a), b = cam.project(edge.b), m = cam.project(midpoint(edge));
        float nx = -(b.y - a.y), ny = b.x - a.x;
        const float length = std::sqrt(nx * nx + ny * ny);
        nx /= length;
        ny /= length;
        // Turns the normal away from the projected centre, so the sample point lies outside the
        // silhouette.
        if (nx * (m.x - centre.x) + ny * (m.y - centre.y) < 0) {
            nx = -nx;
            ny = -ny;
        }
        // 11 px out, which is the same margin as for the hidden edges.
        const Point2 outside{m.x + nx * 11, m.y + ny * 11};
        EXPECT_EQ(at(pixels, outside), (BGRA{0, 0, 0, 0})) << "off the silhouette";
    }
}

TEST_F(OffscreenDrawing, AHalfTransparentEdgeIsPremultipliedAndRowZeroIsTheBottom)
{
    // One quad seen square on, its top half in the upper rows of the framebuffer.
    const Geo plane = geometry({{{{-1, 0.2f, 0}, {1, 0.2f, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2, 3}}}}, 2, 2);
    Camera cam = camera();
    // No rotation, so the quad faces the camera squarely.
    cam.model = translation(0, 0, -6);
    DrawMeshRecipe r = recipe(plane, cam);
    r.wireframeColor = {1, 0.5f, 0.25f, 0.6f};
    const std::vector<std::uint8_t> pixels = draw(r);
    const Point2 top = cam.project({0, 1, 0});
    // Projected y counts up from the bottom, so the top edge must land in the upper half of the
    // port.
    ASSERT_GT(top.y, height / 2.0f);
    EXPECT_TRUE(near(at(pixels, top), premultiplied(1, 0.5f, 0.25f, 0.6f)));
    // The output is not flipped: the same row counted from the other end stays empty.
    EXPECT_EQ(at(pixels, {top.x, height - 1 - top.y}), (BGRA{0, 0, 0, 0})) << "the mirrored row is empty";
}

TEST_F(OffscreenDrawing, MaskFacesInViewAreTintedBackFacesAreNot)
{
    const Geo geo = cube();
    const Camera cam = camera();
    const std::vector<Face> faces = facesOf(geo);
    const Face* front = nullptr;
    const Face* back = nullptr;
    // Keeps the last face turned towards the camera and the last face turned away from it.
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
    // The ignored-mask colours are the expected values. In them, halving the mask alpha halves the
    // coverage from 0.66 to 0.33.
    const Case cases[] = {
        {"the mask colour", false, 0.5f, premultiplied(0, 0, 1, 0.5f)},
        {"ignored mask, alpha 1", true, 1.0f, premultiplied(0.5f, 0.5f, 0.5f, 0.66f)},
        {"ignored mask, alpha 0.5", true, 0.5f, premultiplied(0.5f, 0.5f, 0.5f, 0.33f)},
    };
    for (const Case& c : cases) {
        DrawMeshRecipe r = recipe(geo, cam);
        // The front face is put into the mask.
        r.ignoredFaces = {front->id};
        r.ignoreSurfaceMask = c.ignoreSurfaceMask;
        r.surfaceMaskColor.a = c.maskAlpha;
        EXPECT_TRUE(near(at(draw(r), frontCentre), c.expected)) << c.what;
    }

    DrawMeshRecipe r = recipe(geo, cam);
    r.ignoredFaces = {back->id};
    const BGRA behind = at(draw(r), backCentre);
    r.ignoredFaces = {};
    // Masking a face the camera cannot see leaves its pixels unchanged.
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
    // A positive cross product means the three corners run counter-clockwise in y-up window
    // coordinates.
    ASSERT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0) << "counter-clockwise in the window";

    DrawMeshRecipe r = recipe(plane, cam);
    // Face 0 is the only face of the quad.
    r.ignoredFaces = {0};
    r.surfaceMaskColor = {0, 0, 1, 1};
    const Point2 centre = cam.project({0.5f, 0.5f, 0});
    r.backfaceCulling = false;
    // Without culling, the back of the quad is tinted opaque blue.
    EXPECT_TRUE(near(at(draw(r), centre), premultiplied(0, 0, 1, 1)));
    r.backfaceCulling = true;
    // With culling, the same pixel stays transparent.
    EXPECT_EQ(at(draw(r), centre), (BGRA{0, 0, 0, 0}));
}

TEST(LightPlacement, TwoLightsBesideTheCameraAtTheModelsDistance)
{
    // With an identity view, light 0 sits at the camera origin. The side lights sit 20 units to
    // the left and right at the model's depth of -10.
    const auto lights = components::draw::lightPositions(identity(), translation(0, 0, -10));
    EXPECT_EQ(lights[0], math::Vec3F(0, 0, 0));
    EXPECT_EQ(lights[1], math::Vec3F(-20, 0, -10));
    EXPECT_EQ(lights[2], math::Vec3F(20, 0, -10));

    // A moved camera carries its lights along: they are given in camera space.
    const auto moved = components::draw::lightPositions(translation(0, 0, -4), translation(0, 0, -10));
    EXPECT_EQ(moved[0], math::Vec3F(0, 0, 4));
    EXPECT_EQ(moved[1], math::Vec3F(-12, 0, -2));
}

TEST_F(OffscreenDrawing, PolygonOffsetsAndStorageAsTheCallLogShowsThem)
{
    const Geo geo = cube();
    DrawMeshRecipe r = recipe(geo, camera());
    r.lineWidth = 2;
    gltest::GLCallLog calls;
    draw(r);
    const std::vector<std::string> first = calls.take();
    // Two polygon offsets are applied in this order, (3, 3) and then (1, 1), for a line width of
    // 2.
    EXPECT_EQ(linesStartingWith(first, "D|glPolygonOffset"),
              (std::vector<std::string>{"D|glPolygonOffset(3.0, 3.0)", "D|glPolygonOffset(1.0, 1.0)"}));
    // The first draw at this size allocates two renderbuffers.
    EXPECT_EQ(linesStartingWith(first, "D|glRenderbufferStorage").size(), 2u) << "a new size";
    const auto storage = std::find_if(first.begin(), first.end(),
                                      [](const std::string& line) { return line.rfind("D|glRenderbufferStorage", 0) == 0; });
    const auto drawing = std::find_if(first.begin(), first.end(),
                                      [](const std::string& line) { return line.rfind("D|glDraw", 0) == 0; });
    // The storage must exist before the first draw call is logged.
    EXPECT_LT(storage - first.begin(), drawing - first.begin()) << "storage before drawing";

    draw(r);
    // Drawing again at the same size allocates nothing.
    EXPECT_TRUE(linesStartingWith(calls.take(), "D|glRenderbufferStorage").empty()) << "the same size";
    r.portWidth = 120;
    draw(r);
    const std::vector<std::string> resized = calls.take();
    // A new width of 120 allocates a GL_RGBA32F store of 120 × 160.
    EXPECT_EQ(linesStartingWith(resized, "D|glRenderbufferStorage(GL_RGBA32F, 120, 160)").size(), 1u);
}

TEST_F(OffscreenDrawing, TheContextIsLeftInTheStateEveryDrawSetsUp)
{
    const Geo geo = cube();
    draw(recipe(geo, camera()));
    constexpr std::uint32_t GL_VIEWPORT = 0x0BA2, GL_COLOR_CLEAR_VALUE = 0x0C22, GL_DEPTH_TEST = 0x0B71,
                            GL_FRONT_FACE = 0x0B46, GL_CULL_FACE = 0x0B44, GL_BLEND = 0x0BE2,
                            GL_BLEND_SRC_RGB = 0x80C9, GL_BLEND_DST_RGB = 0x80C8, GL_BLEND_SRC_ALPHA = 0x80CB,
                            GL_BLEND_DST_ALPHA = 0x80CA, GL_DEPTH_WRITEMASK = 0x0B72, GL_COLOR_WRITEMASK = 0x0C23,
                            GL_POLYGON_OFFSET_FILL = 0x8037, GL_CURRENT_PROGRAM = 0x8B8D,
                            GL_VERTEX_ARRAY_BINDING = 0x85B5, GL_DEPTH_FUNC = 0x0B74;
    const std::vector<std::int32_t> state = rendertest::inSharedContext([&] {
        using rendertest::glInteger;
        using rendertest::rawGL;
        std::int32_t viewport[4];
        rawGL<void(std::uint32_t, std::int32_t*)>("glGetIntegerv")(GL_VIEWPORT, viewport);
        float clear[4];
        rawGL<void(std::uint32_t, float*)>("glGetFloatv")(GL_COLOR_CLEAR_VALUE, clear);
        std::uint8_t colorMask[4];
        rawGL<void(std::uint32_t, std::uint8_t*)>("glGetBooleanv")(GL_COLOR_WRITEMASK, colorMask);
        const auto enabled = [](std::uint32_t cap) {
            return std::int32_t{rawGL<std::uint8_t(std::uint32_t)>("glIsEnabled")(cap)};
        };
        return std::vector<std::int32_t>{
            viewport[0], viewport[1], viewport[2], viewport[3], clear[0] == 0 && clear[1] == 0 && clear[2] == 0 &&
                clear[3] == 0,
            enabled(GL_DEPTH_TEST), glInteger(GL_DEPTH_FUNC), glInteger(GL_FRONT_FACE), enabled(GL_CULL_FACE),
            enabled(GL_BLEND), glInteger(GL_BLEND_SRC_RGB), glInteger(GL_BLEND_DST_RGB), glInteger(GL_BLEND_SRC_ALPHA),
            glInteger(GL_BLEND_DST_ALPHA), glInteger(GL_DEPTH_WRITEMASK),
            colorMask[0] && colorMask[1] && colorMask[2] && colorMask[3], enabled(GL_POLYGON_OFFSET_FILL),
            glInteger(GL_CURRENT_PROGRAM) ==
                static_cast<std::int32_t>((*framework::ignoredFacesProgram().resource())->programId()->id),
            glInteger(GL_VERTEX_ARRAY_BINDING)};
    });
    // The GL state left behind after a draw: the viewport covers the full port and the clear
    // colour is zero. Depth testing is on with GL_LESS, front faces are GL_CW and culling is off.
    // Blending is on with GL_SRC_ALPHA / GL_ONE_MINUS_SRC_ALPHA for colour and GL_ONE /
    // GL_ONE_MINUS_SRC_ALPHA for alpha. Depth and colour writes are on and polygon offset fill is
    // off. The current program is the ignored-faces program and no vertex array is bound.
    const std::vector<std::int32_t> expected{0,      0, width,  height, 1,      1, 0x0201 /* GL_LESS */,
                                             0x0900, 0, 1,      0x0302, 0x0303, 1, 0x0303,
                                             1,      1, 0,      1,      0};
    EXPECT_EQ(state, expected);
}

TEST_F(OffscreenDrawing, WhatIsLeftInTheBufferWhenNothingOrNoRefillIsDrawn)
{
    // Only two-corner faces: no pass runs, and the buffer is cleared.
    const Geo lines = geometry({{{{0, 0, -5}, {1, 0, -5}, {0, 1, -5}}, {{0, 1}, {1, 2}}}}, 4, 4);
    const std::vector<std::uint8_t> empty = draw(recipe(lines, camera()));
    // The 0xAB prefill is replaced by zeros even though nothing was drawn.
    EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](std::uint8_t b) { return b == 0; }));

    // Without a refill the buffers of the last one are drawn; only the mask flags are uploaded.
    const Geo geo = cube();
    DrawMeshRecipe r = recipe(geo, camera());
    const std::vector<std::uint8_t> refilled = draw(r);
    // Without a refill request, the buffers filled by the previous draw are reused.
    r.updateBuffersRequired = false;
    gltest::GLCallLog calls;
    const std::vector<std::uint8_t> reused = draw(r);
    // Only the mask flags are uploaded, and the pixels match the refilled draw.
    EXPECT_EQ(linesStartingWith(calls.take(), "D|glBufferData").size(), 1u);
    EXPECT_EQ(reused, refilled);
}

TEST_F(OffscreenDrawing, BuffersFilledFromAnotherGeometryOrNeverFilledAreRefilledWhateverTheRequest)
{
    // Two geometries of one topology, of different sizes.
    const Geo small = corvane::wn::createCube(1, 1, 1, 1, 1, 1, utils::Hash{7}, utils::Hash{70}, geometries.lifetime());
    // Both cubes share topology hash 7 but have different geometry hashes and sizes.
    const Geo large = corvane::wn::createCube(1, 1, 1, 2, 2, 2, utils::Hash{7}, utils::Hash{71}, geometries.lifetime());
    const Camera cam = camera();
    const std::vector<std::uint8_t> largeAlone = draw(recipe(large, cam));
    draw(recipe(small, cam));
    DrawMeshRecipe r = recipe(large, cam);
    r.updateBuffersRequired = false;
    // The buffers last held the small cube, so they are refilled despite updateBuffersRequired
    // being false.
    EXPECT_EQ(draw(r), largeAlone) << "the small cube's vertices were drawn";

    // A reloaded model file: its GL objects and its mask layout go; the resources built anew hold
    // nothing until a refill.
    gltest::GLCallLog calls;
    // Removes the resources of topology 7, then waits for the worker to finish.
    components::draw::renderResourcesRemoval()(utils::Hash{7});
    rendertest::waitForWorker();
    // Three vertex arrays are deleted for that topology.
    EXPECT_EQ(linesStartingWith(calls.take(), "D|glDeleteVertexArrays").size(), 3u);
    // The mask layout cache no longer holds topology 7.
    EXPECT_FALSE(rendertest::onWorker([] { return components::draw::surfaceMaskIndexCache().contains(utils::Hash{7}); }));
    // The new resources were never filled, so the draw refills them whatever the request says.
    EXPECT_EQ(draw(r), largeAlone);
}

TEST(NoSharedContext, TheBufferIsLeftAsItWasAndABadPortIsRefused)
{
    utils::LifetimeDefinition geometries;
    const Geo geo = corvane::wn::createCube(1, 1, 1, 2, 2, 2, utils::Hash{1}, utils::Hash{1}, geometries.lifetime());
    std::vector<std::uint8_t> pixels(8 * 4 * 4, 0xAB);
    DrawMeshRecipe r{.geo = geo, .portWidth = 8, .portHeight = 4, .output = pixels.data()};
    components::draw::drawMeshOverlayToBuffer(r);
    // Without the shared resources set up, the output buffer keeps its 0xAB prefill.
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b == 0xAB; }));
    // A zero width and a negative height are both rejected by throwing.
    for (const auto& [w, h] : {std::pair{0, 4}, std::pair{8, -1}}) {
        r.portWidth = w;
        r.portHeight = h;
        EXPECT_THROW(components::draw::drawMeshOverlayToBuffer(r), utils::IllegalArgumentException);
    }
}

TEST(TriangulatedLayout, FacesTakeConsecutiveCornersNumberedFlatAcrossMeshes)
{
    utils::LifetimeDefinition geometries;
    const auto layoutOf = [&](const std::vector<MeshData>& meshes) {
        const Geo geo([&] { return testsupport::coreGeo(meshes); }, utils::Hash{1}, utils::Hash{1},
                      geometries.lifetime());
        return components::draw::buildTriangulatedLayout(geo);
    };
    const MeshData quad{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}};
    // A quad becomes two triangles over corners 0 to 5, for a total of 6.
    EXPECT_EQ(layoutOf({quad}), (components::draw::TriangulatedLayout{{{0, {0, 1, 2, 3, 4, 5}}}, 6}));

    const MeshData triangleQuadAndSegment{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                          {{0, 1, 2}, {0, 1, 2, 3}, {2, 3}}};
    // The triangle takes corners 0 to 2 and the quad takes 3 to 8. The segment adds no corners,
    // leaving a total of 9.
    EXPECT_EQ(layoutOf({triangleQuadAndSegment}),
              (components::draw::TriangulatedLayout{{{0, {0, 1, 2}}, {1, {3, 4, 5, 6, 7, 8}}}, 9}))
        << "a two-corner face has no entry";

    const MeshData threeTriangles{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}};
    const MeshData triangle{{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{0, 1, 2}}};
    const components::draw::TriangulatedLayout two = layoutOf({threeTriangles, triangle});
    ASSERT_TRUE(two.indices.contains(3));
    // The first mesh has three faces, so the second mesh's face 0 has flat id 3. Its corners
    // follow the first mesh's 9 corners.
    EXPECT_EQ(two.indices.at(3), (std::vector<std::uint32_t>{9, 10, 11})) << "face 0 of the second mesh";
}

TEST_F(OffscreenDrawing, MaskFlagsIgnoreUnknownFacesAndTheLayoutCacheClearsWholeAtItsEleventhTopology)
{
    const MeshData shape{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 3}, {0, 2, 3}}};
    std::vector<Geo> geos;
    // Eleven distinct topologies, one more than the cache holds.
    for (std::uint64_t topology = 100; topology < 111; ++topology) {
        geos.push_back(geometry({shape}, topology, topology));
    }
    const auto flags = rendertest::onWorker([&] {
        return components::draw::getSurfaceMaskColors(geos[0], {2, 1, 3, 99, -1});
    });
    // Faces 0 and 2 take three corners each. Only face 2 is listed, so the flags are 0, 0, 0, 1,
    // 1, 1. Face 1 has two corners and ids 3, 99 and -1 match no face.
    EXPECT_EQ(flags, (std::vector<float>{0, 0, 0, 1, 1, 1})) << "ids past the faces or of two-corner faces";
    const auto sizes = rendertest::onWorker([&] {
        auto& cache = components::draw::surfaceMaskIndexCache();
        cache.clear();
        for (std::size_t i = 0; i < 10; ++i) {
            components::draw::getSurfaceMaskColors(geos[i], {});
        }
        const std::size_t full = cache.size();
        components::draw::getSurfaceMaskColors(geos[10], {});
        return std::pair{full, cache.size()};
    });
    // Ten topologies fill the cache. The eleventh empties it completely and then stores only
    // itself.
    EXPECT_EQ(sizes, (std::pair<std::size_t, std::size_t>{10, 1}));
}

TEST_F(OffscreenDrawing, AFailedJobReachesTheCallerAndTheNextRequestWorks)
{
    const Geo geo = cube();
    const DrawMeshRecipe r = recipe(geo, camera());
    const std::vector<std::uint8_t> good = draw(r);
    // Records the Info timing lines of the profile logger from this point on.
    pluginlog_testing::RecordedLog timings("io.corvane.utils.profile", logging::Severity::Info);
    {
        gltest::EntryReplacement blank(opengl::glFunctions().glDrawArrays, nullptr);
        std::vector<std::uint8_t> pixels(good.size(), 0xAB);
        DrawMeshRecipe failing = r;
        failing.output = pixels.data();
        try {
            components::draw::drawMeshOverlayToBuffer(failing);
            ADD_FAILURE() << "no failure";
        } catch (const framework::JobFailedException& failure) {
            // The failure reaches the caller as JobFailedException with this exact message.
            EXPECT_STREQ(failure.what(), "Job has thrown an exception");
        }
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b == 0xAB; }))
            << "nothing was read back";
    }
    const std::vector<std::string> failed = timings.take();
    // A failed job logs no timing for the worker request.
    EXPECT_TRUE(linesStartingWith(failed, "I|OpenGL worker request").empty());

    // The request after the failure draws the same pixels as before it.
    EXPECT_EQ(draw(r), good);
    const std::vector<std::string> lines = timings.take();
    const std::regex timing("I\\|(OpenGL worker request|OpenGL drawing|Copy memory of 200x160) took [0-9]+ ms");
    std::vector<std::string> labels;
    for (const std::string& line : lines) {
        if (std::regex_match(line, timing)) {
            // Takes the label between "I|" and " took".
            labels.push_back(line.substr(2, line.find(" took") - 2));
        }
    }
    // The drawing timing comes first, then the copy of the 200 × 160 port, then the whole worker
    // request.
    EXPECT_EQ(labels, (std::vector<std::string>{"OpenGL drawing", "Copy memory of 200x160", "OpenGL worker request"}));
}

} // namespace
