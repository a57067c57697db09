// The stored JSON form of dynamic values: exact texts, round trips and strict reading.
#include "utils/DynamicJson.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <limits>
#include <string>

namespace {

using Dynamic = utils::Dynamic;
using Primitive = Dynamic::Primitive;

// These tags are the values written under the "type" key.
const std::string mapTag = "io.corvane.utils.Dynamic.Map";
const std::string primitiveTag = "io.corvane.utils.Dynamic.Primitive";

// Tagged output carries a "type" member naming the variant; untagged output is for places where
// the variant is already declared.
std::string writeTagged(const Dynamic& value)
{
    return utils::toJsonText(utils::encodeTagged(value));
}
std::string writeUntagged(const Dynamic& value)
{
    return utils::toJsonText(utils::encodeUntagged(value));
}
Dynamic readTagged(const std::string& text)
{
    return utils::decodeTagged(utils::parseJsonText(text));
}
Dynamic::Map readMap(const std::string& text)
{
    return utils::decodeMap(utils::parseJsonText(text));
}

// fields is appended after the tag, so it must be empty or start with a comma.
std::string primitiveJson(const std::string& fields)
{
    return R"({"type":")" + primitiveTag + "\"" + fields + "}";
}

TEST(DynamicJson, AMapOfTwoPrimitivesIsWrittenTaggedAndUntaggedByteForByteAndReadBack)
{
    Dynamic::Map map;
    map.put(Primitive::ofString("name"), Primitive::ofString("cube"));
    map.put(Primitive::ofString("count"), Primitive::ofInt(3));

    // A Map's content is one flat array that alternates key and value, each written as a tagged
    // Dynamic.
    const std::string content =
        R"([{"type":"io.corvane.utils.Dynamic.Primitive","string":"name"},{"type":"io.corvane.utils.Dynamic.Primitive","string":"cube"},)"
        R"({"type":"io.corvane.utils.Dynamic.Primitive","string":"count"},{"type":"io.corvane.utils.Dynamic.Primitive","int":3}])";
    EXPECT_EQ(writeTagged(map), R"({"type":"io.corvane.utils.Dynamic.Map","content":)" + content + "}");
    EXPECT_EQ(writeUntagged(map), R"({"content":)" + content + "}");

    EXPECT_EQ(readTagged(writeTagged(map)), Dynamic(map));
    EXPECT_EQ(Dynamic(readMap(writeUntagged(map))), Dynamic(map));
}

// Default values are left out: an empty content, an int of 0 and a false bool add no member. When
// all five fields are set, they are written in the order string, int, long, float, bool.
TEST(DynamicJson, LeavesOutDefaultsAndEmptyContent)
{
    EXPECT_EQ(writeUntagged(Dynamic::Map()), "{}");
    EXPECT_EQ(writeTagged(Dynamic::Map()), R"({"type":")" + mapTag + "\"}");
    EXPECT_EQ(writeTagged(Dynamic::Array()), R"({"type":"io.corvane.utils.Dynamic.Array"})");
    EXPECT_EQ(readTagged(writeTagged(Dynamic::Map())), Dynamic(Dynamic::Map()));
    EXPECT_EQ(Dynamic(readMap("{}")), Dynamic(Dynamic::Map()));

    EXPECT_EQ(writeTagged(Primitive()), primitiveJson(""));
    EXPECT_EQ(readTagged(primitiveJson("")), Dynamic(Primitive()));
    EXPECT_EQ(writeTagged(Primitive::ofInt(7)), primitiveJson(R"(,"int":7)"));
    EXPECT_EQ(writeTagged(Primitive::ofBool(false)), primitiveJson(""));

    utils::PrimitiveFields all;
    all.string = "s";
    all.intValue = -1;
    all.longValue = -5;
    all.floatValue = 2.0f;
    all.boolValue = true;
    EXPECT_EQ(writeTagged(Primitive(all)),
              primitiveJson(R"(,"string":"s","int":-1,"long":-5,"float":2.0,"bool":true)"));
}

