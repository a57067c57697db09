/*
 * Checks EcwPluginData's text form, its equality and hash over the four members, and its JSON.
 * serialize writes the JSON, and ecwPluginDataJson().decodeFromString reads it back. The tests
 * cover omitted defaults, key order, structured map keys, unknown keys and strict refusal of
 * malformed input. The last test checks that a render copy stays fixed until publishRenderCopy is
 * called again.
 */
#include "framework/EcwPluginData.h"

#include "utils/DynamicJson.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using framework::EcwPluginData;
using utils::Dynamic;

// The type tag each Primitive carries in JSON, used to build the expected map forms.
const std::string primitiveTag = R"("type":"io.corvane.utils.Dynamic.Primitive")";

Dynamic::Primitive text(const std::string& value)
{
    return Dynamic::Primitive::ofString(value);
}

Dynamic::Map mapOf(const Dynamic& key, const Dynamic& value)
{
    Dynamic::Map map;
    map.put(key, value);
    return map;
}

TEST(EcwPluginDataTest, TextFormNamesEveryMember)
{
    // A default record prints its absent session key as null and its two maps as empty.
    EXPECT_EQ(EcwPluginData().toString(),
              "EcwPluginData(sessionKey=null, doNotUpdateUI=false, "
              "extra=Map(content={}), resetableExtra=Map(content={}))");
    const EcwPluginData data(-5, true, mapOf(text("k"), Dynamic::Primitive::ofInt(3)), Dynamic::Map());
    // Each Primitive prints all five of its fields, including the ones left at their defaults.
    EXPECT_EQ(data.toString(),
              "EcwPluginData(sessionKey=-5, doNotUpdateUI=true, "
              "extra=Map(content={Primitive(string=k, int=0, long=0, float=0.0, bool=false)="
              "Primitive(string=, int=3, long=0, float=0.0, bool=false)}), "
              "resetableExtra=Map(content={}))");
}

TEST(EcwPluginDataTest, EqualByContentOfItsFourMembers)
{
    const EcwPluginData base(7, false, mapOf(text("a"), text("b")), Dynamic::Map());
    const EcwPluginData same(7, false, mapOf(text("a"), text("b")), Dynamic::Map());
    EXPECT_EQ(base, same);
    EXPECT_EQ(base.hashCode(), same.hashCode());

    // Each of these differs from base in exactly one member, in member order: key absent, key 8,
    // flag on, empty saved map, non-empty resettable map.
    const std::vector<EcwPluginData> others = {
        EcwPluginData(std::nullopt, false, mapOf(text("a"), text("b")), Dynamic::Map()),
        EcwPluginData(8, false, mapOf(text("a"), text("b")), Dynamic::Map()),
        EcwPluginData(7, true, mapOf(text("a"), text("b")), Dynamic::Map()),
        EcwPluginData(7, false, Dynamic::Map(), Dynamic::Map()),
        EcwPluginData(7, false, mapOf(text("a"), text("b")), mapOf(text("a"), text("b"))),
    };
    for (const EcwPluginData& other : others) {
        EXPECT_NE(base, other) << other.toString();
    }
}

TEST(EcwPluginDataTest, WritesOnlyMembersThatDifferFromTheirDefaultsInTableOrder)
{
    // A map is written as a "content" array of key and value entries in turn. Each Primitive
    // writes only its non-default field, here "string" for the key and "int" for the value.
    const std::string mapForm =
        R"({"content":[{)" + primitiveTag + R"(,"string":"k"},{)" + primitiveTag + R"(,"int":3}]})";
    struct Case {
        const char* name;
        EcwPluginData data;
        std::string json;
    };
    const std::vector<Case> cases = {
        {"defaults", EcwPluginData(), "{}"},
        {"new instance", EcwPluginData(-9'223'372'036'854'775'807LL - 1, false, Dynamic::Map(), Dynamic::Map()),
         R"({"sessionKey":-9223372036854775808})"},
        {"flag", EcwPluginData(std::nullopt, true, Dynamic::Map(), Dynamic::Map()), R"({"doNotUpdateUI":true})"},
        {"resetable only",
         EcwPluginData(std::nullopt, false, Dynamic::Map(), mapOf(text("k"), Dynamic::Primitive::ofInt(3))),
         R"({"resetableExtra":)" + mapForm + "}"},
        {"all four",
         EcwPluginData(12, true, mapOf(text("k"), Dynamic::Primitive::ofInt(3)),
                       mapOf(text("k"), Dynamic::Primitive::ofInt(3))),
         R"({"sessionKey":12,"doNotUpdateUI":true,"extra":)" + mapForm + R"(,"resetableExtra":)" + mapForm + "}"},
    };
    // Each case must serialize to its JSON and decode back to an equal record.
    for (const Case& c : cases) {
        EXPECT_EQ(c.data.serialize(), c.json) << c.name;
        EXPECT_EQ(framework::ecwPluginDataJson().decodeFromString(c.json), c.data) << c.name;
    }
}

