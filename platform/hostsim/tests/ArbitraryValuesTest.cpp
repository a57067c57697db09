// Arbitrary-data values between the host and the effect that makes them: values handed to the host
// are kept, values the host needs are made by the effect's callbacks, and each one is disposed
// through the effect exactly once, whatever removes it.
#include "PluginFixture.h"

namespace {

using hosttest::LoadedPlugin;

// Reads parameter 2 of the command's parameter array inside a generic call.
struct ArrayRead {
    hostsim::Host* host;
    hostsim::EffectInstance* fx;
    std::string text;
};

// This callback runs inside a Completely General command. It flattens parameter 2's arbitrary
// value through the host and keeps the text up to the first NUL.
void readParameterArray(void* context, PF_InData*, PF_OutData*, PF_ParamDef** params)
{
    auto* read = static_cast<ArrayRead*>(context);
    const std::string flat = read->host->arbFlatten(*read->fx, 2, params[2]->u.arb_d.value);
    read->text = flat.substr(0, flat.find('\0'));
}

// The fixture supplies the host, layer, effect type and a state that counts the values the effect
// makes, copies, disposes and interpolates. note makes a value holding a text, and text and textAt
// read one back.
class ArbitraryValues : public LoadedPlugin {
protected:
    // Two keyframes, "a" at frame 0 and "b" at frame 10, made as a plug-in makes them.
    void keyAB(hostsim::EffectInstance& fx, AEGP_StreamRefH stream)
    {
        auto& k = host.suites().keyframe;
        // Each A_Time is a value over a scale, so {10, 30} is ten thirtieths of a second, frame 10
        // at 30 per second.
        const A_Time times[] = {{0, 30}, {10, 30}};
        const char* texts[] = {"a", "b"};
        for (int i = 0; i < 2; ++i) {
            // The index starts at -1, so a call that fails to fill it cannot pass for key 0.
            AEGP_KeyframeIndex index = -1;
            ASSERT_EQ(k.AEGP_InsertKeyframe(stream, AEGP_LTimeMode_LayerTime, &times[i], &index), A_Err_NONE);
            AEGP_StreamValue2 value{stream, {}};
            // Each keyframe gets its own freshly made value. A failing ASSERT leaves only this
            // helper, not the test.
            value.val.arbH = note(fx, texts[i]);
            ASSERT_EQ(k.AEGP_SetKeyframeValue(stream, index, &value), A_Err_NONE);
        }
    }
    void setStatic(AEGP_StreamRefH stream, PF_Handle value)
    {
        AEGP_StreamValue2 record{stream, {}};
        record.val.arbH = value;
        ASSERT_EQ(host.suites().stream.AEGP_SetStreamValue(host.pluginId, stream, &record), A_Err_NONE);
    }
    // Equal counters mean every value the effect made was disposed exactly once, with none leaked
    // and none disposed twice.
    void expectEachValueDisposedOnce() { EXPECT_EQ(state->noteDisposals, state->notesMade); }
    // Gives the stream back, closes the project and checks that every value went exactly once.
    void closeAll(AEGP_StreamRefH stream)
    {
        // The stream is closed first so the project close is the last owner of every value.
        closeStream(stream);
        host.closeProject();
        expectEachValueDisposedOnce();
        expectEverythingReturned();
    }
};

TEST_F(ArbitraryValues, AValueHandedToTheHostIsKeptAndTheReplacedOneDisposed)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    AEGP_StreamRefH stream = openStream(fx, 2);
    PF_Handle mine = note(fx, "mine");
    // Setting replaces the value the effect made when it was applied, which is why one disposal is
    // already counted.
    setStatic(stream, mine);
    EXPECT_EQ(fx.params[2].value.arbH, mine) << "kept as handed over, not copied";
    EXPECT_EQ(state->noteCopies, 0);
    EXPECT_EQ(state->noteDisposals, 1) << "the value made by New";

