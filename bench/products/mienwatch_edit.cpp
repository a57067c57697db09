// One host edit of the face tracker on a face of 10 100 points: read a state of 1000 tracked frames, 20
// pins and expression keys every 10 frames, add a pin, list the pins with their projections, write the
// state. Each step alone and the whole edit; the rigid tracker's figures on the same frames come from
// bench_solidwatch_edit. Counters: state text bytes.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include "../../core/engine/tests/support/FakeInputs.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "wn/detail/MienWatchImpl.h"
#include "wn/math/Projection.h"

#include <memory>
#include <random>
#include <stdexcept>

namespace {

constexpr int FRAMES = 1000;
constexpr int PINS = 20;
constexpr int KEY_STEP = 10;
// 505 lies between the expression keys at 500 and 510, so the edit frame has no key of its own.
constexpr int EDIT_FRAME = 505;

// Members initialise in declaration order: `folder` needs `root` and `data`, and the constructor
// fills `middle` and `size` before trackedState() uses them.
struct Clip {
    face_testing::TempFolder root;
    face_testing::SyntheticFaceData data{options()};
    boost::filesystem::path folder{data.write(root.path()).native()};
    enginetest::FakeGeoInput geo{data.face(112).geo(), 1};
    enginetest::FakeCameraInput camera;
    enginetest::FakeImageInput images;
    enginetest::FakeMask2DInput masks;
    glm::vec3 middle{0.0f};
    float size = 1.0f;
    std::string state;

    static face_testing::FaceDataOptions options()
    {
        face_testing::FaceDataOptions options;
        options.meshGrids[112] = {99, 100}; // 10 100 points
        return options;
    }

    Clip()
    {
        // A projection with near 0.1 and far 100000, so the face at 3 to 4 sizes away is never
        // clipped.
        camera.defaultProjection = wn::math::projMat(1.0f, 1920.0f, 1080.0f, 1.0f, 0.1f, 100000.0f);
        wn::geo::Geo const& face = geo.geometry;
        // Axis-aligned bounds of the face. `middle` is their centre and `size` their diagonal,
        // which scales the whole motion.
        glm::vec3 low = face.point(0);
        glm::vec3 high = low;
        for (std::uint32_t v = 1; v < face.pointsCount(); ++v) {
            low = glm::min(low, face.point(v));
            high = glm::max(high, face.point(v));
        }
        middle = (low + high) * 0.5f;
        size = glm::length(high - low);
        state = trackedState();
    }

    // Centres the face at the origin, turns it by up to 0.5 rad about a tilted axis, then pushes
    // it back from 3 to nearly 4 sizes while it drifts sideways. At frame 500, t = 0.5, so it
    // turns 0.25 rad at z = -3.5 size.
    glm::mat4 poseAt(int frame) const
    {
        const float t = float(frame) / FRAMES;
        return glm::translate(glm::mat4(1.0f), glm::vec3(0.1f * t * size, 0.05f * t * size, -(3.0f + t) * size)) *
            glm::rotate(glm::mat4(1.0f), 0.5f * t, glm::normalize(glm::vec3(0.2f, 1.0f, 0.1f))) *
            glm::translate(glm::mat4(1.0f), -middle);
    }

    std::unique_ptr<wn::detail::MienWatchImpl> tracker()
    {
        return std::make_unique<wn::detail::MienWatchImpl>(geo, camera, images, masks, folder, nullptr);
    }

    // The image of the face's middle on the frame, moved by `offset` pixels.
    glm::vec2 imageNearMiddle(int frame, glm::vec2 offset) const
    {
        // Projects the middle to clip space and divides by w before adding the offset.
        const glm::vec4 clip = camera.defaultProjection * poseAt(frame) * glm::vec4(middle, 1.0f);
        return glm::vec2(clip.x / clip.w, clip.y / clip.w) + offset;
    }

