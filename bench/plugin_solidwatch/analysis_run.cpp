// A 30-frame 1920 x 1080 clip analysis through the effect on the simulated host (the run started by a
// command, the host's idle ticks pumped back to back until its worker is joined) beside the core's
// analysis of the same frames handed over directly. Prints milliseconds per clip frame of each and the
// ratio (target: at most 1.3), and the host's outstanding objects at the end (must be 0).
#include "../support/Note.h"

#include "solidwatch/components/analysis/AnalysisManager.h"

#include "appkit/AppKit.h"
#include "clip/Scene.h"
#include "corvane/wn/Precalc.h"
#include "framework/AegpGlobals.h"
#include "framework/EcwPlugin.h"
#include "framework/EcwPluginDriver.h"
#include "framework/IdleManager.h"
#include "framework/Main.h"
#include "hostsim/Host.h"
#include "log/Facade.h"
#include "utils/Lifetime.h"
#include "utils/StableReference.h"

#include <benchmark/benchmark.h>
#include <opencv2/core/ocl.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <stdexcept>
#include <vector>

namespace {

const bench_support::Note note(
    "One fixed pass of one to three minutes on a busy 8-core machine (the 30-frame 1920 x 1080 analysis\n"
    "run once through the effect and once directly, no repetitions). Speed only: milliseconds per clip\n"
    "frame of each; \"ratio_to_direct\" is the effect's time / the direct call's; \"ledger_outstanding\"\n"
    "must be 0.");

using solidwatch::components::analysis::AnalysisManager;

constexpr A_long width = 1920;
constexpr A_long height = 1080;
constexpr int frames = 30;
// Stops a run that never ends. A bound on time, not on ticks: ticks pumped back to back cost next to
// nothing, so on a busy machine a run that goes well used up any count of them.
constexpr std::chrono::minutes runLimit{30};

// The clip's frames as the host's 8-bit worlds hold them, and as the core images the plug-in makes of
// those worlds (8-bit values scaled to 1, rows bottom first).
struct Clip {
    std::vector<std::vector<PF_Pixel8>> worlds;
    std::vector<std::vector<wn_vec3>> images;
};

const Clip& clip1080()
{
    static const Clip clip = [] {
        Clip made;
        for (const cv::Mat_<cv::Vec3f>& frame : clip::renderAll(clip::turningBoxClip(width, height, frames, 61u))) {
            std::vector<PF_Pixel8> world(static_cast<std::size_t>(width * height));
            std::vector<wn_vec3> image(world.size());
            for (A_long y = 0; y < height; ++y) {
                for (A_long x = 0; x < width; ++x) {
                    const cv::Vec3f& rgb = frame(y, x);
                    const auto byte = [](float v) { return static_cast<A_u_char>(std::lround(v * 255.0f)); };
                    PF_Pixel8& pixel = world[static_cast<std::size_t>(y * width + x)];
                    pixel = PF_Pixel8{255, byte(rgb[0]), byte(rgb[1]), byte(rgb[2])};
                    const float scale = 1.0f / 255.0f;
                    image[static_cast<std::size_t>((height - 1 - y) * width + x)] =
                        wn_vec3{pixel.red * scale, pixel.green * scale, pixel.blue * scale};
                }
            }
            made.worlds.push_back(std::move(world));
            made.images.push_back(std::move(image));
        }
        return made;
    }();
    return clip;
}

std::filesystem::path benchFolder()
{
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/tmp") / "corvane-bench-analysis";
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// An effect whose controls are the analysis's; its events start an analysis.
class AnalysisEffect final : public framework::EcwPlugin {
public:
    std::string name() const override { return "AnalysisBench"; }
    std::string description() const override { return "Corvane AnalysisBench"; }
    std::string matchName() const override { return "AnalysisBench"; }
    ae::Version version() const override { return {2023, 3, 0, ae::Stage::RELEASE, 0}; }
    std::string about() const override { return {}; }
    void ecwLayout(framework::EcwContainer& root) override { AnalysisManager::declareControls(root); }
    void event(framework::effect::PFEffect& effect, PF_EventExtra&) override
    {
        AnalysisManager::analyzeParallel(effect);
    }
    PF_EffectWorld* drawOverlay(const utils::Lifetime&, framework::effect::PFEffect&) override { return nullptr; }
};

framework::EcwPluginDriver* currentDriver = nullptr;

PF_Err entry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output, void* extra)
{
    return framework::main(*currentDriver, cmd, in, out, params, output, extra);
}

// One run through the effect on a fresh simulated host; its wall time in milliseconds.
double analyseThroughTheEffect(std::size_t& outstanding)
{
    hostsim::Host host;
    host.log().keepCalls(false);
    framework::setAegpPicaBasicP(host.basicSuite());
    framework::aegpPluginIdAtomic = host.pluginId;
    framework::setAeVersion(framework::AEVersion{23, 6, 0, false});
    appkit::setLocalizedHostName("Bench Machine");
    host.preferences().setDiskCache(true, benchFolder().string());

    auto plugin = std::make_shared<AnalysisEffect>();
    auto driver = std::make_shared<framework::EcwPluginDriver>(plugin);
    currentDriver = driver.get();
    hostsim::EffectType& type = host.registerEffect(plugin->matchName(), &entry);
    hostsim::Comp& comp = host.project().addComp("Comp", width, height, {1, 30});
    hostsim::Layer& layer = host.project().addLayer(comp, "Clip");
    layer.duration = {frames, 30};
    layer.frames = [](A_long frame, hostsim::World& world) {
        const std::vector<PF_Pixel8>& source = clip1080().worlds.at(static_cast<std::size_t>(frame));
        for (A_long y = 0; y < height; ++y) {
            std::memcpy(world.row(y), &source[static_cast<std::size_t>(y * width)],
                        static_cast<std::size_t>(width) * sizeof(PF_Pixel8));
        }
    };
    hostsim::EffectInstance& fx = host.applyEffect(layer, type);

    utils::LifetimeDefinition idleCalls;
    AnalysisManager::joinRunsWhenEnded(idleCalls.lifetime());
    framework::idleManager().start(idleCalls.lifetime());

    const auto start = std::chrono::steady_clock::now();
    PF_EventExtra event = host.makeEventExtra({});
    if (host.run(PF_Cmd_EVENT, &fx, nullptr, nullptr, &event) != PF_Err_NONE || !host.lastReturnMessage().empty()) {
        throw std::runtime_error("the analysis did not start: " + host.lastReturnMessage());
    }
    while (AnalysisManager::workerCount() > 0 && std::chrono::steady_clock::now() - start < runLimit) {
        host.tick();
    }
    const double elapsed = millisecondsSince(start);
    if (AnalysisManager::workerCount() > 0) {
        throw std::runtime_error("the run did not end");
    }
    host.tick(); // the controls' refresh posted at the end

    idleCalls.terminate();
    host.closeProject();
    for (const hostsim::ParamDefinition& param : type.params) {
        if (param.def.param_type == PF_Param_ARBITRARY_DATA) {
            utils::disposeStableReference(param.def.u.arb_d.refconPV);
        }
    }
    outstanding = host.ledger().outstanding();
    framework::setAeVersion(std::nullopt);
    framework::setAegpPicaBasicP(nullptr);
    currentDriver = nullptr;
    return elapsed;
}

// The core's client over the frames in memory.
class DirectClient final : public corvane::wn::PrecalcClient {
public:
    corvane::wn::Image loadImage(utils::Frame frame) override
    {
        const std::vector<wn_vec3>& image = clip1080().images.at(static_cast<std::size_t>(frame.frame));
        return corvane::wn::Image(wn_img3f_from_data(width, height, image.data()));
    }
    Status onProgress(float) override { return Status::CONTINUE; }
};

double analyseDirectly()
{
    const auto start = std::chrono::steady_clock::now();
    corvane::wn::caclulatePrecalc(path::toPath((benchFolder() / "direct.precalc").string()), width, height,
                                  utils::Frame{0}, utils::Frame{frames - 1}, std::make_shared<DirectClient>());
    return millisecondsSince(start);
}

void AnalysisThroughTheEffect(benchmark::State& state)
{
    cv::ocl::setUseOpenCL(false);
    // Warning, as a host's start-up leaves it: the Info timing lines of every frame would bury the figures.
    logging::setMinimumSeverity(logging::Severity::Warn);
    std::filesystem::create_directories(benchFolder());
    clip1080();
    double effect = 0.0;
    double direct = 0.0;
    std::size_t outstanding = 0;
    for (auto _ : state) {
        effect += analyseThroughTheEffect(outstanding);
        direct += analyseDirectly();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = effect / runs / frames;
    state.counters["direct_ms_per_frame"] = direct / runs / frames;
    state.counters["ratio_to_direct"] = effect / direct;
    state.counters["ledger_outstanding"] = static_cast<double>(outstanding);
    std::filesystem::remove_all(benchFolder());
    appkit::reset();
}
BENCHMARK(AnalysisThroughTheEffect)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
