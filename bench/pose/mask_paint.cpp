// Mask painting speed on a 20 000-face sphere: the first stroke in a view (projection, 2048 x 2048
// face-id render, visible points, edge-on filter) and a later stroke in the same view (brush test).
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include "geo_processing/Mask3dPaintImpl.h"
#include "wn/geo/Primitives.h"
#include "wn/math/Projection.h"

namespace {

constexpr float kWidth = 1920.0f;
constexpr float kHeight = 1080.0f;

glm::mat4 modelViewFor(float angle)
{
    return glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -3)), angle, glm::vec3(0, 1, 0));
}

void BM_FirstStroke(benchmark::State& state)
{
    geo_processing::Mask3dPaintImpl painter(wn::geo::createSphereGeo(200, 100, 1.0f));
    const glm::mat4 projection = wn::math::projMat(1.0f, kWidth, kHeight, 1.0f, 0.1f, 100.0f);
    const wn::math::AABBox<float, true> viewport{0, 0, kWidth, kHeight};
    float angle = 0.0f;
    for (auto _ : state) {
        angle += 0.01f; // a new view every time
        auto faces = painter.paint(viewport, modelViewFor(angle), projection, false, true, {960, 540}, 40);
        benchmark::DoNotOptimize(faces);
    }
}
BENCHMARK(BM_FirstStroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LaterStroke(benchmark::State& state)
{
    geo_processing::Mask3dPaintImpl painter(wn::geo::createSphereGeo(200, 100, 1.0f));
    const glm::mat4 projection = wn::math::projMat(1.0f, kWidth, kHeight, 1.0f, 0.1f, 100.0f);
    const wn::math::AABBox<float, true> viewport{0, 0, kWidth, kHeight};
    painter.paint(viewport, modelViewFor(0.0f), projection, false, true, {960, 540}, 40);
    float x = 800.0f;
    for (auto _ : state) {
        x = x > 1100.0f ? 800.0f : x + 3.0f;
        auto faces = painter.paint(viewport, modelViewFor(0.0f), projection, false, true, {x, 540}, 40);
        benchmark::DoNotOptimize(faces);
    }
}
BENCHMARK(BM_LaterStroke)->Unit(benchmark::kMicrosecond);

} // namespace
