// The surface-mask tool on the simulated host: the test effect with the appearance and surface-mask
// controls, every custom-UI event routed to the tool, and the test provider's real tracker over a
// unit cube 5 units in front of a 1000 px camera on 1920 x 1080 frames (one side facing the camera).
// The composition window shows the layer shifted by a translation, so screen distances are layer
// distances.
#pragma once

#include "ComponentsHost.h"
#include "TestProviders.h"

#include "components/AppearanceManager.h"
#include "components/EventContext.h"
#include "components/masks/SurfaceMaskManager.h"
#include "components/masks/SurfaceMaskProperties.h"

#include "appkit/AppKit.h"
#include "corvane/wn/FacesSet.h"
#include "corvane/wn_values.h"
#include "params/EffectParameters.h"
#include "utils/ObjectHandles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace surface_mask_test {

using components::masks::SurfaceMaskManager;

inline const math::Mat4F CUBE_IN_FRONT =
    math::Mat4F::fromColumnMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1);
// Where the window shows the layer's origin.
inline constexpr A_long shiftX = 120;
inline constexpr A_long shiftY = -40;
// The screen point of the image centre: the middle of the cube's facing side.
inline constexpr PF_Point onModel{960 + shiftX, 540 + shiftY};

// A face set of the core over the flat face ids, owned by `lifetime`.
inline corvane::wn::FacesSet facesSetOf(const std::set<std::int32_t>& faces, const utils::Lifetime& lifetime)
{
    return *corvane::wn::FacesSet::create(
        [&] {
            wn_hash_set_size_t* set = wn_hash_set_size_t_new();
            for (const std::int32_t face : faces) {
                const auto id = static_cast<std::size_t>(face);
                wn_hash_set_size_t_add(set, &id);
            }
            return set;
        },
        lifetime);
}

inline const params::SurfaceMaskParameters& maskIds()
{
    return params::SurfaceMaskParameters::get();
}

class SurfaceMaskFixture : public components_test::ComponentsHost {
protected:
    SurfaceMaskFixture()
    {
        storage->defaultModel = CUBE_IN_FRONT;
        provider->storage = storage;
        plugin->provider = provider;
        plugin->layout = [this](framework::EcwContainer& root) {
            framework::topic(root, params::AppearanceParameters::get().appearance,
                             [](framework::EcwTopic& topic) { components::AppearanceManager::get().layout(topic); });
            framework::topic(root, maskIds().root,
                             [this](framework::EcwTopic& topic) { SurfaceMaskManager::get().layout(topic, tools); });
        };
        plugin->routing = [this](framework::effect::PFEffect& effect, PF_EventExtra& event) {
            SurfaceMaskManager::get().event(effect, event, *tools);
        };
        handlesBefore_ = utils::liveObjectHandles();
    }

    void SetUp() override { fx = &applyEffect(); }

    void TearDown() override
    {
        // The stroke a test left stored ends here, as a new click would end it.
        if (fx) {
            inCommand(*fx, [](framework::effect::PFEffect& effect) {
                components::masks::surfaceMaskProperties(effect).setContext(nullptr);
            });
        }
        appkit::setApplicationState({});
        ComponentsHost::TearDown();
        EXPECT_EQ(utils::liveObjectHandles(), handlesBefore_) << "a stroke was left over";
    }

    // The event of `setup` (its window shift set here) sent to the tool; the record as the tool left
    // it. The command's failure is kept in `lastErr`.
    PF_EventExtra send(hostsim::Host::EventSetup setup, A_long frame = 0)
    {
        setup.layerToComp.tx = shiftX;
        setup.layerToComp.ty = shiftY;
        PF_EventExtra extra = host.makeEventExtra(setup);
        lastErr = host.run(PF_Cmd_EVENT, fx, nullptr, nullptr, &extra, layerTime(frame));
        return extra;
    }
    static hostsim::Host::EventSetup at(PF_EventType type, PF_Point screen, PF_Modifiers modifiers = 0,
                                        bool lastTime = false)
    {
        hostsim::Host::EventSetup setup = hostsim::Host::EventSetup::ofType(type);
        setup.screenPoint = screen;
        setup.modifiers = modifiers;
        setup.lastTime = lastTime;
        return setup;
    }
    // The application's current event, which tells the mouse buttons.
    static void currentEvent(appkit::EventType type) { appkit::setApplicationState({true, true, appkit::Event{type, 0}}); }

    void setContext(const components::EventContext& context)
    {
        inCommand(*fx, [&](framework::effect::PFEffect& effect) { components::eventContext(effect, context); });
    }
    components::EventContext context()
    {
        components::EventContext out;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) { out = components::eventContext(effect); });
        return out;
    }
    // Runs `block` on the instance's tool record inside a command.
    template <class F>
    auto onRecord(F&& block)
    {
        std::optional<std::invoke_result_t<F&, const components::masks::SurfaceMaskProperties&>> out;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            out.emplace(block(components::masks::surfaceMaskProperties(effect)));
        });
        return *out;
    }
    // Presses a control; returns the command's out flags.
    A_long press(const params::ParamId& id)
    {
        EXPECT_EQ(changeParam(*fx, id, 0), PF_Err_NONE) << host.lastReturnMessage();
        return host.lastOutData().out_flags;
    }
    bool hidden(const params::ParamId& id) { return stream(*fx, id).hidden; }

    // Whether the last command reported a failure to the user.
    bool failed() const { return lastErr != PF_Err_NONE || !host.lastReturnMessage().empty(); }

    std::shared_ptr<binding_test::RecordingStorage> storage = std::make_shared<binding_test::RecordingStorage>();
    std::shared_ptr<components_test::TestProvider> provider = std::make_shared<components_test::TestProvider>();
    // The provider the controls and the events use: the test provider unless a test sets another first.
    std::shared_ptr<components::TrackerProvider> tools = provider;
    hostsim::EffectInstance* fx = nullptr;
    PF_Err lastErr = PF_Err_NONE;

private:
    std::size_t handlesBefore_ = 0;
};

inline bool handled(const PF_EventExtra& event)
{
    return (event.evt_out_flags & PF_EO_HANDLED_EVENT) != 0;
}
inline bool updatesNow(const PF_EventExtra& event)
{
    return (event.evt_out_flags & PF_EO_UPDATE_NOW) != 0;
}

} // namespace surface_mask_test
