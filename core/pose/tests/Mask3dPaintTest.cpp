// The 3-D mask painter: preparation reuse, the brush test against visibility, the edge-on filter;
// and the random point cloud and UV transfer helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "GeoFixtures.h"
#include "geo_processing/Mask3dPaintImpl.h"
#include "geo_processing/MeshHelpers.h"
#include "wn/geo/MeshBuilder.h"
#include "wn/geo/Primitives.h"

namespace geo_processing {
namespace {

using posetest::cameraFor;
using posetest::geoOf;
using posetest::meshOf;
using Set = wn::geo::FaceIdSet::Set;
using Box = wn::math::AABBox<float, true>;

// A 400 x 400 image with focal length 400: at view depth d one unit spans 400 / d pixels around
// the centre (200, 200).
constexpr float kSize = 400.0f;
const Box kWholeImage{0, 0, kSize, kSize};

// An axis-aligned rectangle facing the camera at view depth -z.
wn::geo::Mesh rect(float x0, float y0, float x1, float y1, float z)
{
    return meshOf({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, {{0, 1, 2, 3}});
}

Set paintAt(Mask3dPaintImpl& painter, glm::vec2 centre, float radius, glm::mat4 const& modelView = glm::mat4(1.0f),
            bool cull = false)
{
    return painter.paint(kWholeImage, modelView, cameraFor(kSize, kSize), false, cull, centre, radius).underlyingSet();
}

TEST(Mask3dPaint, StrokesInAnUnchangedViewReuseThePreparation)
{
    Mask3dPaintImpl painter(geoOf({rect(-1, -1, 1, 1, -5)}));
    EXPECT_EQ(painter.renderCount(), 0u);
    EXPECT_EQ(paintAt(painter, {200, 200}, 10), Set{0});
    EXPECT_EQ(painter.renderCount(), 1u);
    EXPECT_EQ(paintAt(painter, {10, 10}, 5), Set{});
    EXPECT_EQ(paintAt(painter, {270, 270}, 3), Set{0});
    EXPECT_EQ(painter.renderCount(), 1u);

    glm::mat4 moved(1.0f);
    moved[3][0] = 1e-3f;
    paintAt(painter, {200, 200}, 10, moved);
    EXPECT_EQ(painter.renderCount(), 2u);
    paintAt(painter, {200, 200}, 10, moved, true);
    EXPECT_EQ(painter.renderCount(), 3u);
}

TEST(Mask3dPaint, PreparationParametersCompareElementWiseAndNaNNeverMatches)
{
    using Params = Mask3dPaintImpl::PaintPreparationParams;
    const Params base{kWholeImage, glm::mat4(2.0f), cameraFor(kSize, kSize), false, true};
    EXPECT_TRUE(base == base);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Params> changed(7, base);
    changed[0].viewport.y1 = 399.0f;
    changed[1].modelView[2][1] = 1e-7f;
    changed[2].projection[3][3] = 2.0f;
    changed[3].orthographic = true;
    changed[4].cull = false;
    changed[5].modelView[1][3] = nan;
    changed[6].viewport.x0 = nan;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        EXPECT_FALSE(changed[i] == base) << i;
        EXPECT_FALSE(base == changed[i]) << i;
    }
    EXPECT_FALSE(changed[5] == changed[5]);
    // The initial cache (an empty box) never equals a real view.
    EXPECT_FALSE(Params{} == (Params{kWholeImage}));
}

TEST(Mask3dPaint, ViewportMissingTheGeometryPaintsNothingAndDoesNotRender)
{
    Mask3dPaintImpl painter(geoOf({rect(-1, -1, 1, 1, -5)})); // pixels 120..280
    const glm::mat4 projection = cameraFor(kSize, kSize);
    for (const Box box : {Box{300, 0, 400, 400}, Box{279.6f, 0, 400, 400}, Box{0, 0, 400, 120.5f}}) {
        EXPECT_EQ(painter.paint(box, glm::mat4(1.0f), projection, false, false, {280, 200}, 50).size(), 0u);
        EXPECT_EQ(painter.paint(box, glm::mat4(1.0f), projection, false, false, {279, 200}, 80).size(), 0u);
    }
    EXPECT_EQ(painter.renderCount(), 0u);
    // A viewport overlapping by a pixel and more paints.
    EXPECT_EQ(painter.paint(Box{278.5f, 0, 400, 400}, glm::mat4(1.0f), projection, false, false, {279, 200}, 5)
                  .underlyingSet(),
              Set{0});
}

// A corner on the camera plane projects to x = +infinity; with a viewport that starts there too the
// region's width is infinity - infinity, not a number, and no region is left to paint.
TEST(Mask3dPaint, RegionThatIsNotANumberPaintsNothingAndDoesNotRender)
{
    Mask3dPaintImpl painter(geoOf({meshOf({{-1, -1, -5}, {1, -1, -5}, {1, 1, 0}}, {{0, 1, 2}})}));
    const float inf = std::numeric_limits<float>::infinity();
    const Box fromInfinity{inf, 0, inf, kSize};
    EXPECT_EQ(
        painter.paint(fromInfinity, glm::mat4(1.0f), cameraFor(kSize, kSize), false, false, {200, 200}, 50).size(), 0u);
    EXPECT_EQ(painter.renderCount(), 0u);
}

TEST(Mask3dPaint, CornersInsideTheBrushPaintEvenASliver)
{
    // A near square over pixels 120..280 hides all but the strip 280..288 of the farther face 1,
    // whose corners (180..288 x 180..220) all lie within 60 pixels of (234, 200).
    Mask3dPaintImpl painter(geoOf({rect(-1, -1, 1, 1, -5), rect(-0.5f, -0.5f, 2.2f, 0.5f, -10)}));
    EXPECT_EQ(paintAt(painter, {234, 200}, 60), (Set{0, 1}));
    ASSERT_TRUE(painter.candidateFaces().contains(1));
}

TEST(Mask3dPaint, PartlyCoveredFacesNeedAVisibleCellUnderTheBrush)
{
    // A large far face (pixels 80..320) behind a near occluder (pixels 160..240).
    Mask3dPaintImpl painter(geoOf({rect(-3, -3, 3, 3, -10), rect(-0.5f, -0.5f, 0.5f, 0.5f, -5)}));
    struct Case {
        glm::vec2 centre;
        float radius;
        Set expected;
    };
    const Case cases[] = {
        {{200, 200}, 30, {1}}, // the far face is touched, but all its visible cells lie farther out
        {{200, 200}, 50, {0, 1}}, // the circle reaches past the occluder
        {{100, 300}, 5, {0}}, // inside the far face, every corner far outside the brush
        {{10, 10}, 20, {}}, // background
        {{60, 200}, 21, {0}}, // only an edge of the far face lies within the radius
        {{60, 200}, 19, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paintAt(painter, c.centre, c.radius), c.expected) << c.centre.x << "," << c.radius;
    EXPECT_EQ(painter.renderCount(), 1u);
}

TEST(Mask3dPaint, FacesSeenNearlyEdgeOnAreNeverPainted)
{
    // A square turned about the vertical axis; its normal makes `angle` with the view direction.
    const wn::geo::Geo square = geoOf({rect(-1, -1, 1, 1, 0)});
    glm::mat4 ortho(0.0f);
    ortho[0][0] = ortho[1][1] = 80.0f;
    ortho[2][2] = -0.01f;
    ortho[3][0] = ortho[3][1] = 200.0f;
    ortho[3][3] = 1.0f;
    for (const bool orthographic : {false, true}) {
        for (const auto& [degrees, painted] :
             {std::tuple{80.0f, true}, std::tuple{88.0f, false}, std::tuple{92.0f, false}, std::tuple{100.0f, true}}) {
            Mask3dPaintImpl painter(square);
            const glm::mat4 modelView = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5)),
                                                    glm::radians(degrees), glm::vec3(0, 1, 0));
            const glm::mat4 projection = orthographic ? ortho : cameraFor(kSize, kSize);
            const auto faces = painter.paint(kWholeImage, modelView, projection, orthographic, false, {200, 200}, 150);
            EXPECT_EQ(faces.size(), painted ? 1u : 0u) << degrees << (orthographic ? " ortho" : " perspective");
        }
    }
}

