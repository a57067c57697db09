/*
 * Tests the effect wrappers against a simulated project. SetUp builds a comp with two layers and
 * three instances of one two-slider effect type. The type's entry point is genericEntry, and most
 * tests use fx, the second instance on the layer "Clip". ae::aegp::getEffect wraps an instance on
 * the fixture lifetime. Tests then check the instance name, the declared parameter names,
 * selection in the comp, command 17 run through callGeneric and fetching a parameter stream. Each
 * check also confirms, through the host's ledger, that streams, memory handles, collections and
 * effect references do not leak, whether the call succeeds or fails.
 */
#include "ae/HostErrors.h"
#include "ae/aegp/Comp.h"
#include "ae/aegp/Effect.h"
#include "ae/aegp/ParamStream.h"

#include "HostFixture.h"
#include "utils/StableReference.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Stands in for the framework's dispatcher of command 17: runs the block behind `extra` with the
// command's records and a lifetime that ends with the command. A PF failure returns its code; any
// other failure asks the host to show its message and returns no error.
PF_Err genericEntry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef*, void* extra)
{
    // Every other command is acknowledged with success and ignored.
    if (cmd != PF_Cmd_COMPLETELY_GENERAL) {
        return PF_Err_NONE;
    }
    // The command lifetime is terminated only after the try block, so anything the block deferred
    // runs whether or not the block threw.
    utils::LifetimeDefinition command;
    PF_Err result = PF_Err_NONE;
    try {
        // extra is the stable reference that callGeneric passes; resolving it yields null once
        // that reference has been released.
        const auto block = utils::resolveStableReference<ae::aegp::Effect::GenericBlock>(extra);
        if (!block) {
            throw utils::NullReferenceException();
        }
        const ae::InData inData(in);
        const ae::OutData outData(out);
        ae::DirectParams direct(params);
        (*block)(inData, outData, direct, command.lifetime());
    } catch (const ae::AfterEffectsPFException& e) {
        // The PF code goes back to the host; the test for this shows it returning from
        // AEGP_EffectCallGeneric as the call's error.
        result = e.code();
    } catch (const std::exception& e) {
        // Any other failure is reported through the display flag and the return message, and
        // PF_Err_NONE is returned, so callGeneric does not throw.
        out->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
        ae::OutData(out).returnMessage.setValue(e.what());
    }
    command.terminate();
    return result;
}

PF_ParamDef slider(const char* name)
{
    PF_ParamDef def{};
    def.param_type = PF_Param_FLOAT_SLIDER;
    // def is value-initialised and at most sizeof name - 1 bytes are copied, so the name always
    // keeps a terminating zero.
    std::strncpy(reinterpret_cast<char*>(def.name), name, sizeof def.name - 1);
    return def;
}

class EffectTest : public aetest::HostFixture {
protected:
    void SetUp() override
    {
        hostsim::Comp& comp = host.project().addComp("Comp", 640, 360, {1, 30});
        hostsim::Layer& other = host.project().addLayer(comp, "Other");
        hostsim::Layer& layer = host.project().addLayer(comp, "Clip");
        hostsim::EffectType& type = host.declareEffect("Tracker", {slider("Size"), slider("Speed")});
        type.entry = genericEntry;
        // "First" occupies effect index 0 on "Clip", which puts fx at index 1; the index and
        // selection tests depend on that.
        host.addInstance(layer, type, "First");
        fx = &host.addInstance(layer, type, "My Tracker");
        otherFx = &host.addInstance(other, type, "Elsewhere");
        // The provider lives on the fixture lifetime; TearDown terminates that lifetime before
        // resetting the provider, so wrappers release while the suites still exist.
        suites = std::make_unique<ae::SuitesProvider>(basic(), lifetime.lifetime());
    }
    void TearDown() override
    {
        lifetime.terminate();
        suites.reset();
        HostFixture::TearDown();
    }

    std::shared_ptr<ae::aegp::Effect> effect(hostsim::EffectInstance& instance)
    {
        // The fourth argument is a parameter index of the instance; the failure test passes 9,
        // which the two-slider type lacks.
        return ae::aegp::getEffect(*suites, 7, instance.ref(), 1, lifetime.lifetime());
    }

