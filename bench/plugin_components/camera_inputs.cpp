// The tracker's camera inputs on the simulated host: the projection and the view of one frame, as the
// core asks for them, beside the same two matrices computed from values already in memory. Each run
// prints microseconds per frame, host calls per frame and the ratio to the in-memory computation; the
// active camera is searched with the camera on top and below 100 other layers, and the difference
// gives the host calls per layer passed over (target: at most three).
#include "components/camera/CameraManager.h"
#include "components/camera/CameraSource.h"
#include "components/camera/TrackerCameraInputs.h"

#include "corvane/wn/PoseMath.h"
#include "framework/AegpGlobals.h"
#include "framework/EcwPlugin.h"
#include "framework/EcwPluginDriver.h"
#include "framework/Main.h"
#include "hostsim/Host.h"
#include "math/Axes.h"
#include "params/SolidWatchParams.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <optional>

namespace {

using components::camera::CameraManager;
using solidwatch::actions::camera::CameraSource;

constexpr A_long width = 1920;
constexpr A_long height = 1080;
constexpr int framesPerRun = 100;
constexpr int layersAbove = 100;

// An effect whose controls are the camera topic; its event command runs `onEvent`.
class CameraEffect final : public framework::EcwPlugin {
public:
    std::function<void(framework::effect::PFEffect&)> onEvent;

    std::string name() const override { return "CameraBench"; }
    std::string description() const override { return name(); }
    std::string matchName() const override { return name(); }
    ae::Version version() const override { return {2023, 3, 0, ae::Stage::RELEASE, 0}; }
    std::string about() const override { return name(); }
    // The bench changes no lens, so the topic gets no tracker.
    void ecwLayout(framework::EcwContainer& root) override { CameraManager::get().layout(root, nullptr); }
    void event(framework::effect::PFEffect& effect, PF_EventExtra&) override
    {
        if (onEvent) {
            onEvent(effect);
        }
    }
    PF_EffectWorld* drawOverlay(const utils::Lifetime&, framework::effect::PFEffect&) override { return nullptr; }
};

framework::EcwPluginDriver* currentDriver = nullptr;

PF_Err entry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output, void* extra)
{
    return framework::main(*currentDriver, cmd, in, out, params, output, extra);
}

// A composition with the effect's layer "Clip" and, for the inputs that want one, a camera layer.
class Scene {
public:
    enum class Camera { NONE, ON_TOP, BELOW_LAYERS };

    explicit Scene(Camera camera)
    {
        framework::setAegpPicaBasicP(host.basicSuite());
        framework::aegpPluginIdAtomic = host.pluginId;
        framework::setAeVersion(framework::AEVersion{23, 6, 0, false});
        comp = &host.project().addComp("Comp", width, height, {1, 30});
        layer = &host.project().addLayer(*comp, "Clip");
        if (camera != Camera::NONE) {
            addCamera();
        }
        if (camera == Camera::BELOW_LAYERS) {
            for (int i = 0; i < layersAbove; ++i) {
                host.project().addLayer(*comp, "Solid");
            }
        }
    }
    ~Scene()
    {
        host.closeProject();
        framework::setAeVersion(std::nullopt);
        framework::setAegpPicaBasicP(nullptr);
        currentDriver = nullptr;
    }

    ae::aegp::Layer::ID layerId() const { return {layer->id, {comp->item->id}}; }
    ae::aegp::Layer::ID cameraId() const { return {camera->id, {comp->item->id}}; }

    // The custom camera of an effect on the clip, with the Fixed lens.
    std::shared_ptr<components::camera::CustomCameraInput> customCamera()
    {
        driver = std::make_shared<framework::EcwPluginDriver>(effect);
        currentDriver = driver.get();
        hostsim::EffectType& type = host.registerEffect(effect->matchName(), &entry);
        hostsim::EffectInstance& fx = host.applyEffect(*layer, type);
        std::optional<framework::effect::AEGPEffectConstructorArgs> args;
        effect->onEvent = [&](framework::effect::PFEffect& view) {
            view.paramArray()
                .get(params::SolidWatchParams::CameraManager::get().sourceBackend)
                .toArbitrary<std::shared_ptr<CameraSource>>()
                ->setPrimitiveDisposableValue(CameraSource::custom());
            args.emplace(framework::effect::sublimate(view));
        };
        PF_EventExtra extra = host.makeEventExtra({});
        host.run(PF_Cmd_EVENT, &fx, nullptr, nullptr, &extra);
        effect->onEvent = nullptr;
        return std::make_shared<components::camera::CustomCameraInput>(*args, args->id.layerID);
    }

