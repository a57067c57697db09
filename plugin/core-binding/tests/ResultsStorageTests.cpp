// The results storage as the core calls it: the 19 slots through their function pointers, their
// defaults when the storage fails or is missing, and the core-side copy.
#include "corvane/wn.h"
#include "corvane/wn/CopiedResultsStorage.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/ResultsStorage.h"
#include "support/TrackerHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace binding_test;

// Each of the sixteen entries differs, so a transposed or shuffled copy through the C struct can't
// compare equal to the original.
const math::Mat4F M1 = math::Mat4F::fromColumnMajorArgs(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
// Mixes negative, fractional and very small values with a translation of 7, 8, 9 in the fourth
// column, so a lost sign or lost precision shows up in an exact comparison.
const math::Mat4F M2 = math::Mat4F::fromColumnMajorArgs(-1.5f, 0, 0, 0, 0, 2.25f, 0, 0, 0, 0, 1e-7f, 0, 7, 8, 9, 1);

wn_mat4x4 wn(const math::Mat4F& m)
{
    // The raw bytes of the matrix array are copied into the core's struct, so both must share one
    // layout; the element-for-element checks below depend on that.
    wn_mat4x4 c;
    std::memcpy(&c, m.a.data(), sizeof c);
    return c;
}

bool same(const wn_mat4x4& a, const wn_mat4x4& b)
{
    // Compares bytes, not floats, so the matrices must match bit for bit: 0.0f and -0.0f count as
    // different here.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<int> framesOf(wn_vector_wn_frame_t* vector)
{
    // Takes ownership of the core's vector: its frames are copied out and then it is deleted, so
    // every vector a slot returns is freed once it has been read.
    const std::size_t size = wn_vector_wn_frame_t_size(vector);
    const wn_frame_t* data = wn_vector_wn_frame_t_dataArray(vector);
    std::vector<int> frames(data, data + size);
    wn_vector_wn_frame_t_delete(vector);
    return frames;
}

class ResultsStorageTest : public BindingLogTest {
protected:
    void TearDown() override
    {
        // Ends the call lifetime when a test hasn't, so every table made by table() is released
        // before the base class's teardown runs.
        if (!call.lifetime().isTerminated()) {
            call.terminate();
        }
        BindingLogTest::TearDown();
    }

    // Builds a fresh callback table bound to the call lifetime and returns the struct by value;
    // the table holds one extra reference to the storage until that lifetime ends.
    wn_SolidWatchResultsStorage table() { return *toWnResultsStorage(storage, call.lifetime()); }

    utils::LifetimeDefinition call;
    // Records each operation it receives as text in calls, answers from its fields, and fails the
    // operations named in failing.
    std::shared_ptr<RecordingStorage> storage = std::make_shared<RecordingStorage>();
};

TEST_F(ResultsStorageTest, EverySlotReachesItsOperationWithItsArgumentsAndAnswersItsResult)
{
    // Frames 3 and 8 carry models, so the frame list is {3, 8} and the range runs from 3 to 8.
    storage->models = {{3, M1}, {8, M2}};
    storage->defaultModel = M2;
    storage->mode = FocalLengthEstimationMode::ZOOM;
    storage->staticValue = 812.5f;
    storage->defaultZoom = 990.25f;
    storage->zooms = {{8, 1234.5f}};
    const wn_SolidWatchResultsStorage s = table();
    // d is the opaque storage pointer that every slot takes as its first argument.
    void* d = s.data;

    EXPECT_EQ(framesOf(s.trackframes(d)), (std::vector<int>{3, 8}));
    EXPECT_EQ(s.hasTrackframes(d), 1);
    const wn_frameRange range = s.trackframesRange(d);
    EXPECT_EQ(std::vector<int>({range.first, range.last}), (std::vector<int>{3, 8}));
    EXPECT_TRUE(same(s.getDefaultModelMat(d), wn(M2)));
    EXPECT_TRUE(same(s.modelMatAt(d, 3), wn(M1)));
    EXPECT_EQ(s.focalLengthMode(d), wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH);
    EXPECT_EQ(s.getDefaultZoomFocalLength(d), 990.25f);
    EXPECT_EQ(s.zoomFocalLengthAt(d, 8), 1234.5f);
    EXPECT_EQ(s.staticFocalLength(d), 812.5f);
    s.setDefaultModelMat(d, wn(M1));
    // A negative frame checks that frames pass through the slots as signed ints.
    s.setModelMatAt(d, -4, wn(M2));
    s.setCameraFocalLengthMode(d);
    s.setStaticFocalLengthMode(d, 700.5f);
    s.setZoomFocalLengthMode(d, 701.5f);
    s.setDefaultZoomFocalLength(d, 702.5f);
    s.setZoomFocalLengthAt(d, 6, 703.5f);
    s.setStaticFocalLength(d, 704.5f);
    // Read back right after the write, before the removals below clear the models.
    EXPECT_EQ(storage->models.at(-4), M2) << "element for element";
    // Removing 8 leaves 3 and -4; the full INT_MIN to INT_MAX range then removes both, which is
    // why models ends empty.
    s.removeTrackData(d, 8);
    s.removeTrackDataRange(d, INT_MIN, INT_MAX);

    // Both removals are recorded under removeTrackData; the range form is told apart by its two
    // arguments, with INT_MIN and INT_MAX printed in full.
    const std::vector<std::string> expected = {
        "trackframes()",
        "hasTrackframes()",
        "trackframesRange()",
        "getDefaultModelMat()",
        "modelMatAt(3)",
        "focalLengthMode()",
        "getDefaultZoomFocalLength()",
        "zoomFocalLengthAt(8)",
        "staticFocalLength()",
        "setDefaultModelMat(" + text(M1) + ")",
        "setModelMatAt(-4, " + text(M2) + ")",
        "setCameraFocalLengthMode()",
        "setStaticFocalLengthMode(700.5)",
        "setZoomFocalLengthMode(701.5)",
        "setDefaultZoomFocalLength(702.5)",
        "setZoomFocalLengthAt(6, 703.5)",
        "setStaticFocalLength(704.5)",
        "removeTrackData(8)",
        "removeTrackData(-2147483648, 2147483647)",
    };
    EXPECT_EQ(storage->calls, expected);
    EXPECT_EQ(storage->defaultModel, M1) << "element for element";
    EXPECT_TRUE(storage->models.empty()) << "the open range removed everything";
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(ResultsStorageTest, ModesMapToTheCoresNumbers)
{
    const wn_SolidWatchResultsStorage s = table();
    // The core numbers the modes 0, 1 and 2 in the order CAMERA, STATIC, ZOOM; one table serves
    // every case while only the storage's mode changes.
    const std::vector<std::pair<FocalLengthEstimationMode, int>> cases = {{FocalLengthEstimationMode::CAMERA, 0},
                                                                          {FocalLengthEstimationMode::STATIC, 1},
                                                                          {FocalLengthEstimationMode::ZOOM, 2}};
    for (const auto& [mode, number] : cases) {
        storage->mode = mode;
        EXPECT_EQ(s.focalLengthMode(s.data), number) << toString(mode);
    }
}

TEST_F(ResultsStorageTest, TheFrameListKeepsTheStoragesOrderAndAnEmptyStorageGivesAnEmptyVector)
{
    const wn_SolidWatchResultsStorage s = table();
    // An empty storage still yields a vector, of size zero, and hasTrackframes answers 0.
    EXPECT_EQ(framesOf(s.trackframes(s.data)), std::vector<int>{});
    EXPECT_EQ(s.hasTrackframes(s.data), 0);
    // Unsorted and repeated frames pass through untouched, so the slot neither sorts nor
    // deduplicates the storage's list.
    storage->listOverride = {utils::Frame{9}, utils::Frame{-2}, utils::Frame{5}, utils::Frame{5}};
    EXPECT_EQ(framesOf(s.trackframes(s.data)), (std::vector<int>{9, -2, 5, 5}));
}

// Calls every slot and tells, by slot, whether it answered its default.
std::vector<std::pair<std::string, bool>> answersOfEverySlot(const wn_SolidWatchResultsStorage& s)
{
    // Each of the 19 slots is called exactly once: the nine answering getters are judged against
    // their defaults, while the ten setters and removals have no answer and only add their error
    // to the log.
    void* d = s.data;
    const wn_mat4x4 zero{};
    const wn_frameRange range = s.trackframesRange(d);
    // The defaults are a null frame vector, 0 for the flag, the range 0 to 0, all-zero matrices,
    // CAMERA mode, 0 for the default zoom focal length, and 1 for the per-frame zoom and static
    // focal lengths.
    std::vector<std::pair<std::string, bool>> answers = {
        {"trackframes", s.trackframes(d) == nullptr},
        {"hasTrackframes", s.hasTrackframes(d) == 0},
        {"trackframesRange", range.first == 0 && range.last == 0},
        {"getDefaultModelMat", same(s.getDefaultModelMat(d), zero)},
        {"modelMatAt", same(s.modelMatAt(d, 1), zero)},
        {"focalLengthMode", s.focalLengthMode(d) == wn_SolidWatchFocalLengthMode_CAMERA_FOCAL_LENGTH},
        {"getDefaultZoomFocalLength", s.getDefaultZoomFocalLength(d) == 0.0f},
        {"zoomFocalLengthAt", s.zoomFocalLengthAt(d, 1) == 1.0f},
        {"staticFocalLength", s.staticFocalLength(d) == 1.0f},
    };
    s.setDefaultModelMat(d, zero);
    s.setModelMatAt(d, 1, zero);
    s.setCameraFocalLengthMode(d);
    s.setStaticFocalLengthMode(d, 1);
    s.setZoomFocalLengthMode(d, 1);
    s.setDefaultZoomFocalLength(d, 1);
    s.setZoomFocalLengthAt(d, 1, 1);
    s.setStaticFocalLength(d, 1);
    s.removeTrackData(d, 1);
    s.removeTrackDataRange(d, 1, 2);
    return answers;
}

TEST_F(ResultsStorageTest, AFailingOrMissingStorageLogsOneErrorPerSlotAndAnswersTheDefaults)
{
    // The storage holds non-default data, so a default answer can only come from the failure path.
    storage->defaultModel = M1;
    storage->models = {{1, M1}};
    storage->mode = FocalLengthEstimationMode::ZOOM;
    // All 19 slot names are listed; the range removal fails under its own name here, even though a
    // successful call is recorded as removeTrackData.
    storage->failing = {"trackframes",
                        "hasTrackframes",
                        "trackframesRange",
                        "setDefaultModelMat",
                        "getDefaultModelMat",
                        "setModelMatAt",
                        "modelMatAt",
                        "focalLengthMode",
                        "setCameraFocalLengthMode",
                        "setStaticFocalLengthMode",
                        "setZoomFocalLengthMode",
                        "setDefaultZoomFocalLength",
                        "getDefaultZoomFocalLength",
                        "setZoomFocalLengthAt",
                        "zoomFocalLengthAt",
                        "setStaticFocalLength",
                        "staticFocalLength",
                        "removeTrackData",
                        "removeTrackDataRange"};
    for (const auto& [slot, isDefault] : answersOfEverySlot(table())) {
        EXPECT_TRUE(isDefault) << slot;
    }
    // One error per slot: each slot catches and logs its own failure instead of passing it on.
    EXPECT_EQ(takeErrors(), std::vector<std::string>(19, "the input failed"));

    wn_SolidWatchResultsStorage orphan = table();
    // With no storage pointer, each slot stops before reaching the storage, answers the same
    // defaults and logs the null-pointer message instead.
    orphan.data = nullptr;
    for (const auto& [slot, isDefault] : answersOfEverySlot(orphan)) {
        EXPECT_TRUE(isDefault) << slot;
    }
    EXPECT_EQ(takeErrors(), std::vector<std::string>(19, "Implementation pointer can't be null."));
}

TEST_F(ResultsStorageTest, TheTableIsFreedBeforeTheReferenceThatKeepsTheStorage)
{
    // The reference count before any table exists; table() adds one that lives on the call
    // lifetime.
    const long alone = storage.use_count();
    table();
    EXPECT_EQ(storage.use_count(), alone + 1);
    // Terminating the lifetime frees the table and, with it, that reference.
    call.terminate();
    EXPECT_EQ(storage.use_count(), alone);
}

TEST_F(ResultsStorageTest, ACopyReadsTheMatricesAndOnlyTheFocalLengthsItsModeUses)
{
    storage->models = {{2, M1}, {4, M2}};
    storage->zooms = {{2, 1500}, {4, 1600}};
    storage->defaultZoom = 1400;
    storage->staticValue = 1300;
    // Taken once; after the three copies below, the count must be back here.
    const long alone = storage.use_count();

    // Builds one copy in the given mode and returns the focal-length reads it caused; matching on
    // ocalLength catches names such as staticFocalLength() and getDefaultZoomFocalLength(), and
    // the mode query is left out by name.
    const auto readsOfTheCopy = [this](FocalLengthEstimationMode mode) {
        storage->mode = mode;
        storage->calls.clear();
        // The copy reads the storage while it is constructed; the table it reads through is gone
        // again once construction returns, as the final use-count check confirms.
        const SolidWatchCopiedResultsStorage copy(storage, call.lifetime());
        EXPECT_NE(copy.handle().resource(), nullptr);
        std::vector<std::string> focalReads;
        for (const std::string& c : storage->calls) {
            if (c.find("ocalLength") != std::string::npos && c != "focalLengthMode()") {
                focalReads.push_back(c);
            }
        }
        // In every mode the copy reads the model at the last tracked frame, 4, and the default
        // model.
        EXPECT_NE(std::find(storage->calls.begin(), storage->calls.end(), "modelMatAt(4)"), storage->calls.end());
        EXPECT_NE(std::find(storage->calls.begin(), storage->calls.end(), "getDefaultModelMat()"),
                  storage->calls.end());
        return focalReads;
    };
    EXPECT_EQ(readsOfTheCopy(FocalLengthEstimationMode::CAMERA), std::vector<std::string>{});
    // STATIC reads only the static value and CAMERA reads none, while ZOOM reads at least the
    // default zoom and the zoom at frame 4.
    EXPECT_EQ(readsOfTheCopy(FocalLengthEstimationMode::STATIC), std::vector<std::string>{"staticFocalLength()"});
    const std::vector<std::string> zoom = readsOfTheCopy(FocalLengthEstimationMode::ZOOM);
    EXPECT_NE(std::find(zoom.begin(), zoom.end(), "getDefaultZoomFocalLength()"), zoom.end());
    EXPECT_NE(std::find(zoom.begin(), zoom.end(), "zoomFocalLengthAt(4)"), zoom.end());
    EXPECT_EQ(storage.use_count(), alone) << "the callback table lived for the copy call only";
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(ResultsStorageTest, AFailedCopyLeavesNoCopyAndFreesItsTable)
{
    const long alone = storage.use_count();
    wn_img3f_new(-1, -1); // a failure left pending on this thread, raised by the check after the copy
    // The copying itself succeeds, but the check after it finds the pending failure and throws, so
    // no copy object ever exists.
    EXPECT_THROW(SolidWatchCopiedResultsStorage(storage, call.lifetime()), UknownExcpetion);
    // The table used for the failed copy was freed despite the throw.
    EXPECT_EQ(storage.use_count(), alone);
    call.terminate(); // nothing of the failed copy is left to delete
    // The failure was read when it was raised, so none is left pending for later calls.
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_None);

    // A separate lifetime shows the other end: once it is terminated, the copy's handle is
    // released and reading it throws.
    utils::LifetimeDefinition ended;
    const SolidWatchCopiedResultsStorage copy(storage, ended.lifetime());
    ended.terminate();
    try {
        copy.handle().resource();
        FAIL() << "the copy is gone with its lifetime";
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Resource has been already released.");
    }
}

} // namespace