// Floats are written in the shortest form that reads back to the same bits, with ".0" on integral
// values.
TEST(DynamicJson, FloatsKeepTheirBits)
{
    EXPECT_EQ(writeUntagged(Primitive::ofFloat(-0.0f)), R"({"float":-0.0})");
    EXPECT_EQ(writeUntagged(Primitive::ofFloat(0.1f)), R"({"float":0.1})");
    EXPECT_EQ(writeUntagged(Primitive::ofFloat(2.0f)), R"({"float":2.0})");

    const float values[] = {-0.0f,
                            0.1f,
                            1.0e7f,
                            1.0e-5f,
                            3.4028235e38f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::min(),
                            16777217.0f,
                            -123.456f};
    // The loop compares bit patterns, so -0.0, denormals and float max are checked exactly rather
    // than by value.
    for (float value : values) {
        const Dynamic back = readTagged(writeTagged(Primitive::ofFloat(value)));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back.toPrimitive().floatValue()), std::bit_cast<std::uint32_t>(value))
            << writeTagged(Primitive::ofFloat(value));
    }
    // An integer literal is accepted where a float is expected.
    EXPECT_EQ(readTagged(primitiveJson(R"(,"float":3)")).toPrimitive().floatValue(), 3.0f);
}

// NaN and infinities throw JsonException when written, whether inside a map, alone, or set by hand
// on a DynamicJson.
TEST(DynamicJson, RefusesToWriteNonFiniteFloats)
{
    Dynamic::Map map;
    map.put(Primitive::ofString("ok"), Primitive::ofInt(1));
    map.put(Primitive::ofString("bad"), Primitive::ofFloat(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_THROW(writeTagged(map), utils::JsonException);
    EXPECT_THROW(writeUntagged(Primitive::ofFloat(-std::numeric_limits<float>::infinity())), utils::JsonException);

    utils::DynamicJson handMade = utils::DynamicJson::object();
    handMade["x"] = std::numeric_limits<float>::infinity();
    EXPECT_THROW(utils::toJsonText(handMade), utils::JsonException);
}

// A null value is written as JSON null and read back as a key that is present but has no value.
TEST(DynamicJson, NullMapValuesRoundTrip)
{
    Dynamic::Map map;
    map.put(Primitive::ofString("none"), std::nullopt);
    EXPECT_EQ(writeUntagged(map),
              R"({"content":[{"type":"io.corvane.utils.Dynamic.Primitive","string":"none"},null]})");
    const Dynamic::Map back = readMap(writeUntagged(map));
    EXPECT_TRUE(back.containsKey(Primitive::ofString("none")));
    EXPECT_FALSE(back.get(Primitive::ofString("none")).has_value());
}

// A map can itself be a key. The inner map's b-then-a order survives the round trip, the -0.0 and
// 0.0 keys stay distinct, and the text written again is identical.
TEST(DynamicJson, OrderAndNestingSurviveARoundTrip)
{
    Dynamic::Map inner;
    inner.put(Primitive::ofString("b"), Primitive::ofInt(2));
    inner.put(Primitive::ofString("a"), Primitive::ofInt(1));
    Dynamic::Map outer;
    outer.put(inner,
              Dynamic::Set({Primitive::ofLong(std::numeric_limits<std::int64_t>::min()), Primitive::ofBool(true)}));
    outer.put(Primitive::ofFloat(-0.0f), Dynamic::Array({inner, Primitive::ofString("tab\t\"quote\" \\ \x01 é")}));
    outer.put(Primitive::ofFloat(0.0f), std::nullopt);

    const Dynamic::Map back = readMap(writeUntagged(outer));
    EXPECT_EQ(Dynamic(back), Dynamic(outer));
    EXPECT_EQ(writeUntagged(back), writeUntagged(outer));
    std::vector<std::string> innerKeys;
    for (const auto& [k, v] : back.begin()->first.toMap()) {
        innerKeys.push_back(k.toPrimitive().string());
    }
    EXPECT_EQ(innerKeys, (std::vector<std::string>{"b", "a"}));
}

TEST(DynamicJson, EscapesTextsAsStandardJson)
{
    EXPECT_EQ(writeUntagged(Primitive::ofString("a\"b\\c\nd\x01 é")), R"({"string":"a\"b\\c\nd\u0001 é"})");
    // A text that is not valid UTF-8 is still written, the bad byte as U+FFFD.
    EXPECT_EQ(writeUntagged(Primitive::ofString("a\xFF"
                                                "b")),
              "{\"string\":\"a\xEF\xBF\xBD"
              "b\"}");
}

// "Lenient" here means the tag may appear in any place and undeclared keys are skipped; types and
// values are still checked, as shown by the malformed cases in the next test.
TEST(DynamicJson, ReadingIsLenientOnlyWhereTheFormAllows)
{
    // The tag may stand anywhere; undeclared keys are skipped at any depth.
    const Dynamic read = readTagged(R"({"note":{"x":[1,2]},"content":[{"int":5,"type":")" + primitiveTag +
                                    R"(","extra":true},null],"type":")" + mapTag + "\"}");
    Dynamic::Map expected;
    expected.put(Primitive::ofInt(5), std::nullopt);
    EXPECT_EQ(read, Dynamic(expected));

    // Where a Map is declared, a "type" key is just another undeclared key.
    EXPECT_EQ(Dynamic(readMap(R"({"type":"io.corvane.utils.Dynamic.Set"})")), Dynamic(Dynamic::Map()));

    // A repeated key keeps its first place and takes its last value.
    const Dynamic::Map repeated =
        readMap(R"({"content":[)" + primitiveJson(R"(,"string":"k")") + R"(,)" + primitiveJson(R"(,"int":1)") + "," +
                primitiveJson(R"(,"string":"j")") + ",null," + primitiveJson(R"(,"string":"k")") + "," +
                primitiveJson(R"(,"int":2)") + "]}");
    // Of "k", "j", "k", the second "k" replaces the value of the first, so two entries remain and
    // "k" holds 2.
    ASSERT_EQ(repeated.size(), 2u);
    EXPECT_EQ(repeated.begin()->first, Dynamic(Primitive::ofString("k")));
    EXPECT_EQ(repeated.get(Primitive::ofString("k")), std::optional<Dynamic>(Primitive::ofInt(2)));

    // A set collapses repeated elements.
    const Dynamic set = readTagged(R"({"type":"io.corvane.utils.Dynamic.Set","content":[)" + primitiveJson("") + "," +
                                   primitiveJson("") + "]}");
    EXPECT_EQ(set.toSet().size(), 1u);

    // The "int" and "long" members are read separately; the long keeps the minimum int64 value.
    EXPECT_EQ(readTagged(primitiveJson(R"(,"int":2147483647,"long":-9223372036854775808)")).toPrimitive().longValue(),
              std::numeric_limits<std::int64_t>::min());
}

