// The number an export gives its new layer: one more than the largest number after the prefix in the
// display names of the composition's layers; and the effect layer's name made unique before a linked
// export addresses it.
#include "CameraHost.h"

#include "components/exports/EffectLayerName.h"
#include "components/utils/ExportLayerNaming.h"

#include "ae/aegp/Comp.h"

#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A layer's own name (empty: never named) and the name of its source.
struct Named {
    std::string name;
    std::string source;
    // By default a layer is an AV layer; a case can name another kind.
    AEGP_ObjectType kind = hostsim::avLayer;
};

class ExportLayerNaming : public camera_test::CameraHost {
protected:
    std::int32_t nextIndex(hostsim::EffectInstance& fx, const std::string& prefix)
    {
        std::int32_t next = 0;
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            // The count reads the composition through the effect's layer, so it runs inside a
            // command.
            next = components::utils::getNextExportLayerIndexForPrefix(prefix, *effect.layer()->comp());
        });
        return next;
    }
};

TEST_F(ExportLayerNaming, FollowsTheLargestNumberAfterThePrefixInEveryLayersDisplayName)
{
    // The text after the prefix is trimmed of any white space, Unicode included. It is then read
    // as one 32-bit integer with at most one sign and digits of any script. Anything else, or an
    // overflow, leaves that layer out. Example: "-5" gives -4, and 2147483647 wraps to -2147483648
    // when one is added.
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
        {"one sign only", {{"Object Track SW +-3", ""}}, 1},
        {"beyond 32 bits is ignored", {{"Object Track SW 2147483648", ""}, {"Object Track SW 3", ""}}, 4},
        {"beyond 32 bits alone", {{"Object Track SW 2147483648", ""}}, 1},
        {"the largest number wraps", {{"Object Track SW 2147483647", ""}}, -2147483647 - 1},
        {"digits of other scripts and other white space",
         {{"Object Track SW \u0663", ""}, {"Object Track SW\u3000\uFF15\u2029", ""}},
         6},
        {"a digit beyond the BMP", {{"Object Track SW \U0001D7D1", ""}}, 4},
        {"a no-break space before the digits", {{"Object Track SW\u00A03", ""}}, 4},
        {"layers of every kind",
         {{"Object Track SW 6", "", AEGP_ObjectType_CAMERA}, {"Object Track SW 10", "", hostsim::lightLayer}},
         11},
    };
    // The effect type is made once. Each case then gets a fresh composition whose "Clip" layer
    // carries the effect and does not match the prefix.
    makeDriver();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        comp = &host.project().addComp(c.name, 1920, 1080, {1, 30});
        layer = &host.project().addLayer(*comp, "Clip");
        auto& fx = host.applyEffect(*layer, *type);
        for (const Named& named : c.layers) {
            hostsim::Layer& added = host.project().addLayer(*comp, named.name, named.kind);
            // The source name counts only for a layer whose own name is empty.
            added.sourceName = named.source;
        }
        EXPECT_EQ(nextIndex(fx, "Object Track SW"), c.next);
    }
}

TEST_F(ExportLayerNaming, TheEffectsOwnLayerTakesPartAndAFailingHostCallRaises)
{
    auto& fx = applyEffect();
    // The effect's own layer is counted along with the others.
    layer->name = "Exported Camera SW 41";
    EXPECT_EQ(nextIndex(fx, "Exported Camera SW"), 42);

    // A failing name query raises an error instead of skipping that layer.
    host.log().failOn("AEGP_GetLayerName", A_Err_GENERIC);
    EXPECT_ANY_THROW(nextIndex(fx, "Exported Camera SW"));
}

// Each case: the effect's layer (own name, source name), then the other layers by own name.
class EffectLayerRename : public ExportLayerNaming {
protected:
    hostsim::EffectInstance& effectIn(const Named& effectLayer, const std::vector<std::string>& others)
    {
        // The driver and effect type are made only on the first call.
        if (!type) {
            makeDriver();
        }
        comp = &host.project().addComp("Comp", 1920, 1080, {1, 30});
        // The fixture's layer pointer is kept, so each case can check the renamed layer
        // afterwards.
        layer = &host.project().addLayer(*comp, effectLayer.name);
        layer->sourceName = effectLayer.source;
        for (const std::string& other : others) {
            host.project().addLayer(*comp, other);
        }
        return host.applyEffect(*layer, *type);
    }
    void rename(hostsim::EffectInstance& fx)
    {
        inCommand(fx, [](framework::effect::PFEffect& effect) {
            components::exports::renameEffectLayerIfNameIsDuplicated(effect);
        });
    }
};

TEST_F(EffectLayerRename, ADuplicatedNameCountsUpItsFinalNumberOrGainsOne)
{
    const std::string longName(1000000, 'a');
    const struct {
        const char* name;
        Named effectLayer;
        std::vector<std::string> others;
        std::string renamed; // empty: no rename
    } cases[] = {
        {"a final number counts up", {"Solid 3", "Solid"}, {"Solid 3"}, "Solid 4"},
        {"no number gains one", {"Tracker", "Tracker"}, {"Tracker"}, "Tracker 1"},
        {"leading zeros go", {"Clip 07", "clip.mov"}, {"Clip 07"}, "Clip 8"},
        {"only the last number counts", {"Shot 1 2", "Shot"}, {"Shot 1 2"}, "Shot 1 3"},
        {"digits without a blank are no number", {"Take2", "Take2"}, {"Take2"}, "Take2 1"},
        {"a trailing blank is no number", {"Solid ", "Solid"}, {"Solid "}, "Solid  1"},
        {"a number needs a name before its blank", {" 5", "s"}, {" 5"}, " 5 1"},
        {"a digit of another script is no number", {"Solid \u0663", "s"}, {"Solid \u0663"}, "Solid \u0663 1"},
        {"the largest number wraps as 32 bits do", {"Solid 2147483647", "s"}, {"Solid 2147483647"},
         "Solid -2147483648"},
        {"an unnamed layer by its source", {"", "Footage 2"}, {"Footage 2"}, "Footage 3"},
        {"a long name", {longName + " 9", "s"}, {longName + " 9"}, longName + " 10"},
        {"a unique name stays", {"Solid 3", "Solid"}, {"Solid 4", "Solid"}, ""},
        {"a lone layer stays", {"Solid 3", "Solid 3"}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fx = effectIn(c.effectLayer, c.others);
        // The log is cleared after setup, so only the rename's calls are counted.
        host.log().clear();
        rename(fx);
        EXPECT_EQ(host.log().calls("AEGP_SetLayerName").size(), c.renamed.empty() ? 0u : 1u);
        EXPECT_EQ(layer->name, c.renamed.empty() ? c.effectLayer.name : c.renamed);
        EXPECT_EQ(layer->sourceName, c.effectLayer.source) << "the source keeps its name";
    }
}

TEST_F(EffectLayerRename, ANumberBeyond32BitsFailsWithoutAMessageAndRenamesNothing)
{
    auto& fx = effectIn({"Solid 99999999999", "Solid"}, {"Solid 99999999999"});
    bool failed = false;
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        try {
            components::exports::renameEffectLayerIfNameIsDuplicated(effect);
        } catch (const utils::NumberFormatException& e) {
            // The flag is set only for a NumberFormatException whose message is empty.
            failed = std::string(e.what()).empty();
        }
    });
    EXPECT_TRUE(failed);
    EXPECT_EQ(layer->name, "Solid 99999999999");
    // The failure comes before any rename is attempted.
    EXPECT_TRUE(host.log().calls("AEGP_SetLayerName").empty());
}

} // namespace
