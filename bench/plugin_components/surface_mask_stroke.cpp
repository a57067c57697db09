// One step of a surface-mask stroke on a 20 000-face sphere with a 2 000-frame track, 20 keyframes and
// half its faces already masked: the tracker restored from the saved state (as every step restores
// it), the painter's faces under a 30 px brush added to the stroke's tracker, and the state written
// back. The track itself lives in the results storage (the host's keyframes), not in the state. Each part is
// timed alone and the whole step together; every run prints milliseconds and the state's bytes.
// Aim: a step under 30 ms, so a drag keeps up with the mouse.
#include "../../plugin/core-binding/tests/support/TrackerHost.h"

#include "components/surfaceMaskPaint/SurfaceMaskPaintManager.h"

#include "corvane/wn/GeoCreation.h"
#include "corvane/wn/PoseMath.h"
#include "corvane/wn/SolidWatch.h"
#include "corvane/wn_values.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

namespace {

using corvane::wn::SolidWatchImpl;
using corvane::wn::SolidWatchState;

constexpr int trackFrames = 2000;
constexpr int keyframeEvery = 100;
constexpr int strokeFrame = 1000;
constexpr float brushRadius = 30.0f;

struct SphereGeoInput : corvane::wn::GeoInput {
    // 100 x 100 segments: 20 000 faces.
    SphereGeoInput() : sphere(corvane::wn::createSphere(100, 100, 1.0f, utils::Hash{7}, utils::Hash{7}, lifetime.lifetime()))
    {
    }
    ~SphereGeoInput() override { lifetime.terminate(); }
    std::optional<corvane::wn::Geo> geo() override { return sphere; }

    utils::LifetimeDefinition lifetime;
    corvane::wn::Geo sphere;
};

// The sphere turning slowly 6 units in front of the camera.
math::Mat4F poseAt(int frame)
{
    const float t = static_cast<float>(frame) / trackFrames;
    return math::fromRotationAndTranslation({0.2f * t, 1.5f * t, 0.0f}, {0.3f * t, 0.1f * t, -6.0f});
}

// Faces 0, 2, 4, ... of the 20 000.
corvane::wn::FacesSet everyOtherFace(const utils::Lifetime& lifetime)
{
    return *corvane::wn::FacesSet::create(
        [] {
            wn_hash_set_size_t* set = wn_hash_set_size_t_new();
            for (std::size_t face = 0; face < 20000; face += 2) {
                wn_hash_set_size_t_add(set, &face);
            }
            return set;
        },
        lifetime);
}

struct Scene {
    std::shared_ptr<SphereGeoInput> geo = std::make_shared<SphereGeoInput>();
    std::shared_ptr<binding_test::TestCamera> camera = std::make_shared<binding_test::TestCamera>();
    std::shared_ptr<binding_test::TestImages> images = std::make_shared<binding_test::TestImages>();
    std::shared_ptr<binding_test::TestMasks> masks = std::make_shared<binding_test::TestMasks>();
    std::shared_ptr<binding_test::RecordingStorage> storage = std::make_shared<binding_test::RecordingStorage>();
    SolidWatchState state;

    Scene()
    {
        images->last = utils::Frame{trackFrames - 1};
        for (int frame = 0; frame < trackFrames; ++frame) {
            storage->models[frame] = poseAt(frame);
        }
        utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
            SolidWatchImpl& tracker = restore(std::nullopt, lifetime);
            for (int frame = 0; frame < trackFrames; frame += keyframeEvery) {
                tracker.setKeyframe(utils::Frame{frame}, poseAt(frame));
            }
            tracker.addIgnoredFaces(everyOtherFace(lifetime));
            state = tracker.serialize();
        });
    }

    SolidWatchImpl& restore(const std::optional<SolidWatchState>& saved, const utils::Lifetime& lifetime)
    {
        auto tracker = std::make_shared<SolidWatchImpl>(geo, camera, images, masks, storage, lifetime);
        lifetime.defer([tracker] {});
        tracker->deserialize(saved);
        storage->calls.clear();
        return *tracker;
    }
};

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_StrokeStep(benchmark::State& state)
{
    Scene scene;
    const utils::Frame frame{strokeFrame};
    double read = 0, paint = 0, write = 0;
    std::size_t faces = 0;
    utils::LifetimeDefinition strokeLifetime;
    // The stroke's own tracker, restored at the click.
    SolidWatchImpl& stroke = scene.restore(scene.state, strokeLifetime.lifetime());
    for (auto _ : state) {
        utils::withTemporaryLifetime([&](const utils::Lifetime& step) {
            auto start = std::chrono::steady_clock::now();
            SolidWatchImpl& stored = scene.restore(scene.state, step);
            read += millisecondsSince(start);

            start = std::chrono::steady_clock::now();
            const corvane::wn::Geo geo = *stored.geo(step, frame);
            const corvane::wn::SurfaceMaskPaint painter =
                surfaceMaskPaint::surfaceMaskPaintManager().getOrLoadSurfaceMaskPaint(geo);
            const corvane::wn::FacesSet painted =
                painter.paint(stored.viewMat(frame), stored.modelMat(frame), stored.projectionMat(frame), {960, 540},
                              0, 0, 1920, 1080, -brushRadius, false, true, step);
            stroke.addIgnoredFaces(painted);
            paint += millisecondsSince(start);

            start = std::chrono::steady_clock::now();
            scene.state = stroke.serialize();
            write += millisecondsSince(start);
            faces = static_cast<std::size_t>(stroke.ignoredFacesCount());
        });
        scene.storage->calls.clear();
    }
    strokeLifetime.terminate();
    surfaceMaskPaint::surfaceMaskPaintManager().cache.clear();
    const double runs = static_cast<double>(state.iterations());
    state.counters["read_ms"] = read / runs;
    state.counters["paint_ms"] = paint / runs;
    state.counters["write_ms"] = write / runs;
    state.counters["step_ms"] = (read + paint + write) / runs;
    state.counters["state_bytes"] = static_cast<double>(scene.state.text.size());
    state.counters["masked_faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_StrokeStep)->Unit(benchmark::kMillisecond);

} // namespace
