// The inside mask of corner detection on the face-id render of a 1920 x 1080 frame: the time to make
// it for the turning box of the tracking benchmarks at its first frame (a box of about 680 x 640
// pixels) with the margin of the default flow window. Prints the share of the object's pixels it keeps.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "clip/Scene.h"
#include "tracking/features/Filters.h"
#include "tracking/pipeline/GeoProcessor.h"
#include "wn/geo/Primitives.h"

namespace {

void BM_InsideMaskOfTheBoxAt1080p(benchmark::State& state)
{
    const clip::Scene scene = clip::turningBoxClip(1920, 1080, 2, 61u);
    tracking::pipeline::GeoProcessor processor({0, 0, 1920, 1080}, {}, true);
    const tracking::pipeline::ProcessedGeo processed =
        processor.doProcessing(wn::geo::createCubeGeo(1, 1, 1, 1.0f, 1.0f, 1.0f), scene.model(0),
                               scene.camera().view, scene.camera().projection);
    const wn::math::AABBoxI box = processed.bbox2d();
    constexpr float margin = 16.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tracking::features::insideMask(processed.idImage(), box, margin));
    }
    static bool printed = false;
    if (printed) {
        return;
    }
    printed = true;
    const tracking::corners::Mask inside = tracking::features::insideMask(processed.idImage(), box, margin);
    const tracking::corners::Mask object = tracking::features::convertToMask(processed.idImage());
    double kept = 0;
    double covered = 0;
    for (int row = box.y0; row < box.y1; ++row) {
        for (int column = box.x0; column < box.x1; ++column) {
            kept += inside(row, column);
            covered += object(row, column);
        }
    }
    std::printf("box %d x %d pixels, %.0f on the object, %.1f %% of them %.0f pixels inside its outline\n",
                box.x1 - box.x0, box.y1 - box.y0, covered, 100.0 * kept / covered, margin);
}

BENCHMARK(BM_InsideMaskOfTheBoxAt1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
