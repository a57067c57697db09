// Face-id rendering: coverage of the rasteriser, depth resolution, the written box across renders,
// near and far planes, and the clipping routines.
#include <gtest/gtest.h>
#include <testsupport/HeldWorkers.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "GeoFixtures.h"
#include "cn/render/Clipping.h"
#include "cn/render/IdsRenderer.h"
#include "threading/ThreadPool.h"
#include "wn/geo/Primitives.h"

namespace cn::render {
namespace {

using posetest::cameraFor;
using posetest::geoOf;
using posetest::meshOf;
using posetest::squareAt;

// Id that EMPTY_CELL carries; tests use it to skip unwritten cells.
constexpr std::uint32_t NO_ID = IdsRendererMat::NO_ID;

// Face id stored in cell (x, y).
std::uint32_t idAt(IdsRendererMat const& image, std::size_t x, std::size_t y)
{
    return IdsRendererMat::cellId(image.cell(x, y));
}

// Columns of row y that hold `id`, as [first, last] pairs of runs (one run expected).
std::vector<std::size_t> columnsWith(IdsRendererMat const& image, std::size_t y, std::uint32_t id)
{
    // All columns of row y holding id, in increasing order. Comparing with range() checks for a
    // single gap-free run.
    std::vector<std::size_t> columns;
    for (std::size_t x = 0; x < image.width(); ++x)
        if (idAt(image, x, y) == id)
            columns.push_back(x);
    return columns;
}

// Inclusive on both ends: range(3, 7) is 3, 4, 5, 6, 7.
std::vector<std::size_t> range(std::size_t first, std::size_t last)
{
    std::vector<std::size_t> out;
    for (std::size_t x = first; x <= last; ++x)
        out.push_back(x);
    return out;
}

TEST(IdsRenderer, NewImageIsEmpty)
{
    const IdsRenderer renderer(5, 3);
    EXPECT_EQ(renderer.width(), 5u);
    EXPECT_EQ(renderer.height(), 3u);
    ASSERT_EQ(renderer.cells.size(), 15u);
    // Every cell starts as EMPTY_CELL, whose depth reads as FLT_MAX and whose id reads as NO_ID.
    for (const std::uint64_t cell : renderer.cells)
        EXPECT_EQ(cell, 0x7F7FFFFFFFFFFFFFull);
    EXPECT_EQ(IdsRendererMat::cellDepth(IdsRendererMat::EMPTY_CELL), FLT_MAX);
    EXPECT_EQ(IdsRendererMat::cellId(IdsRendererMat::EMPTY_CELL), NO_ID);
    // Before any render the face count is all ones. This differs from the 0 of a render of empty
    // geometry in EmptyGeometryAndFacesOutsideTheDepthRangeWriteNothing.
    EXPECT_FALSE(renderer.writtenBox().present());
    EXPECT_EQ(renderer.faceCount(), ~std::uint64_t{0});
    EXPECT_EQ(renderer.faceIdSet().size(), 0u);
}

TEST(ZTestRasterizer, TriangleCoverageFollowsRoundedRowsAndClosedColumns)
{
    IdsRenderer image(10, 6);
    // Culling off; writes go straight into image.
    const ZTestRasterizer rasterizer{image.width(), image.height(), false, image};
    // Unrounded corners that round to (3, 0), (7, 0) and (5, 4), halves away from zero.
    rasterizer.rasterize(7, {2.5f, -0.4f, 0.5f}, {7.4f, 0.2f, 0.5f}, {5.0f, 3.5f, 0.5f});
    // Row 0 includes both ends of the top edge (closed columns). Rows 1 to 3 narrow toward the
    // apex, and the apex row 4 itself stays empty.
    EXPECT_EQ(columnsWith(image, 0, 7), range(3, 7));
    EXPECT_EQ(columnsWith(image, 1, 7), range(4, 6));
    EXPECT_EQ(columnsWith(image, 2, 7), range(4, 6));
    EXPECT_EQ(columnsWith(image, 3, 7), range(5, 5));
    EXPECT_TRUE(columnsWith(image, 4, 7).empty());
    EXPECT_TRUE(columnsWith(image, 5, 7).empty());
}

TEST(ZTestRasterizer, BottomRowIsNeverDrawnAndFlatTrianglesDrawNothing)
{
    IdsRenderer image(20, 20);
    const ZTestRasterizer rasterizer{image.width(), image.height(), false, image};
    // Corners round to rows 10 and 12: rows 10 and 11 are drawn and row 12, the last, is not.
    rasterizer.rasterize(1, {2, 10, 0}, {8, 10.2f, 0}, {2, 11.6f, 0}); // rounded rows 10 and 12
    EXPECT_FALSE(columnsWith(image, 10, 1).empty());
    EXPECT_FALSE(columnsWith(image, 11, 1).empty());
    EXPECT_TRUE(columnsWith(image, 12, 1).empty());

    // All corners round to row 3, so the triangle spans no rows and writes nothing.
    rasterizer.rasterize(2, {1, 3.2f, 0}, {9, 2.9f, 0}, {5, 3.4f, 0}); // all round to row 3
    for (std::size_t y = 0; y < 20; ++y)
        EXPECT_TRUE(columnsWith(image, y, 2).empty());
}

TEST(ZTestRasterizer, CullingSkipsClockwiseAndZeroAreaTriangles)
{
    IdsRenderer image(10, 10);
    const ZTestRasterizer culling{image.width(), image.height(), true, image};
    // With y pointing down, (1, 1), (1, 8), (8, 1) has negative signed area and is culled.
    culling.rasterize(1, {1, 1, 0}, {1, 8, 0}, {8, 1, 0}); // negative area with y down
    // Collinear corners: zero area, also culled although it crosses rows 1 to 8.
    culling.rasterize(2, {1, 1, 0}, {4, 4, 0}, {8, 8, 0}); // zero area, spans several rows
    culling.rasterize(3, {1, 1, 0}, {8, 1, 0}, {1, 8, 0}); // positive area
    std::size_t written = 0;
    // Only face 3 may appear; any other id means a culled face was drawn.
    for (const std::uint64_t cell : image.cells) {
        const std::uint32_t id = IdsRendererMat::cellId(cell);
        EXPECT_TRUE(id == 3 || id == NO_ID) << id;
        written += id == 3;
    }
    EXPECT_GT(written, 0u);

    // Without culling the zero-area triangle draws its diagonal.
    const ZTestRasterizer drawing{image.width(), image.height(), false, image};
    // Depth -0.5 is nearer than face 3's 0 at (4, 4), so the diagonal can replace it there.
    drawing.rasterize(4, {1, 1, -0.5f}, {4, 4, -0.5f}, {8, 8, -0.5f});
    EXPECT_EQ(idAt(image, 4, 4), 4u);
}

TEST(ZTestRasterizer, NearerWinsAndEqualDepthKeepsTheSmallerId)
{
    IdsRenderer image(8, 8);
    const ZTestRasterizer rasterizer{image.width(), image.height(), false, image};
    const glm::vec3 a{0, 0, 0}, b{7, 0, 0}, c{0, 7, 0};
    auto at = [](glm::vec3 v, float z) { return glm::vec3(v.x, v.y, z); };
    // Id 2, then 1, then 2 again at the same depth: 1 must stay, so ties go to the smaller id
    // whatever the draw order.
    rasterizer.rasterize(2, at(a, 0.5f), at(b, 0.5f), at(c, 0.5f));
    rasterizer.rasterize(1, at(a, 0.5f), at(b, 0.5f), at(c, 0.5f));
    rasterizer.rasterize(2, at(a, 0.5f), at(b, 0.5f), at(c, 0.5f));
    EXPECT_EQ(idAt(image, 1, 1), 1u);
    // Depth 0.2 is nearer than 0.5, so face 3 replaces face 1.
    rasterizer.rasterize(3, at(a, 0.2f), at(b, 0.2f), at(c, 0.2f));
    EXPECT_EQ(idAt(image, 1, 1), 3u);
    // Depth 0.9 is farther, so face 4 is rejected.
    rasterizer.rasterize(4, at(a, 0.9f), at(b, 0.9f), at(c, 0.9f));
    EXPECT_EQ(idAt(image, 1, 1), 3u);
    // Negative depths compare as floats, not as bit patterns.
    rasterizer.rasterize(5, at(a, -0.3f), at(b, -0.3f), at(c, -0.3f));
    // -0.1 is farther than -0.3, so face 5 must stay. The stored depth is exactly -0.3.
    rasterizer.rasterize(6, at(a, -0.1f), at(b, -0.1f), at(c, -0.1f));
    EXPECT_EQ(idAt(image, 1, 1), 5u);
    EXPECT_EQ(IdsRendererMat::cellDepth(image.cell(1, 1)), -0.3f);
}

TEST(ZTestRasterizer, DepthIsInterpolatedAlongRows)
{
    IdsRenderer image(12, 4);
    const ZTestRasterizer rasterizer{image.width(), image.height(), false, image};
    // Row 0 runs from depth 0 at x = 0 to depth 1 at x = 10. x = 5 gets 0.5, and x = 10, the
    // closed end, gets 1.0.
    rasterizer.rasterize(1, {0, 0, 0.0f}, {10, 0, 1.0f}, {0, 3, 0.0f});
    EXPECT_FLOAT_EQ(IdsRendererMat::cellDepth(image.cell(5, 0)), 0.5f);
    EXPECT_FLOAT_EQ(IdsRendererMat::cellDepth(image.cell(10, 0)), 1.0f);
}

TEST(IdsRenderer, ProjectionNearAndFar)
{
    // Near 0.5 and far 200 are read back from the matrix; far is less precise, hence 1e-2.
    const glm::mat4 p = cameraFor(640, 480, 0.5f, 200.0f);
    EXPECT_NEAR(projectionNear(p), 0.5f, 1e-5f);
    EXPECT_NEAR(projectionFar(p), 200.0f, 1e-2f);

    glm::mat4 infinite = p;
    // These entries give the infinite-far form: -1, and -2 * near = -1 for near 0.5. The far plane
    // reads as infinity and near is still 0.5.
    infinite[2][2] = -1.0f;
    infinite[3][2] = -1.0f;
    EXPECT_EQ(projectionFar(infinite), std::numeric_limits<float>::infinity());
    EXPECT_EQ(projectionNear(infinite), 0.5f);
}

// Two stacked 60x40 planes of many faces: every visible cell belongs to the nearer one, whichever
// worker drew it.
TEST(IdsRenderer, ParallelRenderKeepsTheNearerSurfaceEverywhere)
{
    // Two identical planes; their z values are overwritten below.
    wn::geo::Mesh far = wn::geo::createPlaneMesh(40, 40, 2, 2);
    wn::geo::Mesh near = wn::geo::createPlaneMesh(40, 40, 2, 2);
    wn::geo::Geo geo = geoOf({std::move(far), std::move(near)});
    // Mesh 1's faces take ids from facesPerPlane upward.
    const std::size_t facesPerPlane = geo.mesh(0).facesCount();
    // Place the first plane at z = -6, the second at z = -5.
    std::size_t i = 0;
    // Points are iterated in flat order, so the first pointsCount points belong to mesh 0.
    for (auto it = geo.pBegin(); it != geo.pEnd(); ++it, ++i)
        (*it).z = i < geo.mesh(0).pointsCount() ? -6.0f : -5.0f;
    IdsRenderer renderer(60, 40);
    renderer.render(geo, glm::mat4(1.0f), cameraFor(60, 40), false);
    // faceCount counts every face of the geometry, hidden or not.
    EXPECT_EQ(renderer.faceCount(), 2 * facesPerPlane);
    std::size_t drawn = 0;
    for (const std::uint64_t cell : renderer.cells) {
        const std::uint32_t id = IdsRendererMat::cellId(cell);
        if (id == NO_ID)
            continue;
        ++drawn;
        // A far-plane id anywhere would mean a write ignored the depth test.
        EXPECT_GE(id, facesPerPlane);
    }
    // The near plane spans 2 / 5 * 60 = 24 pixels across: about 24 x 24 cells.
    EXPECT_GT(drawn, 500u);
    EXPECT_LT(drawn, 700u);
    // faceIdSet must agree: only near-plane faces.
    const wn::geo::FaceIdSet seen = renderer.faceIdSet();
    for (const std::uint64_t id : seen)
        EXPECT_GE(id, facesPerPlane);
    // Faces smaller than a pixel may cover no pixel centre.
    EXPECT_GT(seen.size(), facesPerPlane / 4);
}

// Many faces over one square at one depth: every cell shows the first face, as drawing them in
// order would, whichever workers are free to draw them (with none, the caller draws the faces left
// over after the pool's share first).
TEST(IdsRenderer, FacesAtOneDepthShowTheFirstWhateverDrawsThem)
{
    // 3 * CONCURRENCY_LEVEL + 1 copies does not split evenly by CONCURRENCY_LEVEL, so one face is
    // left over.
    std::vector<wn::geo::Mesh> copies;
    for (std::uint32_t i = 0; i < 3 * threading::CONCURRENCY_LEVEL + 1; ++i)
        copies.push_back(squareAt(-4.0f));
    const wn::geo::Geo geo = geoOf(std::move(copies));
    const unsigned workers = threading::defaultThreadPool().workerCount();
    // HeldWorkers keeps none, half or all of the pool's workers busy for each pass.
    for (const unsigned busy : {0u, workers / 2, workers}) {
        testsupport::HeldWorkers held(busy);
        IdsRenderer renderer(40, 40);
        renderer.render(geo, glm::mat4(1.0f), cameraFor(40, 40), false);
        std::size_t drawn = 0;
        std::size_t notFirst = 0;
        for (const std::uint64_t cell : renderer.cells) {
            const std::uint32_t id = IdsRendererMat::cellId(cell);
            drawn += id != NO_ID;
            // Any nonzero id means the tie between equal depths was settled by draw order.
            notFirst += id != NO_ID && id != 0;
        }
        EXPECT_GT(drawn, 300u);
        EXPECT_EQ(notFirst, 0u) << busy << " of " << workers << " workers busy";
    }
}

TEST(IdsRenderer, SecondRenderClearsExactlyThePreviousBox)
{
    IdsRenderer renderer(40, 40);
    const glm::mat4 projection = cameraFor(40, 40);
    // The square at -30 is fully hidden behind the one at -4: two faces rendered, only id 0
    // visible.
    renderer.render(geoOf({squareAt(-4), squareAt(-30)}), glm::mat4(1.0f), projection, false);
    const WrittenBox first = renderer.writtenBox();
    ASSERT_TRUE(first.present());
    // A square of side 2 at depth 4 spans 20 pixels around the centre 20.
    EXPECT_EQ(first, (WrittenBox{10, 10, 31, 31}));
    EXPECT_EQ(renderer.faceIdSet().underlyingSet(), (wn::geo::FaceIdSet::Set{0}));
    EXPECT_EQ(renderer.faceCount(), 2u);

    // Cells outside the box are never touched by the clearing.
    renderer.cell(0, 0) = IdsRendererMat::makeCell(99, 0.0f);
    renderer.cell(first.maxX, first.maxY) = IdsRendererMat::makeCell(98, 0.0f);

    // A smaller square: the first render's cells all return to empty except where the new one draws.
    renderer.render(geoOf({squareAt(-8)}), glm::mat4(1.0f), projection, false);
    const WrittenBox second = renderer.writtenBox();
    EXPECT_EQ(second, (WrittenBox{15, 15, 26, 26}));
    // The loops stop before maxX and maxY, so the box's max is one past its last cell. Every
    // old-box cell outside the new box must return to EMPTY_CELL.
    for (std::int32_t y = first.minY; y < first.maxY; ++y)
        for (std::int32_t x = first.minX; x < first.maxX; ++x) {
            const bool inside = x >= second.minX && x < second.maxX && y >= second.minY && y < second.maxY;
            if (!inside) {
                EXPECT_EQ(renderer.cell(x, y), IdsRendererMat::EMPTY_CELL) << x << "," << y;
            }
        }
    // Both markers survive, so clearing stays within the previous box.
    EXPECT_EQ(idAt(renderer, 0, 0), 99u);
    EXPECT_EQ(idAt(renderer, first.maxX, first.maxY), 98u);
    const wn::geo::FaceIdSet seen = renderer.faceIdSet();
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen.contains(0));
    // faceCount follows the latest geometry.
    EXPECT_EQ(renderer.faceCount(), 1u);
}

TEST(IdsRenderer, EmptyGeometryAndFacesOutsideTheDepthRangeWriteNothing)
{
    IdsRenderer renderer(20, 20);
    const glm::mat4 projection = cameraFor(20, 20, 1.0f, 10.0f);
    // Empty geometry sets the face count to 0 and leaves no box.
    renderer.render(wn::geo::Geo(), glm::mat4(1.0f), projection, false);
    EXPECT_EQ(renderer.faceCount(), 0u);
    EXPECT_FALSE(renderer.writtenBox().present());

    // Near 1, far 10: -0.5 is nearer than the near plane, -20 is beyond the far plane and 3 is
    // behind the camera.
    for (const float z : {-0.5f, -20.0f, 3.0f}) {
        renderer.render(geoOf({squareAt(z)}), glm::mat4(1.0f), projection, false);
        EXPECT_FALSE(renderer.writtenBox().present()) << z;
        EXPECT_EQ(renderer.faceIdSet().size(), 0u) << z;
        for (const std::uint64_t cell : renderer.cells)
            EXPECT_EQ(cell, IdsRendererMat::EMPTY_CELL);
    }
}

TEST(IdsRenderer, InfiniteFarPlaneClipsNothingFarAway)
{
    glm::mat4 projection = cameraFor(20, 20, 1.0f, 10.0f);
    // -2 here is -2 * near for near 1, the infinite-far form.
    projection[2][2] = -1.0f;
    projection[3][2] = -2.0f;
    IdsRenderer renderer(20, 20);
    // A huge square a million units away still covers the middle of the image.
    glm::mat4 scale = glm::scale(glm::mat4(1.0f), glm::vec3(1e6f, 1e6f, 1.0f));
    renderer.render(geoOf({squareAt(-1e6f)}), scale, projection, false);
    EXPECT_EQ(idAt(renderer, 10, 10), 0u);
}

TEST(IdsRenderer, ClippedPolygonsGrowTheBoxEvenWhenNothingIsDrawn)
{
    IdsRenderer renderer(20, 20);
    const glm::mat4 projection = cameraFor(20, 20);
    // Seen from behind with culling on: nothing drawn, but the box covers the square.
    wn::geo::Geo back = geoOf({meshOf({{-1, -1, -4}, {-1, 1, -4}, {1, 1, -4}, {1, -1, -4}}, {{0, 1, 2, 3}})});
    // A culled face still grows the box, but nothing is written.
    renderer.render(back, glm::mat4(1.0f), projection, true);
    EXPECT_TRUE(renderer.writtenBox().present());
    EXPECT_EQ(renderer.faceIdSet().size(), 0u);
    // The same square without culling is drawn, and face 0 is seen.
    renderer.render(back, glm::mat4(1.0f), projection, false);
    EXPECT_EQ(renderer.faceIdSet().size(), 1u);

    // A two-corner face is never rasterised but its clipped segment grows the box.
    renderer.render(geoOf({meshOf({{-1, 0, -4}, {1, 0, -4}}, {{0, 1}})}), glm::mat4(1.0f), projection, false);
    // The segment x = -1 to 1 at depth 4 maps, with focal length 20, to 10 ± 5: columns 5 to 15,
    // max 16. It lies on row 10, max 11.
    EXPECT_EQ(renderer.writtenBox(), (WrittenBox{5, 10, 16, 11}));
    // Every cell is empty: the previous render's square was cleared and the segment drew nothing.
    for (const std::uint64_t cell : renderer.cells)
        EXPECT_EQ(cell, IdsRendererMat::EMPTY_CELL);
}

TEST(IdsRenderer, FacesThatAreNotNumbersAreSkipped)
{
    IdsRenderer renderer(20, 20);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One corner is not a number; the other face is sound and still drawn.
    wn::geo::Geo geo = geoOf({meshOf({{-1, -1, -4}, {1, -1, -4}, {nan, 1, -4}}, {{0, 1, 2}}), squareAt(-4)});
    renderer.render(geo, glm::mat4(1.0f), cameraFor(20, 20), false);
    EXPECT_EQ(renderer.faceIdSet().underlyingSet(), (wn::geo::FaceIdSet::Set{1}));

    glm::mat4 broken(1.0f);
    // A NaN in the translation reaches every point, so nothing is written and no box remains.
    broken[3][1] = nan;
    renderer.render(geo, broken, cameraFor(20, 20), false);
    EXPECT_FALSE(renderer.writtenBox().present());
}

TEST(IdsRendererMat, FaceIdSetReadsTheRectangleAndSkipsIdsBeyondTheFaceCount)
{
    IdsRendererMat image(4, 3);
    image.cell(0, 0) = IdsRendererMat::makeCell(2, 0.0f);
    image.cell(3, 2) = IdsRendererMat::makeCell(1, 0.0f);
    image.cell(1, 1) = IdsRendererMat::makeCell(7, 0.0f); // from another geometry
    image.cell(2, 1) = IdsRendererMat::makeCell(0, 0.0f);

    // Arguments are columns [x0, x1), rows [y0, y1) and the face count. With face count 3, id 7 is
    // left out.
    const wn::geo::FaceIdSet all = image.faceIdSet(0, 0, 4, 3, 3);
    EXPECT_EQ(all.underlyingSet(), (wn::geo::FaceIdSet::Set{0, 1, 2}));
    // Columns 1 and 2 of rows 1 and 2 hold 7, which is dropped, and 0.
    EXPECT_EQ(image.faceIdSet(1, 1, 3, 3, 3).underlyingSet(), (wn::geo::FaceIdSet::Set{0}));
    // x0 equal to x1 is an empty rectangle.
    EXPECT_EQ(image.faceIdSet(2, 0, 2, 3, 3).size(), 0u);
    // y0 above y1 gives an empty result as well.
    EXPECT_EQ(image.faceIdSet(0, 2, 4, 1, 3).size(), 0u);
}

// The ids below faceCount in columns [x0, x1) of rows [y0, y1), cell by cell.
wn::geo::FaceIdSet::Set idsByScanning(IdsRendererMat const& image, std::size_t x0, std::size_t y0, std::size_t x1,
                                      std::size_t y1, std::uint64_t faceCount)
{
    // Cell-by-cell reference for faceIdSet, with the same half-open ranges and the same face count
    // filter.
    wn::geo::FaceIdSet::Set ids;
    for (std::size_t y = y0; y < y1; ++y)
        for (std::size_t x = x0; x < x1; ++x)
            if (idAt(image, x, y) < faceCount)
                ids.insert(idAt(image, x, y));
    return ids;
}

TEST(IdsRendererMat, LargeNewImagesAreEmptyInEveryCell)
{
    // Filled in bands of rows, on storage that starts uninitialised.
    for (const auto& [width, height] : {std::pair<std::size_t, std::size_t>{1101, 1000}, {3, 70000}, {70000, 3}}) {
        const IdsRendererMat image(width, height);
        ASSERT_EQ(image.cells.size(), width * height);
        EXPECT_TRUE(std::all_of(image.cells.begin(), image.cells.end(),
                                [](std::uint64_t cell) { return cell == IdsRendererMat::EMPTY_CELL; }))
            << width << " x " << height;
    }
}

TEST(IdsRendererMat, LargeRectanglesGiveTheIdsOfACellByCellScan)
{
    // Large enough to be read in bands of rows; ids in the first, last and middle rows.
    IdsRendererMat image(700, 500);
    // Row k * 499 / 39 runs from 0 (k = 0) to 499 (k = 39), so the first and last rows get ids.
    // Every third id is 1000 + k, beyond most face counts.
    for (std::uint32_t k = 0; k < 40; ++k)
        image.cell((37 * k) % 700, (k * 499) / 39) = IdsRendererMat::makeCell(k % 3 == 0 ? 1000 + k : k, 0.0f);
    // Face count 0 must give an empty set, and 2000 must keep every id.
    for (const std::uint64_t faceCount : {0u, 1u, 20u, 40u, 2000u}) {
        EXPECT_EQ(image.faceIdSet(0, 0, 700, 500, faceCount).underlyingSet(),
                  idsByScanning(image, 0, 0, 700, 500, faceCount));
        // A rectangle one cell in from most edges, so the bands do not start at row 0.
        EXPECT_EQ(image.faceIdSet(3, 1, 699, 498, faceCount).underlyingSet(),
                  idsByScanning(image, 3, 1, 699, 498, faceCount));
    }
}

TEST(IdsRenderer, LargeRendersClearExactlyTheirBoxAndSeeEveryFaceTheyDrew)
{
    // A 40 x 40 grid spanning 320 pixels: a box of more than 100000 cells.
    wn::geo::Mesh grid = wn::geo::createPlaneMesh(40, 40, 2, 2);
    for (auto it = grid.pBegin(); it != grid.pEnd(); ++it)
        (*it).z = -4.0f;
    IdsRenderer renderer(640, 480);
    const glm::mat4 projection = cameraFor(640, 480);
    renderer.render(geoOf({std::move(grid)}), glm::mat4(1.0f), projection, false);
    const WrittenBox first = renderer.writtenBox();
    // More than 100000 cells, so reading and clearing work on a large box.
    ASSERT_GT((first.maxX - first.minX) * (first.maxY - first.minY), 100000);
    // The renderer's own set equals a scan of the whole image with its face count.
    EXPECT_EQ(renderer.faceIdSet().underlyingSet(), idsByScanning(renderer, 0, 0, 640, 480, renderer.faceCount()));
    // Every cell of the grid is 8 pixels across: each one is seen.
    EXPECT_EQ(renderer.faceIdSet().size(), renderer.faceCount());

    // Markers one column left of minX and at column maxX, just outside the half-open box.
    renderer.cell(first.minX - 1, first.minY) = IdsRendererMat::makeCell(99, 0.0f);
    renderer.cell(first.maxX, first.maxY - 1) = IdsRendererMat::makeCell(98, 0.0f);
    renderer.render(geoOf({squareAt(-40)}), glm::mat4(1.0f), projection, false);
    const WrittenBox second = renderer.writtenBox();
    for (std::int32_t y = first.minY; y < first.maxY; ++y)
        for (std::int32_t x = first.minX; x < first.maxX; ++x) {
            const bool inside = x >= second.minX && x < second.maxX && y >= second.minY && y < second.maxY;
            if (!inside) {
                // ASSERT stops at the first stale cell rather than report thousands.
                ASSERT_EQ(renderer.cell(x, y), IdsRendererMat::EMPTY_CELL) << x << "," << y;
            }
        }
    EXPECT_EQ(idAt(renderer, first.minX - 1, first.minY), 99u);
    EXPECT_EQ(idAt(renderer, first.maxX, first.maxY - 1), 98u);
    // Only the small square's face remains visible.
    EXPECT_EQ(renderer.faceIdSet().underlyingSet(), (wn::geo::FaceIdSet::Set{0}));
}

TEST(StretchingProjector, MapsTheRectangleOntoTheImageWithAOnePixelMargin)
{
    // Rectangle (10, 20) to (110, 70) stretched onto a 102 x 52 image. 10 maps to 1 and 110 to
    // 101, leaving one pixel of margin each side.
    const DivStretchingProjector projector{{10, 20}, {110, 70}, {102, 52}, 0.0f, 1.0f, {glm::mat4(1.0f)}};
    EXPECT_EQ(projector({10, 20, 0.25f}), glm::vec3(1, 1, 0.25f));
    EXPECT_EQ(projector({110, 70, 0}), glm::vec3(101, 51, 0));
    // Inverse of the stretch: (51, 26) gives 10 + (51 - 1) = 60 and 20 + (26 - 1) = 45.
    EXPECT_EQ(projector.unstretch({51, 26}), glm::vec2(60, 45));
}

// --- clipping ---

const ClippingBox unitBox{0, 1, 0, 1, -1, 1};

TEST(ClipPolygon, CutsAtTheCrossingsAndInterpolatesAttributes)
{
    std::vector<glm::vec3> polygon{{0.5f, 0.5f, 0}, {1.5f, 0.5f, 0}, {0.5f, 0.9f, 0}};
    std::vector<glm::vec2> uvs{{0, 0}, {1, 0}, {0, 1}};
    // The edge to (1.5, 0.5) is cut halfway, at x = 1, with uv (0.5, 0). The edge back to (0.5,
    // 0.9) is also cut halfway, at (1, 0.7), with uv (0.5, 0.5).
    clipPolygon(unitBox, polygon, &uvs);
    ASSERT_EQ(polygon.size(), 4u);
    EXPECT_EQ(polygon[0], glm::vec3(0.5f, 0.5f, 0));
    EXPECT_EQ(polygon[1], glm::vec3(1.0f, 0.5f, 0));
    EXPECT_NEAR(polygon[2].x, 1.0f, 1e-6f);
    EXPECT_NEAR(polygon[2].y, 0.7f, 1e-6f);
    EXPECT_EQ(polygon[3], glm::vec3(0.5f, 0.9f, 0));
    ASSERT_EQ(uvs.size(), 4u);
    EXPECT_EQ(uvs[1], glm::vec2(0.5f, 0));
    EXPECT_NEAR(uvs[2].x, 0.5f, 1e-6f);
    EXPECT_NEAR(uvs[2].y, 0.5f, 1e-6f);
}

TEST(ClipPolygon, KeepsInsideAndDropsPolygonsOutsideOnePlane)
{
    std::vector<glm::vec3> inside{{0, 0, 0}, {1, 0, 1}, {1, 1, -1}};
    const std::vector<glm::vec3> before = inside;
    // Corners on the z = ±1 faces count as inside, so nothing changes.
    clipPolygon(unitBox, inside);
    EXPECT_EQ(inside, before);

    std::vector<glm::vec3> beyond{{0, 0, 2}, {1, 0, 3}, {1, 1, 1.5f}};
    std::vector<glm::vec2> uvs(3);
    // Every corner is above z = 1: the polygon and its uvs are both emptied.
    clipPolygon(unitBox, beyond, &uvs);
    EXPECT_TRUE(beyond.empty());
    EXPECT_TRUE(uvs.empty());

    // Outside different planes at every corner but still covering the box: cut to the box.
    std::vector<glm::vec3> around{{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}};
    clipPolygon(unitBox, around);
    ASSERT_FALSE(around.empty());
    for (const glm::vec3& v : around) {
        EXPECT_GE(v.x, -1e-6f);
        EXPECT_LE(v.x, 1 + 1e-6f);
        EXPECT_GE(v.y, -1e-6f);
        EXPECT_LE(v.y, 1 + 1e-6f);
    }
}

TEST(ClipPolygon, SingleVertexIsTestedOnXAndYOnly)
{
    // z = 9 is outside the box's z range, but a single vertex is kept.
    std::vector<glm::vec3> kept{{0.5f, 0.5f, 9.0f}};
    clipPolygon(unitBox, kept);
    EXPECT_EQ(kept.size(), 1u);
    std::vector<glm::vec3> dropped{{1.5f, 0.5f, 0.0f}};
    clipPolygon(unitBox, dropped);
    EXPECT_TRUE(dropped.empty());
}

TEST(ClipLine, ClipsRejectsAndKeeps)
{
    struct Case {
        glm::vec3 a, b;
        bool kept;
        glm::vec3 clippedA, clippedB;
    };
    const Case cases[] = {
        {{0.2f, 0.2f, 0}, {0.8f, 0.8f, 0}, true, {0.2f, 0.2f, 0}, {0.8f, 0.8f, 0}}, // inside
        {{0.5f, 0.5f, 0}, {1.5f, 0.5f, 0}, true, {0.5f, 0.5f, 0}, {1.0f, 0.5f, 0}}, // crosses xMax
        {{-1, 0.5f, 0}, {2, 0.5f, 0}, true, {0, 0.5f, 0}, {1, 0.5f, 0}}, // crosses both x faces
        {{0.5f, 0.5f, -3}, {0.5f, 0.5f, 1}, true, {0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}}, // crosses zMin
        {{2, 2, 0}, {3, 3, 0}, false, {}, {}}, // both beyond
        {{-0.5f, 0.8f, 0}, {0.2f, 1.5f, 0}, false, {}, {}}, // passes the corner
    };
    for (const Case& c : cases) {
        glm::vec3 a = c.a, b = c.b;
        // clipLine reports whether anything is left and moves a and b in place onto the box.
        ASSERT_EQ(clipLine(unitBox, a, b), c.kept) << c.a.x << "," << c.a.y;
        if (!c.kept)
            continue;
        EXPECT_NEAR(glm::distance(a, c.clippedA), 0.0f, 1e-6f);
        EXPECT_NEAR(glm::distance(b, c.clippedB), 0.0f, 1e-6f);
    }
}

} // namespace
} // namespace cn::render
