// A new rigid tracker, its results store, the public class, and the state text written and read
// through the tracker.
#include "TrackerFixture.h"
#include "wn/SolidWatch.h"
#include "wn/detail/SolidWatchDefaultStorage.h"

#include "../state/StateText.h"
#include "../support/StandInTracker.h"
#include "wn/utils/Serialization.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using solidwatchtest::Clip;
using solidwatchtest::pose;

// Trackers cannot be copied. Moving is checked by the magic-key test at the end of this file.
static_assert(!std::is_copy_constructible_v<wn::SolidWatch> && !std::is_copy_assignable_v<wn::SolidWatch>);
static_assert(!std::is_copy_constructible_v<wn::detail::SolidWatchImpl>);

TEST(NewTracker, StartsWithNothingAndTheDefaults)
{
    Clip clip;
    // With no store given, the tracker owns one, as the next test shows.
    const auto t = clip.trackerOver(nullptr);
    EXPECT_EQ(t->keyframesCount(), 0u);
    EXPECT_TRUE(t->keyframes().empty());
    EXPECT_FALSE(t->isKeyAt(0));
    EXPECT_EQ(t->pinsCount(), 0u);
    EXPECT_FALSE(t->getAutomaticFarAndNear());
    EXPECT_FALSE(t->ignoreSurfaceMask());
    EXPECT_EQ(t->ignoredFacesCount(), 0u);
    EXPECT_EQ(t->getSmoothingDepthCoeff(), 0.0f);
    EXPECT_EQ(t->getSmoothingXYTranslationsCoeff(), 0.0f);
    EXPECT_EQ(t->getSmoothingRotationsCoeff(), 0.0f);
    EXPECT_EQ(t->getSmoothingFocalLengthCoeff(), 0.0f);
    EXPECT_EQ(t->fixedDofs(), std::vector<bool>(6, false));
    EXPECT_EQ(t->getScale(), 1.0f);
    EXPECT_FALSE(t->trackFocalLength());
    EXPECT_EQ(t->focalLengthMode(), wn::FocalLengthMode::CAMERA_FOCAL_LENGTH);
    EXPECT_FALSE(t->hasTrackframes());
    // Both inputs are read only when needed, never while constructing.
    EXPECT_EQ(clip.geo.fetches, 0) << "construction reads no input";
}

TEST(NewTracker, WithoutAStoreOwnsOneAndTrackersOverOneStoreShareResults)
{
    Clip clip;
    const auto ownA = clip.trackerOver(nullptr);
    const auto ownB = clip.trackerOver(nullptr);
    ownA->setKeyframe(3, pose({0, 1, 0}, 10, {0, 0, -5}));
    EXPECT_FALSE(ownB->hasTrackframes()) << "each tracker made without a store has its own";

    // Model matrices go to the store both trackers share, while keyframe flags stay inside each
    // tracker. So b sees a's frame and matrix, yet isKeyAt(3) is false for b.
    const auto shared = std::make_shared<wn::detail::SolidWatchDefaultStorage>();
    const auto a = clip.trackerOver(shared);
    const auto b = clip.trackerOver(shared);
    a->setKeyframe(3, pose({0, 1, 0}, 10, {0, 0, -5}));
    EXPECT_EQ(b->trackframes(), std::vector<int>{3});
    EXPECT_EQ(b->modelMat(3), pose({0, 1, 0}, 10, {0, 0, -5}));
    EXPECT_FALSE(b->isKeyAt(3)) << "keyframes are the tracker's own";
}

TEST(PublicTracker, ForwardsToItsTracker)
{
    Clip clip;
    // Built over the clip's inputs and recording store, so the forwarded calls can be checked in
    // clip.store.
    wn::SolidWatch t(clip.geo, clip.camera, clip.images, clip.masks, clip.store, nullptr, nullptr);
    t.setFocalLengthMode(wn::FocalLengthMode::ZOOM_FOCAL_LENGTH);
    t.setKeyframe(4, pose({0, 1, 0}, 15, {0, 0, -5}), 36.0f);
    // In ZOOM mode the focal length passed to setKeyframe becomes a zoom key in the store. The
    // test expects 1920 at frame 4.
    EXPECT_EQ(clip.store->results.zoomFocalLengthAt(4), 1920.0f);
    ASSERT_TRUE(t.addPin(4, {960, 540}));
    t.setIgnoredFaces(wn::geo::FaceIdSet({1, 2}));
    EXPECT_EQ(t.ignoredFacesCount(), 2u);
    EXPECT_EQ(t.projectedPins(4).size(), 1u);
    // A scale of 0 is rejected with invalid_argument.
    EXPECT_THROW(t.setScale(0.0f), std::invalid_argument);

    const std::string text = t.serialize();
    // A second public tracker over the same store reads the text back. Its keyframes and pins must
    // match those written.
    wn::SolidWatch read(clip.geo, clip.camera, clip.images, clip.masks, clip.store, nullptr, nullptr);
    ASSERT_TRUE(read.deserialize(text));
    EXPECT_EQ(read.keyframes(), std::vector<int>{4});
    EXPECT_EQ(read.pinsCount(), 1u);
}