// Each case must throw JsonException. The range cases are 2^31 and -2^31-1 for int, 1.0 as an int,
// 2^63 and 1e30 for long, and 1e39, which is beyond float's range. The last three are a comment, a
// trailing comma and an unquoted key.
TEST(DynamicJson, RefusesMalformedInput)
{
    const std::string key = primitiveJson(R"(,"string":"k")");
    const std::string cases[] = {
        R"({"content":[)" + key + "]}", // odd content
        R"({"content":{"k":1}})", // content as an object
        R"({"content":[{"string":"k"},null]})", // no "type" where a Dynamic is declared
        R"({"content":[{"type":"io.corvane.utils.Dynamic.Other"},null]})", // unknown tag
        R"({"content":[{"type":7},null]})", // tag is not a text
        R"({"content":[null,null]})", // null key
        R"({"content":null})", // null content
        R"({"content":[)" + key + "," + primitiveJson(R"(,"int":2147483648)") + "]}",
        R"({"content":[)" + key + "," + primitiveJson(R"(,"int":-2147483649)") + "]}",
        R"({"content":[)" + key + "," + primitiveJson(R"(,"int":1.0)") + "]}",
        R"({"content":[)" + key + "," + primitiveJson(R"(,"long":9223372036854775808)") + "]}",
        R"({"content":[)" + key + "," + primitiveJson(R"(,"long":1e30)") + "]}",
        R"({"content":[)" + key + "," + primitiveJson(R"(,"float":1e39)") + "]}",
        R"({"content":[)" + key + "," + primitiveJson(R"(,"string":null)") + "]}",
        R"({"content":[)" + key + "," + primitiveJson(R"(,"bool":1)") + "]}",
        R"({"content":[)" + key + "," + primitiveJson(R"(,"string":5)") + "]}",
        R"({"content":[)" + key + R"(,{"type":"io.corvane.utils.Dynamic.Array","content":[null]}]})", // null element
        R"([])", // not an object
        R"({"content":[]} // comment)",
        R"({"content":[],})",
        R"({content:[]})",
    };
    for (const std::string& text : cases) {
        EXPECT_THROW(readMap(text), utils::JsonException) << text;
    }
}

