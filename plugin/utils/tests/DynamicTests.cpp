// Dynamic values: shared editing, map semantics, equality, hash, text and conversions.
#include "utils/Dynamic.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using Dynamic = utils::Dynamic;
using Primitive = Dynamic::Primitive;

// Builds a string-keyed Primitive, the key used by most of these map tests.
Primitive key(const char* text)
{
    return Primitive::ofString(text);
}

std::vector<std::string> keysOf(const Dynamic::Map& map)
{
    std::vector<std::string> keys;
    for (const auto& [k, v] : map) {
        keys.push_back(k.toPrimitive().string());
    }
    return keys;
}

// get on an absent key and on a key stored with null both return empty; only containsKey tells
// them apart. remove returns whether an entry existed.
TEST(DynamicMap, GetPutRemoveAndNullValues)
{
    Dynamic::Map map;
    EXPECT_FALSE(map.get(key("absent")).has_value());

    map.put(key("count"), Primitive::ofInt(3));
    map.put(key("none"), std::nullopt);
    EXPECT_EQ(map.get(key("count")), std::optional<Dynamic>(Primitive::ofInt(3)));
    EXPECT_FALSE(map.get(key("none")).has_value());
    EXPECT_TRUE(map.containsKey(key("none")));
    EXPECT_EQ(map.size(), 2u);

    EXPECT_TRUE(map.remove(key("count")));
    EXPECT_FALSE(map.remove(key("count")));
    EXPECT_EQ(map.size(), 1u);
}

// Replacing a value keeps the key's place. Removing a key and putting it again moves it to the
// end.
TEST(DynamicMap, KeepsInsertionOrder)
{
    Dynamic::Map map;
    for (const char* k : {"b", "a", "c"}) {
        map.put(key(k), Primitive::ofBool(true));
    }
    map.put(key("b"), Primitive::ofBool(false)); // replacing keeps the place
    EXPECT_EQ(keysOf(map), (std::vector<std::string>{"b", "a", "c"}));
    map.remove(key("a"));
    map.put(key("a"), Primitive()); // removed and put again: at the end
    EXPECT_EQ(keysOf(map), (std::vector<std::string>{"b", "c", "a"}));
}

// Keys are found by value, not identity: a new Primitive or a map rebuilt with the same content
// finds the stored entry.
TEST(DynamicMap, KeysCompareByValue)
{
    Dynamic::Map map;
    map.put(Primitive::ofString("TrackingManager"), Primitive::ofInt(1));
    EXPECT_TRUE(map.get(Primitive::ofString("TrackingManager")).has_value());

    // -0.0 and 0.0 are different keys.
    map.put(Primitive::ofFloat(0.0f), Primitive::ofInt(1));
    map.put(Primitive::ofFloat(-0.0f), Primitive::ofInt(2));
    // The string key plus the 0.0 and -0.0 keys make three entries.
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.get(Primitive::ofFloat(-0.0f)), std::optional<Dynamic>(Primitive::ofInt(2)));

    // Structured keys: a map built anew with the same content finds the entry.
    Dynamic::Map structured;
    structured.put(key("layer"), Primitive::ofInt(7));
    map.put(structured, Primitive::ofBool(true));
    Dynamic::Map sameContent;
    sameContent.put(key("layer"), Primitive::ofInt(7));
    EXPECT_TRUE(map.get(sameContent).has_value());
}

// getOrPut returns the stored value, and toMap on it edits that same map, so the put made through
// one call of record is seen by the next.
TEST(DynamicMap, GetOrPutSharesTheStoredValue)
{
    Dynamic::Map extra;
    const auto record = [&] { return extra.getOrPut(key("TrackingManager"), [] { return Dynamic::Map(); }).toMap(); };
    record().put(key("jobId"), Primitive::ofLong(42));

    // The inner map was edited in place: the outer map sees it.
    EXPECT_EQ(record().get(key("jobId")), std::optional<Dynamic>(Primitive::ofLong(42)));
    EXPECT_TRUE(record().isSameValue(record()));

    // A stored null counts as missing.
    extra.put(key("slot"), std::nullopt);
    // For a key stored with null, getOrPut runs the factory and stores the result in the key's
    // existing place, second after TrackingManager.
    EXPECT_EQ(extra.getOrPut(key("slot"), [] { return Primitive::ofInt(5); }), Dynamic(Primitive::ofInt(5)));
    EXPECT_EQ(keysOf(extra), (std::vector<std::string>{"TrackingManager", "slot"}));
}

