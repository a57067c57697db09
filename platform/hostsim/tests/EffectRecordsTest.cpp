// What the host keeps of an effect's declaration per instance, and the composite the overlay uses.
#include "hostsim/Host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using hostsim::Host;
using hostsim::World;

// A slider with an odd disk id and a popup, declared by an entry that also rewrites the popup's
// text at Update Params UI and notes the change flags of the arrays it is handed.
struct Seen {
    // These are the change flags of parameters 1 and 2 from the latest User Changed Param or
    // Update Params UI.
    std::vector<A_long> changeFlags;
    std::string popupText;
    double writeAtUserChange = 0; // non-zero: User Changed Param sets the slider to it
    std::vector<PF_ProgPtr> resetups; // the instances of each Sequence Resetup, in order
    std::vector<PF_ProgPtr> generals; // the instances of each Completely General command, in order
};
// The entry is a free function, so it reports through this global, which SetUp resets for each
// test.
Seen seen;

PF_Err declaringEntry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef*, void*)
{
    if (cmd == PF_Cmd_PARAMS_SETUP) {
        PF_ParamDef slider{};
        slider.param_type = PF_Param_FLOAT_SLIDER;
        slider.uu.id = 7; // odd: the bit of the changed-value flag
        std::strcpy(reinterpret_cast<char*>(slider.name), "Amount");
        // An index of -1 appends the parameter after those already added.
        in->inter.add_param(in->effect_ref, -1, &slider);
        static const char items[] = "One|Two";
        PF_ParamDef popup{};
        popup.param_type = PF_Param_POPUP;
        popup.uu.id = 9;
        popup.u.pd.num_choices = 2;
        popup.u.pd.u.namesptr = items;
        in->inter.add_param(in->effect_ref, -1, &popup);
        // The count includes index 0 ahead of the two declared parameters.
        out->num_params = 3;
    }
    // Flags and text are recorded before the rewrite below, so the first Update Params UI still
    // sees "One|Two".
    if (params && (cmd == PF_Cmd_USER_CHANGED_PARAM || cmd == PF_Cmd_UPDATE_PARAMS_UI)) {
        seen.changeFlags = {params[1]->uu.change_flags, params[2]->uu.change_flags};
        seen.popupText = params[2]->u.pd.u.namesptr;
    }
    if (cmd == PF_Cmd_SEQUENCE_RESETUP) {
        seen.resetups.push_back(in->effect_ref);
    }
    if (cmd == PF_Cmd_COMPLETELY_GENERAL) {
        seen.generals.push_back(in->effect_ref);
    }
    if (cmd == PF_Cmd_UPDATE_PARAMS_UI) {
        // This writes into the text the host handed over. "Uno|Dos" is the same length as
        // "One|Two", so it fits in place.
        std::strcpy(const_cast<char*>(params[2]->u.pd.u.namesptr), "Uno|Dos");
    }
    if (cmd == PF_Cmd_USER_CHANGED_PARAM && seen.writeAtUserChange != 0) {
        // Setting the value along with the changed-value flag lets the host take the written value
        // back.
        params[1]->u.fs_d.value = seen.writeAtUserChange;
        params[1]->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
    }
    return PF_Err_NONE;
}

class EffectRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        seen = {};
        auto& comp = host.project().addComp("Comp", 64, 36, {1, 30});
        layer = &host.project().addLayer(comp, "Clip");
        type = &host.registerEffect("Declaring", declaringEntry);
    }
    void TearDown() override
    {
        // The project is closed before the ledger check, so each test must also dispose the
        // references it takes.
        host.closeProject();
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
    }

    Host host;
    hostsim::Layer* layer = nullptr;
    hostsim::EffectType* type = nullptr;
};

TEST_F(EffectRecords, AnOddDiskIdDoesNotMarkTheParameterChanged)
{
    auto& fx = host.applyEffect(*layer, *type);
    // Time 5 lies between the two keys, so a parameter the host took as changed would gain a
    // keyframe there.
    fx.params[1].insertKey({0, 30});
    fx.params[1].insertKey({10, 30});
    layer->comp->item->currentTime = {5, 30};
    ASSERT_EQ(host.run(PF_Cmd_USER_CHANGED_PARAM, &fx), PF_Err_NONE);
    // The host hands the instance's own records, whose change flags are zero, even though the
    // union also holds the declared id 7.
    EXPECT_EQ(seen.changeFlags, (std::vector<A_long>{0, 0}));
    EXPECT_EQ(fx.params[1].keys.size(), 2u) << "an unchanged parameter gains no keyframe";
    EXPECT_EQ(type->params[1].def.uu.id, 7) << "the declaration keeps its disk id";
}

