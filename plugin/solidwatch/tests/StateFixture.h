// The rigid tracker effect's real parameter layout on a 640 x 360 layer of the simulated host (unless a
// fixture names another size), the geometry a plane primitive, the head's face data given by the test.
// Its events run the test's code with the command's effect view and its renders the test's overlay.
// Every test ends with the host's ledger at zero.
#pragma once

#include "GeoEffectFixture.h"

#include "solidwatch/SolidWatchPlugin.h"
#include "solidwatch/state/SolidWatchProvider.h"

#include "corvane/wn/SolidWatch.h"
#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"

#include <plugintest/EffectHost.h>
#include <plugintest/ScriptedEffect.h>

#include <string>

namespace solidwatchtest {

class StateEffectPlugin final : public plugintest::ScriptedEffect {
public:
    StateEffectPlugin() : ScriptedEffect("SolidWatchStateTest") {}
    void ecwLayout(framework::EcwContainer& root) override { real.ecwLayout(root); }

    solidwatch::SolidWatchPlugin real;
};

class StateFixture : public plugintest::EffectHost<StateEffectPlugin> {
protected:
    explicit StateFixture(plugintest::ClipSize size = {640, 360}) : EffectHost(size)
    {
        solidwatch::components::geo::setHeadFaceData(testFaceData({"Eyes", "Neck"}));
    }
    ~StateFixture() override { solidwatch::components::geo::setHeadFaceData({}); }

    void SetUp() override
    {
        fx = &applyEffect();
        stream(*fx, params::SolidWatchParams::GeoManager::get().source).value.one_d =
            static_cast<int>(GeoManager::SourceOption::PRIMITIVE) + 1;
    }

    solidwatch::state::SolidWatchProvider& provider() { return *solidwatch::state::SolidWatchProvider::get(); }

    A_long stateIndex() const { return indexOf(params::SolidWatchParams::get().state); }
    // The text of the "State" stream's static value of `fx`, or of another instance.
    std::string stateText(hostsim::EffectInstance* of = nullptr)
    {
        hostsim::EffectInstance& instance = of ? *of : *fx;
        std::string flat =
            host.arbFlatten(instance, stateIndex(), stream(instance, params::SolidWatchParams::get().state).value.arbH);
        if (!flat.empty() && flat.back() == '\0') {
            flat.pop_back();
        }
        return flat;
    }
    // Gives the "State" stream a value unflattened from `text`, as a project read from disk does.
    void setStateText(const std::string& text)
    {
        host.setArbitraryValue(*fx, stateIndex(), host.arbUnflatten(*fx, stateIndex(), text + '\0'));
    }
    std::map<A_long, double> userKeyframes() { return keys(*fx, params::KeyframeParameters::get().keyframe); }
    double scaleValue() { return stream(*fx, params::GeoManagerParameters::get().scale).value.one_d; }

    // The keyframe frames and scale of the tracker the effect restores now.
    struct Restored {
        std::vector<int> keyframes;
        float scale = 0;
        std::uint64_t pins = 0;
    };
    Restored restored()
    {
        Restored out;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            provider().useTracker(effect, [&](corvane::wn::Tracker& tracker) {
                for (const utils::Frame frame : tracker.keyframes()) {
                    out.keyframes.push_back(frame.frame);
                }
                out.scale = tracker.scale().value;
                out.pins = tracker.pinsCount();
                return 0;
            });
        });
        return out;
    }

    hostsim::EffectInstance* fx = nullptr;
};

// A pose 5 units in front of the camera.
inline const math::Mat4F inFront = math::Mat4F::fromRowMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -5, 0, 0, 0, 1);

} // namespace solidwatchtest