TEST(Mask3dPaint, CullingKeepsBackFacesUnpainted)
{
    Mask3dPaintImpl painter(geoOf({meshOf({{-1, -1, -5}, {-1, 1, -5}, {1, 1, -5}, {1, -1, -5}}, {{0, 1, 2, 3}})}));
    EXPECT_EQ(paintAt(painter, {200, 200}, 30, glm::mat4(1.0f), true), Set{});
    EXPECT_EQ(paintAt(painter, {200, 200}, 30, glm::mat4(1.0f), false), Set{0});
}

TEST(RandomPointCloud, DrawsDistinctPointsOfTheGeometry)
{
    const wn::geo::Geo geo = geoOf({wn::geo::createPlaneMesh(4, 3, 1, 1), posetest::squareAt(-2)});
    const std::vector<glm::vec3> all = geo.geoVertices();
    auto key = [](glm::vec3 const& p) { return std::tuple(p.x, p.y, p.z); };
    std::multiset<std::tuple<float, float, float>> expected;
    for (const glm::vec3& p : all)
        expected.insert(key(p));

    EXPECT_TRUE(getRandomPointCloud(geo, 0).empty());
    EXPECT_TRUE(getRandomPointCloud(wn::geo::Geo(), 5).empty());

    const std::vector<glm::vec3> shuffled = getRandomPointCloud(geo, all.size() + 10);
    std::multiset<std::tuple<float, float, float>> got;
    for (const glm::vec3& p : shuffled)
        got.insert(key(p));
    EXPECT_EQ(got, expected);

    for (int draw = 0; draw < 20; ++draw) {
        const std::vector<glm::vec3> some = getRandomPointCloud(geo, 7);
        ASSERT_EQ(some.size(), 7u);
        std::multiset<std::tuple<float, float, float>> picked;
        for (const glm::vec3& p : some)
            picked.insert(key(p));
        EXPECT_TRUE(std::includes(expected.begin(), expected.end(), picked.begin(), picked.end()));
    }
}