// Map and set equality ignore order, and equal maps have equal hashCode and DynamicHasher values.
// Arrays compare in order, and values of different kinds are never equal.
TEST(DynamicEquality, ComparesContent)
{
    Dynamic::Map ab;
    ab.put(key("a"), Primitive::ofInt(1));
    ab.put(key("b"), std::nullopt);
    Dynamic::Map ba;
    ba.put(key("b"), std::nullopt);
    ba.put(key("a"), Primitive::ofInt(1));
    EXPECT_EQ(Dynamic(ab), Dynamic(ba)); // order is not part of map equality
    EXPECT_EQ(ab.hashCode(), ba.hashCode());
    EXPECT_EQ(utils::DynamicHasher{}(ab), utils::DynamicHasher{}(ba)) << "equal maps share a bucket";

    Dynamic::Map differentNull;
    differentNull.put(key("a"), Primitive::ofInt(1));
    differentNull.put(key("b"), Primitive());
    // A null value and a default Primitive are different values.
    EXPECT_NE(Dynamic(ab), Dynamic(differentNull));

    EXPECT_EQ(Dynamic(Dynamic::Map()), Dynamic(Dynamic::Map()));
    EXPECT_NE(Dynamic(Dynamic::Array()), Dynamic(Dynamic::Set())); // variants never equal
    EXPECT_NE(Dynamic(Dynamic::Map()), Dynamic(Dynamic::Array()));

    const Dynamic::Array oneTwo({Primitive::ofInt(1), Primitive::ofInt(2)});
    const Dynamic::Array twoOne({Primitive::ofInt(2), Primitive::ofInt(1)});
    EXPECT_NE(Dynamic(oneTwo), Dynamic(twoOne)); // lists keep order
    EXPECT_NE(oneTwo.hashCode(), twoOne.hashCode());
    EXPECT_EQ(Dynamic(Dynamic::Set({Primitive::ofInt(1), Primitive::ofInt(2)})),
              Dynamic(Dynamic::Set({Primitive::ofInt(2), Primitive::ofInt(1)})));
}

TEST(DynamicPrimitive, EqualityAndHashOverAllFiveFields)
{
    // Each expected hash code is a fixed value that the hash over all five fields must reproduce.
    EXPECT_EQ(Primitive::ofString("name").hashCode(), 1837972747);
    utils::PrimitiveFields fields;
    fields.intValue = 7;
    fields.floatValue = -0.0f;
    fields.boolValue = true;
    EXPECT_EQ(Primitive(fields).hashCode(), -2147275110);

    // Floats compare by bits: 0.0 and -0.0 differ, a NaN equals the same NaN, and the two NaN
    // patterns shown share a hash code.
    EXPECT_NE(Dynamic(Primitive::ofFloat(0.0f)), Dynamic(Primitive::ofFloat(-0.0f)));
    const float nan = std::bit_cast<float>(0x7FC00000u);
    EXPECT_EQ(Dynamic(Primitive::ofFloat(nan)), Dynamic(Primitive::ofFloat(nan)));
    EXPECT_EQ(Primitive::ofFloat(nan).hashCode(), Primitive::ofFloat(std::bit_cast<float>(0x7FC00001u)).hashCode());
    // An int and a long of equal value are different Primitives.
    EXPECT_NE(Dynamic(Primitive::ofInt(1)), Dynamic(Primitive::ofLong(1)));
    EXPECT_EQ(Dynamic(Primitive()), Dynamic(Primitive(utils::PrimitiveFields{})));
}

// "Aa" and "BB" have the same 31-based hash code, so all 4096 strings of 12 blocks share one.
// DynamicHasher must still give 4096 distinct bucket hashes.
TEST(DynamicHasher, BucketsAgreeWithEqualityAndSpreadKeysOfOneHashCode)
{
    // Keys made of "Aa" and "BB" blocks share one 31-based hash code; buckets must still tell them apart.
    std::unordered_set<std::size_t> buckets;
    std::int32_t hashCode = 0;
    for (int bits = 0; bits < 1 << 12; ++bits) {
        std::string text;
        for (int block = 0; block < 12; ++block) {
            text += (bits >> block & 1) ? "BB" : "Aa";
        }
        const Primitive colliding = Primitive::ofString(text);
        if (bits == 0) {
            hashCode = colliding.hashCode();
        }
        ASSERT_EQ(colliding.hashCode(), hashCode) << text;
        buckets.insert(utils::DynamicHasher{}(colliding));
    }
    EXPECT_EQ(buckets.size(), std::size_t{1} << 12);

    // Equal values share a bucket, whatever their order or sharing.
    const utils::DynamicHasher hash;
    EXPECT_EQ(hash(Dynamic::Set({Primitive::ofInt(1), Primitive::ofInt(2)})),
              hash(Dynamic::Set({Primitive::ofInt(2), Primitive::ofInt(1)})));
    EXPECT_EQ(hash(Primitive::ofString("x")), hash(Primitive::ofString(std::string("x"))));
    const float nan = std::bit_cast<float>(0x7FC00000u);
    EXPECT_EQ(hash(Primitive::ofFloat(nan)), hash(Primitive::ofFloat(nan)));
}

