// End to end: a tiny plug-in loaded with dlopen, started, applied to a layer and driven through the
// commands, with its host objects all returned at the end.
#include "PluginFixture.h"

#include <cstring>
#include <stdexcept>

namespace {

using hostsim::Host;
using hosttest::LoadedPlugin;

TEST_F(LoadedPlugin, GeneralEntryRegistersHooksAndAsksTheScriptEngine)
{
    // The general entry asks the host's script engine for "app.version" and stores the answer in
    // the plug-in state; the host records each script it was given.
    EXPECT_EQ(host.startGeneral(plugin().generalEntry()), A_Err_NONE);
    EXPECT_STREQ(state->appVersion, "17.0x28");
    EXPECT_EQ(state->pluginId, host.pluginId);
    ASSERT_EQ(host.scripts().scripts().size(), 1u);
    EXPECT_EQ(host.scripts().scripts()[0], "app.version");
    EXPECT_EQ(host.debugLog, std::vector<std::string>{"[Test]||started"});

    // Each tick runs the registered idle hook once, so two ticks give 2.
    host.tick();
    host.tick();
    EXPECT_EQ(state->idleTicks, 2);
    // shutdown runs the death hooks once, and later ticks stop calling the idle hook.
    host.shutdown();
    EXPECT_EQ(state->deaths, 1);
    host.tick();
    EXPECT_EQ(state->idleTicks, 2) << "no idle hook runs after the death hooks";
    expectEverythingReturned();
}

TEST_F(LoadedPlugin, TickUntilTicksOnlyWhileTheConditionDoesNotHold)
{
    ASSERT_EQ(host.startGeneral(plugin().generalEntry()), A_Err_NONE);
    // The condition is checked before each tick. Starting from 0, three ticks reach 3. The
    // always-true call then ticks nothing, and the always-false call stops at its limit of 5 and
    // returns false, so 3 + 5 = 8.
    EXPECT_TRUE(host.tickUntil([&] { return state->idleTicks == 3; }));
    EXPECT_EQ(state->idleTicks, 3);
    EXPECT_TRUE(host.tickUntil([] { return true; }));
    EXPECT_EQ(state->idleTicks, 3) << "no tick once it holds";
    EXPECT_FALSE(host.tickUntil([] { return false; }, 5));
    EXPECT_EQ(state->idleTicks, 8);
    host.shutdown();
    expectEverythingReturned();
}

TEST_F(LoadedPlugin, ApplyingAnEffectRunsSetupAndDeclaresStreams)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    EXPECT_EQ(type->outFlags, 0x06008442);
    EXPECT_EQ(type->version, 0x10001u);
    ASSERT_EQ(type->params.size(), 3u);
    EXPECT_EQ(type->params[0].def.param_type, PF_Param_LAYER);
    EXPECT_EQ(type->params[1].name, "Amount");
    EXPECT_EQ(type->params[2].def.param_type, PF_Param_ARBITRARY_DATA);
    ASSERT_EQ(fx.params.size(), 3u);
    // Both values come from the plug-in's setup: the slider defaults to 0.5, and the arbitrary
    // value was made by its New callback.
    EXPECT_DOUBLE_EQ(fx.params[1].value.one_d, 0.5);
    EXPECT_NE(fx.params[2].value.arbH, nullptr) << "arbitrary values start from New";
    EXPECT_NE(fx.sequenceData, nullptr);

    // Closing the project removes the layer's effects; expectEverythingReturned then checks that
    // their handles and sequence data came back.
    host.closeProject();
    EXPECT_EQ(layer->effects.size(), 0u);
    expectEverythingReturned();
}

TEST_F(LoadedPlugin, InDataCarriesTimesOfTheLayerOnTheCompFrameDuration)
{
    // Worked numbers: the comp is at 100100/30000, and minus the 1001/30000 layer offset that
    // gives a current_time of 99099 on scale 30000. time_step is the frame duration's 1001.
    comp->frameDuration = {1001, 30000};
    comp->item->currentTime = {100100, 30000};
    layer->offset = {1001, 30000}; // the layer starts one frame into the comp
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    const PF_InData in = host.makeInData(&fx, nullptr, std::nullopt);
    EXPECT_EQ(in.appl_id, HOSTSDK_FOURCC('F', 'X', 'T', 'C'));
    EXPECT_EQ(in.time_scale, 30000u);
    EXPECT_EQ(in.time_step, 1001);
    EXPECT_EQ(in.current_time, 99099) << "layer time, not comp time";
    EXPECT_EQ(in.pica_basicP, host.basicSuite());
    host.closeProject();
}

