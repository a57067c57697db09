// Picking speed: getIntersection (a brute-force geometer built per query, as the trackers use it)
// on a sphere of 100 000 faces, and a query on a geometer built once.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include "cn/scene/Geometer.h"
#include "wn/geo/Primitives.h"
#include "wn/math/Projection.h"

namespace {

struct Scene {
    wn::geo::Geo sphere = wn::geo::createSphereGeo(400, 250, 1.0f); // 100 000 faces
    cn::scene::Mvp mvp{glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -4)), glm::mat4(1.0f), glm::mat4(1.0f),
                       wn::math::projMat(1.0f, 1920, 1080, 1.0f, 0.1f, 100.0f)};
};

void BM_GetIntersection(benchmark::State& state)
{
    const Scene scene;
    float x = 900.0f;
    for (auto _ : state) {
        auto hit = cn::scene::getIntersection(scene.sphere, scene.mvp, {x, 530.0f}, true);
        benchmark::DoNotOptimize(hit);
        x = x > 1020.0f ? 900.0f : x + 1.3f;
    }
    state.counters["faces"] = static_cast<double>(scene.sphere.facesCount());
}
BENCHMARK(BM_GetIntersection)->Unit(benchmark::kMicrosecond);

void BM_UnprojectPrebuilt(benchmark::State& state)
{
    const Scene scene;
    const cn::scene::BruteForceGeometer geometer(scene.sphere, scene.mvp, true, false);
    float x = 900.0f;
    for (auto _ : state) {
        glm::vec3 position;
        benchmark::DoNotOptimize(geometer.unproject({x, 530.0f}, &position, nullptr));
        x = x > 1020.0f ? 900.0f : x + 1.3f;
    }
}
BENCHMARK(BM_UnprojectPrebuilt)->Unit(benchmark::kMicrosecond);

} // namespace
