// The appearance topic as the host receives it, and its two getters inside commands.
#include "ComponentsHost.h"

#include "components/AppearanceManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using components::AppearanceManager;

// Shortcut for the parameter ids of the appearance topic.
const params::AppearanceParameters& ids()
{
    return params::AppearanceParameters::get();
}

class Appearance : public components_test::ComponentsHost {
protected:
    Appearance()
    {
        // The layout is set in the constructor, before any test applies the effect, so every
        // instance declares only the appearance topic.
        plugin->layout = [](framework::EcwContainer& root) {
            framework::topic(root, ids().appearance,
                             [](framework::EcwTopic& topic) { AppearanceManager::get().layout(topic); });
        };
    }
};

TEST_F(Appearance, TheTopicDeclaresItsFourteenControlsAsTheHostReceivesThem)
{
    applyEffect();
    // The topic's group start comes first, its controls follow it, and it starts out collapsed.
    const A_long topic = indexOf(ids().appearance);
    EXPECT_EQ(type->params.at(topic).def.param_type, PF_Param_GROUP_START);
    EXPECT_EQ(type->params.at(topic).name, "Appearance");
    EXPECT_NE(type->params.at(topic).def.flags & PF_ParamFlag_START_COLLAPSED, 0);

    struct Rgb {
        A_u_char red, green, blue;
    };
    struct Range {
        double min, max, dephault;
    };
    // No row has a change action, so none is supervised (0x40); checkboxes cannot vary over time (0x2),
    // sliders carry the collapse twirly (0x20).
    const struct {
        params::ParamId id;
        const char* name;
        PF_ParamType kind;
        PF_ParamFlags flags;
        bool on = false; // checkboxes
        Rgb color{}; // colours
        Range range{}; // sliders
    } rows[] = {
        {ids().backfaceCulling, "Backface Culling", PF_Param_CHECKBOX, 0x2, true},
        {ids().litWireframe, "Lit Wireframe", PF_Param_CHECKBOX, 0x2, true},
        {ids().wireframeColor, "Wireframe Color", PF_Param_COLOR, 0, {}, {0, 255, 0}},
        {ids().wireframeOpacity, "Wireframe Opacity", PF_Param_FLOAT_SLIDER, 0x20, {}, {}, {0, 1, 0.2}},
        {ids().adaptiveOpacity, "Adaptive Opacity", PF_Param_CHECKBOX, 0x2, true},
        {ids().lineWidth, "Line Thickness", PF_Param_FLOAT_SLIDER, 0x20, {}, {}, {0.7, 5, 1}},
        {ids().enabledPin, "Enabled Pin Color", PF_Param_COLOR, 0, {}, {255, 0, 0}},
        {ids().disabledPin, "Disabled Pin Color", PF_Param_COLOR, 0, {}, {255, 255, 0}},
        {ids().pinsSize, "Pin Size", PF_Param_FLOAT_SLIDER, 0x20, {}, {}, {1, 15, 3}},
        {ids().residualColor, "Residual Color", PF_Param_COLOR, 0, {}, {0, 255, 255}},
        {ids().surfaceMaskColor, "Surface Mask Color", PF_Param_COLOR, 0, {}, {0, 0, 255}},
        {ids().surfaceMaskOpacity, "Surface Mask Opacity", PF_Param_FLOAT_SLIDER, 0x20, {}, {}, {0, 1, 0.5}},
        {ids().mousePinRadius, "Handle area", PF_Param_FLOAT_SLIDER, 0x20, {}, {}, {1, 50, 10}},
        {ids().renderWireframeAsEffect, "Render wireframe", PF_Param_CHECKBOX, 0x2, false},
    };
    // Each control must sit directly after the topic in row order: the row at i has index topic +
    // 1 + i.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.id.toString());
        EXPECT_EQ(indexOf(row.id), topic + 1 + static_cast<A_long>(i)) << "declared in this order";
        const hostsim::ParamDefinition& param = type->params.at(indexOf(row.id));
        const PF_ParamDef& def = param.def;
        EXPECT_EQ(def.uu.id, row.id.hashCode()) << "the disk id comes from the id, not the name";
        EXPECT_EQ(param.name, row.name);
        EXPECT_EQ(def.param_type, row.kind);
        EXPECT_EQ(def.ui_flags, 0);
        EXPECT_EQ(def.flags, row.flags);
        // The fields checked depend on the kind: checkbox state, colour channels, or slider range
        // and default.
        switch (row.kind) {
        case PF_Param_CHECKBOX:
            // The current value and the default are both expected to equal the row's initial
            // state.
            EXPECT_EQ(def.u.bd.value, row.on ? 1 : 0);
            EXPECT_EQ(def.u.bd.dephault, row.on ? 1 : 0);
            EXPECT_EQ(param.text ? *param.text : std::string(), "") << "no text beside the box";
            break;
        case PF_Param_COLOR:
            // The current value and the default are checked alike, each as fully opaque.
            for (const PF_Pixel& pixel : {def.u.cd.value, def.u.cd.dephault}) {
                EXPECT_EQ(pixel.alpha, 255);
                EXPECT_EQ(pixel.red, row.color.red);
                EXPECT_EQ(pixel.green, row.color.green);
                EXPECT_EQ(pixel.blue, row.color.blue);
            }
            break;
        // Every row that is not a checkbox or a colour here is a float slider.
        default:
            EXPECT_EQ(def.u.fs_d.slider_min, static_cast<float>(row.range.min));
            EXPECT_EQ(def.u.fs_d.slider_max, static_cast<float>(row.range.max));
            EXPECT_EQ(def.u.fs_d.valid_min, def.u.fs_d.slider_min) << "the valid range is the slider range";
            EXPECT_EQ(def.u.fs_d.valid_max, def.u.fs_d.slider_max);
            EXPECT_EQ(def.u.fs_d.dephault, static_cast<float>(row.range.dephault));
            // Every slider shows two decimal places.
            EXPECT_EQ(def.u.fs_d.precision, 2);
            break;
        }
    }
}

TEST_F(Appearance, TheGettersReadTheCommandsValuesAtItsTime)
{
    auto& fx = applyEffect();
    // With nothing keyed yet, the getters return the declared defaults: culling on and a handle
    // area of 10.
    inCommand(fx, [](framework::effect::PFEffect& effect) {
        EXPECT_TRUE(AppearanceManager::get().backfaceCulling(effect));
        EXPECT_EQ(AppearanceManager::get().tolerance(effect), 10.0);
    });
    // Keys of 10 at frame 0 and 50 at frame 10; at frame 5 the expected value is 10 + (50 − 10) ×
    // 5 / 10 = 30.
    key(fx, ids().mousePinRadius, 0, 10.0);
    key(fx, ids().mousePinRadius, 10, 50.0);
    // A value of 0 unchecks backface culling for every time, since checkboxes do not vary over
    // time.
    stream(fx, ids().backfaceCulling).value = value(0.0);
    inCommand(
        fx,
        [](framework::effect::PFEffect& effect) {
            EXPECT_EQ(AppearanceManager::get().tolerance(effect), 30.0) << "the animated value at frame 5";
            EXPECT_FALSE(AppearanceManager::get().backfaceCulling(effect));
        },
        5);
}

} // namespace