TEST_F(LoadedPlugin, ChangedParametersAreWrittenBackToTheirStreams)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    // The plug-in sets parameter 1 to 1.0 on this command, and the host writes that back into
    // fx.params.
    EXPECT_EQ(host.run(PF_Cmd_USER_CHANGED_PARAM, &fx), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(fx.params[1].value.one_d, 1.0);
    host.closeProject();
    expectEverythingReturned();
}

TEST_F(LoadedPlugin, CheckoutFillsAZeroedRecordFromTheStreamAtThatTime)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    AEGP_StreamVal2 early{}, late{};
    early.one_d = 2.0;
    late.one_d = 4.0;
    // The keys are 2 at 0/30 and 4 at 10/30, so checking out at 5/30 interpolates to 3.
    fx.params[1].insertKey({0, 30}, early);
    fx.params[1].insertKey({10, 30}, late);
    PF_InData in = host.makeInData(&fx, nullptr, A_Time{5, 30});
    PF_ParamDef def{};
    ASSERT_EQ(in.inter.checkout_param(in.effect_ref, 1, in.current_time, in.time_step, in.time_scale, &def),
              PF_Err_NONE);
    EXPECT_DOUBLE_EQ(def.u.fs_d.value, 3.0);
    EXPECT_EQ(def.param_type, PF_Param_FLOAT_SLIDER);
    // The checkout stays in the ledger until checkin_param returns it.
    EXPECT_EQ(host.ledger().outstanding("param checkout"), 1u);
    EXPECT_EQ(host.log().calls("checkout_param").back().args.back(), "true") << "the record arrived all zero";
    EXPECT_EQ(in.inter.checkin_param(in.effect_ref, &def), PF_Err_NONE);
    EXPECT_EQ(in.inter.checkin_param(in.effect_ref, &def), PF_Err_BAD_CALLBACK_PARAM) << "a second check-in is refused";
    host.closeProject();
}

// A generic call made from inside the block of another generic call.
struct Reentry {
    // depth counts the generic calls now active, deepest keeps its maximum, and innerTime holds
    // the inner call's current_time, staying -1 until that call runs.
    Host* host;
    AEGP_EffectRefH effect;
    int depth = 0;
    int deepest = 0;
    A_long innerTime = -1;
};

// At depth 1 it issues a second generic call at 12/30 with itself as the block. At depth 2 it only
// records the time, so the nesting stops at two levels.
void reenter(void* context, PF_InData* in, PF_OutData*, PF_ParamDef** params)
{
    auto* r = static_cast<Reentry*>(context);
    ++r->depth;
    r->deepest = std::max(r->deepest, r->depth);
    ASSERT_NE(params, nullptr);
    if (r->depth == 1) {
        TestGenericBlock inner{reenter, r};
        const A_Time t{12, 30};
        EXPECT_EQ(r->host->suites().effect.AEGP_EffectCallGeneric(r->host->pluginId, r->effect, &t,
                                                                  PF_Cmd_COMPLETELY_GENERAL, &inner),
                  A_Err_NONE);
    } else
        r->innerTime = in->current_time;
    --r->depth;
}

TEST_F(LoadedPlugin, GenericCallsRunTheBlockBeforeReturningEvenWhenNested)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    PF_InData in = host.makeInData(&fx, nullptr, std::nullopt);
    AEGP_EffectRefH effect = nullptr;
    ASSERT_EQ(host.suites().pfInterface.AEGP_GetNewEffectForEffect(host.pluginId, in.effect_ref, &effect), A_Err_NONE);
    Reentry r{&host, effect};
    TestGenericBlock outer{reenter, &r};
    const A_Time now{0, 30};
    EXPECT_EQ(
        host.suites().effect.AEGP_EffectCallGeneric(host.pluginId, effect, &now, PF_Cmd_COMPLETELY_GENERAL, &outer),
        A_Err_NONE);
    // A deepest of 2 shows the inner block ran inside the outer one, before the outer call
    // returned.
    EXPECT_EQ(r.deepest, 2);
    EXPECT_EQ(r.innerTime, 12) << "the given time reaches the inner command";
    host.suites().effect.AEGP_DisposeEffect(effect);
    host.closeProject();
    expectEverythingReturned();
}

