// The in-memory results store, the removal bodies every store shares, and copies of stores.
#include "wn/detail/SolidWatchDefaultStorage.h"

#include "../support/RecordingResultsStorage.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using wn::FocalLengthMode;
using wn::detail::SolidWatchDefaultStorage;

// The x offset lands in element [3][0] of the matrix, which is the element the interpolation check
// reads.
glm::mat4 translation(float x)
{
    return glm::translate(glm::mat4(1.0f), glm::vec3(x, 0.0f, 0.0f));
}

TEST(DefaultStorage, StartsEmptyInCameraModeWithIdentityEverywhere)
{
    const SolidWatchDefaultStorage storage;
    EXPECT_FALSE(storage.hasTrackframes());
    EXPECT_TRUE(storage.trackframes().empty());
    // With no keys, any frame, even a negative one, gives the identity default.
    EXPECT_EQ(storage.modelMatAt(-7), glm::mat4(1.0f));
    EXPECT_EQ(storage.focalLengthMode(), FocalLengthMode::CAMERA_FOCAL_LENGTH);
    EXPECT_EQ(storage.getDefaultZoomFocalLength(), 0.0f);
    // The empty range is written as (1, 0), with its first frame above its last.
    EXPECT_EQ(storage.trackframesRange(), std::make_pair(1, 0)) << "the empty range";
}

TEST(DefaultStorage, InterpolatesBetweenKeysAndHoldsOutside)
{
    SolidWatchDefaultStorage storage;
    // Keys are set out of order, yet trackframes() returns them sorted.
    storage.setModelMatAt(20, translation(4.0f));
    storage.setModelMatAt(10, translation(2.0f));
    storage.setDefaultModelMat(translation(-1.0f));

    EXPECT_EQ(storage.trackframes(), (std::vector<int>{10, 20}));
    EXPECT_EQ(storage.trackframesRange(), std::make_pair(10, 20));
    // Frame 15 lies halfway between key 10 (x = 2) and key 20 (x = 4), so x = 3.
    EXPECT_FLOAT_EQ(storage.modelMatAt(15)[3][0], 3.0f);
    // Before the first key the storage holds that key's matrix, not the default of x = -1.
    EXPECT_EQ(storage.modelMatAt(5), translation(2.0f));
    EXPECT_EQ(storage.modelMatAt(25), translation(4.0f));

    storage.setZoomFocalLengthMode(100.0f);
    storage.setZoomFocalLengthAt(10, 1000.0f);
    storage.setZoomFocalLengthAt(20, 2000.0f);
    // Frame 12 lies 2/10 of the way from key 10 to key 20: 1000 + 0.2·(2000 − 1000) = 1200.
    EXPECT_FLOAT_EQ(storage.zoomFocalLengthAt(12), 1200.0f);
    EXPECT_EQ(storage.zoomFocalLengthAt(-3), 1000.0f);
    EXPECT_EQ(storage.zoomFocalLengthAt(99), 2000.0f);
}

TEST(DefaultStorage, RangesIncludeBothEndsAndBeforeAfterKeepTheFrame)
{
    struct Case {
        char const* what;
        // Captureless lambdas convert to this plain function pointer, so the cases fit in an
        // array.
        void (*remove)(SolidWatchDefaultStorage&);
        std::vector<int> left;
    };
    // Reversed bounds (20..10) remove nothing. Before and after keep frame 10 itself. Removing
    // frame 16, which is not a key, changes nothing.
    const Case cases[] = {
        {"range 10..20", [](SolidWatchDefaultStorage& s) { s.removeTrackData(10, 20); }, {5, 25}},
        {"range 20..10", [](SolidWatchDefaultStorage& s) { s.removeTrackData(20, 10); }, {5, 10, 15, 20, 25}},
        {"before 10", [](SolidWatchDefaultStorage& s) { s.removeTrackDataBefore(10); }, {10, 15, 20, 25}},
        {"after 10", [](SolidWatchDefaultStorage& s) { s.removeTrackDataAfter(10); }, {5, 10}},
        {"all", [](SolidWatchDefaultStorage& s) { s.removeAllTrackData(); }, {}},
        {"frame 15", [](SolidWatchDefaultStorage& s) { s.removeTrackData(15); }, {5, 10, 20, 25}},
        {"frame 16", [](SolidWatchDefaultStorage& s) { s.removeTrackData(16); }, {5, 10, 15, 20, 25}},
    };
    for (Case const& c : cases) {
        SolidWatchDefaultStorage storage;
        for (int frame : {5, 10, 15, 20, 25}) {
            storage.setModelMatAt(frame, translation(float(frame)));
        }
        storage.setDefaultModelMat(translation(-1.0f));
        c.remove(storage);
        EXPECT_EQ(storage.trackframes(), c.left) << c.what;
        // The default matrix survives every removal, removeAllTrackData included.
        EXPECT_EQ(storage.getDefaultModelMat(), translation(-1.0f)) << c.what;
    }
}

