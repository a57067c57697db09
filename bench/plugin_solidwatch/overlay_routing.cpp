// The overlay of a rigid tracker instance through the effect on the simulated host: one
// composition-window draw event of a 1920 x 1080 layer whose model is a 50 000-face cube (the tracker
// built and restored, the model rendered off screen, the image handed to Drawbot) and one render-time
// overlay (Smart Render), beside drawMeshOverlayToBuffer alone with the overlay's recipe.
//
// What the protocol and the routing add is measured directly, not as the difference of two OpenGL
// timings (the software rasteriser's time swings by hundreds of milliseconds on a loaded machine, and
// by which drawing came before): the same draw event and render run once more with no GL context,
// where the drawing returns at once and everything else runs as before. The draw event counts whole.
// Of the render, the effect's own drawOverlay counts, less the host's new world filled pixel by pixel
// through the effect's per-pixel function, measured alone; the host's render of the layer and its
// composite of the input behind the overlay are its own work and are printed beside, measured alone.
// Medians of the rounds, in ms; target: under 10 ms added.
#include "solidwatch/SolidWatchPlugin.h"
#include "solidwatch/draw/RenderTimeOverlay.h"
#include "solidwatch/state/SolidWatchProvider.h"

#include "ae/NativeScope.h"
#include "ae/aegp/HostCall.h"
#include "components/draw/OffscreenDrawing.h"
#include "corvane/wn/PoseMath.h"
#include "framework/AegpGlobals.h"
#include "framework/EcwPluginDriver.h"
#include "framework/Main.h"
#include "framework/render/GLResourcesJobs.h"
#include "framework/render/OverlayWorld.h"
#include "hostsim/Host.h"
#include "log/Facade.h"
#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"
#include "solidwatch/components/geo/GeoManager.h"
#include "solidwatch/components/geo/HeadFaceData.h"
#include "utils/Lifetime.h"
#include "utils/StableReference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr A_long width = 1920;
constexpr A_long height = 1080;

double millisecondsOf(const std::function<void()>& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The effect itself, with a way in for the bench's own commands and the time of its overlay.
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
        PF_EffectWorld* world = nullptr;
        drawOverlayMs = millisecondsOf([&] { world = real.drawOverlay(scratch, effect); });
        return world;
    }

    solidwatch::SolidWatchPlugin real;
    std::function<void(framework::effect::PFEffect&)> block;
    double drawOverlayMs = 0; // of the last render
};

framework::EcwPluginDriver* currentDriver = nullptr;

PF_Err entry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output, void* extra)
{
    return framework::main(*currentDriver, cmd, in, out, params, output, extra);
}