TEST_F(EffectRecords, EachInstanceRewritesItsOwnTexts)
{
    auto& first = host.applyEffect(*layer, *type);
    auto& second = host.applyEffect(*layer, *type);
    // The first call sees the declared text and rewrites this instance's copy; the second call
    // then sees the rewrite.
    ASSERT_EQ(host.run(PF_Cmd_UPDATE_PARAMS_UI, &first), PF_Err_NONE);
    EXPECT_EQ(seen.popupText, "One|Two");
    ASSERT_EQ(host.run(PF_Cmd_UPDATE_PARAMS_UI, &first), PF_Err_NONE);
    EXPECT_EQ(seen.popupText, "Uno|Dos") << "the rewrite stays with the instance";
    ASSERT_EQ(host.run(PF_Cmd_USER_CHANGED_PARAM, &second), PF_Err_NONE);
    EXPECT_EQ(seen.popupText, "One|Two") << "another instance keeps its own text";
    EXPECT_STREQ(type->params[2].def.u.pd.u.namesptr, "One|Two");
    auto& copy = host.duplicateEffect(first);
    // A duplicate gets its own text buffer rather than sharing the source's.
    EXPECT_NE(copy.paramUi[2].u.pd.u.namesptr, first.paramUi[2].u.pd.u.namesptr);
}

TEST_F(EffectRecords, ADuplicatesTwoResetupsComeInTheChosenOrder)
{
    auto& source = host.applyEffect(*layer, *type);
    // The same source is duplicated once per order, so the layer gains a copy each time.
    for (const Host::ResetupOrder order : {Host::ResetupOrder::SourceFirst, Host::ResetupOrder::CopyFirst}) {
        seen.resetups.clear();
        auto& copy = host.duplicateEffect(source, order);
        const std::vector<PF_ProgPtr> expected = order == Host::ResetupOrder::SourceFirst
            ? std::vector<PF_ProgPtr>{source.ref(), copy.ref()}
            : std::vector<PF_ProgPtr>{copy.ref(), source.ref()};
        EXPECT_EQ(seen.resetups, expected);
        EXPECT_EQ(layer->effects.back().get(), &copy) << "the copy goes last";
    }
}

// A reference taken before the move still reaches its instance, now at another index.
TEST_F(EffectRecords, AMovedEffectTakesItsNewPlaceAndTheOthersKeepTheirOrder)
{
    auto& a = host.applyEffect(*layer, *type);
    auto& b = host.applyEffect(*layer, *type);
    auto& c = host.applyEffect(*layer, *type);
    const AEGP_EffectSuite4& effects = host.suites().effect;
    const auto layerH = reinterpret_cast<AEGP_LayerH>(layer);
    AEGP_EffectRefH lastBefore = nullptr;
    // This takes a reference to c at index 2 before the move.
    ASSERT_EQ(effects.AEGP_GetLayerEffectByIndex(host.pluginId, layerH, 2, &lastBefore), A_Err_NONE);

    host.moveEffect(c, 0);
    std::vector<hostsim::EffectInstance*> order;
    for (const auto& effect : layer->effects) {
        order.push_back(effect.get());
    }
    EXPECT_EQ(order, (std::vector<hostsim::EffectInstance*>{&c, &a, &b}));
    const A_Time now{0, 1};
    // The reference taken before the move still reaches c, while index 2 now holds b, giving the
    // order c then b.
    ASSERT_EQ(effects.AEGP_EffectCallGeneric(host.pluginId, lastBefore, &now, PF_Cmd_COMPLETELY_GENERAL, nullptr),
              A_Err_NONE);
    AEGP_EffectRefH lastNow = nullptr;
    ASSERT_EQ(effects.AEGP_GetLayerEffectByIndex(host.pluginId, layerH, 2, &lastNow), A_Err_NONE);
    ASSERT_EQ(effects.AEGP_EffectCallGeneric(host.pluginId, lastNow, &now, PF_Cmd_COMPLETELY_GENERAL, nullptr),
              A_Err_NONE);
    EXPECT_EQ(seen.generals, (std::vector<PF_ProgPtr>{c.ref(), b.ref()}));
    // Three effects give indices 0 to 2, so 3 throws.
    EXPECT_THROW(host.moveEffect(a, 3), std::out_of_range);
    // The references are disposed so the ledger check in TearDown finds nothing outstanding.
    effects.AEGP_DisposeEffect(lastBefore);
    effects.AEGP_DisposeEffect(lastNow);
}

TEST_F(EffectRecords, TheParameterCountOfParamsSetupIsKept)
{
    host.setUpType(*type);
    EXPECT_EQ(type->numParams, 3);
}

