// The host commands on the selection (deselect all, delete the selected keyframes) and the
// removeKeyframes script that runs the delete command on an item it opens.
#include "hostsim/Host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hostsim::Host;

class SelectionCommands : public ::testing::Test {
protected:
    // Builds the shared scene: two comps, and a layer in Comp carrying two effects. fx is the
    // second effect, and its parameters 1 and 2 each get keys at frames 10, 20 and 30.
    void SetUp() override
    {
        comp = &host.project().addComp("Comp", 8, 4, {1, 24});
        other = &host.project().addComp("Other", 8, 4, {1, 24});
        layer = &host.project().addLayer(*comp, "Clip");
        PF_ParamDef slider{};
        slider.param_type = PF_Param_FLOAT_SLIDER;
        host.addInstance(*layer, host.declareEffect("First", {slider}));
        fx = &host.addInstance(*layer, host.declareEffect("Second", {slider, slider}));
        for (int param : {1, 2})
            for (int frame : {10, 20, 30})
                fx->params[param].insertKey({frame, 24});
    }
    // A keyframe entry as the plug-in pushes it: the effect's stream and the key index.
    AEGP_CollectionItemV2 key(int param, A_long index, int effectIndex = 1)
    {
        AEGP_CollectionItemV2 entry{};
        entry.type = AEGP_CollectionItemType_KEYFRAME;
        entry.u.keyframe.stream_coll.type = AEGP_StreamCollectionItemType_EFFECT;
        entry.u.keyframe.stream_coll.u.effect_stream = {reinterpret_cast<AEGP_LayerH>(layer), effectIndex, param};
        entry.u.keyframe.key_index = index;
        return entry;
    }
    // Returns the key times of one parameter of fx in their stored order.
    std::vector<A_long> keyFrames(int param)
    {
        std::vector<A_long> frames;
        for (const auto& k : fx->params[param].keys)
            frames.push_back(k.time.value);
        return frames;
    }

    Host host;
    hostsim::Comp* comp = nullptr;
    hostsim::Comp* other = nullptr;
    hostsim::Layer* layer = nullptr;
    hostsim::EffectInstance* fx = nullptr;
};

TEST_F(SelectionCommands, DeleteRemovesTheSelectedKeysOfTheActiveCompositionOnly)
{
    const AEGP_CollectionItemV2 layerEntry{hostsim::layerEntry, {}, nullptr};
    // Indices given in any order, one twice: each names a key of the stream as it was.
    comp->selection = {key(1, 0), layerEntry, key(1, 2), key(2, 1), key(1, 0)};
    other->selection = {layerEntry};

    host.project().activeItem = other->item;
    ASSERT_EQ(host.suites().command.AEGP_DoCommand(Host::deleteCommand), A_Err_NONE);
    // Delete acts only on the active comp's selection, and Other's selection holds just a layer
    // entry.
    EXPECT_EQ(keyFrames(1), (std::vector<A_long>{10, 20, 30})) << "another composition is active";

    host.project().activeItem = comp->item;
    ASSERT_EQ(host.suites().command.AEGP_DoCommand(Host::deleteCommand), A_Err_NONE);
    EXPECT_EQ(keyFrames(1), (std::vector<A_long>{20}));
    EXPECT_EQ(keyFrames(2), (std::vector<A_long>{10, 30}));
    EXPECT_EQ(host.project().activeItem, comp->item);
    // The deleted keys' entries are dropped from the selection while the layer entry stays.
    ASSERT_EQ(comp->selection.size(), 1u) << "deleted keys leave the selection";
    EXPECT_EQ(comp->selection[0].type, hostsim::layerEntry);

    // Deselect-all empties the selection of every comp, not only the active one.
    ASSERT_EQ(host.suites().command.AEGP_DoCommand(Host::deselectAllCommand), A_Err_NONE);
    EXPECT_TRUE(comp->selection.empty());
    EXPECT_TRUE(other->selection.empty());
    EXPECT_EQ(host.log().calls("AEGP_DoCommand").size(), 3u);
}

TEST_F(SelectionCommands, TheRemoveKeyframesScriptOpensItsItemAndDeletesTheSelection)
{
    comp->selection = {key(2, 1), key(2, 2)};
    host.project().activeItem = other->item;
    const std::string script = "function removeKeyframes(itemID) {}\n\nremoveKeyframes(" +
                               std::to_string(comp->item->id) + ");\n";
    // The script makes the comp with the given id active and deletes its selected keys, here
    // indices 1 and 2 of param 2, which leaves frame 10.
    const auto answer = host.scripts().run(script);
    EXPECT_EQ(answer.error, "");
    EXPECT_EQ(host.project().activeItem, comp->item);
    EXPECT_EQ(keyFrames(2), (std::vector<A_long>{10}));
    EXPECT_EQ(keyFrames(1), (std::vector<A_long>{10, 20, 30}));

    comp->selection = {key(1, 0)};
    // For an unknown item id the script returns an error and no delete runs. This holds even
    // though Comp is still active and has a key selected.
    const auto missing = host.scripts().run("removeKeyframes(999);\n");
    EXPECT_NE(missing.error, "") << "openInViewer on null";
    EXPECT_EQ(keyFrames(1), (std::vector<A_long>{10, 20, 30}));
}

TEST_F(SelectionCommands, EntriesOfAStaleOrUnknownStreamAreLeftAlone)
{
    // Param 5 does not exist on fx and effect index 7 does not exist on the layer. Such entries
    // delete nothing and remain in the selection.
    comp->selection = {key(5, 0), key(1, 0, 7)};
    host.project().activeItem = comp->item;
    host.doCommand(Host::deleteCommand);
    EXPECT_EQ(keyFrames(1), (std::vector<A_long>{10, 20, 30}));
    EXPECT_EQ(comp->selection.size(), 2u);
    EXPECT_EQ(host.ledger().outstanding(), 0u);
}

} // namespace