// The subset depends on the geometry and the count only: the same on a second call, after other
// draws, and on another thread (a generator per thread, seeded in the order threads first draw,
// gave each thread and each call its own subset).
TEST(RandomPointCloud, TheSameGeometryGivesTheSamePointsOnEveryCallAndThread)
{
    const wn::geo::Geo geo = geoOf({wn::geo::createPlaneMesh(6, 5, 1, 1), posetest::squareAt(-2)});
    const std::vector<glm::vec3> first = getRandomPointCloud(geo, 9);
    ASSERT_EQ(first.size(), 9u);
    const std::vector<glm::vec3> all = geo.geoVertices();
    EXPECT_FALSE(std::equal(first.begin(), first.end(), all.begin())) << "the points are not drawn at all";
    getRandomPointCloud(geo, 4);
    EXPECT_EQ(getRandomPointCloud(geo, 9), first);
    std::vector<glm::vec3> elsewhere;
    std::thread([&] { elsewhere = getRandomPointCloud(geo, 9); }).join();
    EXPECT_EQ(elsewhere, first);
}

// Ten triangles over twelve points with one UV per corner: corner c of face f has UV (f, c).
wn::geo::Mesh tenFaceSource()
{
    wn::geo::MeshBuilder builder;
    for (int i = 0; i < 12; ++i)
        builder.addPoint({static_cast<float>(i), 0, 0});
    std::vector<glm::vec2> uvs;
    for (std::uint32_t f = 0; f < 10; ++f) {
        const std::vector<std::uint32_t> face{f, f + 1, f + 2};
        builder.addFace(face.begin(), face.end());
        for (int c = 0; c < 3; ++c)
            uvs.emplace_back(static_cast<float>(f), static_cast<float>(c));
    }
    builder.setUvsAttribute(wn::geo::AttributeType::FACE_VERTEX_BASED, uvs);
    return builder.mesh();
}

wn::geo::Mesh targetWithFaces(std::vector<std::vector<std::uint32_t>> const& faces)
{
    wn::geo::MeshBuilder builder;
    for (int i = 0; i < 12; ++i)
        builder.addPoint({static_cast<float>(i), 1, 0});
    for (auto const& face : faces)
        builder.addFace(face.begin(), face.end());
    builder.setNormalsAttribute(wn::geo::AttributeType::POINT_BASED, std::vector<glm::vec3>(12, glm::vec3(0, 0, 1)));
    return builder.mesh();
}

std::vector<glm::vec2> uvsOf(wn::geo::Mesh const& mesh)
{
    return {mesh.uvBegin(), mesh.uvEnd()};
}