    hostsim::Comp& comp() { return *fx->layer->comp; }

    hostsim::EffectInstance* fx = nullptr;
    hostsim::EffectInstance* otherFx = nullptr;
    std::unique_ptr<ae::SuitesProvider> suites;
};

TEST_F(EffectTest, GetEffectBuildsTheChainWithTheEffectsIndex)
{
    const auto e = effect(*fx);
    EXPECT_EQ(e->index(), 1);
    EXPECT_EQ(e->id().layerID.id, fx->layer->id);
    EXPECT_EQ(e->id().layerID.compItemID.id, comp().item->id);
    EXPECT_EQ(host.log().calls("AEGP_GetNewEffectStreamByIndex").at(0).args[2], "1");
    // The two streams of the lookup are gone again; the effect reference stays with the wrapper.
    EXPECT_EQ(host.ledger().outstanding("stream"), 0u);
    EXPECT_EQ(host.ledger().outstanding("effect reference"), 1u);
}

TEST_F(EffectTest, GetEffectFailuresLeaveNothingBehind)
{
    for (const char* failing :
         {"AEGP_GetEffectLayer", "AEGP_GetNewParentStreamRef", "AEGP_GetStreamIndexInParent", "AEGP_GetLayerID"}) {
        host.log().failOn(failing, A_Err_GENERIC);
        EXPECT_THROW(effect(*fx), ae::AfterEffectsAEGPException) << failing;
        EXPECT_EQ(host.ledger().outstanding("stream"), 0u) << failing;
        EXPECT_EQ(host.ledger().outstanding("effect reference"), 0u) << failing;
        host.log().clearInjections();
    }
    // A parameter index the instance lacks: the host's error, and no wrapper.
    EXPECT_THROW(ae::aegp::getEffect(*suites, 7, fx->ref(), 9, lifetime.lifetime()), ae::AfterEffectsAEGPException);
    EXPECT_EQ(host.ledger().outstanding("stream"), 0u);
    EXPECT_EQ(host.ledger().outstanding("effect reference"), 0u);
}

TEST_F(EffectTest, NameIsTheInstanceNameAskedOnEveryRead)
{
    const auto e = effect(*fx);
    host.log().clear();
    EXPECT_EQ(e->name(), "My Tracker");
    // The name is not cached, so a rename between reads shows up on the next read.
    fx->userName = "Renamed ü";
    EXPECT_EQ(e->name(), "Renamed ü");
    const auto names = host.log().calls("AEGP_GetStreamName");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].args[2], "0"); // not forced to English
    EXPECT_EQ(host.log().calls("AEGP_GetNewEffectStreamByIndex").at(0).args[2], "1");
    // Two reads account for four stream disposals and two handle frees, so nothing taken by a read
    // outlives it.
    EXPECT_EQ(host.log().count("AEGP_DisposeStream"), 4);
    EXPECT_EQ(host.log().count("AEGP_FreeMemHandle"), 2);
}

TEST_F(EffectTest, ParamNameIsTheDeclaredNameOfThatParameter)
{
    const auto e = effect(*fx);
    EXPECT_EQ(e->paramName(1), "Size");
    EXPECT_EQ(e->paramName(2), "Speed");
    // The type declares only two parameters, so index 3 makes the host fail.
    EXPECT_THROW(e->paramName(3), ae::AfterEffectsAEGPException);
    // Even when reading the name fails, the stream and the memory handle it used are released.
    host.log().failOn("AEGP_GetStreamName", A_Err_GENERIC);
    EXPECT_THROW(e->paramName(1), ae::AfterEffectsAEGPException);
    EXPECT_EQ(host.ledger().outstanding("stream"), 0u);
    EXPECT_EQ(host.ledger().outstanding("memory handle"), 0u);
}

