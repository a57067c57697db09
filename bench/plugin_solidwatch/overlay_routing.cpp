// The overlay of a rigid tracker instance through the effect on the simulated host: one
// composition-window draw event of a 1920 x 1080 layer whose model is a 50 000-face cube (the tracker
// built and restored, the model rendered off screen, the image handed to Drawbot) and one render-time
// overlay (Smart Render), beside drawMeshOverlayToBuffer alone with the overlay's recipe. Prints the
// milliseconds of each and what the protocol and the routing add to the drawing (target: under 10 ms).
#include "solidwatch/SolidWatchPlugin.h"
#include "solidwatch/draw/RenderTimeOverlay.h"
#include "solidwatch/state/SolidWatchProvider.h"

#include "components/draw/OffscreenDrawing.h"
#include "corvane/wn/PoseMath.h"
#include "framework/AegpGlobals.h"
#include "framework/EcwPluginDriver.h"
#include "framework/Main.h"
#include "framework/render/GLResourcesJobs.h"
#include "hostsim/Host.h"
#include "log/Facade.h"
#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"
#include "solidwatch/components/geo/GeoManager.h"
#include "solidwatch/components/geo/HeadFaceData.h"
#include "utils/StableReference.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr A_long width = 1920;
constexpr A_long height = 1080;

// The effect itself, with a way in for the bench's own commands.
class BenchEffect final : public framework::EcwPlugin {
public:
    std::string name() const override { return real.name(); }
    std::string description() const override { return real.description(); }
    std::string matchName() const override { return real.matchName(); }
    ae::Version version() const override { return real.version(); }
    std::string about() const override { return {}; }
    void ecwLayout(framework::EcwContainer& root) override { real.ecwLayout(root); }
    void event(framework::effect::PFEffect& effect, PF_EventExtra& extra) override
    {
        if (block) {
            block(effect);
        } else {
            real.event(effect, extra);
        }
    }
    PF_EffectWorld* drawOverlay(const utils::Lifetime& scratch, framework::effect::PFEffect& effect) override
    {
        return real.drawOverlay(scratch, effect);
    }

    solidwatch::SolidWatchPlugin real;
    std::function<void(framework::effect::PFEffect&)> block;
};

framework::EcwPluginDriver* currentDriver = nullptr;

PF_Err entry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output, void* extra)
{
    return framework::main(*currentDriver, cmd, in, out, params, output, extra);
}

