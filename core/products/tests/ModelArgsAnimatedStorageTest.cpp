// Animated face-model arguments: what holds between and beyond keys, key editing, and the text form
// written and read in all its stored forms.
#include "mw/pt/ModelArgsAnimatedStorage.h"

#include "StoredArguments.h"
#include "wn/Exceptions.h"

#include <boost/algorithm/hex.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

using mw::model::FaceModelArgs;
using mw::pt::ModelArgsAnimatedStorage;
using stored_arguments::globalOnlyText;

// Builds arguments from global and patch values; the patch values default to none.
FaceModelArgs args(std::vector<double> const& global, std::vector<double> const& patch = {})
{
    return FaceModelArgs(global, patch);
}

// Zero arguments of the given counts, with every value set. The index runs over global and patch
// values as one sequence of global + patch positions.
FaceModelArgs filled(std::uint64_t global, std::uint64_t patch, double value)
{
    FaceModelArgs result = FaceModelArgs::zero(global, patch);
    for (std::uint64_t i = 0; i < global + patch; ++i) {
        result[i] = value;
    }
    return result;
}

// Key times in the order keys() iterates them; the expected vectors list them in ascending order.
std::vector<double> keyTimes(ModelArgsAnimatedStorage const& storage)
{
    std::vector<double> times;
    for (auto const& key : storage.keys()) {
        times.push_back(key.first);
    }
    return times;
}

// Both counts and all flattened values must match exactly.
void expectSameArgs(FaceModelArgs const& actual, FaceModelArgs const& expected)
{
    EXPECT_EQ(actual.globalArgsCount(), expected.globalArgsCount());
    EXPECT_EQ(actual.patchArgsCount(), expected.patchArgsCount());
    EXPECT_EQ(actual.toVector(), expected.toVector());
}

class KeysAtTenAndTwenty : public testing::Test {
protected:
    KeysAtTenAndTwenty()
    {
        storage.setModelArgsAt(10.0, filled(3, 2, 0.0));
        storage.setModelArgsAt(20.0, filled(3, 2, 1.0));
    }
    // Three global and two patch arguments, version 233. The constructor adds a key of zeros at 10
    // and a key of ones at 20.
    ModelArgsAnimatedStorage storage{3, 2, 233};
};

TEST_F(KeysAtTenAndTwenty, ArgumentsBlendLinearlyBetweenKeysAndHoldBeyondThem)
{
    struct Case {
        double time;
        double value;
    };
    // At 15 the value is halfway, 0.5, and at 12 it is 0.2. Before the first key, down to -1e9,
    // the first key holds; after the last key, the last one holds.
    for (const Case c : {Case{15.0, 0.5}, Case{12.0, 0.2}, Case{5.0, 0.0}, Case{25.0, 1.0}, Case{20.0, 1.0},
                         Case{10.0, 0.0}, Case{-1e9, 0.0}}) {
        SCOPED_TRACE(c.time);
        const FaceModelArgs at = storage.modelArgsAt(c.time);
        expectSameArgs(at, filled(3, 2, c.value));
    }
    // Blending runs per position over global and patch arguments, in the written order of operations.
    storage.setModelArgsAt(30.0, args({1.5, -2.0, 7.0}, {0.25, 1e-3}));
    // Time 27 lies between keys 20 and 30, giving w = 0.7. The expected values use the same
    // a·(1−w) + b·w order of operations, so an exact comparison matches the rounding. The first
    // value, for example, is 1·0.3 + 1.5·0.7 = 1.35.
    const double w = (27.0 - 20.0) / (30.0 - 20.0);
    const std::vector<double> far{1.5, -2.0, 7.0, 0.25, 1e-3};
    std::vector<double> expected;
    for (const double v : far) {
        expected.push_back((1.0 * (1.0 - w)) + (v * w));
    }
    EXPECT_EQ(storage.modelArgsAt(27.0).toVector(), expected);
}