double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void checkPFErr(PF_Err err, const char* what)
{
    if (err != PF_Err_NONE) {
        throw std::runtime_error(std::string(what) + " failed with " + std::to_string(err));
    }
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
    double renderWithTheOverlayOff()
    {
        set(params::AppearanceParameters::get().renderWireframeAsEffect, 0);
        const double elapsed = renderTimeOverlay();
        set(params::AppearanceParameters::get().renderWireframeAsEffect, 1);
        return elapsed;
    }
    // Runs `timed` in a command, with a place for host worlds that are disposed after it.
    double withHostWorlds(
        const std::function<double(framework::effect::PFEffect&, const utils::Lifetime&, ae::NativeScope&)>& timed)
    {
        double elapsed = 0;
        inCommand([&](framework::effect::PFEffect& effect) {
            utils::LifetimeDefinition worlds;
            ae::NativeScope records;
            elapsed = timed(effect, worlds.lifetime(), records);
            worlds.terminate();
        });
        return elapsed;
    }
    PF_LayerDef* worldOfPixels(framework::effect::PFEffect& effect, const utils::Lifetime& lifetime,
                               ae::NativeScope& records)
    {
        return framework::convertBGRAToWorld(effect.suites(), effect.inData(), records, lifetime, pixels.data(),
                                             width, height);
    }
    // The host's "behind" composite of an opaque layer-sized world under a transparent one, as the
    // framework asks for after copying the overlay into the output.
    double hostCompositeBehind()
    {
        return withHostWorlds([&](framework::effect::PFEffect& effect, const utils::Lifetime& lifetime,
                                  ae::NativeScope& records) {
            std::fill(pixels.begin(), pixels.end(), std::uint8_t{255});
            PF_LayerDef* input = worldOfPixels(effect, lifetime, records);
            std::fill(pixels.begin(), pixels.end(), std::uint8_t{0});
            PF_LayerDef* overlay = worldOfPixels(effect, lifetime, records);
            PF_Rect source{0, 0, width, height};
            return millisecondsOf([&] {
                checkPFErr(AE_SUITE_CALL(effect.suites().pfWorldTransformSuite1(), composite_rect)(
                               effect.inData().effectRef(), &source, 255, input, 0, 0, 0, 1, overlay),
                           "composite_rect");
            });
        });
    }
    // The host's new world filled through its 8-bit iteration, one call of the plug-in's function a pixel.
    double hostWorldFromBuffer()
    {
        return withHostWorlds([&](framework::effect::PFEffect& effect, const utils::Lifetime& lifetime,
                                  ae::NativeScope& records) {
            return millisecondsOf([&] { worldOfPixels(effect, lifetime, records); });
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
    std::vector<double> draw, render, mesh;
    for (auto _ : state) {
        draw.push_back(scene.drawEvent());
        render.push_back(scene.renderTimeOverlay());
        mesh.push_back(scene.meshOnly());
    }
    // Without a GL context the off-screen drawing returns at once; everything around it still runs.
    framework::postGLResourcesTearDown().get();
    std::vector<double> drawNoGL, renderNoGL, overlayNoGL, renderOff, composite, worldCopy, overlayAdded;
    // Cheap rounds: five times as many, for steadier medians.
    for (std::size_t round = 0; round < 5 * draw.size(); ++round) {
        drawNoGL.push_back(scene.drawEvent());
        renderNoGL.push_back(scene.renderTimeOverlay());
        overlayNoGL.push_back(scene.plugin->drawOverlayMs);
        renderOff.push_back(scene.renderWithTheOverlayOff());
        composite.push_back(scene.hostCompositeBehind());
        worldCopy.push_back(scene.hostWorldFromBuffer());
        // The effect's overlay without its drawing, less the host's new world filled pixel by pixel.
        overlayAdded.push_back(overlayNoGL.back() - worldCopy.back());
    }
    framework::postGLResourcesSetUp().get();

    const double addedDraw = median(drawNoGL);
    const double addedRender = median(overlayAdded);
    state.counters["draw_event_ms"] = median(draw);
    state.counters["render_ms"] = median(render);
    state.counters["mesh_only_ms"] = median(mesh);
    state.counters["added_draw_ms"] = addedDraw;
    state.counters["added_render_ms"] = addedRender;
    std::printf("with OpenGL: draw event %.2f ms, render-time overlay %.2f ms, drawMeshOverlayToBuffer alone %.2f ms\n",
                median(draw), median(render), median(mesh));
    std::printf("without a GL context: draw event %.2f ms, render-time overlay %.2f ms, of which the effect's "
                "drawOverlay %.2f ms\n",
                median(drawNoGL), median(renderNoGL), median(overlayNoGL));
    std::printf("the host's own work in the render, alone: its Smart Render with the overlay off %.2f ms, "
                "composite behind %.2f ms, new world filled pixel by pixel %.2f ms\n",
                median(renderOff), median(composite), median(worldCopy));
    std::printf("added by the protocol and the routing: draw event %.2f ms, render %.2f ms (target: under 10 ms)\n",
                addedDraw, addedRender);
}

BENCHMARK(OverlayThroughTheEffect)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