    // Builds the stored state once. It sets a pose on every frame, sets random expression keys in
    // [-0.3, 0.3] (seed 3) on every tenth frame, sets keyframe 0 and places 20 pins on frame 0.
    std::string trackedState()
    {
        const auto t = tracker();
        std::mt19937 random(3);
        std::uniform_real_distribution<double> value(-0.3, 0.3);
        const std::uint64_t count = t->faceGeoProcessor().args().globalArgsCount();
        for (int frame = 0; frame < FRAMES; ++frame) {
            t->updateModelMatUnchecked(frame, poseAt(frame));
            if (frame % KEY_STEP == 0) {
                // Zero patch arguments; only the global ones are randomised.
                mw::model::FaceModelArgs args = mw::model::FaceModelArgs::zero(count, 0);
                for (std::uint64_t i = 0; i < count; ++i) {
                    args[i] = value(random);
                }
                t->setExpression(frame, args);
            }
        }
        t->setKeyframe(0, poseAt(0));
        for (int pin = 0; pin < PINS; ++pin) {
            // Pins spiral around the middle at 0.3 rad steps with radius 20, 40 or 60 by pin % 3.
            // Pin 4, for example, has angle 1.2 and radius 40, giving an offset of about (14.5,
            // 37.3).
            const float angle = 0.3f * float(pin);
            const glm::vec2 offset(20.0f * std::cos(angle) * float(1 + pin % 3),
                                   20.0f * std::sin(angle) * float(1 + pin % 3));
            // Throwing stops the run instead of writing a state with fewer than 20 pins.
            if (!t->addPin(0, imageNearMiddle(0, offset))) {
                throw std::runtime_error("a pin missed the face");
            }
        }
        return t->serialize();
    }
};

Clip& clip()
{
    // Built once, on first use, and shared by every benchmark here.
    static Clip data;
    return data;
}

void BM_FaceEditWhole(benchmark::State& state)
{
    Clip& data = clip();
    // One tracker serves all iterations. Deserializing each time resets it to the stored state, so
    // pins added by earlier iterations don't pile up.
    const auto t = data.tracker();
    const glm::vec2 at = data.imageNearMiddle(EDIT_FRAME, glm::vec2(3.0f, 2.0f));
    for (auto _ : state) {
        // Short-circuit: addPin isn't tried when the state doesn't read. Either failure marks the
        // run and leaves the loop.
        if (!t->deserialize(data.state) || !t->addPin(EDIT_FRAME, at)) {
            state.SkipWithError("the edit failed");
            break;
        }
        benchmark::DoNotOptimize(t->projectedPins(EDIT_FRAME).data());
        benchmark::DoNotOptimize(t->serialize().data());
    }
    // The size of the stored state text, not of the edited one.
    state.counters["bytes"] = double(data.state.size());
}
BENCHMARK(BM_FaceEditWhole)->Unit(benchmark::kMillisecond);

void BM_FaceEditDeserialize(benchmark::State& state)
{
    Clip& data = clip();
    const auto t = data.tracker();
    for (auto _ : state) {
        if (!t->deserialize(data.state)) {
            state.SkipWithError("the state did not read");
            break;
        }
    }
}
BENCHMARK(BM_FaceEditDeserialize)->Unit(benchmark::kMillisecond);

// Picking on the frame's deformed face, computed once and then held.
void BM_FaceEditAddPin(benchmark::State& state)
{
    Clip& data = clip();
    const auto t = data.tracker();
    // Read once, so each iteration adds one more pin to the same tracker and the pin count grows
    // with the iteration count. The return value is not checked.
    t->deserialize(data.state);
    const glm::vec2 at = data.imageNearMiddle(EDIT_FRAME, glm::vec2(3.0f, 2.0f));
    for (auto _ : state) {
        benchmark::DoNotOptimize(t->addPin(EDIT_FRAME, at));
    }
}
BENCHMARK(BM_FaceEditAddPin)->Unit(benchmark::kMillisecond);

void BM_FaceEditProjectedPins(benchmark::State& state)
{
    Clip& data = clip();
    const auto t = data.tracker();
    // The state is read once outside the loop; only the projection of the pins is timed.
    t->deserialize(data.state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(t->projectedPins(EDIT_FRAME).data());
    }
}
BENCHMARK(BM_FaceEditProjectedPins)->Unit(benchmark::kMillisecond);

void BM_FaceEditSerialize(benchmark::State& state)
{
    Clip& data = clip();
    const auto t = data.tracker();
    // Each iteration serializes the same unedited state.
    t->deserialize(data.state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(t->serialize().data());
    }
}
BENCHMARK(BM_FaceEditSerialize)->Unit(benchmark::kMillisecond);

} // namespace