TEST(ModelArgsAnimatedStorage, WithoutKeysEveryTimeHoldsZerosOfTheStorageCounts)
{
    // A storage without keys reports empty and gives zeros of its own counts (4 global, 3 patch)
    // at any time.
    const ModelArgsAnimatedStorage storage(4, 3, 233);
    EXPECT_TRUE(storage.empty());
    expectSameArgs(storage.modelArgs(), FaceModelArgs::zero(4, 3));
    expectSameArgs(storage.modelArgsAt(-7.5), FaceModelArgs::zero(4, 3));
}

// The earliest key sets the counts of a blend; a neighbour with fewer values blends only the positions it
// has, never reading past its values.
TEST(ModelArgsAnimatedStorage, BlendsTakeTheEarliestKeysCountsAndOnlyPositionsBothNeighboursHold)
{
    ModelArgsAnimatedStorage storage(3, 2, 233);
    // The first key holds five values of 2.0; the second holds only two globals of 4.0.
    storage.setModelArgsAt(0.0, filled(3, 2, 2.0));
    storage.setModelArgsAt(10.0, args({4.0, 4.0}));
    // At time 5 the first two globals blend to (2 + 4) / 2 = 3. The positions the second key lacks
    // come out as zero, not 2.0, yet the counts stay 3 and 2 from the earliest key.
    expectSameArgs(storage.modelArgsAt(5.0), args({3.0, 3.0, 0.0}, {0.0, 0.0}));

    ModelArgsAnimatedStorage shortFirst(3, 2, 233);
    shortFirst.setModelArgsAt(0.0, args({1.0}));
    shortFirst.setModelArgsAt(10.0, filled(3, 2, 2.0));
    shortFirst.setModelArgsAt(20.0, filled(3, 2, 4.0));
    // The earliest key holds one value, so the blend at 15 between 2 and 4 yields just the single
    // value 3.
    expectSameArgs(shortFirst.modelArgsAt(15.0), args({3.0}));
}

TEST_F(KeysAtTenAndTwenty, SetKeyAtStoresWhatHoldsThereAndLeavesAnExistingKey)
{
    // setKeyAt adds a key holding the interpolated value at that time: 0.5 at 15.
    storage.setKeyAt(15.0);
    EXPECT_EQ(keyTimes(storage), (std::vector<double>{10.0, 15.0, 20.0}));
    expectSameArgs(storage.keys().at(15.0), filled(3, 2, 0.5));

    storage.setModelArgsAt(10.0, filled(3, 2, -3.0));
    // On an existing key, setKeyAt keeps the key's value of -3 instead of re-interpolating it.
    storage.setKeyAt(10.0);
    expectSameArgs(storage.keys().at(10.0), filled(3, 2, -3.0));

    // With no time given, the write becomes a key at time 0, which modelArgs() then reads.
    storage.setModelArgs(filled(3, 2, 9.0));
    expectSameArgs(storage.modelArgs(), filled(3, 2, 9.0));
    EXPECT_EQ(keyTimes(storage), (std::vector<double>{0.0, 10.0, 15.0, 20.0}));
}

TEST(ModelArgsAnimatedStorage, RemovingKeysByTimeRangeAndSide)
{
    struct Case {
        char const* name;
        void (*remove)(ModelArgsAnimatedStorage&);
        std::vector<double> left;
    };
    // Range removal includes both ends, 10 and 20. "after" and "before" also include the given
    // time, as the on-key cases show. A range whose ends are reversed removes nothing. removeKeyAt
    // returns the number of keys it removed, 1 or 0.
    const std::vector<Case> cases{
        {"range", [](ModelArgsAnimatedStorage& s) { s.removeKeys(10.0, 20.0); }, {5.0, 25.0}},
        {"after", [](ModelArgsAnimatedStorage& s) { s.removeKeys(15.0, true); }, {5.0, 10.0}},
        {"before", [](ModelArgsAnimatedStorage& s) { s.removeKeys(15.0, false); }, {20.0, 25.0}},
        {"after, on a key", [](ModelArgsAnimatedStorage& s) { s.removeKeys(20.0, true); }, {5.0, 10.0, 15.0}},
        {"before, on a key", [](ModelArgsAnimatedStorage& s) { s.removeKeys(10.0, false); }, {15.0, 20.0, 25.0}},
        {"empty range", [](ModelArgsAnimatedStorage& s) { s.removeKeys(21.0, 19.0); }, {5.0, 10.0, 15.0, 20.0, 25.0}},
        {"one key", [](ModelArgsAnimatedStorage& s) { EXPECT_EQ(s.removeKeyAt(15.0), 1u); }, {5.0, 10.0, 20.0, 25.0}},
        {"no key",
         [](ModelArgsAnimatedStorage& s) { EXPECT_EQ(s.removeKeyAt(16.0), 0u); },
         {5.0, 10.0, 15.0, 20.0, 25.0}},
        {"all", [](ModelArgsAnimatedStorage& s) { s.clear(); }, {}},
    };
    for (Case const& c : cases) {
        ModelArgsAnimatedStorage storage(1, 0, 233);
        // Each key holds its own time as its single global value.
        for (const double t : {5.0, 10.0, 15.0, 20.0, 25.0}) {
            storage.setModelArgsAt(t, args({t}));
        }
        c.remove(storage);
        EXPECT_EQ(keyTimes(storage), c.left) << c.name;
        // No removal changes the counts or the version.
        EXPECT_EQ(storage.globalArgsCount(), 1u);
        EXPECT_EQ(storage.version(), 233);
    }
}

