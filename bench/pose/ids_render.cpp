// Face-id rendering speed: a 50 000-triangle sphere filling most of a 1920 x 1080 image, rendered
// by the parallel renderer and by the same per-face pipeline run on one thread.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "cn/render/Clipping.h"
#include "cn/render/IdsRenderer.h"
#include "wn/geo/Primitives.h"
#include "wn/math/Projection.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Scene {
    // 250 x 100 quads: about 50 000 triangles.
    wn::geo::Geo sphere = wn::geo::createSphereGeo(250, 100, 1.0f);
    glm::mat4 modelView =
        glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -3.0f)), 0.3f, glm::vec3(1, 1, 0));
    glm::mat4 projection = wn::math::projMat(1.0f, kWidth, kHeight, 1.0f, 0.1f, 100.0f);
};

void BM_RenderParallel(benchmark::State& state)
{
    const Scene scene;
    // The renderer is reused across iterations, and its cells buffer holds the output.
    cn::render::IdsRenderer renderer(kWidth, kHeight);
    for (auto _ : state) {
        renderer.render(scene.sphere, scene.modelView, scene.projection, true);
        // Keeps the rendered cells observable, so the render call is not discarded.
        benchmark::DoNotOptimize(renderer.cells.data());
    }
    state.counters["faces"] = static_cast<double>(scene.sphere.facesCount());
}
BENCHMARK(BM_RenderParallel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same clipping, projection and rasterisation, face after face on the calling thread.
void BM_RenderOneThreadPerFace(benchmark::State& state)
{
    const Scene scene;
    cn::render::IdsRenderer renderer(kWidth, kHeight);
    // Near and far are read back from the projection, so the clipping below matches the same
    // frustum the parallel renderer uses.
    const cn::render::MatProjector projector{cn::render::projectionNear(scene.projection),
                                             cn::render::projectionFar(scene.projection), scene.projection};
    // Camera-space clip: x and y are unbounded, and z runs from -far to -near because the camera
    // looks down -z.
    const cn::render::ClippingBox viewBox{-FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -projector.far, -projector.near};
    // After projection, polygons are clipped to the pixel range in x and y, and to -1..1 in depth.
    const cn::render::ClippingBox imageBox{0, kWidth - 0.5f, 0, kHeight - 0.5f, -1, 1};
    const cn::render::ZTestRasterizer rasterizer{renderer.width(), renderer.height(), true, renderer};
    const wn::geo::Mesh& mesh = scene.sphere.mesh(0);
    std::vector<glm::vec3> polygon;
    for (auto _ : state) {
        // The rasterizer writes into the renderer's cells, so they are reset each pass; otherwise
        // the previous pass's contents would stay for its z test.
        std::fill(renderer.cells.begin(), renderer.cells.end(), cn::render::IdsRendererMat::EMPTY_CELL);
        for (std::size_t f = 0; f < mesh.facesCount(); ++f) {
            polygon.clear();
            for (const std::uint32_t p : mesh.face(f))
                polygon.push_back(glm::vec3(scene.modelView * glm::vec4(mesh.point(p), 1.0f)));
            // Clips in place. A face outside the box can end with fewer than three vertices, and
            // then the fan loop below draws nothing.
            cn::render::clipPolygon(viewBox, polygon);
            for (glm::vec3& v : polygon)
                v = projector(v);
            cn::render::clipPolygon(imageBox, polygon);
            // Fan triangulation of the clipped polygon: five vertices give (0,1,2), (0,2,3) and
            // (0,3,4), each drawn with face index f as its id.
            for (std::size_t i = 2; i < polygon.size(); ++i)
                rasterizer.rasterize(static_cast<std::uint32_t>(f), polygon[0], polygon[i - 1], polygon[i]);
        }
        benchmark::DoNotOptimize(renderer.cells.data());
    }
}
BENCHMARK(BM_RenderOneThreadPerFace)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