TEST(DefaultStorage, ZoomKeysGoWithTheTrackOnlyInZoomMode)
{
    SolidWatchDefaultStorage storage;
    // In ZOOM mode, removing track data also drops the zoom keys at those frames. Of the keys 41,
    // 42 and 43 only frame 2's 42 is left, and it is held on both sides.
    storage.setZoomFocalLengthMode(50.0f);
    for (int frame : {1, 2, 3}) {
        storage.setModelMatAt(frame, translation(1.0f));
        storage.setZoomFocalLengthAt(frame, 40.0f + float(frame));
    }
    storage.removeTrackData(1);
    storage.removeTrackData(3, 3);
    EXPECT_EQ(storage.trackframes(), (std::vector<int>{2}));
    EXPECT_EQ(storage.zoomFocalLengthAt(0), 42.0f) << "frame 2 is the only zoom key left";
    EXPECT_EQ(storage.zoomFocalLengthAt(9), 42.0f);

    SolidWatchDefaultStorage staticMode;
    // In STATIC mode the zoom keys are untouched by removals, even by removeAllTrackData.
    staticMode.setStaticFocalLengthMode(30.0f);
    staticMode.setModelMatAt(4, translation(1.0f));
    staticMode.setZoomFocalLengthAt(4, 70.0f);
    staticMode.setZoomFocalLengthAt(8, 90.0f);
    staticMode.removeTrackData(4);
    staticMode.removeAllTrackData();
    EXPECT_FALSE(staticMode.hasTrackframes());
    EXPECT_EQ(staticMode.zoomFocalLengthAt(4), 70.0f) << "zoom keys stay outside ZOOM mode";
    EXPECT_EQ(staticMode.zoomFocalLengthAt(8), 90.0f);
    EXPECT_EQ(staticMode.staticFocalLength(), 30.0f);
}

TEST(DefaultStorage, ModeChangesKeepOrDropZoomKeys)
{
    SolidWatchDefaultStorage storage;
    storage.setZoomFocalLengthMode(50.0f);
    storage.setZoomFocalLengthAt(3, 70.0f);
    // Setting ZOOM again keeps the keys and changes only the default, from 50 to 60.
    storage.setZoomFocalLengthMode(60.0f);
    EXPECT_EQ(storage.zoomFocalLengthAt(100), 70.0f) << "ZOOM set twice keeps the keys";
    EXPECT_EQ(storage.getDefaultZoomFocalLength(), 60.0f);

    // Switching to STATIC drops the zoom keys, so frame 3 falls back to the zoom default of 60.
    storage.setStaticFocalLengthMode(25.0f);
    EXPECT_EQ(storage.focalLengthMode(), FocalLengthMode::STATIC_FOCAL_LENGTH);
    EXPECT_EQ(storage.staticFocalLength(), 25.0f);
    EXPECT_EQ(storage.zoomFocalLengthAt(3), 60.0f) << "keys dropped, the default stays";

    storage.setZoomFocalLengthAt(3, 70.0f);
    // Switching to ZOOM from STATIC drops the key set while in STATIC and resets the static focal
    // length to 0.
    storage.setZoomFocalLengthMode(80.0f);
    EXPECT_EQ(storage.staticFocalLength(), 0.0f);
    EXPECT_EQ(storage.zoomFocalLengthAt(3), 80.0f) << "ZOOM after STATIC starts without keys";

    storage.setStaticFocalLength(33.0f);
    storage.setCameraFocalLengthMode();
    EXPECT_EQ(storage.focalLengthMode(), FocalLengthMode::CAMERA_FOCAL_LENGTH);
    EXPECT_EQ(storage.staticFocalLength(), 0.0f);
}