TEST(EcwPluginDataTest, MapsAndArraysAsKeysRoundTrip)
{
    Dynamic::Map structuredKeys;
    // Keys may be maps, arrays and sets, and a value may be null.
    structuredKeys.put(mapOf(text("inner"), Dynamic::Primitive::ofLong(1LL << 40)), text("map key"));
    structuredKeys.put(Dynamic::Array({text("a"), Dynamic::Primitive::ofBool(true)}), std::nullopt);
    structuredKeys.put(Dynamic::Set({Dynamic::Primitive::ofFloat(0.5f)}), mapOf(Dynamic::Array(), Dynamic::Map()));
    const EcwPluginData data(3, false, structuredKeys, Dynamic::Map());

    const std::string json = data.serialize();
    const EcwPluginData read = framework::ecwPluginDataJson().decodeFromString(json);

    EXPECT_EQ(read, data) << json;
    EXPECT_EQ(read.extra.size(), 3u);
    // get gives nullopt for a key whose value is null, while containsKey still finds that key.
    EXPECT_EQ(read.extra.get(Dynamic::Array({text("a"), Dynamic::Primitive::ofBool(true)})), std::nullopt);
    EXPECT_TRUE(read.extra.containsKey(Dynamic::Array({text("a"), Dynamic::Primitive::ofBool(true)})));
}

TEST(EcwPluginDataTest, ReadsMembersInAnyOrderAndSkipsUnknownKeys)
{
    // Members come in a shuffled order, with an unknown key whose nested object and arrays are
    // skipped. A null entry in "content" reads as a null value.
    const std::string json = R"({"resetableExtra":{},"unknown":{"type":"x","content":[1,[2]]},"doNotUpdateUI":false,)"
                             R"("extra":{"content":[{)" +
        primitiveTag + R"(,"string":"k"},null]},"sessionKey":9223372036854775807})";
    Dynamic::Map extra;
    extra.put(text("k"), std::nullopt);
    EXPECT_EQ(framework::ecwPluginDataJson().decodeFromString(json),
              EcwPluginData(std::numeric_limits<std::int64_t>::max(), false, extra, Dynamic::Map()));
}

TEST(EcwPluginDataTest, RefusesTextsThatAreNotStrictJsonOfTheRecord)
{
    // Refused inputs: empty text, non-objects, a trailing comma, a comment, a number as text or
    // with a fraction, a number one past the int64 maximum, null where a key or map is needed, a
    // number for the flag, and an array for a map. Also refused: a content array with a lone
    // tagged entry and an entry with an unknown type.
    const std::vector<std::string> refused = {
        "",
        "[]",
        "null",
        R"({"sessionKey":1,})",
        R"({"sessionKey":1 /* comment */})",
        R"({"sessionKey":"1"})",
        R"({"sessionKey":1.5})",
        R"({"sessionKey":9223372036854775808})",
        R"({"sessionKey":null})",
        R"({"doNotUpdateUI":1})",
        R"({"extra":[]})",
        R"({"extra":null})",
        R"({"resetableExtra":{"content":[{"type":"io.corvane.utils.Dynamic.Primitive"}]}})",
        R"({"extra":{"content":[{"type":"nothing"},null]}})",
    };
    for (const std::string& text : refused) {
        EXPECT_THROW(framework::ecwPluginDataJson().decodeFromString(text), utils::JsonException) << text;
    }
}

TEST(EcwPluginDataTest, RenderCopySharesNothingWithTheLiveMapsUntilPublishedAgain)
{
    Dynamic::Map nested = mapOf(text("depth"), Dynamic::Primitive::ofInt(1));
    EcwPluginData data(1, false, mapOf(text("nested"), nested), Dynamic::Map());
    // Before anything is published, the render copy's maps are empty.
    EXPECT_TRUE(data.renderCopy()->extra.isEmpty());

    data.publishRenderCopy();
    const auto published = data.renderCopy();
    // Edits made after publishing must not show through the copy already taken.
    nested.put(text("depth"), Dynamic::Primitive::ofInt(2));
    data.resetableExtra.put(text("job"), Dynamic::Primitive::ofInt(5));

    EXPECT_EQ(published->extra, mapOf(text("nested"), mapOf(text("depth"), Dynamic::Primitive::ofInt(1))));
    EXPECT_TRUE(published->resetableExtra.isEmpty());
    // Until the next publish, renderCopy returns the same copy.
    EXPECT_EQ(data.renderCopy(), published);

    data.publishRenderCopy();
    EXPECT_EQ(data.renderCopy()->extra, data.extra);
    // After publishing again the copy equals the live map in content but is not the same value.
    EXPECT_FALSE(data.renderCopy()->extra.isSameValue(data.extra));
    EXPECT_EQ(data.renderCopy()->resetableExtra, data.resetableExtra);
}

} // namespace
