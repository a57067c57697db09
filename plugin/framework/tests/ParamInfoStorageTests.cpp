/*
 * Tests that collectContext walks an element tree and gives every parameter a consecutive index,
 * kept both in byParamId (id to entry) and byIndex (index to entry), with count as the total. A
 * tree from buildRoot always starts with the layer and anchor entries and ends with the events
 * receiver, so user elements start at index 2. A topic takes two indices: its own, then a
 * generated "TOPIC-END-" entry after all its children. The fixture test checks these indices
 * against the parameter definitions the effect actually declares.
 */
#include "framework/ecw/ParamInfoStorage.h"

#include "TestEffect.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using namespace framework;
using params::ParamId;

// Reads an id's index; at() throws std::out_of_range when the id was never collected, which fails
// the calling test.
std::int32_t indexOf(const ecw::EcwParamInfoStorage& storage, const std::string& id)
{
    return storage.byParamId.at(ParamId(id)).index;
}

TEST(ParamInfoStorage, FixedRootHasThreeEntries)
{
    const auto storage = ecw::collectContext(*ecw::buildRoot({}));
    EXPECT_EQ(storage.count, 3);
    EXPECT_EQ(indexOf(storage, "ecw-ae-layer"), 0);
    EXPECT_EQ(indexOf(storage, "ecw-ae-anchor"), 1);
    EXPECT_EQ(indexOf(storage, "ecw-ae-events-receiver"), 2);
    EXPECT_EQ(storage.byIndex.at(1), (ecw::EcwParamEntry{ParamId("ecw-ae-anchor"), 1}));
}

// Indices 0 and 1 are the layer and anchor, so Results starts at 2, its two sliders take 3 and 4,
// its end marker 5, and the events receiver moves to 6, for a count of 7.
TEST(ParamInfoStorage, TopicTakesTwoIndices)
{
    const auto storage = ecw::collectContext(*ecw::buildRoot([](EcwContainer& root) {
        topic(root, ParamId("Results"), [](EcwTopic& t) {
            slider(t, ParamId("Results / Position X"));
            slider(t, ParamId("Results / Position Y"));
        });
    }));
    EXPECT_EQ(indexOf(storage, "Results"), 2);
    EXPECT_EQ(indexOf(storage, "Results / Position X"), 3);
    EXPECT_EQ(indexOf(storage, "Results / Position Y"), 4);
    EXPECT_EQ(indexOf(storage, "TOPIC-END-ParamId(id=Results)"), 5);
    EXPECT_EQ(indexOf(storage, "ecw-ae-events-receiver"), 6);
    EXPECT_EQ(storage.count, 7);
    EXPECT_EQ(storage.byIndex.size(), 7u);
}

// The slider takes index 2 and the checkbox 3. byParamId keeps only the later entry for the shared
// id, while byIndex still holds both. The count is 3 fixed entries plus 2.
TEST(ParamInfoStorage, ARepeatedIdKeepsItsLaterEntry)
{
    const auto storage = ecw::collectContext(*ecw::buildRoot([](EcwContainer& root) {
        slider(root, ParamId("twice"));
        checkbox(root, ParamId("twice"));
    }));
    EXPECT_EQ(indexOf(storage, "twice"), 3);
    EXPECT_EQ(storage.byIndex.at(2).paramId, ParamId("twice"));
    EXPECT_EQ(storage.count, 5);
}

class StorageAndDeclaration : public frameworktest::EffectFixture {};

TEST_F(StorageAndDeclaration, AgreeOnEveryIndex)
{
    declare([](EcwContainer& root) {
        button(root, ParamId("Go"));
        topic(root, ParamId("Outer"), [](EcwTopic& outer) {
            colorPicker(outer, ParamId("Outer / Colour"));
            topic(outer, ParamId("Outer / Inner"), [](EcwTopic& inner) {
                angle(inner, ParamId("Outer / Inner / Angle"));
                layer(inner, ParamId("Outer / Inner / Layer"));
            });
            topic(outer, ParamId("Outer / Empty"));
            popup(outer, ParamId("Outer / Popup"), [](EcwPopup& p) {
                p.setupProps.layout = PopupLayout{{PopupGroup{{PopupOption::fromObject(1, "One")}}}};
            });
        });
        arbitrary(root, ParamId("State"), std::make_shared<frameworktest::ThingHandler>());
        checkbox(root, ParamId("Last"));
    });
    ASSERT_EQ(frameworktest::TestEffect::lastFailure, nullptr);
    const auto storage = ecw::collectContext(*frameworktest::TestEffect::root);
    ASSERT_EQ(static_cast<std::int32_t>(declared()), storage.count);
    // Index 0 is not compared. Every end marker must be declared as a group end with the lowest
    // int32 as its id; every other entry must carry its own id's hashCode.
    for (std::int32_t i = 1; i < storage.count; ++i) {
        const ParamId& id = storage.byIndex.at(i).paramId;
        if (id.id().starts_with("TOPIC-END-")) {
            EXPECT_EQ(def(i).param_type, PF_Param_GROUP_END) << i;
            EXPECT_EQ(def(i).uu.id, std::numeric_limits<std::int32_t>::min()) << i;
        } else {
            EXPECT_EQ(def(i).uu.id, id.hashCode()) << i << ' ' << id.id();
        }
    }
    // A topic with no children still gets an end marker, and that marker comes right after the
    // topic's start.
    EXPECT_EQ(indexOf(storage, "TOPIC-END-ParamId(id=Outer / Empty)"), indexOf(storage, "Outer / Empty") + 1);
}

} // namespace
