// Removing keyframes in one host command: the runs it selects on each stream, the host calls in
// their order, the script it runs, and its failures. Over the simulated host, whose delete command
// removes what is selected. The fixture checks the ledger at zero after each test.
#include "CameraHost.h"

#include "components/utils/RemoveKeyframes.h"
#include "components/utils/StreamData.h"

#include "ae/aegp/Script.h"
#include "framework/EcwElements.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using components::utils::removeKeyframes;
using components::utils::StreamData;

TEST(StreamData, PrintsHashesAndKeepsItsJsonForm)
{
    // The fields are from, to and paramIndex, in that order.
    const StreamData data{0, 4, 7};
    EXPECT_EQ(data.toString(), "StreamData(from=0, to=4, paramIndex=7)");
    // 131 comes from (0·31 + 4)·31 + 7 = 124 + 7.
    EXPECT_EQ(data.hashCode(), 131);
    // The same formula for -1, INT_MAX and 3, worked in unsigned arithmetic so that wrapping is
    // defined: -961 + INT_MAX·31 + 3, then cast to int32.
    EXPECT_EQ((StreamData{-1, INT_MAX, 3}).hashCode(), static_cast<std::int32_t>(0u - 961u + INT_MAX * 31u + 3u));
    EXPECT_NE(data, (StreamData{0, 4, 8}));

    // ordered_json keeps the fields in declaration order, which the dump compares exactly.
    const nlohmann::ordered_json json = data;
    EXPECT_EQ(json.dump(), R"({"from":0,"to":4,"paramIndex":7})");
    EXPECT_EQ(json.get<StreamData>(), data);
    // Each text leaves out one of the three fields, and each must throw MissingFieldException.
    for (const char* text : {R"({"to":4,"paramIndex":7})", R"({"from":0,"paramIndex":7})", R"({"from":0,"to":4})"}) {
        EXPECT_THROW(nlohmann::ordered_json::parse(text).get<StreamData>(), utils::MissingFieldException) << text;
    }
}

// idUndeclared is never laid out on the effect, so looking up its stream fails.
const params::ParamId idA("KeyedA"), idB("KeyedB"), idUndeclared("NotOnTheEffect");

class KeyedEffect final : public plugintest::ScriptedEffect {
public:
    KeyedEffect() : ScriptedEffect("KeyedTest")
    {
        // The effect declares only A and B, both sliders.
        layout = [](framework::EcwContainer& root) {
            framework::slider(root, idA);
            framework::slider(root, idB);
        };
    }
};

// The removal script, written out for the composition item `id`.
std::string expectedScript(A_long id)
{
    // Everything but the item id is fixed; the script looks the item up by id across the project,
    // opens it in the viewer and runs the host command.
    return "function getItemByID(itemID) {\n"
           "   var items = app.project.items;\n"
           "   var n = items.length;\n"
           "   for (var i = 1; i <= n; i++) {\n"
           "       var item = items[i];\n"
           "       if (item.id == itemID) {\n"
           "           return item;\n"
           "       }\n"
           "   }\n"
           "\n"
           "   return null;\n"
           "}\n"
           "\n"
           "function removeKeyframes(itemID) {\n"
           "   getItemByID(itemID).openInViewer();\n"
           "   app.executeCommand(21);\n"
           "}\n"
           "\n"
           "removeKeyframes(" +
           std::to_string(id) + ");\n";
}

// The calls of one removal whose selection holds `keyEntries`: deselect all, the selection, the script,
// then the effect selected again.
std::vector<std::string> removalCalls(const std::vector<std::string>& keyEntries)
{
    // Once the key entries are selected, that collection is set as the selection and disposed
    // before the script runs. A new collection then holds one type-3 entry and is selected and
    // disposed.
    std::vector<std::string> calls{"AEGP_DoCommand 2004", "AEGP_NewCollection"};
    calls.insert(calls.end(), keyEntries.begin(), keyEntries.end());
    for (const char* call : {"AEGP_SetSelection", "AEGP_DisposeCollection", "AEGP_ExecuteScript", "AEGP_NewCollection",
                             "AEGP_CollectionPushBack type 3", "AEGP_SetSelection", "AEGP_DisposeCollection"}) {
        calls.emplace_back(call);
    }
    return calls;
}

class RemoveKeyframes : public camera_test::CameraFixture<KeyedEffect> {
protected:
    void SetUp() override
    {
        // Each test starts with A keyed at 10, 20 and 30, each key's value equal to its frame.
        fx = &applyEffect();
        for (A_long frame : {10, 20, 30}) {
            key(*fx, idA, frame, frame);
        }
    }
    void remove(A_long from, A_long to, const std::vector<params::ParamId>& ids)
    {
        // The log is cleared here, so calls() sees only this removal; the removal runs on an idle
        // tick with the kept view.
        const auto view = keptView(*fx);
        host.log().clear();
        onIdleTick([&] { removeKeyframes(framework::idleRequired, *view, {{from}}, {{to}}, ids); });
    }
    std::vector<A_long> frames(const params::ParamId& id)
    {
        std::vector<A_long> out;
        for (const auto& [frame, value] : keys(*fx, id)) {
            out.push_back(frame);
        }
        return out;
    }
    // The selection and script calls, each keyframe entry with its parameter and key index.
    std::vector<std::string> calls()
    {
        static const std::set<std::string> names{"AEGP_DoCommand",   "AEGP_NewCollection",     "AEGP_CollectionPushBack",
                                                 "AEGP_SetSelection", "AEGP_DisposeCollection", "AEGP_ExecuteScript"};
        std::vector<std::string> out;
        // The layer argument of every pushed entry is gathered so the check below can require a
        // single shared value.
        std::set<std::string> layers; // of every entry: the effect's own entry names the effect's layer
        for (const hostsim::Call& call : host.log().calls()) {
            if (!names.count(call.name)) {
                continue;
            }
            std::string text = call.name;
            if (call.name == "AEGP_DoCommand") {
                text += " " + call.args[0];
            } else if (call.name == "AEGP_CollectionPushBack") {
                text += " type " + call.args[1];
                layers.insert(call.args[2]);
                // Only type-5 entries carry effect, parameter and key-index arguments, and those
                // are kept in the text.
                if (call.args[1] == "5") {
                    text += " effect " + call.args[3] + " param " + call.args[4] + " key " + call.args[5];
                }
            }
            out.push_back(text);
        }
        EXPECT_LE(layers.size(), 1u) << "every entry names the effect's layer";
        return out;
    }
    std::string indexText(const params::ParamId& id) { return std::to_string(indexOf(id)); }

