// The number an export gives its new layer: one more than the largest number after the prefix in the
// display names of the composition's layers.
#include "CameraHost.h"

#include "components/utils/ExportLayerNaming.h"

#include "ae/aegp/Comp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A layer's own name (empty: never named) and the name of its source.
struct Named {
    std::string name;
    std::string source;
    AEGP_ObjectType kind = hostsim::avLayer;
};

class ExportLayerNaming : public camera_test::CameraHost {
protected:
    std::int32_t nextIndex(hostsim::EffectInstance& fx, const std::string& prefix)
    {
        std::int32_t next = 0;
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            next = components::utils::getNextExportLayerIndexForPrefix(prefix, *effect.layer()->comp());
        });
        return next;
    }
};

TEST_F(ExportLayerNaming, FollowsTheLargestNumberAfterThePrefixInEveryLayersDisplayName)
{
    const struct {
        const char* name;
        std::vector<Named> layers;
        std::int32_t next;
    } cases[] = {
        {"no layer takes part", {}, 1},
        {"gaps stay open", {{"Object Track SW 1", ""}, {"Object Track SW 4", ""}}, 5},
        {"no blank, or blanks around", {{"Object Track SW7", ""}, {"Object Track SW  8 ", ""}}, 9},
        {"a rest that is not a number alone",
         {{"Object Track SW 7 copy", ""},
          {"Object Track SW", ""},
          {"Object Track SWx", ""},
          {"Object Track SW 1.5", ""}},
         1},
        {"the prefix is case-sensitive", {{"Object track SW 9", ""}}, 1},
        {"an unnamed layer by its source", {{"", "Object Track SW 2"}}, 3},
        {"a named layer by its own name", {{"Object Track SW 4", "Object Track SW 9"}}, 5},
        {"a sign counts", {{"Object Track SW -5", ""}}, -4},
        {"a plus sign counts", {{"Object Track SW +3", ""}}, 4},
        {"beyond 32 bits is ignored", {{"Object Track SW 2147483648", ""}, {"Object Track SW 3", ""}}, 4},
        {"the largest number wraps", {{"Object Track SW 2147483647", ""}}, -2147483647 - 1},
        {"digits of other scripts and other white space",
         {{"Object Track SW \u0663", ""}, {"Object Track SW\u3000\uFF15\u2029", ""}},
         6},
        {"layers of every kind",
         {{"Object Track SW 6", "", AEGP_ObjectType_CAMERA}, {"Object Track SW 10", "", hostsim::lightLayer}},
         11},
    };
    makeDriver();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        comp = &host.project().addComp(c.name, 1920, 1080, {1, 30});
        layer = &host.project().addLayer(*comp, "Clip");
        auto& fx = host.applyEffect(*layer, *type);
        for (const Named& named : c.layers) {
            hostsim::Layer& added = host.project().addLayer(*comp, named.name, named.kind);
            added.sourceName = named.source;
        }
        EXPECT_EQ(nextIndex(fx, "Object Track SW"), c.next);
    }
}

TEST_F(ExportLayerNaming, TheEffectsOwnLayerTakesPartAndAFailingHostCallRaises)
{
    auto& fx = applyEffect();
    layer->name = "Exported Camera SW 41";
    EXPECT_EQ(nextIndex(fx, "Exported Camera SW"), 42);

    host.log().failOn("AEGP_GetLayerName", A_Err_GENERIC);
    EXPECT_ANY_THROW(nextIndex(fx, "Exported Camera SW"));
}

} // namespace