    hostsim::Host host;
    hostsim::Comp* comp = nullptr;
    hostsim::Layer* layer = nullptr;
    hostsim::Layer* camera = nullptr;

private:
    void addCamera()
    {
        camera = &host.project().addCamera(*comp, "Camera", 1800.0);
        camera->streams[AEGP_LayerStream_POSITION].value.three_d = {700, 400, -1500};
        camera->streams[AEGP_LayerStream_ROTATE_Y].value.one_d = 12;
    }

    std::shared_ptr<CameraEffect> effect = std::make_shared<CameraEffect>();
    std::shared_ptr<framework::EcwPluginDriver> driver;
};

// The same two matrices from values in memory: a camera at a position with a rotation.
void fromMemory(int frame)
{
    const float zoom = 1800.0f + static_cast<float>(frame % 2);
    const math::Mat4F projection = math::projectMat(zoom / width, width, height, 1.0f);
    const math::Vec3F position = utils::toWorldPosition({700.0f, 400.0f, -1500.0f});
    const math::Vec3F angles = utils::toWorldRotations({0.0f, 12.0f, 0.0f});
    const math::Mat4F view = math::inverse(math::times(math::fromRotationAndTranslation(math::Vec3F::ZERO, position),
                                                       math::fromRotationAndTranslation(angles, math::Vec3F::ZERO)));
    benchmark::DoNotOptimize(projection);
    benchmark::DoNotOptimize(view);
}

template <class F>
double microsecondsPerFrame(F&& frame)
{
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < framesPerRun; ++f) {
        frame(f);
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / framesPerRun;
}

// Projection and view of every frame; the host's log kept only while the calls are counted.
void measure(benchmark::State& state, Scene& scene, corvane::wn::TrackerCameraInput& input)
{
    const auto oneFrame = [&](int f) {
        benchmark::DoNotOptimize(input.projection(utils::Frame{f}));
        benchmark::DoNotOptimize(input.view(utils::Frame{f}));
    };
    scene.host.log().clear();
    oneFrame(0);
    const auto calls = static_cast<double>(scene.host.log().calls().size());
    scene.host.log().keepCalls(false);
    double host = 0;
    double memory = 0;
    for (auto _ : state) {
        host += microsecondsPerFrame(oneFrame);
        memory += microsecondsPerFrame(fromMemory);
    }
    host /= static_cast<double>(state.iterations());
    memory /= static_cast<double>(state.iterations());
    state.counters["us_per_frame"] = host;
    state.counters["host_calls_per_frame"] = calls;
    state.counters["memory_us_per_frame"] = memory;
    state.counters["ratio_to_memory"] = host / memory;
}

void DefaultCamera(benchmark::State& state)
{
    Scene scene(Scene::Camera::NONE);
    components::camera::DefaultCameraInput input(scene.layerId());
    measure(state, scene, input);
}
BENCHMARK(DefaultCamera)->Unit(benchmark::kMicrosecond);

void LayerCamera(benchmark::State& state)
{
    Scene scene(Scene::Camera::ON_TOP);
    components::camera::LayerCameraInput input(scene.layerId(), scene.cameraId());
    measure(state, scene, input);
}
BENCHMARK(LayerCamera)->Unit(benchmark::kMicrosecond);

void CustomCamera(benchmark::State& state)
{
    Scene scene(Scene::Camera::NONE);
    const auto input = scene.customCamera();
    measure(state, scene, *input);
}
BENCHMARK(CustomCamera)->Unit(benchmark::kMicrosecond);

// Host calls of one frame through the active camera.
double activeCalls(Scene& scene)
{
    components::camera::ActiveCameraInput input(scene.layerId());
    scene.host.log().clear();
    benchmark::DoNotOptimize(input.projection(utils::Frame{0}));
    benchmark::DoNotOptimize(input.view(utils::Frame{0}));
    return static_cast<double>(scene.host.log().calls().size());
}

void ActiveCameraOnTop(benchmark::State& state)
{
    Scene scene(Scene::Camera::ON_TOP);
    components::camera::ActiveCameraInput input(scene.layerId());
    measure(state, scene, input);
}
BENCHMARK(ActiveCameraOnTop)->Unit(benchmark::kMicrosecond);

void ActiveCameraBelow100Layers(benchmark::State& state)
{
    double onTop = 0;
    {
        Scene top(Scene::Camera::ON_TOP);
        onTop = activeCalls(top);
    }
    Scene scene(Scene::Camera::BELOW_LAYERS);
    const double below = activeCalls(scene);
    components::camera::ActiveCameraInput input(scene.layerId());
    measure(state, scene, input);
    // Each frame searches twice, once for the projection and once for the view.
    state.counters["host_calls_per_layer_passed"] = (below - onTop) / (2.0 * layersAbove);
}
BENCHMARK(ActiveCameraBelow100Layers)->Unit(benchmark::kMicrosecond);

} // namespace
