// The effect's recorded parameter definitions: the top-level order, the settings that saved projects
// and the host rely on, and the masks group's contents.
#include "StateFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace solidwatchtest {
namespace {

using Ids = params::SolidWatchParams;

class ParameterLayout : public StateFixture {
protected:
    // Looks up the definition the host recorded at the parameter's index; at throws if the index
    // is out of range.
    const hostsim::ParamDefinition& definition(const params::ParamId& id) { return type->params.at(indexOf(id)); }

    // The ids at the top level from `first` on: a group counts once, its contents skipped.
    std::vector<params::ParamId> topLevelFrom(const params::ParamId& first)
    {
        std::vector<params::ParamId> ids;
        const auto& byIndex = driver->paramInfoStorage()->byIndex;
        int depth = 0;
        for (std::size_t i = static_cast<std::size_t>(indexOf(first)); i < type->params.size(); ++i) {
            const PF_ParamType kind = type->params[i].def.param_type;
            if (depth == 0 && kind != PF_Param_GROUP_END) {
                // byIndex maps a parameter index back to the id it was registered under.
                ids.push_back(byIndex.at(static_cast<std::int32_t>(i)).paramId);
            }
            depth += kind == PF_Param_GROUP_START ? 1 : kind == PF_Param_GROUP_END ? -1 : 0;
        }
        return ids;
    }
};

TEST_F(ParameterLayout, TopLevelElementsFollowTheFrameworksOwnInTheirOrder)
{
    const std::vector<params::ParamId> expected{
        Ids::get().resetDetector,
        Ids::get().state,
        params::KeyframeParameters::get().keyframe,
        Ids::get().updater,
        Ids::Analysis::get().analysis,
        Ids::Analysis::get().analyse,
        Ids::Analysis::get().cancel,
        Ids::GeoManager::get().root,
        Ids::CameraManager::get().root,
        Ids::get().masksCommonGroup,
        Ids::Smoothing::get().root,
        params::ResultsParameters::get().root,
        params::ExportParameters::get().root,
        params::AppearanceParameters::get().appearance,
        Ids::get().feedback,
        params::ParamId::Companion::ecwAeEventsReceiver(),
    };
    // The list runs from the reset detector to the companion events receiver, which must come
    // last.
    EXPECT_EQ(topLevelFrom(Ids::get().resetDetector), expected);
    // Only the framework's own elements come before.
    EXPECT_LE(indexOf(Ids::get().resetDetector), 2);
    // Disk ids are part of saved projects.
    EXPECT_EQ(definition(Ids::get().state).def.uu.id, 80204913);
    EXPECT_EQ(definition(params::KeyframeParameters::get().keyframe).def.uu.id, 572166798);
    EXPECT_EQ(definition(Ids::Analysis::get().analysis).def.uu.id, 1713702769);
}

TEST_F(ParameterLayout, SettingsOfTheEffectsOwnRows)
{
    struct Case {
        params::ParamId id;
        PF_ParamType kind;
        A_long uiFlags;
        A_long flags;
        std::string name;
        std::optional<std::string> text; // a button's label
    };
    // The expected type, UI flags, flags, name and button label for each row. Only buttons carry a
    // label.
    const Case cases[] = {
        // Every slider also carries the framework's twirly flag (0x20).
        {Ids::get().resetDetector, PF_Param_FLOAT_SLIDER, 0x208, 0x62, "", std::nullopt},
        {Ids::get().state, PF_Param_ARBITRARY_DATA, 0x208, 0x2, "", std::nullopt},
        {params::KeyframeParameters::get().keyframe, PF_Param_ARBITRARY_DATA, 0x28, 0x0, "Keyframe", std::nullopt},
        {Ids::get().updater, PF_Param_BUTTON, 0x0, 0x40, "New version available", "See Update"},
        {Ids::Analysis::get().analysis, PF_Param_ARBITRARY_DATA, 0x208, 0x2, "", std::nullopt},
        {Ids::Analysis::get().analyse, PF_Param_BUTTON, 0x0, 0x40, "", "Analyse"},
        {Ids::Analysis::get().cancel, PF_Param_BUTTON, 0x0, 0x40, "", "Cancel"},
        {Ids::get().masksCommonGroup, PF_Param_GROUP_START, 0x0, 0x20, "Masks", std::nullopt},
        {Ids::get().feedback, PF_Param_BUTTON, 0x0, 0x40, "", "Share Feedback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toString());
        const hostsim::ParamDefinition& recorded = definition(c.id);
        EXPECT_EQ(recorded.def.param_type, c.kind);
        EXPECT_EQ(recorded.def.ui_flags, c.uiFlags);
        EXPECT_EQ(recorded.def.flags, c.flags);
        EXPECT_EQ(recorded.name, c.name);
        if (c.text) {
            ASSERT_TRUE(recorded.text);
            // The host's button texts are padded with blanks on both sides.
            const std::string& text = *recorded.text;
            // Trims blanks on both sides. For "  Cancel ", the first non-blank is at 2 and the
            // last at 7, giving 6 characters. A text that is all blanks fails the test.
            const std::size_t first = text.find_first_not_of(' ');
            ASSERT_NE(first, std::string::npos);
            EXPECT_EQ(text.substr(first, text.find_last_not_of(' ') - first + 1), *c.text);
        }
    }
    // The reset detector's slider and valid ranges are both 0 to 42, with a default of 0.
    const PF_FloatSliderDef& reset = definition(Ids::get().resetDetector).def.u.fs_d;
    EXPECT_EQ(reset.slider_min, 0);
    EXPECT_EQ(reset.slider_max, 42);
    EXPECT_EQ(reset.valid_min, 0);
    EXPECT_EQ(reset.valid_max, 42);
    EXPECT_EQ(reset.dephault, 0);
}

TEST_F(ParameterLayout, TheMasksGroupHoldsTheSurfaceMaskThenTheTwoDimensionalMask)
{
    const auto& byIndex = driver->paramInfoStorage()->byIndex;
    const A_long start = indexOf(Ids::get().masksCommonGroup);
    const A_long surface = indexOf(params::SurfaceMaskParameters::get().root);
    const A_long masks = indexOf(Ids::Masks::get().root);
    // Expected layout: the masks group start, then the surface-mask group right after it, its
    // seven rows, and its end at surface + 8. The 2-D mask group follows at surface + 9, with its
    // layer and channel rows next.
    EXPECT_EQ(surface, start + 1);
    // The surface-mask group's seven rows, its end, then the 2-D mask group.
    const auto& mask = params::SurfaceMaskParameters::get();
    const params::ParamId rows[] = {
        params::SurfaceMaskParameters::BrushButton::get().brush,   params::SurfaceMaskParameters::BrushButton::get().exitBrush,
        params::SurfaceMaskParameters::EraserButton::get().eraser, params::SurfaceMaskParameters::EraserButton::get().exitEraser,
        mask.clear,                                                mask.brushRadius,
        mask.ignore,
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(byIndex.at(surface + 1 + static_cast<A_long>(i)).paramId, rows[i]);
    }
    EXPECT_EQ(type->params.at(surface + 8).def.param_type, PF_Param_GROUP_END);
    EXPECT_EQ(masks, surface + 9);
    EXPECT_EQ(byIndex.at(masks + 1).paramId, Ids::Masks::get().layer);
    EXPECT_EQ(byIndex.at(masks + 2).paramId, Ids::Masks::get().channel);
}

TEST_F(ParameterLayout, TheGeometryControlsTakeTheHeadsMasksAndProportionsFromTheFaceData)
{
    const auto& head = Ids::GeoManager::Primitive::Head::get();
    // Head size defaults of 75, 100 and 90, eyes mask on by default and neck off, and scale
    // defaulting to 100 with a slider minimum of 0.01.
    EXPECT_DOUBLE_EQ(definition(head.sizeWidth).def.u.fs_d.dephault, 75.0);
    EXPECT_DOUBLE_EQ(definition(head.sizeHeight).def.u.fs_d.dephault, 100.0);
    EXPECT_DOUBLE_EQ(definition(head.sizeDepth).def.u.fs_d.dephault, 90.0);
    EXPECT_EQ(definition(solidwatch::components::geo::headMaskId("Eyes")).def.u.bd.dephault, 1);
    EXPECT_EQ(definition(solidwatch::components::geo::headMaskId("Neck")).def.u.bd.dephault, 0);
    const PF_FloatSliderDef& scale = definition(params::GeoManagerParameters::get().scale).def.u.fs_d;
    EXPECT_EQ(scale.dephault, 100);
    EXPECT_FLOAT_EQ(static_cast<float>(scale.slider_min), 0.01f);
}

} // namespace
} // namespace solidwatchtest
