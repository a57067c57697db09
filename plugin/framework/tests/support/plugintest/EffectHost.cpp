/*
 * Moves the fixture's work out of line. The constructor stores the simulated host's basic suite,
 * plug-in id and a fixed host version in the framework's globals, and the destructor clears them
 * again. makeDriver must run before any host command, because the static entry point forwards
 * every command through the file-scope driver pointer that makeDriver sets; makeEffect and
 * applyEffect build on it in that order. The helpers turn layer frames into times using the
 * composition's frame duration, and parameter ids into host indices using the driver's parameter
 * table. TearDown requires the host's ledger to end with nothing outstanding and no faults.
 */
#include "plugintest/EffectHost.h"

#include "framework/AegpGlobals.h"
#include "framework/EcwPluginDriver.h"
#include "framework/Main.h"
#include "framework/effect/PFEffect.h"
#include "utils/StableReference.h"

#include <testsupport/HeldFailure.h>

namespace plugintest {

namespace {

// The driver of the fixture alive: the host's entry point of the test effect reaches it.
framework::EcwPluginDriver* current = nullptr;

} // namespace

EffectHostBase::EffectHostBase(ClipSize clipSize) : clipSize_(clipSize)
{
    framework::setAegpPicaBasicP(host.basicSuite());
    framework::aegpPluginIdAtomic = host.pluginId;
    framework::setAeVersion(framework::AEVersion{23, 6, 0, false});
}

EffectHostBase::~EffectHostBase()
{
    // The globals are cleared in the reverse order of the constructor, so a later fixture starts
    // from nothing stored.
    framework::setAeVersion(std::nullopt);
    framework::setAegpPicaBasicP(nullptr);
    // entry dereferences this pointer, so it must not outlive the driver that is destroyed with
    // this fixture.
    current = nullptr;
}

void EffectHostBase::TearDown()
{
    host.closeProject();
    // The refcons of arbitrary-data parameters live as long as the plug-in; this test's end here.
    for (const hostsim::ParamDefinition& param : type ? type->params : std::vector<hostsim::ParamDefinition>{}) {
        // Without a registered type, because makeDriver never ran, the loop runs over an empty
        // list.
        if (param.def.param_type == PF_Param_ARBITRARY_DATA) {
            utils::disposeStableReference(param.def.u.arb_d.refconPV);
        }
    }
    // Every host resource taken during the test must be released by now; the report names whatever
    // is left.
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
    EXPECT_TRUE(host.ledger().faults().empty());
}

void EffectHostBase::makeDriver()
{
    driver = newDriver();
    // entry reaches the driver only through current, so current is set as soon as the driver
    // exists and before the effect type is registered.
    current = driver.get();
    type = &host.registerEffect(testEffect().matchName(), &entry);
}

void EffectHostBase::makeEffect(A_Time frameDuration, A_Time layerStart)
{
    makeDriver();
    comp = &host.project().addComp("Comp", clipSize_.width, clipSize_.height, frameDuration);
    layer = &host.project().addLayer(*comp, "Clip"); // sized as its composition
    // The offset places layer time 0 at layerStart in the composition; layerTime below ignores it
    // and yields layer times.
    layer->offset = layerStart;
}

hostsim::EffectInstance& EffectHostBase::applyEffect(A_Time frameDuration, A_Time layerStart)
{
    makeEffect(frameDuration, layerStart);
    return host.applyEffect(*layer, *type);
}

void EffectHostBase::inEventCommand(hostsim::EffectInstance& fx, EventBlock& slot, const EventBlock& block,
                                    std::optional<A_long> frame)
{
    // The holder keeps a failure of the block inside the command instead of letting it cross the
    // host's entry point; raise rethrows it here once the command has returned.
    testsupport::HeldFailure failure;
    slot = failure.holding(block);
    PF_EventExtra extra = host.makeEventExtra({});
    // Without a frame no time is passed, so the host runs the command at the layer's current time.
    const std::optional<A_Time> time = frame ? std::optional<A_Time>(layerTime(*frame)) : std::nullopt;
    const PF_Err err = host.run(PF_Cmd_EVENT, &fx, nullptr, nullptr, &extra, time);
    // The slot is emptied before raising, so a later event command cannot run this block again.
    slot = nullptr;
    failure.raise();
    ASSERT_EQ(err, PF_Err_NONE) << host.lastReturnMessage();
    ASSERT_EQ(host.lastReturnMessage(), "");
}

void EffectHostBase::onIdleTick(std::function<void()> body)
{
    idleBody_ = std::move(body);
    // The hook is registered once per fixture, with the address of idleBody_ as its refcon, so
    // later calls only swap the body.
    if (!idleRegistered_) {
        ASSERT_EQ(host.suites().registerSuite.AEGP_RegisterIdleHook(host.pluginId, &idle, &idleBody_), A_Err_NONE);
        idleRegistered_ = true;
    }
    host.tick();
    // Emptied after the tick, so later ticks find an empty body and idle skips it.
    idleBody_ = nullptr;
}

PF_Err EffectHostBase::changeParam(hostsim::EffectInstance& fx, const params::ParamId& id, A_long frame)
{
    // The host names the changed parameter by its index, looked up through the driver's table.
    PF_UserChangedParamExtra extra{indexOf(id)};
    return host.run(PF_Cmd_USER_CHANGED_PARAM, &fx, nullptr, nullptr, &extra, layerTime(frame));
}

AEGP_StreamVal2 EffectHostBase::value(double v)
{
    AEGP_StreamVal2 out{};
    out.one_d = v;
    return out;
}

void EffectHostBase::key(hostsim::EffectInstance& fx, const params::ParamId& id, A_long frame, double v)
{
    stream(fx, id).insertKey(layerTime(frame), value(v));
}

std::map<A_long, double> EffectHostBase::keys(hostsim::EffectInstance& fx, const params::ParamId& id)
{
    std::map<A_long, double> out;
    for (const hostsim::Keyframe& k : stream(fx, id).keys) {
        // Key times are divided by the frame duration's value and truncated, which assumes they
        // share its scale; for example, a key at {4, 30} with a duration of {1, 30} maps to frame
        // 4.
        out[static_cast<A_long>(k.time.value / comp->frameDuration.value)] = k.value.one_d;
    }
    return out;
}

std::vector<std::pair<std::string, A_long>> EffectHostBase::streamCalls(const std::set<std::string>& names)
{
    std::map<std::string, A_long> indexOfStream;
    std::vector<std::pair<std::string, A_long>> out;
    for (const hostsim::Call& call : host.log().calls()) {
        if (call.name == "AEGP_GetNewEffectStreamByIndex") {
            // The new stream's result names it, and args[2] holds its parameter index, so later
            // calls on that stream can be mapped back to it.
            indexOfStream[call.result] = std::stoi(call.args[2]);
        } else if (names.count(call.name)) {
            // A call without arguments, or whose first argument names no stream seen so far, is
            // reported with -1.
            const auto found = call.args.empty() ? indexOfStream.end() : indexOfStream.find(call.args[0]);
            out.emplace_back(call.name, found == indexOfStream.end() ? -1 : found->second);
        }
    }
    return out;
}

A_Time EffectHostBase::layerTime(A_long frame) const
{
    // Frame 3 with a duration of {1, 30} gives {3, 30}.
    return {frame * comp->frameDuration.value, comp->frameDuration.scale};
}

A_long EffectHostBase::indexOf(const params::ParamId& id) const
{
    // at throws for an id that the effect does not declare.
    return driver->paramInfoStorage()->byParamId.at(id).index;
}

hostsim::Stream& EffectHostBase::stream(hostsim::EffectInstance& fx, const params::ParamId& id)
{
    return fx.params.at(indexOf(id));
}

std::shared_ptr<framework::EcwPluginDriver> EffectHostBase::plainDriver(std::shared_ptr<framework::EcwPlugin> effect)
{
    return std::make_shared<framework::EcwPluginDriver>(std::move(effect));
}

PF_Err EffectHostBase::entry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output,
                             void* extra)
{
    // Needs makeDriver to have run; before that, current is null.
    return framework::main(*current, cmd, in, out, params, output, extra);
}

A_Err EffectHostBase::idle(AEGP_GlobalRefcon, AEGP_IdleRefcon refcon, A_long*)
{
    // The refcon is the address of idleBody_ that onIdleTick registered.
    auto& body = *static_cast<std::function<void()>*>(refcon);
    if (body) {
        body();
    }
    return A_Err_NONE;
}

} // namespace plugintest