// Only the host's parameter error when it is asked for the parameter's stream means the instance lacks
// the parameter; the same error from the name read, or another error from the stream, is raised.
TEST_F(EffectTest, DeclaredParamNameIsNoneOnlyForAParameterTheInstanceLacks)
{
    const auto e = effect(*fx);
    EXPECT_EQ(e->declaredParamName(2), "Speed");
    // A missing parameter gives nullopt instead of an exception.
    EXPECT_EQ(e->declaredParamName(3), std::nullopt);
    const struct {
        const char* call;
        A_Err code;
    } failures[] = {{"AEGP_GetStreamName", A_Err_PARAMETER}, {"AEGP_GetNewEffectStreamByIndex", A_Err_GENERIC}};
    for (const auto& failure : failures) {
        host.log().failOn(failure.call, failure.code);
        try {
            e->declaredParamName(1);
            ADD_FAILURE() << failure.call << " failed unseen";
        } catch (const ae::AfterEffectsAEGPException& error) {
            EXPECT_EQ(error.code(), failure.code) << failure.call;
        }
    }
    EXPECT_EQ(host.ledger().outstanding("stream"), 0u);
    EXPECT_EQ(host.ledger().outstanding("memory handle"), 0u);
}

TEST_F(EffectTest, NameReleasesEverythingWhenAStepFails)
{
    const auto e = effect(*fx);
    // Each step of name() fails in turn, and the ledger must show nothing held afterwards.
    for (const char* failing : {"AEGP_GetNewParentStreamRef", "AEGP_GetStreamName", "AEGP_LockMemHandle"}) {
        host.log().clear();
        host.log().failOn(failing, A_Err_GENERIC);
        EXPECT_THROW(e->name(), ae::AfterEffectsAEGPException) << failing;
        EXPECT_EQ(host.ledger().outstanding("stream"), 0u) << failing;
        EXPECT_EQ(host.ledger().outstanding("memory handle"), 0u) << failing;
    }
}

TEST_F(EffectTest, SelectedComparesOnlyTheKindAndTheIndex)
{
    const auto e = effect(*fx);
    const auto layerH = reinterpret_cast<AEGP_LayerH>(fx->layer);
    const auto otherH = reinterpret_cast<AEGP_LayerH>(otherFx->layer);
    const auto entry = [](AEGP_CollectionItemType type, AEGP_LayerH layer, A_long index) {
        AEGP_CollectionItemV2 item{};
        item.type = type;
        item.u.effect.layerH = layer;
        item.u.effect.index = index;
        return item;
    };
    struct Case {
        const char* name;
        std::vector<AEGP_CollectionItemV2> selection;
        bool selected;
    };
    // A layer entry never counts, and an effect entry counts only when its index matches; the
    // layer handle is not compared.
    const Case cases[] = {
        {"nothing", {}, false},
        {"its layer only", {entry(hostsim::layerEntry, layerH, 0)}, false},
        {"another index", {entry(AEGP_CollectionItemType_EFFECT, layerH, 0)}, false},
        {"itself after others",
         {entry(hostsim::layerEntry, layerH, 0), entry(AEGP_CollectionItemType_EFFECT, layerH, 1)},
         true},
        {"the same index on another layer", {entry(AEGP_CollectionItemType_EFFECT, otherH, 1)}, true},
    };
    for (const Case& c : cases) {
        comp().selection = c.selection;
        EXPECT_EQ(e->selected(), c.selected) << c.name;
    }
    // The collection fetched for each check has been disposed.
    EXPECT_EQ(host.ledger().outstanding("collection"), 0u);
}

TEST_F(EffectTest, SelectReplacesTheWholeSelection)
{
    const auto e = effect(*fx);
    AEGP_CollectionItemV2 layerEntry{};
    layerEntry.type = hostsim::layerEntry;
    layerEntry.u.effect.layerH = reinterpret_cast<AEGP_LayerH>(otherFx->layer);
    // Two entries for another layer are in the selection before select() replaces them.
    comp().selection = {layerEntry, layerEntry};
    e->select();
    ASSERT_EQ(comp().selection.size(), 1u);
    const AEGP_CollectionItemV2& selected = comp().selection[0];
    EXPECT_EQ(selected.type, AEGP_CollectionItemType_EFFECT);
    EXPECT_EQ(selected.u.effect.layerH, reinterpret_cast<AEGP_LayerH>(fx->layer));
    EXPECT_EQ(selected.u.effect.index, 1);
    // The new entry refers to no stream.
    EXPECT_EQ(selected.stream_refH, nullptr);
    EXPECT_TRUE(e->selected());
}

