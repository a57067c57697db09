// One host edit of the rigid tracker on a 50 000-face sphere: build the tracker, read a state of 1000
// tracked frames and 20 pins, add a pin, list the pins with their projections, write the state. Each
// step alone (picking on the held geometry; the whole edit also fetches it) and the whole edit, and
// beside them the re-posing of 300 tracked frames for a new static focal length. Counters: state
// text bytes.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include "../../core/engine/tests/support/FakeInputs.h"
#include "wn/detail/SolidWatchImpl.h"
#include "wn/geo/Primitives.h"
#include "wn/math/Projection.h"

#include <memory>
#include <stdexcept>

namespace {

constexpr int FRAMES = 1000;
constexpr int PINS = 20;
constexpr int EDIT_FRAME = 500;

glm::mat4 poseAt(int frame)
{
    const float t = float(frame) / FRAMES;
    return glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.3f * t, 0.1f * t, -6.0f - t)), 2.0f * t,
                       glm::normalize(glm::vec3(0.2f, 1.0f, 0.1f)));
}

struct Inputs {
    enginetest::FakeGeoInput geo{wn::geo::createSphereGeo(250, 200, 1.0f), 1}; // 50 000 faces
    enginetest::FakeCameraInput camera;
    enginetest::FakeImageInput images;
    enginetest::FakeMask2DInput masks;

    Inputs() { camera.defaultProjection = wn::math::projMat(1.0f, 1920.0f, 1080.0f, 1.0f, 0.1f, 1000.0f); }

    std::unique_ptr<wn::detail::SolidWatchImpl> tracker()
    {
        return std::make_unique<wn::detail::SolidWatchImpl>(geo, camera, images, masks, nullptr, nullptr, nullptr);
    }

    // `frames` tracked frames and PINS pins on keyframe 0, in the tracker's own store.
    std::string trackedState(int frames)
    {
        const auto t = tracker();
        for (int frame = 0; frame < frames; ++frame) {
            t->updateModelMatUnchecked(frame, poseAt(frame));
        }
        t->setKeyframe(0, poseAt(0));
        for (int pin = 0; pin < PINS; ++pin) {
            const float angle = 0.3f * float(pin);
            if (!t->addPin(0,
                           glm::vec2(960.0f + 60.0f * std::cos(angle) * (1 + pin % 3),
                                     540.0f + 60.0f * std::sin(angle) * (1 + pin % 3)))) {
                throw std::runtime_error("a pin missed the sphere");
            }
        }
        return t->serialize();
    }
};

const glm::vec2 NEW_PIN(1010.0f, 575.0f);

void BM_EditWhole(benchmark::State& state)
{
    Inputs inputs;
    const std::string text = inputs.trackedState(FRAMES);
    for (auto _ : state) {
        const auto t = inputs.tracker();
        if (!t->deserialize(text) || !t->addPin(EDIT_FRAME, NEW_PIN)) {
            state.SkipWithError("the edit failed");
            break;
        }
        benchmark::DoNotOptimize(t->projectedPins(EDIT_FRAME).data());
        benchmark::DoNotOptimize(t->serialize().data());
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_EditWhole)->Unit(benchmark::kMillisecond);

void BM_EditBuildTracker(benchmark::State& state)
{
    Inputs inputs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(inputs.tracker().get());
    }
}
BENCHMARK(BM_EditBuildTracker)->Unit(benchmark::kMillisecond);

void BM_EditDeserialize(benchmark::State& state)
{
    Inputs inputs;
    const std::string text = inputs.trackedState(FRAMES);
    const auto t = inputs.tracker();
    for (auto _ : state) {
        if (!t->deserialize(text)) {
            state.SkipWithError("the state did not read");
            break;
        }
    }
}
BENCHMARK(BM_EditDeserialize)->Unit(benchmark::kMillisecond);

// Picking on the held geometry.
void BM_EditAddPin(benchmark::State& state)
{
    Inputs inputs;
    const auto t = inputs.tracker();
    t->deserialize(inputs.trackedState(FRAMES));
    for (auto _ : state) {
        benchmark::DoNotOptimize(t->addPin(EDIT_FRAME, NEW_PIN));
    }
}
BENCHMARK(BM_EditAddPin)->Unit(benchmark::kMillisecond);

void BM_EditProjectedPins(benchmark::State& state)
{
    Inputs inputs;
    const auto t = inputs.tracker();
    t->deserialize(inputs.trackedState(FRAMES));
    for (auto _ : state) {
        benchmark::DoNotOptimize(t->projectedPins(EDIT_FRAME).data());
    }
}
BENCHMARK(BM_EditProjectedPins)->Unit(benchmark::kMillisecond);

void BM_EditSerialize(benchmark::State& state)
{
    Inputs inputs;
    const auto t = inputs.tracker();
    t->deserialize(inputs.trackedState(FRAMES));
    for (auto _ : state) {
        benchmark::DoNotOptimize(t->serialize().data());
    }
}
BENCHMARK(BM_EditSerialize)->Unit(benchmark::kMillisecond);

void BM_RecalculateForNewFocalLength300Frames(benchmark::State& state)
{
    Inputs inputs;
    const auto t = inputs.tracker();
    t->deserialize(inputs.trackedState(300));
    t->setFocalLengthMode(wn::FocalLengthMode::STATIC_FOCAL_LENGTH);
    float focalLength = t->getFocalLength(0);
    for (auto _ : state) {
        // Back and forth, so every run re-poses the same kind of track.
        const float next = focalLength == 1920.0f ? 2300.0f : 1920.0f;
        t->recalculateModelForNewFocalLength(focalLength, next, true, 0);
        focalLength = next;
    }
}
BENCHMARK(BM_RecalculateForNewFocalLength300Frames)->Unit(benchmark::kMillisecond);

} // namespace
