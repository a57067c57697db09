// The 2-D mask group of the effect's controls and the channel popup's options.
#include "HostFixture.h"

#include "components/MasksManager.h"
#include "framework/param/Param.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using components::MasksManager;
using Channel = MasksManager::Channel;

class MaskControls : public componentstest::HostFixture {
protected:
    void SetUp() override { makeEffect(); }
};

TEST_F(MaskControls, TheGroupDeclaresALayerChoiceAndAFixedChannelPopup)
{
    // The instance's stored values are checked beside the type's declarations.
    auto& fx = host.applyEffect(*layer, *type);
    const auto& ids = params::SolidWatchParams::Masks::get();
    // The group, the layer chooser and the popup are each found in the effect type's table by
    // their parameter ids.
    const hostsim::ParamDefinition& group = type->params.at(indexOf(ids.root));
    EXPECT_EQ(group.def.param_type, PF_Param_GROUP_START);
    EXPECT_EQ(group.name, "2D Mask");

    const hostsim::ParamDefinition& chooser = type->params.at(indexOf(ids.layer));
    EXPECT_EQ(chooser.def.param_type, PF_Param_LAYER);
    EXPECT_EQ(chooser.name, "Layer");
    EXPECT_EQ(chooser.def.u.ld.dephault, PF_LayerDefault_NONE);
    EXPECT_EQ(chooser.def.flags, 0);
    EXPECT_EQ(fx.params.at(indexOf(ids.layer)).value.one_d, 0.0) << "a new instance has no mask layer";

    const hostsim::ParamDefinition& popup = type->params.at(indexOf(ids.channel));
    EXPECT_EQ(popup.def.param_type, PF_Param_POPUP);
    EXPECT_EQ(popup.name, "Channel");
    EXPECT_NE(popup.def.flags & PF_ParamFlag_CANNOT_TIME_VARY, 0) << "the channel can't vary over time";
    EXPECT_EQ(popup.def.flags & PF_ParamFlag_SUPERVISE, 0) << "no change action";
    EXPECT_EQ(popup.def.u.pd.num_choices, 8);
    EXPECT_EQ(popup.def.u.pd.dephault, 4) << "Alpha, the fourth item";
    const std::string items = "Red|Green|Blue|Alpha|Luminance|Hue|Lightness|Saturation|";
    // Only the first items.size() characters are compared, so the eight names must come first, in
    // this order, each followed by the separator.
    EXPECT_EQ(std::string(popup.def.u.pd.u.namesptr).substr(0, items.size()), items);
}

TEST_F(MaskControls, EveryPositionReadsBackAsTheChannelOfItsRow)
{
    const MasksManager& masks = MasksManager::get();
    const Channel rows[] = {Channel::RED,       Channel::GREEN, Channel::BLUE,      Channel::ALPHA,
                            Channel::LUMINANCE, Channel::HUE,   Channel::LIGHTNESS, Channel::SATURATION};
    // Option ids count from 0 while popup positions count from 1: Alpha has id 3 and sits at
    // position 4, the popup's default.
    EXPECT_EQ(masks.defaultOption().id, 3);
    auto& fx = host.applyEffect(*layer, *type);
    const params::ParamId& channel = params::SolidWatchParams::Masks::get().channel;
    // Each stored position from 1 to 8 is read through the channel layout and must give
    // rows[position - 1]; for example, position 5 gives LUMINANCE.
    for (int position = 1; position <= 8; ++position) {
        fx.params.at(indexOf(channel)).value.one_d = position;
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            const framework::PopupOption option =
                effect.paramArray().get(channel).toPopup(masks.channelLayout())->getValue();
            const Channel* read = option.obj.tryAs<Channel>();
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(*read, rows[position - 1]) << position;
            EXPECT_EQ(option.id.id, static_cast<int>(rows[position - 1])) << "the id is the ordinal";
        });
    }
}

} // namespace