TEST(DynamicJson, ObjectsAreReadAsTheJsonLibraryReadsThem)
{
    // Members in order, a repeated key in its first place with its last value, small and large objects.
    std::string many = "{";
    // 40 members over 25 names, so k0 to k14 each appear twice.
    for (int i = 0; i < 40; ++i) {
        many += "\"k" + std::to_string(i % 25) + "\":" + std::to_string(i) + ",";
    }
    many += R"("nested":{"b":1,"a":[1,{"b":2,"b":3}]}})";
    const std::string cases[] = {R"({})", R"({"b":1,"a":2,"b":3})", R"([{"x":1},{"x":2,"x":null}])", many,
                                 R"({"f":0.1,"u":18446744073709551615,"i":-5,"s":"\u00fc","t":true})"};
    // parseJsonText must give the same value and the same dumped text as DynamicJson::parse,
    // including member order and which value a repeated key keeps.
    for (const std::string& text : cases) {
        const utils::DynamicJson expected = utils::DynamicJson::parse(text);
        const utils::DynamicJson read = utils::parseJsonText(text);
        EXPECT_EQ(read, expected) << text;
        EXPECT_EQ(read.dump(), expected.dump()) << text;
    }
}

TEST(DynamicJson, ManyKeysOfOneHashCodeAreAllReadBack)
{
    // 2^15 map keys of "Aa" and "BB" blocks (one 31-based hash code) and an object of as many members:
    // what a project made to stall its reading holds. Their speed is measured by bench_dynamic_json.
    Dynamic::Map map;
    std::string members = "{";
    // Each bit picks "BB" or "Aa" for one block, which gives 2^15 distinct 30-character keys.
    for (int bits = 0; bits < 1 << 15; ++bits) {
        std::string text;
        for (int block = 0; block < 15; ++block) {
            text += (bits >> block & 1) ? "BB" : "Aa";
        }
        map.put(Primitive::ofString(text), Primitive::ofInt(bits));
        members += (bits ? ",\"" : "\"") + text + "\":" + std::to_string(bits);
    }
    members += "}";
    const Dynamic::Map read = readMap(writeUntagged(map));
    EXPECT_EQ(read.size(), map.size());
    EXPECT_EQ(Dynamic(read), Dynamic(map));
    const utils::DynamicJson object = utils::parseJsonText(members);
    ASSERT_EQ(object.size(), std::size_t{1} << 15);
    // All bits set gives 15 "BB" blocks, whose value is 2^15 - 1 = 32767.
    EXPECT_EQ(object.at(std::string(30, 'B')), (1 << 15) - 1);
}

TEST(DynamicJson, RefusesNestingBeyondTheLimitWithoutExhaustingTheStack)
{
    std::string deep;
    const int depth = 20000;
    for (int i = 0; i < depth; ++i)
        deep += R"({"type":"io.corvane.utils.Dynamic.Array","content":[)";
    deep += primitiveJson("");
    for (int i = 0; i < depth; ++i)
        deep += "]}";
    // 20000 levels of nesting are refused with JsonException.
    EXPECT_THROW(readTagged(deep), utils::JsonException);

    std::string allowed;
    for (int i = 0; i < 100; ++i)
        allowed += R"({"type":"io.corvane.utils.Dynamic.Array","content":[)";
    allowed += primitiveJson("");
    for (int i = 0; i < 100; ++i)
        allowed += "]}";
    // 100 levels are read and written back byte for byte.
    EXPECT_EQ(writeTagged(readTagged(allowed)), allowed);
}

} // namespace
