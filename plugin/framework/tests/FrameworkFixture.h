// A simulated host whose basic suite and plug-in id are stored as start-up stores them, an in-data
// record of a command, and one command lifetime; every test ends with the host's ledger at zero.
#pragma once

#include "framework/AegpGlobals.h"
#include "framework/effect/PFEffect.h"
#include "hostsim/Host.h"
#include "utils/Lifetime.h"

#include <gtest/gtest.h>

#include <memory>

namespace frameworktest {

class FrameworkFixture : public ::testing::Test {
protected:
    FrameworkFixture()
    {
        framework::setAegpPicaBasicP(host.basicSuite());
        framework::aegpPluginIdAtomic = 7;
        inRecord.pica_basicP = host.basicSuite();
        inRecord.current_time = 6;
        inRecord.time_scale = 30;
    }
    ~FrameworkFixture() override { framework::setAegpPicaBasicP(nullptr); }

    void TearDown() override
    {
        effect_.reset();
        if (!lifetime.lifetime().isTerminated()) {
            lifetime.terminate();
        }
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
        EXPECT_TRUE(host.ledger().faults().empty());
    }

    // The effect view of one command over `inRecord`.
    const framework::effect::PFEffect& effect()
    {
        if (!effect_) {
            effect_ = std::make_unique<framework::effect::PFEffect>(
                ae::InData(&inRecord), ae::OutData(&outRecord), noParams,
                std::make_shared<const framework::ecw::EcwParamInfoStorage>(), lifetime.lifetime());
        }
        return *effect_;
    }

    hostsim::Host host;
    PF_InData inRecord{};
    PF_OutData outRecord{};
    ae::DirectParams noParams{nullptr};
    utils::LifetimeDefinition lifetime;

private:
    std::unique_ptr<framework::effect::PFEffect> effect_;
};

} // namespace frameworktest