// A tracker with every persistent field away from its default. Fixed degrees of freedom and
// back-face culling have no setter: they arrive through a text written by a stand-in.
std::unique_ptr<wn::detail::SolidWatchImpl> changedTracker(Clip& clip,
                                                           std::shared_ptr<wn::SolidWatchResultsStorageI> store)
{
    enginetest::StandInTracker standIn;
    standIn.backFaceCulling = false;
    standIn.fixedDofs = {false, true, false, false, true, false};
    auto t = clip.trackerOver(std::move(store));
    // Reading the text replaces the tracker's state, so it must come before the setters below, or
    // it would undo them.
    EXPECT_TRUE(t->deserialize(wn::utils::serializeToString(standIn)));

    t->setFocalLengthMode(wn::FocalLengthMode::ZOOM_FOCAL_LENGTH);
    t->setTrackFocalLength(true);
    t->setKeyframe(-3, pose({0, 1, 0}, 10, {0, 0, -5}), 50.0f);
    t->setKeyframe(12, pose({1, 1, 0}, 20, {0.1f, 0, -6}));
    EXPECT_TRUE(t->addPin(12, {960, 540}));
    EXPECT_TRUE(t->addPin(12, {1000, 560}));
    t->pinEnable(12, 1, false);
    t->movePin(-3, 0, {10, 20});
    // Writes a matrix at frame 5, which is not a keyframe, so the store holds a frame that only
    // the results text can carry.
    t->updateModelMatUnchecked(5, pose({0, 1, 0}, 12, {0, 0, -5.5f}));
    t->setScale(0.5f);
    t->setAutomaticFarAndNear(true);
    t->setSmoothingDepthCoeff(0.5f);
    t->setSmoothingXYTranslationsCoeff(0.25f);
    t->setSmoothingRotationsCoeff(0.125f);
    t->setSmoothingFocalLengthCoeff(1.0f);
    t->setIgnoredFaces(wn::geo::FaceIdSet({4, 7, 9}));
    t->setIgnoreSurfaceMask(true);
    return t;
}

TEST(TrackerStateText, AWrittenStateReadsIntoAFreshTrackerAndWritesTheSameText)
{
    Clip clip;
    // Passing nullptr gives the tracker its own store, whose contents must then travel inside the
    // tracker's text.
    const auto t = changedTracker(clip, nullptr);
    const auto read = clip.trackerOver(nullptr);
    ASSERT_TRUE(read->deserialize(t->serialize()));
    // Several ignored faces are compared as sets, because their written order may differ from one
    // text to the next.
    EXPECT_EQ(read->ignoredFaces().underlyingSet(), t->ignoredFaces().underlyingSet());

    // With one ignored face, as several may come out in another order.
    t->setIgnoredFaces(wn::geo::FaceIdSet({7}));
    const std::string text = t->serialize();
    ASSERT_TRUE(read->deserialize(text));
    EXPECT_EQ(read->serialize(), text);
    // Each coefficient is written in scientific form with nine decimals. The search pins both
    // their order and this format.
    EXPECT_NE(text.find(" 5.000000000e-01 2.500000000e-01 1.250000000e-01 1.000000000e+00 "), std::string::npos)
        << "depth, XY translations, rotations and focal length are the record's first four coefficients";
    EXPECT_EQ(read->keyframes(), (std::vector<int>{-3, 12}));
    EXPECT_EQ(read->fixedDofs(), (std::vector<bool>{false, true, false, false, true, false}));
    EXPECT_EQ(read->getScale(), 0.5f);
    EXPECT_TRUE(read->trackFocalLength());
    EXPECT_EQ((std::vector<float>{read->getSmoothingDepthCoeff(), read->getSmoothingXYTranslationsCoeff(),
                                  read->getSmoothingRotationsCoeff(), read->getSmoothingFocalLengthCoeff()}),
              (std::vector<float>{0.5f, 0.25f, 0.125f, 1.0f}));
    EXPECT_EQ(read->modelMat(5), pose({0, 1, 0}, 12, {0, 0, -5.5f})) << "the own store travels in the text";
    EXPECT_FALSE(read->pin(12, 1)->enabled());
}

