// The rigid tracker's record in its state text, read and written through a stand-in tracker that
// has the members the record routine needs.
#include "wn/detail/SolidWatchDefaultStorage.h"
#include "wn/detail/SolidWatchStateSerialization.h"

#include "../support/RecordingResultsStorage.h"
#include "../support/StandInTracker.h"
#include "StateText.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace {

using enginetest::StandInTracker;
using statetest::archiveOf;
using statetest::trackerText;

// A tracker whose every field differs from what the texts hold and from the defaults.
StandInTracker dirtyTracker(std::shared_ptr<enginetest::RecordingResultsStorage> const& store)
{
    // Each field is set away from both the texts' values and the defaults. A field that a version
    // does not read then shows whether the read reset it or left it alone.
    StandInTracker tracker;
    tracker.resultsStorage = store;
    tracker.keyframes = {1, 2};
    tracker.geoProcessor.scale = 3.0f;
    tracker.trackFocalLength = false;
    // The last three values, 8, 7 and 6, are the smoothing that versions 4 and later leave
    // untouched.
    tracker.smoothing = {9, 9, 9, 9, 8, 7, 6};
    tracker.ignoredFaces.add(42);
    tracker.ignoreSurfaceMask = true;
    tracker.fixedDofs = {true, true, true, true, true, true};
    return tracker;
}

TEST(TrackerState, EachClassVersionReadsItsFieldsAndDefaultsTheRest)
{
    struct Expected {
        unsigned version;
        std::array<float, 7> smoothing;
        std::set<std::uint64_t> ignoredFaces;
        bool ignoreSurfaceMask;
        std::vector<bool> fixedDofs;
    };
    const std::vector<bool> free(6, false);
    const std::vector<bool> written{true, false, true, false, false, true};
    // Version 3 zeroes all seven smoothing values and clears the later fields. Version 4 reads the
    // first four smoothing values and keeps the tracker's 8, 7, 6. Version 5 adds the ignored
    // faces 7 and 9, version 6 the surface-mask flag, and version 7 the six degree-of-freedom
    // flags. Version 8 takes the same fields as version 7.
    const Expected table[] = {
        {3, {0, 0, 0, 0, 0, 0, 0}, {}, false, free},
        {4, {0.5f, 0.25f, 0.125f, 0.75f, 8, 7, 6}, {}, false, free},
        {5, {0.5f, 0.25f, 0.125f, 0.75f, 8, 7, 6}, {7, 9}, false, free},
        {6, {0.5f, 0.25f, 0.125f, 0.75f, 8, 7, 6}, {7, 9}, true, free},
        {7, {0.5f, 0.25f, 0.125f, 0.75f, 8, 7, 6}, {7, 9}, true, written},
        {8, {0.5f, 0.25f, 0.125f, 0.75f, 8, 7, 6}, {7, 9}, true, written},
    };
    for (Expected const& e : table) {
        SCOPED_TRACE("class version " + std::to_string(e.version));
        // A fresh recording store for each version, so its call list holds only this read's calls.
        auto store = std::make_shared<enginetest::RecordingResultsStorage>();
        StandInTracker tracker = dirtyTracker(store);
        ASSERT_TRUE(wn::utils::deserializeFromString(trackerText(e.version), tracker));

        EXPECT_EQ(tracker.keyframes, (std::set<int>{4}));
        ASSERT_EQ(tracker.pins.pinsCount(), 1u);
        EXPECT_EQ(tracker.pins.pins[0].frames.at(4).imgPos, glm::vec2(15, 25));
        // The store text "hello" is handed to the store exactly once.
        EXPECT_EQ(store->calls(), (std::vector<std::string>{"deserialize(hello)"}));
        EXPECT_EQ(tracker.geoProcessor.scale, 2.0f);
        // The read value true replaces the dirty tracker's false.
        EXPECT_EQ(tracker.trackFocalLength, std::optional<bool>(true));
        EXPECT_FALSE(tracker.backFaceCulling);
        EXPECT_TRUE(tracker.automaticFarAndNear);
        auto const& s = tracker.smoothing;
        // Packs the smoothing fields in the order the table lists them.
        EXPECT_EQ((std::array<float, 7>{s.depth, s.xyTranslations, s.rotations, s.focalLength, s.faceArgs,
                                        s.boneRotations, s.boneTranslations}),
                  e.smoothing);
        EXPECT_EQ(std::set<std::uint64_t>(tracker.ignoredFaces.begin(), tracker.ignoredFaces.end()), e.ignoredFaces);
        EXPECT_EQ(tracker.ignoreSurfaceMask, e.ignoreSurfaceMask);
        EXPECT_EQ(tracker.fixedDofs, e.fixedDofs);
    }
}