TEST_F(EffectTest, CallGenericRunsTheBlockInsideCommand17WithItsOwnLifetime)
{
    const auto e = effect(*fx);
    // The comp's current time reaches the host call as "12/30".
    comp().item->currentTime = A_Time{12, 30};
    // The sentinel counts copies of the block, so a use count of 1 afterwards means every copy has
    // been destroyed.
    auto sentinel = std::make_shared<int>(0);
    bool released = false;
    PF_ProgPtr seenRef = nullptr;
    e->callGeneric([sentinel, &released, &seenRef](const ae::InData& in, const ae::OutData&, ae::Params&,
                                                   const utils::Lifetime& command) {
        seenRef = in.effectRef();
        // The deferred action runs when genericEntry terminates the command lifetime.
        command.defer([&released] { released = true; });
    });
    EXPECT_EQ(seenRef, fx->ref());
    EXPECT_TRUE(released); // the command's lifetime ended before callGeneric returned
    // The reference handed over as `extra` is gone, and with it the block's copy.
    EXPECT_EQ(sentinel.use_count(), 1);
    const auto call = host.log().calls("AEGP_EffectCallGeneric").at(0);
    EXPECT_EQ(call.args[2], "12/30");
    EXPECT_EQ(call.args[3], std::to_string(PF_Cmd_COMPLETELY_GENERAL));
}

TEST_F(EffectTest, BlockFailuresStayInTheCommand)
{
    const auto e = effect(*fx);
    // The block throws something other than a PF exception, so genericEntry turns it into a
    // message and callGeneric returns normally.
    EXPECT_NO_THROW(e->callGeneric([](const ae::InData&, const ae::OutData&, ae::Params&, const utils::Lifetime&) {
        throw utils::IllegalStateException("block failed");
    }));
    EXPECT_EQ(host.lastReturnMessage(), "block failed");
    EXPECT_TRUE(host.lastOutData().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
}

TEST_F(EffectTest, PFErrorOfTheCommandComesBackAsTheHostCallsError)
{
    // The simulated host passes the effect's code of command 17 back from AEGP_EffectCallGeneric.
    const auto e = effect(*fx);
    try {
        e->callGeneric([](const ae::InData&, const ae::OutData&, ae::Params&, const utils::Lifetime&) {
            throw ae::AfterEffectsPFException(PF_Err_BAD_CALLBACK_PARAM);
        });
        FAIL() << "no exception";
    } catch (const ae::AfterEffectsAEGPException& error) {
        // The PF code comes back as an AEGP exception carrying the same code.
        EXPECT_EQ(error.code(), PF_Err_BAD_CALLBACK_PARAM);
    }
}

TEST_F(EffectTest, CallGenericOnAReleasedWrapperFailsBeforeTheHostIsCalled)
{
    utils::LifetimeDefinition shortLived;
    const auto e = ae::aegp::getEffect(*suites, 7, fx->ref(), 1, shortLived.lifetime());
    // Terminating the lifetime releases the wrapper, so the later callGeneric throws without
    // reaching the host or running the block.
    shortLived.terminate();
    bool ran = false;
    EXPECT_THROW(
        e->callGeneric([&](const ae::InData&, const ae::OutData&, ae::Params&, const utils::Lifetime&) { ran = true; }),
        utils::IllegalStateException);
    EXPECT_FALSE(ran);
    EXPECT_EQ(host.log().count("AEGP_EffectCallGeneric"), 0);
}

TEST_F(EffectTest, ParamStreamIsFetchedAtOnceOnTheGivenLifetime)
{
    const auto e = effect(*fx);
    // Index 5 is beyond the declared parameters, so the fetch throws at once.
    EXPECT_THROW(e->getParamStream(5, lifetime.lifetime()), ae::AfterEffectsAEGPException);
    utils::LifetimeDefinition streams;
    // The stream belongs to the streams lifetime: it stays outstanding until that lifetime ends,
    // regardless of the fixture lifetime.
    const auto stream = e->getParamStream(2, streams.lifetime());
    EXPECT_EQ(host.ledger().outstanding("stream"), 1u);
    EXPECT_EQ(stream->keyframesCount(), 0);
    streams.terminate();
    EXPECT_EQ(host.ledger().outstanding("stream"), 0u);
}

} // namespace