// Mode 1 puts the source behind the destination: transparent destination pixels take the source,
// opaque ones stay, half-covered ones (premultiplied colour) show the source by the uncovered half.
TEST(WorldTransform, CompositeBehindKeepsOpaquePixelsAndFillsTransparentOnes)
{
    for (AEGP_WorldType depth : {AEGP_WorldType_8, AEGP_WorldType_16, AEGP_WorldType_32}) {
        Host host;
        World source(3, 1, depth), destination(3, 1, depth);
        for (A_long x = 0; x < 3; ++x)
            source.setPixel(x, 0, 1, 0, 0, 1); // opaque blue
        destination.setPixel(0, 0, 0, 0, 0, 0); // transparent
        destination.setPixel(1, 0, 1, 1, 0, 0); // opaque red
        // Behind is dst + src × (1 − dst alpha): alpha is 0.5 + 1 × 0.5 = 1, red stays 0.5, and
        // blue is 0 + 1 × 0.5 = 0.5, which gives the expected third pixel.
        destination.setPixel(2, 0, 0.5f, 0.5f, 0, 0); // red over half the pixel, premultiplied
        PF_Rect rect{0, 0, 3, 1};
        // The arguments are full opacity 255, destination origin 0,0, field 0 (the whole frame)
        // and transfer mode 1.
        ASSERT_EQ(host.suites().worldTransform.composite_rect(nullptr, &rect, 255, &source.layerDef(), 0, 0, 0, 1,
                                                              &destination.layerDef()),
                  PF_Err_NONE);
        World expected(3, 1, depth);
        expected.setPixel(0, 0, 1, 0, 0, 1);
        expected.setPixel(1, 0, 1, 1, 0, 0);
        expected.setPixel(2, 0, 1, 0.5f, 0, 0.5f);
        for (A_long x = 0; x < 3; ++x) {
            if (depth == AEGP_WorldType_32) {
                const auto &a = destination.pixelFloat(x, 0), &b = expected.pixelFloat(x, 0);
                EXPECT_FLOAT_EQ(a.alpha, b.alpha);
                EXPECT_FLOAT_EQ(a.red, b.red);
                EXPECT_FLOAT_EQ(a.blue, b.blue);
            } else {
                const int tolerance = depth == AEGP_WorldType_8 ? 1 : 2; // half of the grid is rounded
                const auto* got = destination.row(0) + x * destination.pixelBytes();
                const auto* want = expected.row(0) + x * expected.pixelBytes();
                for (int c = 0; c < 4; ++c) {
                    // Channels are compared in memory order, as bytes at 8 bits and as unsigned
                    // shorts at 16 bits.
                    const int g = depth == AEGP_WorldType_8 ? got[c] : reinterpret_cast<const A_u_short*>(got)[c];
                    const int w = depth == AEGP_WorldType_8 ? want[c] : reinterpret_cast<const A_u_short*>(want)[c];
                    EXPECT_NEAR(g, w, tolerance) << "depth " << depth << " pixel " << x << " channel " << c;
                }
            }
        }
        // Only the field argument changed from 0 to 1, and that alone is refused.
        EXPECT_EQ(host.suites().worldTransform.composite_rect(nullptr, &rect, 255, &source.layerDef(), 0, 0, 1, 1,
                                                              &destination.layerDef()),
                  PF_Err_BAD_CALLBACK_PARAM)
            << "only the whole frame is offered";
        // No stub was reached at any depth.
        EXPECT_TRUE(host.log().unimplemented().empty());
    }
}

TEST_F(EffectRecords, AUserChangeCanBeOneUndoStepOfTheHost)
{
    auto& fx = host.applyEffect(*layer, *type);
    fx.params[1].value.one_d = 1;
    seen.writeAtUserChange = 2;
    ASSERT_EQ(host.run(PF_Cmd_USER_CHANGED_PARAM, &fx), PF_Err_NONE);
    EXPECT_EQ(fx.params[1].value.one_d, 2);
    // Without the setting, the written value is not wrapped in any undo step.
    EXPECT_FALSE(host.revertLastUndoGroup()) << "off by default";

    host.userChangesAreUndoSteps = true;
    seen.writeAtUserChange = 3;
    ASSERT_EQ(host.run(PF_Cmd_USER_CHANGED_PARAM, &fx), PF_Err_NONE);
    EXPECT_EQ(fx.params[1].value.one_d, 3);
    // The host's step is opened and closed within the command, leaving no group open.
    EXPECT_EQ(host.openUndoGroups, 0);
    EXPECT_TRUE(host.undoGroups.empty()) << "the host's own step is not one of the plug-in's groups";
    ASSERT_TRUE(host.revertLastUndoGroup());
    EXPECT_EQ(fx.params[1].value.one_d, 2) << "the value written back is part of the step";
    ASSERT_EQ(host.run(PF_Cmd_UPDATE_PARAMS_UI, &fx), PF_Err_NONE);
    // Nothing is left to revert, because the earlier step was already reverted and this command
    // adds none.
    EXPECT_FALSE(host.revertLastUndoGroup()) << "other commands are no steps";
}

} // namespace