    // A reader's value outlives a replacement until the reader gives its record back.
    AEGP_StreamValue2 read{};
    const A_Time zero{0, 30};
    ASSERT_EQ(
        host.suites().stream.AEGP_GetNewStreamValue(host.pluginId, stream, AEGP_LTimeMode_LayerTime, &zero, 0, &read),
        A_Err_NONE);
    // The replaced "mine" is still held by read, so its disposal waits until the record is given
    // back below.
    setStatic(stream, note(fx, "next"));
    EXPECT_EQ(state->noteDisposals, 1);
    EXPECT_EQ(text(fx, read.val.arbH), "mine");
    ASSERT_EQ(host.suites().stream.AEGP_DisposeStreamValue(&read), A_Err_NONE);
    EXPECT_EQ(state->noteDisposals, 2);

    closeAll(stream);
}

TEST_F(ArbitraryValues, KeyframesGetCopiesAndValuesBetweenThemAreInterpolatedByTheEffect)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    AEGP_StreamRefH stream = openStream(fx, 2);
    keyAB(fx, stream);
    // Each insert copies the value at its time; keyAB then replaces those copies with its own
    // notes.
    EXPECT_EQ(state->noteCopies, 2) << "each new keyframe got a copy of the value there";
    EXPECT_EQ(host.arbitraryValuesKept(), 3u) << "the static value and two keyframes";

    const struct {
        A_Time at;
        const char* expected;
    } reads[] = {{{5, 30}, "a~b@0.50"}, {{0, 30}, "a"}, {{10, 30}, "b"}, {{20, 30}, "b"}, {{-3, 30}, "a"}};
    for (const auto& r : reads)
        EXPECT_EQ(textAt(fx, stream, r.at), r.expected) << r.at.value;
    // Only the frame 5 read fell between keys, so only one interpolation happened.
    EXPECT_EQ(state->interpolations, 1);

    ArrayRead inCommand{&host, &fx, {}};
    TestGenericBlock block{readParameterArray, &inCommand};
    // The command runs at frame 5, so parameter 2 in the array is the interpolated value. That
    // value is gone once the command ends, so the count stays at 3.
    ASSERT_EQ(host.run(PF_Cmd_COMPLETELY_GENERAL, &fx, nullptr, nullptr, &block, A_Time{5, 30}), PF_Err_NONE);
    EXPECT_EQ(inCommand.text, "a~b@0.50") << "parameter arrays carry the same values";
    EXPECT_EQ(host.arbitraryValuesKept(), 3u) << "interpolated values go when their readers are done";

    const int disposed = state->noteDisposals;
    // Deleting key 0 disposes its value, and frame 5 then takes key 10's "b" since one key
    // remains.
    ASSERT_EQ(host.suites().keyframe.AEGP_DeleteKeyframe(stream, 0), A_Err_NONE);
    EXPECT_EQ(state->noteDisposals, disposed + 1);
    EXPECT_EQ(textAt(fx, stream, {5, 30}), "b");
    closeAll(stream);
}

TEST_F(ArbitraryValues, KeyframeBatchesKeepHandedValuesAndDropTheirOwnCopies)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    AEGP_StreamRefH stream = openStream(fx, 2);
    auto& k = host.suites().keyframe;
    AEGP_AddKeyframesInfoH batch = nullptr;
    ASSERT_EQ(k.AEGP_StartAddKeyframes(stream, &batch), A_Err_NONE);
    A_long first = -1, second = -1;
    const A_Time t0{0, 30}, t10{10, 30};
    ASSERT_EQ(k.AEGP_AddKeyframes(batch, AEGP_LTimeMode_LayerTime, &t0, &first), A_Err_NONE);
    ASSERT_EQ(k.AEGP_AddKeyframes(batch, AEGP_LTimeMode_LayerTime, &t10, &second), A_Err_NONE);
    AEGP_StreamValue2 value{stream, {}};
    value.val.arbH = note(fx, "handed");
    // Only the second key is handed a value; the first takes the value already there, the static
    // "new".
    ASSERT_EQ(k.AEGP_SetAddKeyframe(batch, second, &value), A_Err_NONE);
    // A first argument of 1 commits the batch; the 0 below drops it, disposing the copy its key
    // made.
    ASSERT_EQ(k.AEGP_EndAddKeyframes(1, batch), A_Err_NONE);
    ASSERT_EQ(fx.params[2].keys.size(), 2u);
    EXPECT_EQ(fx.params[2].keys[1].value.arbH, value.val.arbH);
    EXPECT_EQ(text(fx, fx.params[2].keys[0].value.arbH), "new") << "a key given no value took the value there";

    ASSERT_EQ(k.AEGP_StartAddKeyframes(stream, &batch), A_Err_NONE);
    ASSERT_EQ(k.AEGP_AddKeyframes(batch, AEGP_LTimeMode_LayerTime, &t10, &first), A_Err_NONE);
    ASSERT_EQ(k.AEGP_EndAddKeyframes(0, batch), A_Err_NONE) << "a dropped batch";
    // Three values remain: the static value and the two committed keys.
    EXPECT_EQ(host.arbitraryValuesKept(), 3u);
    closeAll(stream);
}