TEST(ModelArgsAnimatedStorageText, WritesTheHeaderThenTimeAndArgumentTextPerKey)
{
    ModelArgsAnimatedStorage storage(3, 2, 233);
    // With no keys the text is only the header: version, global count, patch count.
    EXPECT_EQ(storage.serialize(), "233 3 2");
    const FaceModelArgs first = args({1.0, 2.0, 3.0}, {4.0, 5.0});
    const FaceModelArgs second = args({-1.0, 0.5, 0.0}, {1e-300, 7.0});
    storage.setModelArgsAt(12.5, second);
    storage.setModelArgsAt(0.0, first);
    // Keys are written in time order whatever the order they were set in, so 0 comes before 12.5.
    EXPECT_EQ(storage.serialize(), "233 3 2 0 " + first.encodeToString() + " 12.5 " + second.encodeToString());
    EXPECT_EQ(ModelArgsAnimatedStorage::serialize(first), first.encodeToString());

    std::ostringstream braced;
    // The flag wraps the same text in braces, and the stream is left at a precision of 20.
    storage.serialize(braced, true);
    EXPECT_EQ(braced.str(), "{" + storage.serialize() + "}");
    EXPECT_EQ(braced.precision(), 20);

    // Times in 20 significant digits, general notation, trailing zeros dropped.
    struct Case {
        double time;
        char const* text;
    };
    // In general notation with 20 significant digits, 0.1 shows its binary error. 1e-5 uses an
    // exponent because its exponent of -5 is below -4. 1e20 uses one because its exponent of 20
    // reaches the precision of 20. 123456 and whole numbers print plainly.
    for (const Case c : {Case{0.1, "0.10000000000000000555"}, Case{3.0, "3"}, Case{-2.0, "-2"},
                         Case{1e-5, "1.0000000000000000818e-05"}, Case{1e20, "1e+20"}, Case{123456.0, "123456"}}) {
        ModelArgsAnimatedStorage one(1, 0, 233);
        one.setModelArgsAt(c.time, args({1.0}));
        EXPECT_EQ(one.serialize(), std::string("233 1 0 ") + c.text + " " + args({1.0}).encodeToString());
    }

    // Versions 232 and 123 are written with the compat prefix.
    EXPECT_EQ(ModelArgsAnimatedStorage(3, 2, 232).serialize(), "compat232 3 2");
    EXPECT_EQ(ModelArgsAnimatedStorage(115, 0, 123).serialize(), "compat123 115 0");
}

// Records what deserialize returned and the version, counts and key times left afterwards.
struct Reading {
    bool result = false;
    std::int32_t version = 0;
    std::uint64_t globalCount = 0;
    std::uint64_t patchCount = 0;
    std::vector<double> times;
};

Reading readInto(ModelArgsAnimatedStorage& storage, std::string const& text)
{
    Reading reading;
    reading.result = storage.deserialize(text);
    reading.version = storage.version();
    reading.globalCount = storage.globalArgsCount();
    reading.patchCount = storage.patchArgsCount();
    reading.times = keyTimes(storage);
    return reading;
}