TEST(TrackerState, Version2ARefusedStoreTextAndFocalLengthsThatDoNotProjectAreRefused)
{
    auto store = std::make_shared<enginetest::RecordingResultsStorage>();
    StandInTracker tracker = dirtyTracker(store);
    const std::string version2 = archiveOf("0 2 1 0 4");
    // Class version 2 is refused with its own message. refusalOf yields that message, and
    // deserializeFromString reports the same failure as false.
    EXPECT_EQ(statetest::refusalOf(version2, tracker), "earlier versions are not supported");
    EXPECT_FALSE(wn::utils::deserializeFromString(version2, tracker));

    // A store that refuses its text fails the tracker's read.
    store->deserializeAnswer = false;
    EXPECT_EQ(statetest::refusalOf(trackerText(7), tracker), "results storage deserialization failed");
    EXPECT_FALSE(wn::utils::deserializeFromString(trackerText(7), tracker));

    // A store read whole whose focal lengths do not project with the tracker's camera.
    store->deserializeAnswer = true;
    tracker.focalLengthsProject = false;
    // Even a store that was read whole is refused when its focal lengths do not project with the
    // tracker's camera.
    EXPECT_EQ(statetest::refusalOf(trackerText(7), tracker), "a focal length of the results store does not project");
    EXPECT_FALSE(wn::utils::deserializeFromString(trackerText(7), tracker));
}

TEST(TrackerState, TheMagicKeyIsRebuiltOnceAfterTheScaleArrivesBeforeTheFlags)
{
    auto store = std::make_shared<enginetest::RecordingResultsStorage>();
    StandInTracker tracker = dirtyTracker(store);
    ASSERT_TRUE(wn::utils::deserializeFromString(trackerText(7), tracker));
    // The key is rebuilt once per read, not once per field.
    ASSERT_EQ(tracker.rebuilds.size(), 1u);
    EXPECT_EQ(tracker.rebuilds[0].scale, 2.0f) << "the read scale is set first";
    // The rebuild still sees the dirty tracker's false, so it runs after the scale is set but
    // before the flags replace it.
    EXPECT_EQ(tracker.rebuilds[0].trackFocalLength, std::optional<bool>(false)) << "before the flags are read";

    tracker.rebuilds.clear();
    wn::utils::serializeToString(tracker);
    // Writing a text triggers one rebuild as well.
    EXPECT_EQ(tracker.rebuilds.size(), 1u) << "writing rebuilds it too";
}

TEST(TrackerState, AWrittenTextReadsBackToTheSameText)
{
    StandInTracker tracker;
    // Keyframe -3 checks that negative frames survive the round trip.
    tracker.keyframes = {-3, 4, 10};
    tracker.pins.addPin(4, wn::Pin({1, 2}, {glm::vec3(0.25f, 0.25f, 0.5f), glm::uvec3(1, 2, 3)}));
    tracker.pins.pinEnable(10, 0, false);
    tracker.resultsStorage->setZoomFocalLengthMode(300.0f);
    tracker.resultsStorage->setModelMatAt(4, glm::mat4(2.0f));
    tracker.geoProcessor.scale = 0.5f;
    tracker.trackFocalLength = true;
    tracker.smoothing = {0.5f, 0.25f, 0.125f, 1.0f, 0, 0, 0};
    tracker.ignoredFaces.add(5);
    tracker.fixedDofs = {false, true, false, false, true, false};
    const std::string text = wn::utils::serializeToString(tracker);
    // The written text starts with class version 7, followed by the three keyframes.
    EXPECT_EQ(
        text.rfind("22 serialization::archive " + std::to_string(statetest::libraryVersion()) + " 0 7 3 0 -3 4 10 ", 0),
        0u)
        << text;

    StandInTracker read;
    ASSERT_TRUE(wn::utils::deserializeFromString(text, read));
    // Rewriting what was read gives the same text, and the model matrix comes back through the
    // nested store text.
    EXPECT_EQ(wn::utils::serializeToString(read), text);
    EXPECT_EQ(read.resultsStorage->modelMatAt(4), glm::mat4(2.0f));
}

// Bad input: sizes are bounded by what the text holds, and a cut text never reads.
TEST(TrackerState, ClaimedSizesBeyondTheTextFail)
{
    StandInTracker tracker = dirtyTracker(std::make_shared<enginetest::RecordingResultsStorage>());
    // The store's text field claims 2^40 bytes but holds only three, so the read must fail on the
    // missing bytes.
    const std::string hugeStoreText = archiveOf("0 7 0 0 0 1 0 0 0 0 0 0 0 0 1099511627776 abc");
    EXPECT_FALSE(wn::utils::deserializeFromString(hugeStoreText, tracker));
    // A claimed length of 10 with three bytes left fails in the same way.
    const std::string shortStoreText = archiveOf(std::string("0 7 0 0 0 1 0 0 0 0 0 0 0 0 10 abc"));
    EXPECT_FALSE(wn::utils::deserializeFromString(shortStoreText, tracker));
    std::string hugeFlagList = trackerText(7);
    // The degree-of-freedom list claims 2^40 flags but holds two.
    hugeFlagList.replace(hugeFlagList.rfind("6 1 0 1 0 0 1"), std::string("6 1 0 1 0 0 1").size(), "1099511627776 1 0");
    EXPECT_FALSE(wn::utils::deserializeFromString(hugeFlagList, tracker));
}