TEST_F(ArbitraryValues, DuplicatesOwnCopiesOfEveryValue)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    AEGP_StreamRefH stream = openStream(fx, 2);
    setStatic(stream, note(fx, "s"));
    keyAB(fx, stream);
    // The stream is given back before duplicating, so closeAll is not used here.
    closeStream(stream);
    const int copies = state->noteCopies;
    hostsim::EffectInstance& duplicate = host.duplicateEffect(fx);
    EXPECT_EQ(state->noteCopies - copies, 3) << "the static value and both keyframes";
    EXPECT_NE(duplicate.params[2].value.arbH, fx.params[2].value.arbH);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NE(duplicate.params[2].keys[i].value.arbH, fx.params[2].keys[i].value.arbH);

    // Removing the original disposes only its own values; the duplicate's copies stay readable.
    host.removeEffect(fx);
    EXPECT_EQ(text(duplicate, duplicate.params[2].keys[1].value.arbH), "b") << "the duplicate's own copy";
    EXPECT_EQ(text(duplicate, duplicate.params[2].value.arbH), "s");
    host.closeProject();
    expectEachValueDisposedOnce();
    expectEverythingReturned();
}

TEST_F(ArbitraryValues, EffectsOnADeletedLayerGetSetdownAndDispose)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    AEGP_StreamRefH stream = openStream(fx, 2);
    keyAB(fx, stream);
    // Deleting the layer sets down and removes its effects, disposing every arbitrary value and
    // the sequence data.
    ASSERT_EQ(host.suites().layer.AEGP_DeleteLayer(reinterpret_cast<AEGP_LayerH>(layer)), A_Err_NONE);
    EXPECT_TRUE(comp->layers.empty());
    EXPECT_EQ(host.arbitraryValuesKept(), 0u);
    expectEachValueDisposedOnce();
    EXPECT_EQ(host.ledger().outstanding("pf handle"), 0u) << "Sequence Setdown disposed the sequence data";
    AEGP_StreamValue2 read{};
    const A_Time zero{0, 30};
    EXPECT_EQ(
        host.suites().stream.AEGP_GetNewStreamValue(host.pluginId, stream, AEGP_LTimeMode_LayerTime, &zero, 0, &read),
        A_Err_PARAMETER)
        << "a stream of a deleted layer";
    // The stream handle outlives the layer and must still be given back.
    closeStream(stream);
    // A second delete of the same layer is refused.
    EXPECT_EQ(host.suites().layer.AEGP_DeleteLayer(reinterpret_cast<AEGP_LayerH>(layer)), A_Err_PARAMETER);
    host.closeProject();
    expectEverythingReturned();
}

TEST_F(ArbitraryValues, RevertingAnUndoGroupBringsBackTheValuesItReplaced)
{
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    AEGP_StreamRefH stream = openStream(fx, 2);
    auto& u = host.suites().utility;
    // Both the static edit and the two keyframes fall inside the "Edit" group.
    ASSERT_EQ(u.AEGP_StartUndoGroup(reinterpret_cast<const A_char*>("Edit")), A_Err_NONE);
    setStatic(stream, note(fx, "edited"));
    keyAB(fx, stream);
    ASSERT_EQ(u.AEGP_EndUndoGroup(), A_Err_NONE);
    EXPECT_EQ(textAt(fx, stream, {0, 30}), "a");
    // Reverting removes the keys the group added and restores the static value the group replaced.
    ASSERT_TRUE(host.revertLastUndoGroup());
    EXPECT_TRUE(fx.params[2].keys.empty());
    EXPECT_EQ(textAt(fx, stream, {0, 30}), "new") << "the value the group replaced is back";
    closeAll(stream);
}

} // namespace
