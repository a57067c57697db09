// A simulated host whose effect entry hands every command to framework::main with a driver over a
// scripted effect "Scripted" on a 640 x 360 composition: the tests choose its layout, events,
// overlay and failure handling.
#pragma once

#include <plugintest/EffectHost.h>
#include <plugintest/ScriptedEffect.h>

namespace frameworktest {

class ScriptedPlugin final : public plugintest::ScriptedEffect {
public:
    ScriptedPlugin() : ScriptedEffect("Scripted") {}
};

class DriverFixture : public plugintest::EffectHost<ScriptedPlugin> {
protected:
    DriverFixture() : EffectHost({640, 360}) {}
};

} // namespace frameworktest