Reading read(std::string const& text)
{
    // The storage starts at version 777 with counts 7 and 7 and a key at 99, so any of these that
    // a reading leaves untouched shows up in the result.
    ModelArgsAnimatedStorage storage(7, 7, 777);
    storage.setModelArgsAt(99.0, filled(7, 7, 1.0));
    return readInto(storage, text);
}

void expectReading(Reading const& actual, Reading const& expected, std::string const& name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(actual.result, expected.result);
    EXPECT_EQ(actual.version, expected.version);
    EXPECT_EQ(actual.globalCount, expected.globalCount);
    EXPECT_EQ(actual.patchCount, expected.patchCount);
    EXPECT_EQ(actual.times, expected.times);
}

TEST(ModelArgsAnimatedStorageText, ReadsEveryHeaderFormAndEndsWhereTheTextStopsBeingKeys)
{
    const std::string a = args({1, 2, 3}, {4, 5}).encodeToString();
    const std::string b = args({6, 7, 8}, {9, 10}).encodeToString();
    const std::string wrongCounts = args({1, 2}, {4, 5}).encodeToString();
    const std::string old18 = globalOnlyText(std::vector<double>(18, 0.5));
    const std::string old115 = globalOnlyText(std::vector<double>(115, 0.25));
    struct Case {
        std::string name;
        std::string text;
        Reading expected;
    };
    // A version token with letters after its digits reads as those digits. After mw101 the number
    // is the time of a single key of 18 globals. mf100 gives one key at 0 however much text
    // follows. A key whose counts do not match, or whose argument text is refused, ends the
    // reading with false and keeps the keys already read. Trailing words, or a time with no
    // arguments, end it with true. A header without both counts fails: the version is taken and
    // the keys are cleared, but the counts stay 7 and 7.
    const std::vector<Case> cases{
        {"latest, no key", "233 3 2", {true, 233, 3, 2, {}}},
        {"compat, no key", "compat232 3 2", {true, 232, 3, 2, {}}},
        {"latest keys", "233 3 2 0 " + a + " 12.5 " + b, {true, 233, 3, 2, {0.0, 12.5}}},
        {"any white space", "\n233\t3  2\r\n0 " + a + "\t12.5\n" + b + "\n", {true, 233, 3, 2, {0.0, 12.5}}},
        {"digits then letters", "233abc 3 2 4 " + a, {true, 233, 3, 2, {4.0}}},
        {"plain old version", "123 115 0 " + old115, {true, 123, 115, 0, {0.0}}},
        {"mw101", "mw101 7 " + old18, {true, 1, 18, 0, {7.0}}},
        {"mf100 stores no times", "mf100 115 " + old115 + " 115 " + old115, {true, 1, 115, 0, {0.0}}},
        {"the first of equal times", "233 3 2 5 " + a + " 5 " + b, {true, 233, 3, 2, {5.0}}},
        {"a key of other counts", "233 3 2 0 " + a + " 1 " + wrongCounts + " 2 " + b, {false, 233, 3, 2, {0.0}}},
        {"trailing words", "233 3 2 0 " + a + " 1 " + b + " end of text", {true, 233, 3, 2, {0.0, 1.0}}},
        {"a time without arguments", "233 3 2 0 " + a + " 1", {true, 233, 3, 2, {0.0}}},
        {"a refused argument text", "233 3 2 0 " + a + " 1 " + a.substr(1), {false, 233, 3, 2, {0.0}}},
        {"counts missing", "233", {false, 233, 7, 7, {}}},
        {"patch count missing", "233 3", {false, 233, 7, 7, {}}},
    };
    for (Case const& c : cases) {
        expectReading(read(c.text), c.expected, c.name);
    }

    ModelArgsAnimatedStorage storage(7, 7, 777);
    ASSERT_TRUE(storage.deserialize("233 3 2 0 " + a + " 12.5 " + b));
    expectSameArgs(storage.keys().at(0.0), args({1, 2, 3}, {4, 5}));
    expectSameArgs(storage.keys().at(12.5), args({6, 7, 8}, {9, 10}));
    ASSERT_TRUE(storage.deserialize("mw101 7 " + old18));
    expectSameArgs(storage.keys().at(7.0), filled(18, 0, 0.5));
    // A written text reads back whole.
    ModelArgsAnimatedStorage written(3, 2, 232);
    written.setModelArgsAt(0.1, args({1, 2, 3}, {4, 5}));
    written.setModelArgsAt(1e-5, args({-1, 2, 3}, {4, 5}));
    // A compat version with times such as 0.1 and 1e-5 must read back into exactly the same text.
    ASSERT_TRUE(storage.deserialize(written.serialize()));
    EXPECT_EQ(storage.serialize(), written.serialize());
}