TEST_F(LoadedPlugin, SmartRenderRunsOnAnotherThreadWithItsCheckouts)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    // smartRender runs pre-render and render on another thread and reports which frames the effect
    // checked out.
    Host::RenderResult result = host.smartRender(fx, A_Time{3, 30});
    EXPECT_EQ(result.preRenderErr, PF_Err_NONE);
    EXPECT_EQ(result.renderErr, PF_Err_NONE);
    EXPECT_NE(result.thread, std::this_thread::get_id());
    EXPECT_EQ(state->renderThread, result.thread);
    EXPECT_EQ(result.checkedOutFrames, std::vector<A_long>{3});
    ASSERT_NE(result.output, nullptr);
    // The gradient has red growing to the right; the effect swapped red into blue.
    EXPECT_EQ(result.output->pixel8(63, 0).blue, 255);
    // Worked value: 3/100 of 255 is 7.65, which gives 8 once rounded, and the effect's swap puts
    // it in red.
    EXPECT_EQ(result.output->pixel8(63, 0).red, 8) << "blue of frame 3 is 3/100";
    host.closeProject();
    expectEverythingReturned();
}

TEST_F(LoadedPlugin, RendersOverlapCommandsOnTheMainThread)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    Host::RenderJob render = host.startSmartRender(fx, A_Time{3, 30});
    // This blocks until the render is underway, so the commands below overlap with it.
    render.waitUntilRendering();
    // The main thread goes on sending commands while the render runs.
    EXPECT_EQ(host.run(PF_Cmd_USER_CHANGED_PARAM, &fx), PF_Err_NONE);
    EXPECT_EQ(host.event(fx, Host::EventSetup{}), PF_Err_NONE);
    const Host::RenderResult result = render.wait();
    EXPECT_EQ(result.renderErr, PF_Err_NONE);
    EXPECT_EQ(result.checkedOutFrames, std::vector<A_long>{3});
    // The parameter change made on the main thread during the render still landed.
    EXPECT_DOUBLE_EQ(fx.params[1].value.one_d, 1.0);
    host.closeProject();
    expectEverythingReturned();
}

