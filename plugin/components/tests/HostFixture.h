// A simulated host whose basic suite, plug-in id and version are stored as start-up stores them, an
// effect driven by the framework's command dispatch whose controls hold the 2-D mask group, and a
// capture of the plug-in's log. Every test ends with the host's ledger at zero.
#pragma once

#include "components/MasksManager.h"

#include "framework/AegpGlobals.h"
#include "framework/EcwPlugin.h"
#include "framework/EcwPluginDriver.h"
#include "framework/Main.h"
#include "framework/effect/PFEffect.h"
#include "hostsim/Host.h"
#include "log/SinkWriter.h"
#include "params/SolidWatchParams.h"
#include "utils/StableReference.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace componentstest {

// Log lines as "LEVEL|tag|message".
class LogCapture {
public:
    LogCapture()
    {
        logging::setSink([this](logging::LogLevel level, std::string_view tag, std::string_view message,
                                const std::exception_ptr& failure) {
            std::string text(message);
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& e) {
                    text += e.what();
                } catch (...) {}
            }
            std::lock_guard lock(mutex_);
            lines_.push_back(std::string(logging::toString(level)) + "|" + std::string(tag) + "|" + text);
        });
    }
    ~LogCapture() { logging::setWriters({logging::defaultWriter()}); }

    std::vector<std::string> linesAt(const std::string& level) const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (const auto& line : lines_) {
            if (line.rfind(level + "|", 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// An effect whose controls are the 2-D mask group, in its own topic, and whose events run the test's
// code inside the command.
class MaskedEffect final : public framework::EcwPlugin {
public:
    std::function<void(framework::effect::PFEffect&)> onEvent;

    std::string name() const override { return "Masked"; }
    std::string description() const override { return "Corvane Masked"; }
    std::string matchName() const override { return "Masked"; }
    ae::Version version() const override { return ae::Version{2023, 3, 0, ae::Stage::RELEASE, 0}; }
    std::string about() const override { return "Masked"; }
    void ecwLayout(framework::EcwContainer& root) override
    {
        framework::topic(root, params::SolidWatchParams::Masks::get().root,
                         [](framework::EcwTopic& topic) { components::MasksManager::get().layout(topic); });
    }
    void event(framework::effect::PFEffect& effect, PF_EventExtra&) override
    {
        if (onEvent) {
            onEvent(effect);
        }
    }
    PF_EffectWorld* drawOverlay(const utils::Lifetime&, framework::effect::PFEffect&) override { return nullptr; }
};

class HostFixture : public ::testing::Test {
protected:
    HostFixture()
    {
        framework::setAegpPicaBasicP(host.basicSuite());
        framework::aegpPluginIdAtomic = host.pluginId;
        framework::setAeVersion(framework::AEVersion{23, 6, 0, false});
    }
    ~HostFixture() override
    {
        framework::setAeVersion(std::nullopt);
        framework::setAegpPicaBasicP(nullptr);
        current = nullptr;
    }

    void TearDown() override
    {
        host.closeProject();
        // The refcons of arbitrary-data parameters live as long as the plug-in; this one ends here.
        for (const hostsim::ParamDefinition& param : type ? type->params : std::vector<hostsim::ParamDefinition>{}) {
            if (param.def.param_type == PF_Param_ARBITRARY_DATA) {
                utils::disposeStableReference(param.def.u.arb_d.refconPV);
            }
        }
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
        EXPECT_TRUE(host.ledger().faults().empty());
    }

    // The effect type over the framework's dispatch, a 1920 x 1080 composition at 30 frames a second
    // and its layer "Clip" of that size.
    void makeEffect()
    {
        driver = std::make_shared<framework::EcwPluginDriver>(plugin);
        current = driver.get();
        comp = &host.project().addComp("Comp", 1920, 1080, {1, 30});
        layer = &host.project().addLayer(*comp, "Clip");
        layer->width = 1920;
        layer->height = 1080;
        type = &host.registerEffect("Masked", &entry);
    }

    // Runs `body` inside an event command of the instance.
    void inCommand(hostsim::EffectInstance& fx, std::function<void(framework::effect::PFEffect&)> body)
    {
        plugin->onEvent = std::move(body);
        PF_EventExtra extra = host.makeEventExtra({});
        const PF_Err err = host.run(PF_Cmd_EVENT, &fx, nullptr, nullptr, &extra);
        plugin->onEvent = nullptr;
        ASSERT_EQ(err, PF_Err_NONE) << host.lastReturnMessage();
        ASSERT_EQ(host.lastReturnMessage(), "");
    }

    // Runs `body` on the host's next idle tick, outside any command.
    void onIdleTick(std::function<void()> body)
    {
        idleBody_ = std::move(body);
        if (!idleRegistered_) {
            ASSERT_EQ(host.suites().registerSuite.AEGP_RegisterIdleHook(host.pluginId, &idle, &idleBody_), A_Err_NONE);
            idleRegistered_ = true;
        }
        host.tick();
        idleBody_ = nullptr;
    }

    // The host index of a control of the effect.
    std::int32_t indexOf(const params::ParamId& id) const { return driver->paramInfoStorage()->byParamId.at(id).index; }

    hostsim::Host host;
    LogCapture log;
    std::shared_ptr<MaskedEffect> plugin = std::make_shared<MaskedEffect>();
    std::shared_ptr<framework::EcwPluginDriver> driver;
    hostsim::Comp* comp = nullptr;
    hostsim::Layer* layer = nullptr;
    hostsim::EffectType* type = nullptr;

private:
    static PF_Err entry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output,
                        void* extra)
    {
        return framework::main(*current, cmd, in, out, params, output, extra);
    }

    static A_Err idle(AEGP_GlobalRefcon, AEGP_IdleRefcon refcon, A_long*)
    {
        auto& body = *static_cast<std::function<void()>*>(refcon);
        if (body) {
            body();
        }
        return A_Err_NONE;
    }

    inline static framework::EcwPluginDriver* current = nullptr;
    std::function<void()> idleBody_;
    bool idleRegistered_ = false;
};

} // namespace componentstest