TEST(ModelArgsAnimatedStorageText, TheEmptyTextClearsKeysAndKeepsVersionAndCounts)
{
    // The empty text succeeds, removes the key at 99 and keeps version 777 and both counts at 7.
    expectReading(read(""), {true, 777, 7, 7, {}}, "empty");
}

TEST(ModelArgsAnimatedStorageText, SplitTextsMergeGlobalAndPatchPartsByTime)
{
    const std::string g0 = args({1, 2}).encodeToString();
    const std::string g1 = args({3, 4}).encodeToString();
    const std::string p0 = args({9, 8, 7}).encodeToString();
    const std::string p5 = args({6, 5, 4}).encodeToString();
    // The first part holds global values with count 2; the second holds patch values with count 3,
    // given as its global count.
    const std::string partA = "233 2 0 0 " + g0 + " 1 " + g1;
    const std::string partB = "233 3 0 0 " + p0 + " 5 " + p5;

    ModelArgsAnimatedStorage storage(7, 7, 777);
    // The parts merge by time. Key 0 joins g0 and p0, and key 1 holds only g1. p5 at time 5 has no
    // global key and does not become a key.
    expectReading(readInto(storage, partA + " | " + partB), {true, 233, 2, 3, {0.0, 1.0}}, "merged");
    expectSameArgs(storage.keys().at(0.0), args({1, 2}, {9, 8, 7}));
    expectSameArgs(storage.keys().at(1.0), args({3, 4}));

    struct Case {
        std::string name;
        std::string text;
        Reading expected;
    };
    // Every malformed split fails with no keys left. The counts show how far the reading got: a
    // global count of 2 means the first part was read, and a patch count of 3 means the second
    // part was read as well.
    const std::vector<Case> cases{
        {"two bars", partA + "|" + partB + "|" + partB, {false, 233, 2, 7, {}}},
        {"other versions", partA + "|" + "234 3 0 0 " + p0, {false, 233, 2, 3, {}}},
        {"a failed part", partA + "|" + "233 3 0 0 " + g0, {false, 233, 2, 3, {}}},
        {"empty first part", "|" + partB, {false, 777, 7, 7, {}}},
        {"empty second part", partA + "|", {false, 233, 2, 7, {}}},
    };
    for (Case const& c : cases) {
        expectReading(read(c.text), c.expected, c.name);
    }
}

TEST(ModelArgsAnimatedStorageText, HeaderAndHexErrorsPassToTheCaller)
{
    ModelArgsAnimatedStorage storage(3, 2, 233);
    // A version that is not a number, compat with no number after it, or compat followed by
    // letters all throw invalid_argument. A version beyond the int32 range throws out_of_range.
    EXPECT_THROW(storage.deserialize("abc 3 2"), std::invalid_argument);
    EXPECT_THROW(storage.deserialize("compat"), std::invalid_argument);
    EXPECT_THROW(storage.deserialize("compatx 3 2"), std::invalid_argument);
    EXPECT_THROW(storage.deserialize("99999999999 3 2"), std::out_of_range);
    // An argument token of the right length with a character that is not a hex digit.
    const std::string token = args({1, 2, 3}, {4, 5}).encodeToString();
    // Plain deserialize passes the boost non_hex_input error through unchanged.
    EXPECT_THROW(storage.deserialize("233 3 2 0 " + std::string(token.size(), 'G')), boost::algorithm::non_hex_input);
    EXPECT_EQ(storage.version(), 233);
}