TEST_F(LoadedPlugin, FailuresInsideCommandsEndAsErrorCodes)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    // The plug-in throws from render, and the host turns that into PF_Err_INTERNAL_STRUCT_DAMAGED
    // instead of letting the exception escape.
    state->throwInRender = true;
    const Host::RenderResult result = host.smartRender(fx);
    EXPECT_EQ(result.renderErr, PF_Err_INTERNAL_STRUCT_DAMAGED) << "not the end of the process";

    AEGP_EffectRefH effect = nullptr;
    host.suites().pfInterface.AEGP_GetNewEffectForEffect(host.pluginId, fx.ref(), &effect);
    TestGenericBlock throwing{[](void*, PF_InData*, PF_OutData*, PF_ParamDef**) { throw std::runtime_error("no"); },
                              nullptr};
    // A scale of 0 leaves the host no way to convert the time, so that call fails with
    // A_Err_GENERIC.
    const A_Time t{0, 30}, noScale{3, 0};
    EXPECT_EQ(
        host.suites().effect.AEGP_EffectCallGeneric(host.pluginId, effect, &t, PF_Cmd_COMPLETELY_GENERAL, &throwing),
        A_Err_GENERIC);
    TestGenericBlock nothing{[](void*, PF_InData*, PF_OutData*, PF_ParamDef**) {}, nullptr};
    EXPECT_EQ(host.suites().effect.AEGP_EffectCallGeneric(host.pluginId, effect, &noScale, PF_Cmd_COMPLETELY_GENERAL,
                                                          &nothing),
              A_Err_GENERIC)
        << "a time the host can't turn into the command's time";
    // Three host failures are logged: the render throw, the block throw and the time with no
    // scale. For that reason this test checks only the ledger, not expectEverythingReturned.
    EXPECT_EQ(host.log().hostFailures().size(), 3u);
    host.suites().effect.AEGP_DisposeEffect(effect);
    host.closeProject();
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST_F(LoadedPlugin, DrawEventsRecordDrawbotCallsAndReturnEveryObject)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    // Clearing the log leaves only the calls made during this event.
    host.log().clear();
    EXPECT_EQ(host.event(fx, Host::EventSetup{}), PF_Err_NONE);
    EXPECT_EQ(host.lastEvent().evt_out_flags, PF_EO_HANDLED_EVENT);
    const auto paint = host.log().calls("PaintRect");
    ASSERT_EQ(paint.size(), 1u);
    EXPECT_EQ(paint[0].args[1], "rgba(1, 0, 0, 1)");
    EXPECT_EQ(paint[0].args[2], "rect(0, 238.3, 1000, 23.4)");
    // Keeping just the drawing-object calls shows that the brush is released before the flush.
    std::vector<std::string> order;
    for (const auto& name : host.log().names())
        if (name == "GetSurface" || name == "GetSupplier" || name == "NewBrush" || name == "ReleaseObject" ||
            name == "Flush")
            order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"GetSurface", "GetSupplier", "NewBrush", "ReleaseObject", "Flush"}));
    // Each logged call's result names the object it made, so the release can be matched to the
    // brush by name.
    EXPECT_EQ(host.log().calls("ReleaseObject")[0].args[0], host.log().calls("NewBrush")[0].result)
        << "the call log names the object each call made";
    host.closeProject();
    expectEverythingReturned();

    DRAWBOT_DrawRef afterwards = nullptr;
    // The event's context is asked for only after closeProject and expectEverythingReturned; it is
    // refused and counted as the ledger's one fault.
    EXPECT_EQ(host.suites().customUI.PF_GetDrawingReference(host.lastEvent().contextH, &afterwards),
              PF_Err_BAD_CALLBACK_PARAM)
        << "the event is over";
    EXPECT_EQ(host.ledger().faults().size(), 1u);
}

TEST_F(LoadedPlugin, ClickEventsConvertThroughTheConfiguredAffineMap)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    Host::EventSetup click;
    click.type = PF_Event_DO_CLICK;
    click.screenPoint = {10, 20};
    // Worked click: x is 2·10 + 5 = 25 and y is 2·20 − 1 = 39. The state stores these as 16.16
    // fixed point, hence the shift by 16.
    click.layerToComp = Host::Affine{2, 0, 0, 2, 5, -1};
    EXPECT_EQ(host.event(fx, click), PF_Err_NONE);
    EXPECT_EQ(state->clickInComp.x, 25 << 16);
    EXPECT_EQ(state->clickInComp.y, 39 << 16);
    host.closeProject();
}

