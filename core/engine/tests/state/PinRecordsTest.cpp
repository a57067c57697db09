// Pins and pin storages in state texts.
#include "wn/detail/PinsSerialization.h"

#include "StateText.h"
#include "archive_testing/ArchiveText.h"

#include <gtest/gtest.h>

namespace {

using statetest::archiveOf;
using wn::Pin;
using wn::detail::AnimatedPinsStorage;
using wn::detail::PinsStorage;

wn::geo::SurfacePoint surfacePoint(glm::vec3 bar, glm::uvec3 ids)
{
    return {bar, ids};
}

// Two pins keyed on frame 4: the first with its own position there, the second disabled there.
AnimatedPinsStorage twoAnimatedPins()
{
    AnimatedPinsStorage storage;
    storage.addPin(4, Pin({15, 25}, surfacePoint({1, 0, 0}, {2, 3, 4}), true));
    storage.addPin(4, Pin({0, 0}, surfacePoint({0, 1, 0}, {5, 6, 7}), false));
    storage.springPinsBack(4);
    storage.movePin(4, 0, {15, 25});
    return storage;
}

TEST(PinRecords, AnimatedStorageTextGivesClassInformationOnFirstOccurrencesOnly)
{
    const std::string expected = testsupport::archiveText(
        // storage (version 1); list of pins: class information, count, item version 1
        "0 1 0 0 2 1 "
        // first pin (version 1): surface point with its two vectors, frame map with one entry, frame
        // data with an optional position (present) and the enabled flag
        "0 1 0 0 0 0 1.000000000e+00 0.000000000e+00 0.000000000e+00 0 0 2 3 4 "
        "0 0 1 0 0 0 4 0 0 0 0 1 0 0 1.500000000e+01 2.500000000e+01 1 "
        // second pin: the same records, fields alone
        "0.000000000e+00 1.000000000e+00 0.000000000e+00 5 6 7 1 0 4 0 0 "
        // keyed pins: map, entry frame 4 with the set {0, 1} (a set has no class information)
        "0 0 1 0 0 0 4 2 0 0 1");
    const AnimatedPinsStorage storage = twoAnimatedPins();
    const std::string text = wn::utils::serializeToString(storage);
    EXPECT_EQ(testsupport::maskArchiveVersion(text), expected);

    AnimatedPinsStorage read;
    read.addPin(9, Pin()); // replaced
    ASSERT_TRUE(wn::utils::deserializeFromString(text, read));
    EXPECT_EQ(read, storage);
}

TEST(PinRecords, PinStorageTextStartsItsFirstPinWithClassInformation)
{
    PinsStorage storage;
    storage.addPin(3, Pin({1, 2}, surfacePoint({0.5f, 0.5f, 0}, {0, 1, 2}), true));
    storage.addPin(3, Pin({3, 4}, surfacePoint({0, 0, 1}, {3, 4, 5}), false));
    const std::string expected = testsupport::archiveText(
        // storage (version 1), map with one entry of frame 3, its list: count 2, item version 0
        "0 1 0 0 1 0 0 0 3 0 0 2 0 "
        // first pin: class information, position, surface point, enabled
        "0 0 0 0 1.000000000e+00 2.000000000e+00 0 0 0 0 5.000000000e-01 5.000000000e-01 0.000000000e+00 "
        "0 0 0 1 2 1 "
        // second pin: fields alone
        "3.000000000e+00 4.000000000e+00 0.000000000e+00 0.000000000e+00 1.000000000e+00 3 4 5 0");
    const std::string text = wn::utils::serializeToString(storage);
    EXPECT_EQ(testsupport::maskArchiveVersion(text), expected);

    PinsStorage read;
    ASSERT_TRUE(wn::utils::deserializeFromString(text, read));
    EXPECT_EQ(read, storage);
}

TEST(PinRecords, AVersion0AnimatedPinGetsItsPositionsAndFlagOnEveryListedFrame)
{
    const std::string text = archiveOf(
        // storage version 1, list of one pin (item version 0), the pin of version 0
        "0 1 0 0 1 0 0 0 "
        "0 0 0 0 1.000000000e+00 0.000000000e+00 0.000000000e+00 0 0 9 9 9 "
        // its map frame -> position (3 -> (1, 2), 8 -> (5, 6)) and its flag 0
        "0 0 2 0 0 0 3 0 0 1.000000000e+00 2.000000000e+00 8 5.000000000e+00 6.000000000e+00 0 "
        // keyed pins
        "0 0 2 0 0 0 3 1 0 0 8 1 0 0");
    AnimatedPinsStorage read;
    ASSERT_TRUE(wn::utils::deserializeFromString(text, read));
    ASSERT_EQ(read.pinsCount(), 1u);
    const auto project = [](wn::geo::SurfacePoint const&) { return glm::vec2(-1.0f); };
    EXPECT_EQ(read.pin(3, 0, project), Pin({1, 2}, surfacePoint({1, 0, 0}, {9, 9, 9}), false));
    EXPECT_EQ(read.pin(8, 0, project), Pin({5, 6}, surfacePoint({1, 0, 0}, {9, 9, 9}), false));
    EXPECT_EQ(read.pin(5, 0, project), Pin({-1, -1}, surfacePoint({1, 0, 0}, {9, 9, 9}), true));
}

TEST(PinRecords, Version0StoragesAreRefused)
{
    AnimatedPinsStorage animated;
    EXPECT_EQ(statetest::refusalOf(archiveOf("0 0 0 0 0 0 0 0 0 0"), animated), "unsupported version");
    PinsStorage perFrame;
    EXPECT_EQ(statetest::refusalOf(archiveOf("0 0 0 0 0 0"), perFrame), "unsupported version");
    EXPECT_FALSE(wn::utils::deserializeFromString(archiveOf("0 0 0 0 0 0"), perFrame));
}

// Keyed pins that name a pin past the list, or a frame the pin has no data on, would make later
// removals index past the list: such a text is not read.
TEST(PinRecords, KeyedPinsThatDisagreeWithThePinsAreRefused)
{
    const std::string pin = "0 1 0 0 0 0 1.000000000e+00 0.000000000e+00 0.000000000e+00 0 0 1 2 3 "
                            "0 0 1 0 0 0 4 0 0 0 0 0 1 ";
    const std::string cases[] = {
        "0 0 1 0 0 0 4 2 0 0 5", // pin 5 of one
        "0 0 2 0 0 0 4 1 0 0 6 1 0 0", // frame 6 without data
        "0 0 0 0", // frame 4 missing
        "0 0 2 0 0 0 4 1 0 0 5 0 0", // an empty set
    };
    for (std::string const& keyed : cases) {
        const std::string text = archiveOf("0 1 0 0 1 1 " + pin + keyed);
        AnimatedPinsStorage read;
        EXPECT_EQ(statetest::refusalOf(text, read), "keyed pins disagree with the pins") << keyed;
        EXPECT_FALSE(wn::utils::deserializeFromString(text, read)) << keyed;
    }
    AnimatedPinsStorage read;
    EXPECT_TRUE(wn::utils::deserializeFromString(archiveOf("0 1 0 0 1 1 " + pin + "0 0 1 0 0 0 4 1 0 0"), read));
}

// A claimed count far beyond the text fails on the missing pins, without reserving room for them.
TEST(PinRecords, AHugePinCountFailsOnTheMissingPins)
{
    AnimatedPinsStorage read;
    EXPECT_FALSE(wn::utils::deserializeFromString(archiveOf("0 1 0 0 1099511627776 1 0 1 0 0"), read));
    PinsStorage perFrame;
    EXPECT_FALSE(wn::utils::deserializeFromString(archiveOf("0 1 0 0 1 0 0 0 3 0 0 1099511627776 0"), perFrame));
}

} // namespace