    hostsim::EffectInstance* fx = nullptr;
};

TEST_F(RemoveKeyframes, RemovesExactlyTheKeysInTheRange)
{
    struct Case {
        A_long from, to;
        std::vector<A_long> left;
    };
    // Each case gives a range and the frames of A expected to remain. INT_MIN to INT_MAX shows
    // that the widest bounds select everything without overflow.
    const Case cases[] = {
        {10, 30, {}},
        {11, 29, {10, 30}},
        {21, 29, {10, 20, 30}}, // between two keys: the first index lies above the last
        {31, 40, {10, 20, 30}},
        {0, 9, {10, 20, 30}},
        {INT_MIN, INT_MAX, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        // A's keys are reset before each case, so earlier removals cannot leak into later ones.
        fx->params.at(indexOf(idA)).keys.clear();
        for (A_long frame : {10, 20, 30}) {
            key(*fx, idA, frame, frame);
        }
        remove(c.from, c.to, {idA, idB}); // B has no keys
        EXPECT_EQ(frames(idA), c.left);
        // Removed keys are the selected entries, e.g. 11..29 leaves 10 and 30, so one key entry
        // plus the effect's entry makes two pushes.
        const std::size_t selected = 3 - c.left.size();
        EXPECT_EQ(host.log().calls("AEGP_CollectionPushBack").size(), selected + 1) << "and the effect's entry";
    }
}

TEST_F(RemoveKeyframes, SelectsEveryKeyOfBothStreamsForOneCommandThenSelectsTheEffect)
{
    // B is keyed at 5 and 20; the range 10..20 takes A's keys 0 and 1 and B's key 1, and keeps B
    // at 5.
    key(*fx, idB, 5, 1);
    key(*fx, idB, 20, 2);
    remove(10, 20, {idA, idB});
    EXPECT_EQ(frames(idA), (std::vector<A_long>{30}));
    EXPECT_EQ(frames(idB), (std::vector<A_long>{5}));

    const std::string effectIndex = std::to_string(hostsim::effectIndex(*fx));
    const std::string keyA = "AEGP_CollectionPushBack type 5 effect " + effectIndex + " param " + indexText(idA);
    const std::string keyB = "AEGP_CollectionPushBack type 5 effect " + effectIndex + " param " + indexText(idB);
    // Entries come stream by stream in the order of the ids, and within a stream by key index.
    EXPECT_EQ(calls(), removalCalls({keyA + " key 0", keyA + " key 1", keyB + " key 1"}));
    ASSERT_FALSE(host.scripts().scripts().empty());
    EXPECT_EQ(host.scripts().scripts().back(), expectedScript(comp->item->id));
    // The script made the composition the active item, and the effect is left as the only
    // selection.
    EXPECT_EQ(host.project().activeItem, comp->item);
    ASSERT_EQ(comp->selection.size(), 1u);
    EXPECT_EQ(comp->selection[0].type, AEGP_CollectionItemType_EFFECT);
}

TEST_F(RemoveKeyframes, WithoutIdsEverySelectionStepStillRuns)
{
    // With no ids nothing is removed, yet deselection, the empty selection, the script and
    // reselection all still run.
    remove(10, 30, {});
    EXPECT_EQ(frames(idA), (std::vector<A_long>{10, 20, 30}));
    EXPECT_EQ(calls(), removalCalls({}));
}

TEST_F(RemoveKeyframes, FailuresStopBeforeTheHostOrBeforeSelectingTheEffect)
{
    const auto view = keptView(*fx);
    host.log().clear();
    onIdleTick([&] {
        // The undeclared id fails before any host command, so A keeps all three keys.
        EXPECT_THROW(removeKeyframes(framework::idleRequired, *view, {{10}}, {{30}}, {idA, idUndeclared}),
                     utils::NullReferenceException);
    });
    EXPECT_TRUE(host.log().calls("AEGP_DoCommand").empty());
    EXPECT_EQ(frames(idA), (std::vector<A_long>{10, 20, 30}));

    // The scripted engine answers this item's removal call with an error string, which must
    // surface as JSScriptException.
    host.scripts().answer("removeKeyframes(" + std::to_string(comp->item->id) + ");",
                          hostsim::ScriptEngine::Answer{"", "Error: no viewer"});
    onIdleTick([&] {
        EXPECT_THROW(removeKeyframes(framework::idleRequired, *view, {{10}}, {{30}}, {idA}),
                     ae::aegp::JSScriptException);
    });
    // The script is the last call, so the effect is not selected again after a failed script.
    EXPECT_EQ(calls().back(), "AEGP_ExecuteScript") << "the effect is not selected again";
}

} // namespace