// Every command of the dispatch table reaches the effect through the one generic run().
TEST_F(LoadedPlugin, EveryEffectCommandCanBeSent)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    TestGenericBlock nothing{[](void*, PF_InData*, PF_OutData*, PF_ParamDef**) {}, nullptr};
    // This extra asks the plug-in for the flat size of parameter 2's arbitrary value, which it
    // writes through flat_data_sizePLu; the expected size is 4.
    PF_ArbParamsExtra flatSize{};
    A_u_long size = 0;
    flatSize.which_function = PF_Arbitrary_FLAT_SIZE_FUNC;
    flatSize.u.flat_size_func_params.arbH = fx.params[2].value.arbH;
    flatSize.u.flat_size_func_params.flat_data_sizePLu = &size;
    Host::EventSetup idle;
    idle.type = PF_Event_IDLE;
    // Each command is sent with its extra and the error it should return. Render with no params or
    // output is expected to be refused.
    const struct {
        PF_Cmd cmd;
        void* extra;
        PF_Err expected;
    } commands[] = {{PF_Cmd_ABOUT, nullptr, 0},
                    {PF_Cmd_SEQUENCE_RESETUP, nullptr, 0},
                    {PF_Cmd_SEQUENCE_FLATTEN, nullptr, 0},
                    {PF_Cmd_RENDER, nullptr, PF_Err_BAD_CALLBACK_PARAM},
                    {PF_Cmd_USER_CHANGED_PARAM, nullptr, 0},
                    {PF_Cmd_UPDATE_PARAMS_UI, nullptr, 0},
                    {PF_Cmd_COMPLETELY_GENERAL, &nothing, 0},
                    {PF_Cmd_ARBITRARY_CALLBACK, &flatSize, 0},
                    {PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, nullptr, 0}};
    for (const auto& c : commands)
        EXPECT_EQ(host.run(c.cmd, &fx, nullptr, nullptr, c.extra), c.expected) << "command " << c.cmd;
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(host.lastFlattenedSequenceData(), "sequence-data-01");
    EXPECT_EQ(host.event(fx, idle), PF_Err_NONE);
    EXPECT_EQ(host.smartRender(fx).renderErr, PF_Err_NONE); // commands 23 and 24
    // This snapshots the shown messages before ABOUT, so the only addition afterwards is the about
    // text.
    std::vector<std::string> shown = host.shownMessages();
    EXPECT_EQ(host.run(PF_Cmd_ABOUT, &fx), PF_Err_NONE);
    EXPECT_EQ(host.lastReturnMessage(), "Test effect");
    // A later command hides the message from lastReturnMessage; the user saw it all the same.
    EXPECT_EQ(host.event(fx, idle), PF_Err_NONE);
    // The later idle event clears lastReturnMessage, but shownMessages keeps the text.
    EXPECT_EQ(host.lastReturnMessage(), "");
    shown.push_back("Test effect");
    EXPECT_EQ(host.shownMessages(), shown);
    host.closeProject(); // 8 and 3; 1, 4 and 5 ran when the effect was applied
    expectEverythingReturned();
}

// A generic call made by the plug-in's idle hook, outside any command.
struct IdleCall {
    Host* host;
    hostsim::EffectInstance* fx;
    // blocks counts how many times the generic block ran.
    int blocks = 0;
};

// As the idle hook, it wraps fx in an effect reference and makes a generic call whose block bumps
// blocks. It disposes the reference and hands the call's error back to the host.
A_Err idleCallsGeneric(AEGP_GlobalRefcon, AEGP_IdleRefcon refcon, A_long*)
{
    auto* call = static_cast<IdleCall*>(refcon);
    auto& s = call->host->suites();
    AEGP_EffectRefH effect = nullptr;
    s.pfInterface.AEGP_GetNewEffectForEffect(call->host->pluginId, call->fx->ref(), &effect);
    TestGenericBlock block{[](void* c, PF_InData*, PF_OutData*, PF_ParamDef**) { ++static_cast<IdleCall*>(c)->blocks; },
                           call};
    const A_Time t{0, 30};
    const A_Err err =
        s.effect.AEGP_EffectCallGeneric(call->host->pluginId, effect, &t, PF_Cmd_COMPLETELY_GENERAL, &block);
    s.effect.AEGP_DisposeEffect(effect);
    return err;
}

TEST_F(LoadedPlugin, GenericCallsWorkFromAnIdleTick)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    IdleCall call{&host, &fx};
    // The hook's refcon is &call, so call must outlive every tick that runs the hook.
    ASSERT_EQ(host.suites().registerSuite.AEGP_RegisterIdleHook(host.pluginId, idleCallsGeneric, &call), A_Err_NONE);
    host.tick();
    EXPECT_EQ(call.blocks, 1);
    host.closeProject();
    expectEverythingReturned();
}

TEST_F(LoadedPlugin, AGenericCallPassesTheCommandsErrorBack)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    AEGP_EffectRefH effect = nullptr;
    host.suites().pfInterface.AEGP_GetNewEffectForEffect(host.pluginId, fx.ref(), &effect);
    // The block's third field is the error its command returns, and the generic call passes it
    // back unchanged.
    TestGenericBlock cancelled{[](void*, PF_InData*, PF_OutData*, PF_ParamDef**) {}, nullptr, PF_Interrupt_CANCEL};
    const A_Time t{0, 30};
    EXPECT_EQ(
        host.suites().effect.AEGP_EffectCallGeneric(host.pluginId, effect, &t, PF_Cmd_COMPLETELY_GENERAL, &cancelled),
        PF_Interrupt_CANCEL);
    host.suites().effect.AEGP_DisposeEffect(effect);
    host.closeProject();
    expectEverythingReturned();
}

} // namespace