// Older layouts store fewer values than their header counts on purpose: what a token holds is copied and
// the rest of the key reads as zero.
TEST(ModelArgsAnimatedStorageText, OldTextsWithShorterTokensReadTheirValuesAndZerosBeyond)
{
    // Distinct values, 0.5 + i and −1 − i, so every copied position can be told apart from
    // padding.
    std::vector<double> hundred(100);
    std::vector<double> ten(10);
    for (std::size_t i = 0; i < hundred.size(); ++i) {
        hundred[i] = 0.5 + double(i);
    }
    for (std::size_t i = 0; i < ten.size(); ++i) {
        ten[i] = -1.0 - double(i);
    }
    // Extends the values with zeros up to count.
    const auto padded = [](std::vector<double> values, std::size_t count) {
        values.resize(count, 0.0);
        return values;
    };
    struct Case {
        std::string name;
        std::string text;
        Reading expected;
        std::map<double, std::vector<double>> keys;
    };
    // mf100 keys hold 115 globals and mw101 keys hold 18, whatever their tokens carry. In the
    // plain old version the second key is one value short, so its third value is 0. A token too
    // short for any value reads as all zeros.
    const std::vector<Case> cases{
        {"mf100 with 100 of 115 values", "mf100 100 " + globalOnlyText(hundred), {true, 1, 115, 0, {0.0}},
         {{0.0, padded(hundred, 115)}}},
        {"mw101 with 10 of 18 values", "mw101 7 " + globalOnlyText(ten), {true, 1, 18, 0, {7.0}},
         {{7.0, padded(ten, 18)}}},
        {"a plain old version, a key short by one", "123 3 0 " + globalOnlyText({1, 2, 3}) + " 5 " + globalOnlyText({4, 5}),
         {true, 123, 3, 0, {0.0, 5.0}}, {{0.0, {1, 2, 3}}, {5.0, {4, 5, 0}}}},
        {"a token of no whole value", "123 2 0 " + globalOnlyText({1.0, 2.0}) + " 1 ABCD", {true, 123, 2, 0, {0.0, 1.0}},
         {{0.0, {1, 2}}, {1.0, {0, 0}}}},
    };
    for (Case const& c : cases) {
        ModelArgsAnimatedStorage storage(7, 7, 777);
        expectReading(readInto(storage, c.text), c.expected, c.name);
        for (auto const& [time, values] : c.keys) {
            ASSERT_TRUE(storage.keys().contains(time)) << c.name;
            EXPECT_EQ(storage.keys().at(time).toVector(), values) << c.name;
        }
    }
}

// Sizes from the text are bounded by the text itself: huge header counts end the reading before anything is
// sized, and the keys together never hold more values than the text has characters.
TEST(ModelArgsAnimatedStorageText, CountsTheTextCannotHoldEndTheReadingWithFalse)
{
    // Global plus patch must not exceed 2^24 = 16777216: 16777215 + 1 passes and 16777216 + 1
    // fails. The uint64 maximum plus 1 wraps to 0 and is still refused.
    expectReading(read("233 16777216 1"), {false, 233, 7, 7, {}}, "sum above the bound");
    expectReading(read("233 18446744073709551615 1"), {false, 233, 7, 7, {}}, "sum wraps");
    expectReading(read("233 16777215 1"), {true, 233, 16777215, 1, {}}, "sum at the bound");
    // Old layouts copy what a short text holds: without the bound each key would be 2^24 values.
    expectReading(read("123 16000000 0 ABCD 1 ABCD"), {false, 123, 16000000, 0, {}}, "short old keys");
    // 40 keys of 8 values in 315 characters: the 40th would take the keys past one value per character.
    std::string manyKeys = "123 8";
    // Each key adds " k ABCD": 7 characters for the one-digit times 0..9 and 8 for 10..39, so 5 +
    // 70 + 240 = 315 characters in all.
    for (int key = 0; key < 40; ++key) {
        manyKeys += " " + std::to_string(key) + " ABCD";
    }
    ASSERT_EQ(manyKeys.size(), 5u + 10 * 7 + 30 * 8);
    std::vector<double> kept;
    for (int key = 0; key < 40; ++key) {
        // Key k is kept while 8·(k+1) ≤ 315, which keeps keys 0..38. The fortieth key would make
        // 320 values, so the reading stops there with false.
        if (8 * (key + 1) <= int(manyKeys.size())) {
            kept.push_back(key);
        }
    }
    expectReading(read(manyKeys), {false, 123, 8, 0, kept}, "many short keys");
}