// toString lists all five fields with defaults included. It writes 1.0e7f as 1.0E7, a null value
// as "null", and nests the inner forms.
TEST(DynamicText, RecordForms)
{
    EXPECT_EQ(Primitive::ofString("name").toString(), "Primitive(string=name, int=0, long=0, float=0.0, bool=false)");
    EXPECT_EQ(Primitive::ofFloat(1.0e7f).toString(), "Primitive(string=, int=0, long=0, float=1.0E7, bool=false)");

    Dynamic::Map map;
    map.put(Primitive::ofInt(1), std::nullopt);
    map.put(Primitive::ofBool(true), Dynamic::Array({Primitive::ofLong(-2)}));
    EXPECT_EQ(map.toString(),
              "Map(content={Primitive(string=, int=1, long=0, float=0.0, bool=false)=null, "
              "Primitive(string=, int=0, long=0, float=0.0, bool=true)=Array(content=[Primitive(string=, int=0, "
              "long=-2, float=0.0, bool=false)])})");
    EXPECT_EQ(Dynamic::Set().toString(), "Set(content=[])");
    EXPECT_EQ(Dynamic::Array().toString(), "Array(content=[])");
}

// Each to* cast throws IllegalStateException with "Can't cast to <variant>." unless the value is
// of that variant.
TEST(DynamicConversions, CastOnlyToTheirOwnVariant)
{
    const std::vector<Dynamic> values{Dynamic::Array(), Dynamic::Map(), Dynamic::Set(), Primitive()};
    const auto failure = [](auto cast) -> std::string {
        try {
            cast();
        } catch (const utils::IllegalStateException& e) {
            return e.what();
        }
        return "";
    };
    for (const Dynamic& value : values) {
        const auto kind = value.kind();
        EXPECT_EQ(failure([&] { value.toMap(); }), kind == Dynamic::Kind::Map ? "" : "Can't cast to Map.");
        EXPECT_EQ(failure([&] { value.toSet(); }), kind == Dynamic::Kind::Set ? "" : "Can't cast to Set.");
        EXPECT_EQ(failure([&] { value.toArray(); }), kind == Dynamic::Kind::Array ? "" : "Can't cast to Array.");
        EXPECT_EQ(failure([&] { value.toPrimitive(); }),
                  kind == Dynamic::Kind::Primitive ? "" : "Can't cast to Primitive.");
    }
    const Dynamic array = Dynamic::Array();
    // toArray on an array returns that same value rather than a separate array.
    EXPECT_TRUE(array.toArray().isSameValue(array));
}

TEST(DynamicCollections, ArrayAndSetBasics)
{
    Dynamic::Array array;
    array.add(Primitive::ofInt(1));
    // content() gives direct access to the elements, so a push_back on it raises size to 2.
    array.content().push_back(Primitive::ofInt(2));
    EXPECT_EQ(array.size(), 2u);
    EXPECT_EQ(array.get(1), Dynamic(Primitive::ofInt(2)));
    // get throws IndexOutOfBoundsException for index 2 of a two-element array.
    EXPECT_THROW(array.get(2), utils::IndexOutOfBoundsException);

    Dynamic::Map::Content entries;
    entries.insertOrAssign(key("k"), Primitive::ofInt(1));
    EXPECT_EQ(Dynamic::Map(entries).get(key("k")), std::optional<Dynamic>(Primitive::ofInt(1)));

    Dynamic::Set set;
    // A Set's add returns false for an element it already holds, and remove returns whether one
    // was removed.
    EXPECT_TRUE(set.add(key("x")));
    EXPECT_FALSE(set.add(key("x")));
    EXPECT_TRUE(set.add(key("y")));
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.remove(key("x")));
    EXPECT_FALSE(set.contains(key("x")));
}

} // namespace
