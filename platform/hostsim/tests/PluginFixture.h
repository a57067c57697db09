// A simulated host with the test plug-in loaded, a composition with one layer and the test effect
// registered, and the suite calls a plug-in makes to reach an effect's parameter streams.
#pragma once

#include "hostsim/Host.h"
#include "hostsim/Plugin.h"
#include "plugin/TestPluginState.h"
#include "testsupport/BuildTree.h"

#include <gtest/gtest.h>

#include <string>

namespace hosttest {

inline hostsim::Plugin& testPlugin()
{
    static hostsim::Plugin loaded = hostsim::Plugin::load(testsupport::buildTreePath(HOSTSIM_TEST_PLUGIN));
    return loaded;
}

class LoadedPlugin : public ::testing::Test {
protected:
    static hostsim::Plugin& plugin() { return testPlugin(); }

    void SetUp() override
    {
        state = reinterpret_cast<TestPluginState* (*)()>(plugin().symbol("testPluginState"))();
        *state = TestPluginState{};
        comp = &host.project().addComp("Comp", 64, 36, {1, 30});
        layer = &host.project().addLayer(*comp, "Clip");
        type = &host.registerEffect("Test", plugin().effectEntry("TestEffectMain"));
    }

    // Everything the host handed out came back, and the host never failed inside.
    void expectEverythingReturned()
    {
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
        EXPECT_TRUE(host.ledger().faults().empty());
        EXPECT_TRUE(host.log().unimplemented().empty());
        EXPECT_TRUE(host.log().hostFailures().empty());
        EXPECT_EQ(host.arbitraryValuesKept(), 0u);
    }

    // The stream of parameter `index` of `fx`, opened as the plug-in does; close it with closeStream.
    AEGP_StreamRefH openStream(hostsim::EffectInstance& fx, int index)
    {
        AEGP_EffectRefH effect = nullptr;
        AEGP_StreamRefH stream = nullptr;
        EXPECT_EQ(host.suites().pfInterface.AEGP_GetNewEffectForEffect(host.pluginId, fx.ref(), &effect), A_Err_NONE);
        EXPECT_EQ(host.suites().stream.AEGP_GetNewEffectStreamByIndex(host.pluginId, effect, index, &stream),
                  A_Err_NONE);
        EXPECT_EQ(host.suites().effect.AEGP_DisposeEffect(effect), A_Err_NONE);
        return stream;
    }
    void closeStream(AEGP_StreamRefH stream) { EXPECT_EQ(host.suites().stream.AEGP_DisposeStream(stream), A_Err_NONE); }

    // A note of the effect's making with this text.
    PF_Handle note(hostsim::EffectInstance& fx, const std::string& text)
    {
        return host.arbUnflatten(fx, 2, std::string(text.c_str(), text.size() + 1));
    }
    // The text of a note, without its terminating NUL.
    std::string text(hostsim::EffectInstance& fx, PF_Handle value)
    {
        const std::string flat = host.arbFlatten(fx, 2, value);
        return flat.substr(0, flat.find('\0'));
    }
    // The text of the stream's value at a layer time, read and given back as the plug-in does.
    std::string textAt(hostsim::EffectInstance& fx, AEGP_StreamRefH stream, A_Time layerTime)
    {
        AEGP_StreamValue2 value{};
        EXPECT_EQ(host.suites().stream.AEGP_GetNewStreamValue(host.pluginId, stream, AEGP_LTimeMode_LayerTime,
                                                              &layerTime, 0, &value),
                  A_Err_NONE);
        const std::string read = text(fx, value.val.arbH);
        EXPECT_EQ(host.suites().stream.AEGP_DisposeStreamValue(&value), A_Err_NONE);
        return read;
    }

    hostsim::Host host;
    TestPluginState* state = nullptr;
    hostsim::Comp* comp = nullptr;
    hostsim::Layer* layer = nullptr;
    hostsim::EffectType* type = nullptr;
};

} // namespace hosttest
