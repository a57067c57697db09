// A small effect on the simulated host: its Params Setup declares the tree a test gives it, its
// arbitrary-data command is answered by the parameters' handlers, and User Changed Param and
// Completely General run the test's code with the command's records. Every test ends with the host's
// ledger at zero.
#pragma once

#include "framework/EcwElements.h"
#include "framework/ecw/ParamInfoStorage.h"
#include "framework/ecw/ParamsSetup.h"
#include "framework/ecw/Tree.h"

#include "TestCommand.h"

#include "ae/InData.h"
#include "ae/Params.h"
#include "ae/arbitrary/HandleArbitrary.h"
#include "hostsim/Host.h"
#include "utils/Lifetime.h"
#include "utils/StableReference.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace frameworktest {

// An arbitrary-data value of the test effect: a shared object, so readers see the live value.
struct Thing {
    int n = 0;
};
using ThingRef = std::shared_ptr<Thing>;

class ThingHandler final : public ae::arbitrary::IArbitraryParamHandler<ThingRef> {
public:
    ThingRef clone(const ThingRef& v) override { return v ? std::make_shared<Thing>(*v) : nullptr; }
    ae::arbitrary::Order compare(const ThingRef& a, const ThingRef& b) override
    {
        return (a ? a->n : -1) == (b ? b->n : -1) ? ae::arbitrary::Order::Equal : ae::arbitrary::Order::NotEqual;
    }
    ThingRef deserialize(std::string_view text) override
    {
        return std::make_shared<Thing>(Thing{std::stoi(std::string(text))});
    }
    void dispose(const ThingRef&) override { ++disposed; }
    std::uint32_t flatSize(const ThingRef& v) override { return static_cast<std::uint32_t>(serialize(v).size() + 1); }
    ThingRef interpolate(const ThingRef& a, const ThingRef&, double) override { return clone(a); }
    ThingRef newValue() override { return std::make_shared<Thing>(Thing{newValueN}); }
    std::string serialize(const ThingRef& v) override { return std::to_string(v ? v->n : -1); }

    int newValueN = 5;
    int disposed = 0;
};

struct TestEffect {
    inline static std::shared_ptr<framework::EcwRoot> root;
    inline static std::function<void(const ae::InData&, ae::Params&, const utils::Lifetime&)> onCommand;
    inline static std::exception_ptr lastFailure;

    static PF_Err main(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef*, void* extra)
    {
        return runTestCommand(lastFailure, [&](const utils::Lifetime& command) {
            const ae::InData inData(in);
            switch (cmd) {
            case PF_Cmd_PARAMS_SETUP:
                framework::ecw::setupParameters(*root, inData);
                out->num_params = framework::ecw::collectContext(*root).count;
                break;
            case PF_Cmd_ARBITRARY_CALLBACK:
                ae::arbitrary::handleArbitrary(inData, static_cast<PF_ArbParamsExtra*>(extra), command);
                break;
            case PF_Cmd_USER_CHANGED_PARAM:
            case PF_Cmd_COMPLETELY_GENERAL:
                if (onCommand) {
                    ae::DirectParams direct(params);
                    onCommand(inData, direct, command);
                }
                break;
            default:
                break;
            }
        });
    }
};

class EffectFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        hostComp = &host.project().addComp("Comp", 640, 360, {1, 30});
        hostLayer = &host.project().addLayer(*hostComp, "Clip");
        type = &host.registerEffect("Test", &TestEffect::main);
    }

    void TearDown() override
    {
        if (!lifetime.lifetime().isTerminated()) {
            lifetime.terminate();
        }
        host.closeProject();
        // The refcons of arbitrary-data parameters live as long as the plug-in; this one ends here.
        for (const hostsim::ParamDefinition& param : type->params) {
            if (param.def.param_type == PF_Param_ARBITRARY_DATA) {
                utils::disposeStableReference(param.def.u.arb_d.refconPV);
            }
        }
        TestEffect::root.reset();
        TestEffect::onCommand = nullptr;
        TestEffect::lastFailure = nullptr;
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
        EXPECT_TRUE(host.ledger().faults().empty());
    }

    // Global and Params Setup of the effect with this layout.
    void declare(const std::function<void(framework::EcwContainer&)>& layout)
    {
        TestEffect::root = framework::ecw::buildRoot(layout);
        host.setUpType(*type);
    }

    // The definition the effect declared at a host index (0 is the host's input layer).
    const PF_ParamDef& def(std::size_t index) const { return type->params.at(index).def; }
    const std::string& name(std::size_t index) const { return type->params.at(index).name; }
    std::size_t declared() const { return type->params.size(); }

    hostsim::Host host;
    hostsim::Comp* hostComp = nullptr;
    hostsim::Layer* hostLayer = nullptr;
    hostsim::EffectType* type = nullptr;
    utils::LifetimeDefinition lifetime;
};

} // namespace frameworktest