TEST(ReplaceUvs, MatchesTargetFacesAgainstTheSource)
{
    const wn::geo::Mesh source = tenFaceSource();
    const std::vector<glm::vec2> fallback(12, glm::vec2(-1, -1));

    const wn::geo::Mesh subset =
        replaceUvs(source, targetWithFaces({{2, 3, 4}, {5, 6, 7}, {7, 8, 9}}), false, fallback);
    EXPECT_EQ(subset.uvsAttribute(), wn::geo::AttributeType::FACE_VERTEX_BASED);
    EXPECT_EQ(uvsOf(subset),
              (std::vector<glm::vec2>{{2, 0}, {2, 1}, {2, 2}, {5, 0}, {5, 1}, {5, 2}, {7, 0}, {7, 1}, {7, 2}}));
    EXPECT_EQ(subset.point(3), glm::vec3(3, 1, 0));
    EXPECT_EQ(subset.normalsAttribute(), wn::geo::AttributeType::POINT_BASED);
    EXPECT_EQ(subset.normalsCount(), 12u);

    // Faces in another order than the source's cannot all be matched by one walk.
    for (const auto& faces : std::vector<std::vector<std::vector<std::uint32_t>>>{
             {{2, 3, 4}, {0, 5, 9}}, {{5, 6, 7}, {2, 3, 4}}, {{2, 4, 3}}}) {
        const wn::geo::Mesh unmatched = replaceUvs(source, targetWithFaces(faces), false, fallback);
        EXPECT_EQ(unmatched.uvsAttribute(), wn::geo::AttributeType::POINT_BASED);
        EXPECT_EQ(uvsOf(unmatched), fallback);
    }
}

TEST(ReplaceUvs, EqualFaceCountsSourceKindsAndFallbacks)
{
    const wn::geo::Mesh source = tenFaceSource();
    const std::vector<glm::vec2> fallback(12, glm::vec2(-1, -1));
    std::vector<std::vector<std::uint32_t>> same;
    for (std::uint32_t f = 0; f < 10; ++f)
        same.push_back({f, f + 1, f + 2});
    std::vector<std::vector<std::uint32_t>> shifted = same;
    shifted[4] = {4, 6, 5};

    // Same face count: taken as they are unless matching is forced.
    EXPECT_EQ(uvsOf(replaceUvs(source, targetWithFaces(shifted), false, fallback)), uvsOf(source));
    EXPECT_EQ(uvsOf(replaceUvs(source, targetWithFaces(shifted), true, fallback)), fallback);
    EXPECT_EQ(uvsOf(replaceUvs(source, targetWithFaces(same), true, fallback)), uvsOf(source));

    // More target faces than source faces.
    std::vector<std::vector<std::uint32_t>> more = same;
    more.push_back({0, 1, 2});
    EXPECT_EQ(uvsOf(replaceUvs(source, targetWithFaces(more), false, fallback)), fallback);

    // Per-point source UVs are copied; a source without UVs gives the fallback.
    wn::geo::MeshBuilder pointBased(source, wn::geo::MeshBuilder::COPY_POINTS | wn::geo::MeshBuilder::COPY_FACES);
    std::vector<glm::vec2> perPoint(12);
    for (std::size_t i = 0; i < perPoint.size(); ++i)
        perPoint[i] = glm::vec2(static_cast<float>(i), 0.5f);
    pointBased.setUvsAttribute(wn::geo::AttributeType::POINT_BASED, perPoint);
    const wn::geo::Mesh perPointResult = replaceUvs(pointBased.mesh(), targetWithFaces({{0, 1, 2}}), true, fallback);
    EXPECT_EQ(perPointResult.uvsAttribute(), wn::geo::AttributeType::POINT_BASED);
    EXPECT_EQ(uvsOf(perPointResult), perPoint);

    const wn::geo::Mesh bare =
        wn::geo::MeshBuilder(source, wn::geo::MeshBuilder::COPY_POINTS | wn::geo::MeshBuilder::COPY_FACES).mesh();
    const wn::geo::Mesh fromBare = replaceUvs(bare, targetWithFaces(same), false, fallback);
    EXPECT_EQ(fromBare.uvsAttribute(), wn::geo::AttributeType::POINT_BASED);
    EXPECT_EQ(uvsOf(fromBare), fallback);
}

} // namespace
} // namespace geo_processing