TEST(TrackerState, FixedDegreesOfFreedomOtherThanSixAreRefused)
{
    // Five, seven and zero flags are each refused with the same message.
    for (char const* flags : {"5 1 0 1 0 0", "7 1 0 1 0 0 1 1", "0"}) {
        std::string text = trackerText(7);
        text.replace(text.rfind("6 1 0 1 0 0 1"), std::string("6 1 0 1 0 0 1").size(), flags);
        StandInTracker tracker = dirtyTracker(std::make_shared<enginetest::RecordingResultsStorage>());
        EXPECT_EQ(statetest::refusalOf(text, tracker), "fixed degrees of freedom must be six flags") << flags;
        EXPECT_FALSE(wn::utils::deserializeFromString(text, tracker)) << flags;
    }
}

// The geometry is multiplied by the scale and a reposition divides by it: a text with a scale of zero,
// subnormal or not finite, is not read (the number reader itself stops at the words). Any other scale is
// read: whether it fits the geometry is the geometry processor's to find when the geometry is used.
TEST(TrackerState, AScaleOfZeroOrNotFiniteIsRefusedAndAnyOtherRead)
{
    // Zero, negative zero and the subnormal 1e-40 are refused with the tracker's message. For nan
    // and the infinities the expected message is "", because the number reader stops first with
    // some other exception, yet the read still fails.
    const std::pair<char const*, char const*> refused[] = {
        {"0.000000000e+00", "the scale must be finite and non-zero"},
        {"-0.000000000e+00", "the scale must be finite and non-zero"},
        {"1.000000000e-40", "the scale must be finite and non-zero"},
        {"nan", ""},
        {"inf", ""},
        {"-inf", ""}};
    // The first " 2.000000000e+00 " in the text is the scale; the pins and the store text before
    // it hold no such token.
    auto withScale = [](char const* scale) {
        std::string text = trackerText(7);
        text.replace(text.find(" 2.000000000e+00 "), std::string(" 2.000000000e+00 ").size(),
                     std::string(" ") + scale + " ");
        return text;
    };
    for (auto const& [scale, refusal] : refused) {
        StandInTracker tracker = dirtyTracker(std::make_shared<enginetest::RecordingResultsStorage>());
        EXPECT_EQ(statetest::refusalOf(withScale(scale), tracker), refusal) << scale;
        EXPECT_FALSE(wn::utils::deserializeFromString(withScale(scale), tracker)) << scale;
    }
    // Accepted: the largest float, a large negative value, and the smallest normal float, the
    // value just above the refused subnormals.
    const std::pair<char const*, float> read[] = {{"3.402823466e+38", std::numeric_limits<float>::max()},
                                                  {"-3.000000000e+38", -3e38f},
                                                  {"1.175494351e-38", std::numeric_limits<float>::min()}};
    for (auto const& [scale, value] : read) {
        StandInTracker tracker = dirtyTracker(std::make_shared<enginetest::RecordingResultsStorage>());
        ASSERT_TRUE(wn::utils::deserializeFromString(withScale(scale), tracker)) << scale;
        EXPECT_EQ(tracker.geoProcessor.scale, value) << scale;
    }
}

TEST(TrackerState, EveryCutOfARealTextFails)
{
    StandInTracker tracker;
    // Two keyframes, a disabled pin, a model matrix and an ignored face, so the cuts fall inside
    // each kind of record.
    tracker.keyframes = {4, 12};
    tracker.pins.addPin(4, wn::Pin({1, 2}, {glm::vec3(1, 0, 0), glm::uvec3(1, 2, 3)}));
    tracker.pins.addPin(12, wn::Pin({3, 4}, {glm::vec3(0, 1, 0), glm::uvec3(4, 5, 6)}, false));
    tracker.resultsStorage->setModelMatAt(4, glm::mat4(2.0f));
    tracker.trackFocalLength = false;
    tracker.ignoredFaces.add(3);
    const std::string text = wn::utils::serializeToString(tracker);
    ASSERT_EQ(text.back(), '\n');

    // length runs from 0 to size - 2, so every prefix that drops more than the final newline must
    // fail to read.
    for (std::size_t length = 0; length + 1 < text.size(); ++length) {
        StandInTracker read;
        ASSERT_FALSE(wn::utils::deserializeFromString(text.substr(0, length), read)) << "cut at " << length;
    }
    StandInTracker read;
    // Dropping only the final newline still reads.
    EXPECT_TRUE(wn::utils::deserializeFromString(text.substr(0, text.size() - 1), read));
}

} // namespace