TEST(TrackerStateText, AnUnreadableTextLeavesANewTrackerAndAResetStore)
{
    const std::string foreign = statetest::archiveOf("0 0 5");
    const std::string version2 = statetest::archiveOf("0 2 1 0 4");
    for (std::string const& text : {std::string(), std::string("hello"), foreign, version2}) {
        SCOPED_TRACE(text);
        Clip clip;
        // clip.store records calls, so the test can check that a failed read ends with reset() on
        // the store. The tracker is then left back at all its defaults.
        const auto t = changedTracker(clip, clip.store);
        clip.store->clearCalls();
        EXPECT_FALSE(t->deserialize(text));
        ASSERT_FALSE(clip.store->calls().empty());
        EXPECT_EQ(clip.store->calls().back(), "reset()");
        EXPECT_FALSE(clip.store->results.hasTrackframes());
        EXPECT_EQ(t->keyframesCount(), 0u);
        EXPECT_EQ(t->pinsCount(), 0u);
        EXPECT_EQ(t->getScale(), 1.0f);
        EXPECT_EQ(t->ignoredFacesCount(), 0u);
        EXPECT_EQ(t->fixedDofs(), std::vector<bool>(6, false));
        EXPECT_FALSE(t->getAutomaticFarAndNear());
    }
}

TEST(TrackerStateText, AStoreThatRefusesItsTextFailsTheRead)
{
    Clip clip;
    const std::string text = changedTracker(clip, clip.store)->serialize();
    const auto t = clip.tracker();
    // The store refuses its part of the text, which fails the whole read. The store is then asked
    // to reset straight after its deserialize().
    clip.store->deserializeAnswer = false;
    clip.store->clearCalls();
    EXPECT_FALSE(t->deserialize(text));
    EXPECT_EQ(clip.store->calls(), (std::vector<std::string>{"deserialize()", "reset()"}));
    EXPECT_EQ(t->keyframesCount(), 0u);
}

TEST(TrackerStateText, AVersion3TextRestoresItsFieldsAndDefaultsTheRest)
{
    Clip clip;
    const auto t = changedTracker(clip, clip.store);
    clip.store->clearCalls();
    // The store receives its part of the text as a single write. Fields the version 3 text lacks
    // take their defaults instead of keeping the values changedTracker set.
    ASSERT_TRUE(t->deserialize(statetest::trackerText(3)));
    EXPECT_EQ(solidwatchtest::writesOf(clip.store->calls()), std::vector<std::string>{"deserialize(hello)"});
    EXPECT_EQ(t->keyframes(), std::vector<int>{4});
    EXPECT_EQ(t->pinsCount(), 1u);
    EXPECT_EQ(t->getScale(), 2.0f);
    EXPECT_TRUE(t->getAutomaticFarAndNear());
    EXPECT_EQ(t->getSmoothingDepthCoeff(), 0.0f);
    EXPECT_EQ(t->getSmoothingFocalLengthCoeff(), 0.0f);
    EXPECT_EQ(t->ignoredFacesCount(), 0u);
    EXPECT_FALSE(t->ignoreSurfaceMask());
    EXPECT_EQ(t->fixedDofs(), std::vector<bool>(6, false));
}

wn::utils::OwnerId ownerOf(wn::detail::SolidWatchImpl const& tracker)
{
    // The owner id kept by the magic key's provider. The tests compare it with the tracker's own
    // address.
    return tracker.magicKey().provider().ownerId();
}

wn::utils::OwnerId addressOf(wn::detail::SolidWatchImpl const& tracker)
{
    // The tracker's address as an integer, in the same form as an owner id.
    return reinterpret_cast<std::uintptr_t>(&tracker);
}

TEST(TrackerStateText, TheMagicKeyStaysBoundToTheTrackerThroughReadsWritesAndMoves)
{
    Clip clip;
    const auto t = changedTracker(clip, clip.store);
    EXPECT_EQ(ownerOf(*t), addressOf(*t));
    const std::string text = t->serialize();
    EXPECT_EQ(ownerOf(*t), addressOf(*t));
    ASSERT_TRUE(t->deserialize(text));
    EXPECT_EQ(ownerOf(*t), addressOf(*t));
    EXPECT_FALSE(t->deserialize("no state"));
    EXPECT_EQ(ownerOf(*t), addressOf(*t));

    ASSERT_TRUE(t->deserialize(text));
    const auto target = clip.trackerOver(nullptr);
    *target = std::move(*t);
    EXPECT_EQ(ownerOf(*target), addressOf(*target));
    EXPECT_EQ(target->keyframes(), (std::vector<int>{-3, 12}));
    clip.store->clearCalls();
    target->setKeyframe(30, glm::mat4(1.0f));
    EXPECT_EQ(clip.store->calls(), std::vector<std::string>{"setModelMatAt(30)"}) << "the store moved along";
}

} // namespace