TEST(DefaultStorage, ResetReturnsToTheFreshState)
{
    SolidWatchDefaultStorage storage;
    storage.setZoomFocalLengthMode(50.0f);
    storage.setZoomFocalLengthAt(3, 70.0f);
    storage.setModelMatAt(3, translation(1.0f));
    storage.setDefaultModelMat(translation(2.0f));
    storage.reset();
    // Comparing serialized texts checks every stored field against a fresh storage at once.
    EXPECT_EQ(storage.serialize(), SolidWatchDefaultStorage().serialize());
}

// The interface's bodies call the inclusive range form: a store that keeps the defaults sees them.
TEST(ResultsStorageInterface, BeforeAfterAndAllCallTheRangeForm)
{
    enginetest::RecordingResultsStorage store;
    store.removeTrackDataBefore(10);
    store.removeTrackDataAfter(10);
    store.removeAllTrackData();
    // The default bodies turn Before(10) into the range (INT_MIN, 9), After(10) into (11,
    // INT_MAX), and All into the full int range.
    EXPECT_EQ(store.calls(),
              (std::vector<std::string>{"removeTrackData(-2147483648, 9)", "removeTrackData(11, 2147483647)",
                                        "removeTrackData(-2147483648, 2147483647)"}));
}

// Below the lowest or above the highest frame there is nothing: frame - 1 and frame + 1 would wrap
// round to the other end and remove everything.
TEST(ResultsStorageInterface, NothingLiesBeyondTheEndsOfTheFrameNumbers)
{
    enginetest::RecordingResultsStorage store;
    // -2147483647 - 1 is how INT_MIN is written as an int expression, since the literal 2147483648
    // does not fit in an int.
    store.removeTrackDataBefore(-2147483647 - 1);
    store.removeTrackDataAfter(2147483647);
    EXPECT_TRUE(store.calls().empty());

    // The default storage must also keep frame 0 through both calls at the extremes.
    SolidWatchDefaultStorage storage;
    storage.setModelMatAt(0, glm::mat4(1.0f));
    storage.removeTrackDataBefore(-2147483647 - 1);
    storage.removeTrackDataAfter(2147483647);
    EXPECT_EQ(storage.trackframes(), (std::vector<int>{0}));
}

TEST(CopyToDefaultStorage, CopiesMatricesModeAndZoomAtTrackedFrames)
{
    enginetest::RecordingResultsStorage source;
    source.setDefaultModelMat(translation(9.0f));
    source.setZoomFocalLengthMode(40.0f);
    source.setModelMatAt(1, translation(1.0f));
    source.setModelMatAt(3, translation(3.0f));
    source.setZoomFocalLengthAt(1, 100.0f);
    source.setZoomFocalLengthAt(2, 200.0f);

    // The copy takes zoom values only at the source's track frames, 1 and 3. At frame 3 the source
    // holds its last key, 200, past key 2. Frame 2 then interpolates between 100 and 200, giving
    // 150.
    const std::shared_ptr<wn::SolidWatchResultsStorageI> copy = wn::copyToSolidWatchDefaultStorage(source);
    EXPECT_EQ(copy->getDefaultModelMat(), translation(9.0f));
    EXPECT_EQ(copy->trackframes(), (std::vector<int>{1, 3}));
    EXPECT_EQ(copy->modelMatAt(3), translation(3.0f));
    EXPECT_EQ(copy->focalLengthMode(), FocalLengthMode::ZOOM_FOCAL_LENGTH);
    EXPECT_EQ(copy->getDefaultZoomFocalLength(), 40.0f);
    EXPECT_EQ(copy->zoomFocalLengthAt(1), 100.0f);
    EXPECT_EQ(copy->zoomFocalLengthAt(3), 200.0f) << "frame 3 holds the source's value there";
    EXPECT_EQ(copy->zoomFocalLengthAt(2), 150.0f) << "frame 2 is no key of the copy: interpolated";

    source.setStaticFocalLengthMode(77.0f);
    // The detail function also copies the mode, and in STATIC mode it carries the static focal
    // length across.
    const auto staticCopy = wn::detail::copyToDefaultStorage(source);
    EXPECT_EQ(staticCopy->focalLengthMode(), FocalLengthMode::STATIC_FOCAL_LENGTH);
    EXPECT_EQ(staticCopy->staticFocalLength(), 77.0f);
}

} // namespace