double millisecondsOf(const std::function<void()>& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Scene {
    hostsim::Host host;
    std::shared_ptr<BenchEffect> plugin = std::make_shared<BenchEffect>();
    std::shared_ptr<framework::EcwPluginDriver> driver;
    hostsim::EffectType* type = nullptr;
    hostsim::EffectInstance* fx = nullptr;
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(std::size_t{width} * height * 4);

    Scene()
    {
        host.log().keepCalls(false);
        framework::setAegpPicaBasicP(host.basicSuite());
        framework::aegpPluginIdAtomic = host.pluginId;
        framework::setAeVersion(framework::AEVersion{23, 6, 0, false});
        framework::postGLResourcesSetUp().get();
        // The head primitive's controls would read the core's face data files; the cube needs none.
        solidwatch::components::geo::setHeadFaceData(
            {[] { return std::vector<std::string>{}; }, [] { return corvane::wn::DefaultSizes{0.75, 1.0, 0.9}; }});
        driver = std::make_shared<framework::EcwPluginDriver>(plugin);
        currentDriver = driver.get();
        type = &host.registerEffect(plugin->matchName(), &entry);
        hostsim::Comp& comp = host.project().addComp("Comp", width, height, {1, 30});
        hostsim::Layer& layer = host.project().addLayer(comp, "Clip");
        layer.frames = [](A_long, hostsim::World& world) {
            for (A_long y = 0; y < world.height(); ++y) {
                for (A_long x = 0; x < world.width(); ++x) {
                    world.pixel8(x, y) = PF_Pixel8{255, 90, 100, 110};
                }
            }
        };
        fx = &host.applyEffect(layer, *type);

        // A cube of 100 x 100 x 75 segments: 2 (100·100 + 2·100·75) = 50 000 faces.
        using Ids = params::SolidWatchParams::GeoManager;
        using solidwatch::components::geo::GeoManager;
        set(Ids::get().source, static_cast<int>(GeoManager::SourceOption::PRIMITIVE) + 1);
        set(Ids::Primitive::get().root, static_cast<int>(GeoManager::PrimitiveOption::CUBE) + 1);
        set(Ids::Primitive::Cube::get().segmentsX, 100);
        set(Ids::Primitive::Cube::get().segmentsY, 100);
        set(Ids::Primitive::Cube::get().segmentsZ, 75);
        set(params::AppearanceParameters::get().renderWireframeAsEffect, 1);
        inCommand([](framework::effect::PFEffect& effect) {
            solidwatch::state::SolidWatchProvider::get()->mutateTracker(effect, [](corvane::wn::MutableTracker& tracker) {
                const utils::Frame frame{0};
                tracker.setKeyframe(frame, math::times(math::inverse(tracker.viewMat(frame)),
                                                       math::fromRotationAndTranslation(math::Vec3F(0.3f, 0.5f, 0),
                                                                                        math::Vec3F(0, 0, -600))));
            });
        });
    }
    ~Scene()
    {
        framework::postGLResourcesTearDown().get();
        host.closeProject();
        for (const hostsim::ParamDefinition& param : type->params) {
            if (param.def.param_type == PF_Param_ARBITRARY_DATA) {
                utils::disposeStableReference(param.def.u.arb_d.refconPV);
            }
        }
        framework::setAeVersion(std::nullopt);
        framework::setAegpPicaBasicP(nullptr);
        solidwatch::components::geo::setHeadFaceData({});
        currentDriver = nullptr;
    }

    void set(const params::ParamId& id, double value)
    {
        fx->params.at(driver->paramInfoStorage()->byParamId.at(id).index).value.one_d = value;
    }
    void inCommand(std::function<void(framework::effect::PFEffect&)> body)
    {
        plugin->block = std::move(body);
        PF_EventExtra extra = host.makeEventExtra({});
        const PF_Err err = host.run(PF_Cmd_EVENT, fx, nullptr, nullptr, &extra);
        plugin->block = nullptr;
        if (err != PF_Err_NONE || !host.lastReturnMessage().empty()) {
            throw std::runtime_error("a bench command failed: " + host.lastReturnMessage());
        }
    }

    double drawEvent()
    {
        hostsim::Host::EventSetup setup = hostsim::Host::EventSetup::ofType(PF_Event_DRAW);
        setup.currentFrame = {0, 0, width, height};
        return millisecondsOf([&] {
            if (host.event(*fx, setup) != PF_Err_NONE) {
                throw std::runtime_error("the draw event failed: " + host.lastReturnMessage());
            }
        });
    }
    double renderTimeOverlay()
    {
        return millisecondsOf([&] {
            if (host.smartRender(*fx).renderErr != PF_Err_NONE) {
                throw std::runtime_error("the render failed: " + host.lastReturnMessage());
            }
        });
    }
    // The drawing alone, with the recipe the render-time overlay builds (made outside the timing).
    double meshOnly()
    {
        double elapsed = 0;
        inCommand([&](framework::effect::PFEffect& effect) {
            const components::draw::DrawMeshRecipe recipe =
                solidwatch::draw::buildOverlayDrawRecipe(effect, pixels.data(), width, height);
            elapsed = millisecondsOf([&] { components::draw::drawMeshOverlayToBuffer(recipe); });
        });
        return elapsed;
    }
};

void OverlayThroughTheEffect(benchmark::State& state)
{
    logging::setMinimumSeverity(logging::Severity::Warn);
    Scene scene;
    // Warm: the GL buffers of the geometry and the programs exist before the first timed round.
    scene.drawEvent();
    scene.renderTimeOverlay();
    double draw = 0, render = 0, mesh = 0;
    int rounds = 0;
    for (auto _ : state) {
        draw += scene.drawEvent();
        render += scene.renderTimeOverlay();
        mesh += scene.meshOnly();
        ++rounds;
    }
    draw /= rounds;
    render /= rounds;
    mesh /= rounds;
    state.counters["draw_event_ms"] = draw;
    state.counters["render_ms"] = render;
    state.counters["mesh_only_ms"] = mesh;
    std::printf("draw event %.2f ms, render-time overlay %.2f ms, drawMeshOverlayToBuffer alone %.2f ms\n", draw,
                render, mesh);
    std::printf("added by the protocol and the routing: draw event %.2f ms, render %.2f ms (target: under 10 ms)\n",
                draw - mesh, render - mesh);
}

BENCHMARK(OverlayThroughTheEffect)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