// A text stored in a project state is read only while every argument is finite and within the limit of its
// kind, global or patch, in every stored form; a refused text throws and leaves the storage as it was.
TEST(ModelArgsAnimatedStorageText, StoredArgumentsBeyondTheirKindsLimitAreRefusedAndChangeNothing)
{
    // The limit for global arguments is 2.0 and for patch arguments 50.0.
    const mw::pt::ArgumentLimits limits{2.0, 50.0};
    ModelArgsAnimatedStorage written(3, 2, 233);
    // The values written sit at the limits: -2.0 and 2.0 among the globals, -50.0 among the
    // patches.
    written.setModelArgsAt(0.0, args({0.5, -2.0, 2.0}, {-50.0, 3.0}));
    written.setModelArgsAt(4.0, args({0.0, 0.0, 0.0}, {0.0, 0.0}));
    struct Form {
        char const* name;
        double limit;
        std::function<std::string(double)> text;
        double time; // of the key the value lands in
        std::size_t index;
    };
    // Each form puts v at one known key and index. Index 4 is the second patch value, after the
    // three globals. The old-version form puts it at the third global of key 0, and mw101 puts it
    // at the last of its 18 globals, at time 3.
    const std::vector<Form> forms{
        {"latest, global", 2.0, [&](double v) { return stored_arguments::withValue(written, 4.0, 1, v); }, 4.0, 1},
        {"latest, patch", 50.0, [&](double v) { return stored_arguments::withValue(written, 4.0, 4, v); }, 4.0, 4},
        {"raw values of an old version", 2.0,
         [](double v) {
             return "123 3 0 " + globalOnlyText({0.5, 0.0, v});
         },
         0.0, 2},
        {"mw101", 2.0,
         [](double v) {
             std::vector<double> values(18, 0.25);
             values[17] = v;
             return "mw101 3 " + globalOnlyText(values);
         },
         3.0, 17},
        {"patch part of a split text", 50.0,
         [](double v) {
             return "233 3 0 0 " + args({0.5, 0.0, 0.0}).encodeToString() + " | 233 2 0 0 " +
                 args({1.0, v}).encodeToString();
         },
         0.0, 4},
    };
    for (Form const& form : forms) {
        // Each case gives a value near the limit of the form and whether that value is to be read.
        for (stored_arguments::LimitCase const& c : stored_arguments::casesAround(form.limit)) {
            SCOPED_TRACE(std::string(form.name) + " " + std::to_string(c.value));
            ModelArgsAnimatedStorage storage(7, 7, 777);
            storage.setModelArgsAt(99.0, filled(7, 7, 1.0));
            const std::string before = storage.serialize();
            if (c.read) {
                ASSERT_TRUE(storage.deserializeStored(form.text(c.value), limits));
                // An accepted value lands exactly at its key and index.
                EXPECT_EQ(storage.keys().at(form.time)[form.index], c.value);
            } else {
                EXPECT_THROW(storage.deserializeStored(form.text(c.value), limits), wn::exceptions::SerializationException);
                // A refused text throws SerializationException and leaves the storage's text as it
                // was.
                EXPECT_EQ(storage.serialize(), before);
            }
        }
    }
    // Nor does a text that does not decode change anything.
    ModelArgsAnimatedStorage storage(7, 7, 777);
    storage.setModelArgsAt(99.0, filled(7, 7, 1.0));
    const std::string before = storage.serialize();
    std::string notHex = written.serialize();
    // A last character that is not a hex digit makes decoding fail. deserializeStored reports this
    // as SerializationException, where plain deserialize throws non_hex_input.
    notHex.back() = 'G';
    EXPECT_THROW(storage.deserializeStored(notHex, limits), wn::exceptions::SerializationException);
    EXPECT_EQ(storage.serialize(), before);
}

} // namespace
