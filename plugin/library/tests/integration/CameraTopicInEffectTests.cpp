// The SolidWatch effect in libCorvanePlugin.so declares the whole camera topic: its rows are found by
// the disk ids that saved projects hold, with their kinds and flags. The plug-in is loaded in a process
// of its own.
#include "hostsim/Host.h"
#include "hostsim/NewRun.h"
#include "hostsim/Plugin.h"
#include "testsupport/BuildTree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row of the table must match exactly one declared parameter by its disk id, and that
// parameter's kind, UI flags and flags must equal the row's values.
TEST(CameraTopicInEffect, TheEffectsParamsSetupDeclaresTheCameraRowsByTheirDiskIds)
{
    // Only the run for which inOwnProcess answers true goes on to load the plug-in; any other run
    // returns here without loading it.
    if (!hostsim::inOwnProcess("CameraTopicInEffect.TheEffectsParamsSetupDeclaresTheCameraRowsByTheirDiskIds")) {
        return;
    }
    hostsim::Plugin plugin = hostsim::Plugin::load(testsupport::buildTreePath(CORVANE_PLUGIN_PATH));
    hostsim::Host host;
    host.scripts().answer("app.version", "23.6.2x5");
    // ASSERT ends the test at once if general start-up fails, so no effect is registered on a
    // failed start.
    ASSERT_EQ(host.startGeneral(plugin.generalEntry()), A_Err_NONE);
    hostsim::EffectType& type = host.registerEffect("SolidWatch", plugin.effectEntry("SolidWatchEffectMainWn"));
    hostsim::Comp& comp = host.project().addComp("Comp", 1920, 1080, {1, 30});
    // Applying the effect to a layer in a 1920 by 1080 comp fills type.params, which the loop
    // below searches.
    host.applyEffect(host.project().addLayer(comp, "Clip"), type);

    const struct {
        const char* text; // the row's id text
        // The value the parameter's uu.id must equal; negative ids are compared as they stand.
        A_long diskId;
        PF_ParamType kind;
        A_long uiFlags;
        A_long flags;
    } rows[] = {
        {"Camera Management", 329011355, PF_Param_GROUP_START, 0, 0x20},
        {"Camera Management / Source Backend", -988530846, PF_Param_ARBITRARY_DATA, 0x208, 0x2},
        {"Estimate Camera", 515116317, PF_Param_POPUP, 0, 0x42},
        {"Committed Estimation Mode", -1513248812, PF_Param_POPUP, 0x208, 0x2},
        {"Focal Length / Fixed", -1259881404, PF_Param_FLOAT_SLIDER, 0, 0x62},
        {"Horizontal Film Size", -26195903, PF_Param_FLOAT_SLIDER, 0, 0x62},
        {"Camera Management / Position Group / Position X / Disabled", 278276086, PF_Param_FLOAT_SLIDER, 0x24, 0x62},
        {"Export Custom Camera", 1405229928, PF_Param_BUTTON, 0, 0x40},
    };
    for (const auto& row : rows) {
        // Labels any failure inside this pass with the row's text, since several rows check the
        // same fields.
        SCOPED_TRACE(row.text);
        int found = 0;
        for (const hostsim::ParamDefinition& param : type.params) {
            if (param.def.uu.id == row.diskId) {
                ++found;
                EXPECT_EQ(param.def.param_type, row.kind);
                EXPECT_EQ(param.def.ui_flags, row.uiFlags);
                EXPECT_EQ(param.def.flags, row.flags);
            }
        }
        // The count runs over every parameter, so both cases fail: no parameter with the id gives
        // 0, and two parameters sharing the id give 2.
        EXPECT_EQ(found, 1);
    }

    host.closeProject();
    host.shutdown();
    // The project is closed before shutdown; after both, the ledger must hold nothing outstanding,
    // and its report is printed when it does.
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

} // namespace
