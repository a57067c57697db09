// The rigid tracker's C family as a host drives it: where results live, the copy of a host's store,
// focal-length modes, pins and keyframes, the state text, and the answers of failing calls.
#include "corvane/wn.h"

#include "support/HostScene.h"
#include "support/LastError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using capi_test::cubeInFront;
using capi_test::framesOf;
using capi_test::HostScene;
using capi_test::HostStorage;
using capi_test::LastError;
using capi_test::NO_ERROR;
using capi_test::precondition;
using capi_test::takeLastError;
using capi_test::translationMat;

// Half of the 1920 by 1080 frame these tests assume, so a pin here casts its ray along the
// camera's axis; the 1920 px width reappears where focal lengths are turned into pixels.
const wn_vec2 IMAGE_CENTRE{960, 540};

// Compares all sixteen entries exactly, with no tolerance, so it only suits matrices the tracker
// should hand back unchanged, such as stored keyframes or a pose that a refused call must leave
// alone.
bool sameMat(wn_mat4x4 const& a, wn_mat4x4 const& b)
{
    for (int c = 0; c < 4; ++c)
        if (a.cols[c].x != b.cols[c].x || a.cols[c].y != b.cols[c].y || a.cols[c].z != b.cols[c].z ||
            a.cols[c].w != b.cols[c].w)
            return false;
    return true;
}

// Copies the serialized text into a std::string before deleting the wn_string, because the pointer
// from wn_string_c_str is read out of that object; callers can then compare states without
// managing handles.
std::string stateOf(wn_SolidWatch* h)
{
    wn_string* state = wn_SolidWatch_serialize(h);
    std::string text = wn_string_c_str(state);
    wn_string_delete(state);
    return text;
}

// A tracker made with no host storage keeps its keyframes itself. The range spans the first and
// last trackframe, here 5 and 9, and both keyframes survive serialize and deserialize onto a
// second handle.
TEST(SolidWatch, KeepsItsOwnResultsWithoutAHostStoreOrCaches)
{
    HostScene scene;
    wn_SolidWatch* h = scene.tracker();
    ASSERT_NE(h, nullptr);
    wn_SolidWatch_setKeyframe(h, 5, cubeInFront());
    wn_SolidWatch_setKeyframe(h, 9, translationMat(0, 1, -5));
    EXPECT_TRUE(sameMat(wn_SolidWatch_modelMat(h, 5), cubeInFront()));
    EXPECT_EQ(framesOf(wn_SolidWatch_trackframes(h)), (std::vector<wn_frame_t>{5, 9}));
    const wn_frameRange range = wn_SolidWatch_trackframesRange(h);
    EXPECT_EQ(range.first, 5);
    EXPECT_EQ(range.last, 9);

    // The results travel in the state text.
    const std::string state = stateOf(h);
    // The second tracker is created empty from the same scene, so the pose read at frame 9 can
    // only have come from the state text.
    wn_SolidWatch* restored = scene.tracker();
    EXPECT_EQ(wn_SolidWatch_deserialize(restored, state.c_str()), 1);
    EXPECT_TRUE(sameMat(wn_SolidWatch_modelMat(restored, 9), translationMat(0, 1, -5)));
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_SolidWatch_delete(restored);
    wn_SolidWatch_delete(h);
}

struct CopyCase {
    int mode;
    std::vector<std::string> calls;
};

// The copy asks the host's callbacks in a fixed order, which host.calls records. Every mode reads
// the default matrix, the trackframes, each frame's matrix and then the focal-length mode. Mode 1
// adds the static value. Mode 2 reads the default zoom and the trackframes again, then one zoom
// per trackframe. Modes 0 and 7 read nothing more.
TEST(CopiedStorage, ReadsExactlyWhatItsModeNeeds)
{
    const std::vector<std::string> matrices{"getDefaultModelMat()", "trackframes()", "modelMatAt(2)", "modelMatAt(6)",
                                            "focalLengthMode()"};
    // Builds each expected list as the common prefix followed by the mode's own reads.
    auto with = [&](std::vector<std::string> rest) {
        std::vector<std::string> calls = matrices;
        calls.insert(calls.end(), rest.begin(), rest.end());
        return calls;
    };
    const std::vector<CopyCase> cases{
        {0, with({})},
        {1, with({"staticFocalLength()"})},
        {2, with({"getDefaultZoomFocalLength()", "trackframes()", "zoomFocalLengthAt(2)", "zoomFocalLengthAt(6)"})},
        {7, with({})},
    };
    for (const CopyCase& c : cases) {
        HostStorage host;
        // Models at frames 2 and 6 produce the expected modelMatAt(2) and modelMatAt(6) calls, one
        // per stored frame, in ascending order.
        host.models[2] = translationMat(0, 0, -2);
        host.models[6] = translationMat(0, 0, -6);
        host.mode = c.mode;
        wn_SolidWatchCopiedStorage* copy = wn_copyToSolidWatchDefaultStorage(&host.callbacks);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(host.calls, c.calls) << "mode " << c.mode;
        wn_SolidWatchCopiedStorage_delete(copy);
    }
    // Checked once after the loop, since none of the copies should record an error.
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST(CopiedStorage, HoldsTheHostsValuesAndOutlivesItsHandle)
{
    HostScene scene;
    HostStorage host;
    host.models[2] = translationMat(0, 0, -2);
    host.mode = 2;
    host.defaultZoom = 1500;
    host.zooms[2] = 1800;
    host.staticValue = 900; // not part of a ZOOM store
    // The copy reads the host once. Deleting its handle right after both trackers are built over
    // it does not stop them: the reads below still answer from the copied values.
    wn_SolidWatchCopiedStorage* copy = wn_copyToSolidWatchDefaultStorage(&host.callbacks);
    wn_SolidWatch* first = scene.trackerOver(copy);
    wn_SolidWatch* second = scene.trackerOver(copy);
    wn_SolidWatchCopiedStorage_delete(copy);

    EXPECT_EQ(wn_SolidWatch_getFocalLengthMode(first), wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH);
    EXPECT_EQ(wn_SolidWatch_getFocalLength(first, 2), 1800.0f);
    // Frame 40 lies past the only zoom key at frame 2 and still answers 1800, not the default
    // 1500, so the keyed zoom value holds beyond the last key.
    EXPECT_EQ(wn_SolidWatch_getFocalLength(first, 40), 1800.0f);
    EXPECT_TRUE(sameMat(wn_SolidWatch_modelMat(first, 2), translationMat(0, 0, -2)));
    // Both trackers work on the one copy; the host's store is not touched again.
    host.calls.clear();
    // A keyframe set through the second tracker is read back through the first. The host's
    // recorded calls and model map stay free of it, so the write reaches the shared copy only.
    wn_SolidWatch_setKeyframe(second, 20, cubeInFront());
    EXPECT_TRUE(sameMat(wn_SolidWatch_modelMat(first, 20), cubeInFront()));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(host.models.count(20) == 0);

    // A mode switch made through one tracker changes what the other answers. The host's
    // staticValue of 900 was never copied for a ZOOM store, so it does not appear.
    wn_SolidWatch_setFocalLengthMode(first, wn_SolidWatchFocalLengthMode_STATIC_FOCAL_LENGTH);
    EXPECT_FLOAT_EQ(wn_SolidWatch_getFocalLength(second, 2), 1000.0f); // the camera's focal length at frame 0
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_SolidWatch_delete(first);
    wn_SolidWatch_delete(second);
}

// Mode values other than STATIC and ZOOM, whether 5 set directly or 7 answered by a host, read
// back as CAMERA_FOCAL_LENGTH. In that mode the focal length comes from the scene's camera, 1000
// px here, with no error.
TEST(SolidWatchFocalLength, ReadsAndWritesValuesOtherThanStaticAndZoomAsCamera)
{
    HostScene scene;
    wn_SolidWatch* h = scene.tracker();
    wn_SolidWatch_setFocalLengthMode(h, wn_SolidWatchFocalLengthMode_STATIC_FOCAL_LENGTH);
    EXPECT_EQ(wn_SolidWatch_getFocalLengthMode(h), wn_SolidWatchFocalLengthMode_STATIC_FOCAL_LENGTH);
    wn_SolidWatch_setFocalLengthMode(h, static_cast<wn_SolidWatchFocalLengthMode>(5));
    EXPECT_EQ(wn_SolidWatch_getFocalLengthMode(h), wn_SolidWatchFocalLengthMode_CAMERA_FOCAL_LENGTH);
    EXPECT_EQ(takeLastError(), NO_ERROR);

    HostStorage host;
    host.mode = 7;
    wn_SolidWatch* over = scene.tracker(&host.callbacks);
    EXPECT_EQ(wn_SolidWatch_getFocalLengthMode(over), wn_SolidWatchFocalLengthMode_CAMERA_FOCAL_LENGTH);
    EXPECT_FLOAT_EQ(wn_SolidWatch_getFocalLength(over, 0), 1000.0f);
    wn_SolidWatch_delete(over);
    wn_SolidWatch_delete(h);
}

// A new tracker refuses setters that belong to another focal-length mode and reports the contract
// text naming the operation. Its state stays unchanged: the focal length still reads 1000, and
// frame 3 does not become a keyframe.
TEST(SolidWatchFocalLength, RefusesSettersOfAnotherModeWithTheContractText)
{
    HostScene scene;
    wn_SolidWatch* h = scene.tracker();
    wn_SolidWatch_setStaticFocalLength(h, 1234);
    EXPECT_EQ(takeLastError(),
              LastError(wn_ErrorType_Uknown,
                        "Contract was broken in function \"setStaticFocalLength\" in line 809. "
                        "STATIC_FOCAL_LENGTH mode is required to use this method."));
    EXPECT_FLOAT_EQ(wn_SolidWatch_getFocalLength(h, 0), 1000.0f);

    wn_SolidWatch_setKeyframeWithFocalLength(h, 3, cubeInFront(), 36);
    EXPECT_EQ(takeLastError(),
              LastError(wn_ErrorType_Uknown,
                        "Contract was broken in function \"setKeyframe\" in "
                        "line 370. Keyframe with fl can be set only for "
                        "ZOOM_FOCAL_LENGTH mode."));
    EXPECT_EQ(wn_SolidWatch_isKeyAt(h, 3), 0);
    wn_SolidWatch_delete(h);
}

// Keyframe focal lengths are given in millimetres of a 36 mm wide frame and stored in pixels of
// the 1920 px width. So 36 mm gives 36 / 36 * 1920 = 1920 px in the host's zoom map, and 18 mm
// reads back as 960 px.
TEST(SolidWatchFocalLength, TakesKeyframeFocalLengthsInMillimetresOfA36mmFrame)
{
    HostScene scene;
    HostStorage host;
    wn_SolidWatch* h = scene.tracker(&host.callbacks);
    wn_SolidWatch_setFocalLengthMode(h, wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH);
    wn_SolidWatch_setKeyframeWithFocalLength(h, 3, cubeInFront(), 36);
    wn_SolidWatch_setKeyframeWithFocalLength(h, 8, cubeInFront(), 18);
    EXPECT_EQ(host.zooms.at(3), 1920.0f);
    EXPECT_EQ(wn_SolidWatch_getFocalLength(h, 8), 960.0f);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_SolidWatch_delete(h);
}

// With host keys at frames 0 and 10, frame 7 shows a pose derived from them. Adding a pin there
// makes frame 7 a keyframe whose matrix, written into the host's store, equals that pose exactly.
// The out record receives the pin's position and its enabled flag.
TEST(SolidWatchPins, AddingOneOnAFrameMakesItAKeyframeWithThePoseShownBefore)
{
    HostScene scene;
    HostStorage host;
    host.models[0] = translationMat(0, 0, -4);
    host.models[10] = translationMat(0, 0, -6);
    wn_SolidWatch* h = scene.tracker(&host.callbacks);
    const wn_mat4x4 before = wn_SolidWatch_modelMat(h, 7);

    wn_Pin pin{};
    EXPECT_EQ(wn_SolidWatch_addPin(h, 7, IMAGE_CENTRE, &pin), 1);
    EXPECT_EQ(wn_SolidWatch_isKeyAt(h, 7), 1);
    EXPECT_TRUE(sameMat(host.models.at(7), before));
    EXPECT_EQ(pin.imgPos.x, IMAGE_CENTRE.x);
    EXPECT_EQ(pin.imgPos.y, IMAGE_CENTRE.y);
    EXPECT_EQ(pin.enabled, 1);

    // Off the geometry: nothing happens, and the out record is left alone.
    wn_Pin untouched{};
    // The sentinel 42 shows that a failed addPin writes nothing into the caller's record; a null
    // record is also accepted and gives the same 0.
    untouched.enabled = 42;
    EXPECT_EQ(wn_SolidWatch_addPin(h, 12, {5, 5}, &untouched), 0);
    EXPECT_EQ(untouched.enabled, 42);
    EXPECT_EQ(wn_SolidWatch_isKeyAt(h, 12), 0);
    EXPECT_EQ(wn_SolidWatch_pinsCount(h), 1u);
    EXPECT_EQ(wn_SolidWatch_addPin(h, 12, {5, 5}, nullptr), 0);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_SolidWatch_delete(h);
}

// Pin lookups answer 1 or 0 whether or not an out record is passed. An index past the pins, even
// SIZE_MAX, answers 0 without an error. Mutating calls given a bad pin index or a frame that is
// not a keyframe instead record an invalid-arguments error naming the failed condition.
TEST(SolidWatchPins, AnswerTheSameWithOrWithoutAnOutRecordAndRefuseBadIndices)
{
    HostScene scene;
    wn_SolidWatch* h = scene.tracker();
    wn_SolidWatch_setKeyframe(h, 3, cubeInFront());
    ASSERT_EQ(wn_SolidWatch_addPin(h, 3, IMAGE_CENTRE, nullptr), 1);
    // Moves pin 0 by (10, 5) px; the read below confirms the new x of 970.
    wn_SolidWatch_movePin(h, 3, 0, {970, 545});

    wn_Pin pin{};
    EXPECT_EQ(wn_SolidWatch_pin(h, 3, 0, &pin), 1);
    EXPECT_EQ(pin.imgPos.x, 970.0f);
    EXPECT_EQ(wn_SolidWatch_pin(h, 3, 0, nullptr), 1);
    EXPECT_EQ(wn_SolidWatch_pin(h, 3, 1, &pin), 0);
    EXPECT_EQ(wn_SolidWatch_pin(h, 3, SIZE_MAX, nullptr), 0);
    EXPECT_EQ(takeLastError(), NO_ERROR);

    wn_SolidWatch_movePin(h, 3, 1, {0, 0});
    EXPECT_EQ(takeLastError(),
              LastError(wn_ErrorType_Uknown,
                        "Invalid arguments in function \"movePin\" in line "
                        "137. (pIdx < pinsCount()) is false"));
    wn_SolidWatch_pinEnable(h, 4, 0, 0);
    EXPECT_EQ(takeLastError(),
              LastError(wn_ErrorType_Uknown,
                        "Invalid arguments in function \"pinEnable\" in line "
                        "145. (isKeyAt(keyframe)) is false"));
    // Setting a keyframe on a frame that is already a key is refused, so keys can only be added on
    // new frames.
    wn_SolidWatch_setKeyframe(h, 3, cubeInFront());
    EXPECT_EQ(takeLastError(),
              LastError(wn_ErrorType_Uknown,
                        "Invalid arguments in function \"setKeyframe\" in "
                        "line 358. (!isKeyAt(frame)) is false"));

    wn_vector_size_t* indices = wn_vector_size_t_new();
    wn_vector_size_t_pushBack(indices, 0);
    // Toggling the selected index 0 flips the pin from enabled to disabled.
    wn_SolidWatch_togglePinsSelected(h, 3, indices);
    EXPECT_EQ(wn_SolidWatch_pin(h, 3, 0, &pin), 1);
    EXPECT_EQ(pin.enabled, 0);
    wn_vector_size_t_delete(indices);
    // Passing the vector after it was deleted records the invalid-handle error for
    // wn_vector_size_t.
    wn_SolidWatch_togglePinsSelected(h, 3, indices);
    EXPECT_EQ(takeLastError(), capi_test::invalidHandle("wn_vector_size_t"));
    wn_SolidWatch_delete(h);
}

// A surface point found by casting the image-centre ray onto the keyed cube maps back to the same
// 3D point, and to an oriented matrix whose translation is that point. Answer codes are 1 for
// found, 0 for a point not on this geometry, and -1 with an error for a null argument.
TEST(SolidWatchSurface, PlacesSurfacePointsWithTheFramesModel)
{
    HostScene scene;
    wn_SolidWatch* h = scene.tracker();
    wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
    wn_SurfacePoint point{};
    ASSERT_EQ(wn_SolidWatch_getSurfacePoint(h, 0, IMAGE_CENTRE, &point), 1);
    wn_vec3 placed{};
    ASSERT_EQ(wn_SolidWatch_getPointFromSurface(h, 0, &point, &placed), 1);
    // The ray through the image centre meets the front face at (0, 0, -4.5).
    EXPECT_NEAR(placed.x, 0.0f, 1e-5f);
    EXPECT_NEAR(placed.y, 0.0f, 1e-5f);
    EXPECT_NEAR(placed.z, -4.5f, 1e-5f);
    wn_mat4x4 oriented{};
    EXPECT_EQ(wn_SolidWatch_getModelOrientedPointFromSurface(h, 0, &point, &oriented), 1);
    EXPECT_NEAR(oriented.cols[3].z, -4.5f, 1e-5f);

    // A surface point built by hand, not taken from this geometry, is not found: the call answers
    // 0 and records no error.
    const wn_SurfacePoint foreign{{1, 0, 0}, {900, 901, 902}};
    EXPECT_EQ(wn_SolidWatch_getPointFromSurface(h, 0, &foreign, &placed), 0);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    EXPECT_EQ(wn_SolidWatch_getPointFromSurface(h, 0, nullptr, &placed), -1);
    EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, "The argument 'point' must not be null."));
    wn_SolidWatch_delete(h);
}

// Everything the state text holds besides results, set to values other than a new tracker's.
void editEverything(wn_SolidWatch* h)
{
    wn_SolidWatch_setKeyframe(h, 3, cubeInFront());
    wn_SolidWatch_setKeyframe(h, 8, translationMat(0.2f, 0, -5));
    wn_SolidWatch_addPin(h, 3, IMAGE_CENTRE, nullptr);
    wn_SolidWatch_setScale(h, 1.5f);
    wn_SolidWatch_setSmoothingDepthCoeff(h, 0.25f);
    wn_SolidWatch_setSmoothingXYTranslationsCoeff(h, 0.5f);
    wn_SolidWatch_setSmoothingRotationsCoeff(h, 0.75f);
    wn_SolidWatch_setSmoothingFocalLengthCoeff(h, 2.0f);
    // Flags take any nonzero value, so 5 and 9 are expected to read back as 1 after the restore.
    wn_SolidWatch_setAutoNearAndFar(h, 5);
    wn_SolidWatch_setIgnoreSurfaceMask(h, 9);
    // The restored tracker is expected to report two ignored faces, even though this set is
    // deleted right after setIgnoredFaces receives it.
    wn_hash_set_size_t* faces = wn_hash_set_size_t_new();
    for (const size_t face : {1u, 4u})
        wn_hash_set_size_t_add(faces, &face);
    wn_SolidWatch_setIgnoredFaces(h, faces);
    wn_hash_set_size_t_delete(faces);
}

// The restore runs on a fresh handle over the same host store, after the first handle is deleted.
// It covers keyframes 3 and 8, one pin, the scale, the four smoothing coefficients, both flags and
// two ignored faces.
TEST(SolidWatchState, RestoresKeyframesPinsScaleSmoothingAndFlagsOnANewHandle)
{
    HostScene scene;
    HostStorage host;
    wn_SolidWatch* h = scene.tracker(&host.callbacks);
    editEverything(h);
    const std::string state = stateOf(h);
    wn_SolidWatch_delete(h);

    wn_SolidWatch* restored = scene.tracker(&host.callbacks);
    ASSERT_EQ(wn_SolidWatch_deserialize(restored, state.c_str()), 1);
    EXPECT_EQ(framesOf(wn_SolidWatch_keyframes(restored)), (std::vector<wn_frame_t>{3, 8}));
    EXPECT_EQ(wn_SolidWatch_pinsCount(restored), 1u);
    EXPECT_EQ(wn_SolidWatch_getScale(restored), 1.5f);
    EXPECT_EQ(wn_SolidWatch_getSmoothingDepthCoeff(restored), 0.25f);
    EXPECT_EQ(wn_SolidWatch_getSmoothingXYTranslationsCoeff(restored), 0.5f);
    EXPECT_EQ(wn_SolidWatch_getSmoothingRotationsCoeff(restored), 0.75f);
    EXPECT_EQ(wn_SolidWatch_getSmoothingFocalLengthCoeff(restored), 2.0f);
    EXPECT_EQ(wn_SolidWatch_getAutoNearAndFar(restored), 1);
    EXPECT_EQ(wn_SolidWatch_ignoreSurfaceMask(restored), 1);
    EXPECT_EQ(wn_SolidWatch_ignoredFacesCount(restored), 2u);
    EXPECT_EQ(takeLastError(), NO_ERROR);

    // Unreadable: a new tracker is left, and the host's results are not the tracker's to reset.
    host.calls.clear();
    // A text with a plausible header but an unreadable body makes deserialize answer 0. The
    // tracker is reset to a new tracker's values: no keyframes or pins, scale 1 and automatic near
    // and far off. The host's models are kept, and no error is recorded, so the return value alone
    // reports the failure.
    EXPECT_EQ(wn_SolidWatch_deserialize(restored, "22 serialization::archive 19 0 0 7 nonsense"), 0);
    EXPECT_EQ(wn_SolidWatch_keyframesCount(restored), 0u);
    EXPECT_EQ(wn_SolidWatch_pinsCount(restored), 0u);
    EXPECT_EQ(wn_SolidWatch_getScale(restored), 1.0f);
    EXPECT_EQ(wn_SolidWatch_getAutoNearAndFar(restored), 0);
    EXPECT_FALSE(host.models.empty());
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_SolidWatch_delete(restored);
}

// Every flag getter answers exactly 0 or 1. Nonzero inputs such as 3, -2 and 256 read back as 1,
// and the host's hasTrackframes answer of 7 is passed on as 1.
TEST(SolidWatch, AnswersFlagsAsZeroOrOne)
{
    HostScene scene;
    HostStorage host; // answers hasTrackframes with 7
    wn_SolidWatch* h = scene.tracker(&host.callbacks);
    wn_SolidWatch_setKeyframe(h, 2, cubeInFront());
    wn_SolidWatch_setFocalLengthMode(h, wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH);
    wn_SolidWatch_setTrackWithFocalLengthEstimation(h, 3);
    wn_SolidWatch_setAutoNearAndFar(h, -2);
    wn_SolidWatch_setIgnoreSurfaceMask(h, 256);
    EXPECT_EQ(wn_SolidWatch_hasTrackframes(h), 1);
    EXPECT_EQ(wn_SolidWatch_isKeyAt(h, 2), 1);
    EXPECT_EQ(wn_SolidWatch_getTrackWithFocalLengthEstimation(h), 1);
    EXPECT_EQ(wn_SolidWatch_getAutoNearAndFar(h), 1);
    EXPECT_EQ(wn_SolidWatch_ignoreSurfaceMask(h), 1);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_SolidWatch_delete(h);
}

// A pointer to a plain int is passed where a tracker handle is expected. Each call records the
// invalid-handle error and answers its type's neutral value: an empty range with first 1 past last
// 0, the identity matrix, SIZE_MAX for counts, NaN for floats, -1 for flags, CAMERA mode, and null
// for handles.
TEST(SolidWatch, FailingCallsAnswerTheNeutralValueOfTheirType)
{
    int notATracker = 0;
    wn_SolidWatch* h = reinterpret_cast<wn_SolidWatch*>(&notATracker);
    const LastError invalid = capi_test::invalidHandle("wn_SolidWatch");

    const wn_frameRange range = wn_SolidWatch_trackframesRange(h);
    EXPECT_EQ(range.first, 1);
    EXPECT_EQ(range.last, 0);
    EXPECT_EQ(takeLastError(), invalid);
    EXPECT_TRUE(sameMat(wn_SolidWatch_modelMat(h, 0), capi_test::identityMat()));
    EXPECT_EQ(takeLastError(), invalid);
    EXPECT_EQ(wn_SolidWatch_pinsCount(h), SIZE_MAX);
    EXPECT_TRUE(std::isnan(wn_SolidWatch_getScale(h)));
    EXPECT_EQ(wn_SolidWatch_isKeyAt(h, 0), -1);
    EXPECT_EQ(wn_SolidWatch_getFocalLengthMode(h), wn_SolidWatchFocalLengthMode_CAMERA_FOCAL_LENGTH);
    EXPECT_EQ(wn_SolidWatch_serialize(h), nullptr);
    EXPECT_EQ(wn_SolidWatch_geo(h), nullptr);
    EXPECT_EQ(takeLastError(), invalid);
    wn_SolidWatch_setScale(h, 2);
    EXPECT_EQ(takeLastError(), invalid);
    // Building a tracker over a null copied store reports the invalid-handle error for
    // wn_SolidWatchCopiedStorage. Copying from null storage reports the null-argument text
    // instead.
    EXPECT_EQ(wn_SolidWatch_newWithCopiedStorage(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(takeLastError(), capi_test::invalidHandle("wn_SolidWatchCopiedStorage"));
    EXPECT_EQ(wn_copyToSolidWatchDefaultStorage(nullptr), nullptr);
    EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, "The argument 'storage' must not be null."));

    // Deleting a null handle of either kind does nothing and records no error.
    wn_SolidWatch_delete(nullptr);
    wn_SolidWatchCopiedStorage_delete(nullptr);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

// The scale multiplies the geometry's vertices: the unit cube's largest x of 0.5 becomes 1 at
// scale 2. The handed-out wn_Geo keeps the scene geometry's point count. A zero scale is refused,
// and the previous scale of 2 stays.
TEST(SolidWatch, HandsOutTheGeometryAtItsScale)
{
    HostScene scene;
    wn_SolidWatch* h = scene.tracker();
    wn_SolidWatch_setScale(h, 2);
    wn_vector_wn_vec3* points = wn_SolidWatch_geoVertices(h);
    float largest = 0;
    for (size_t i = 0; i < wn_vector_wn_vec3_size(points); ++i)
        largest = std::max(largest, wn_vector_wn_vec3_dataArray(points)[i].x);
    EXPECT_EQ(largest, 1.0f); // a unit cube reaches 0.5
    wn_vector_wn_vec3_delete(points);
    wn_Geo* geo = wn_SolidWatch_geo(h);
    EXPECT_EQ(wn_Geo_pointsCount(geo), wn_Geo_pointsCount(scene.geo.geometry));
    wn_Geo_delete(geo);

    wn_SolidWatch_setScale(h, 0);
    EXPECT_EQ(takeLastError(),
              LastError(wn_ErrorType_Uknown,
                        "Invalid arguments in function \"setScale\" in line "
                        "518. (scale != 0.0f) is false"));
    EXPECT_EQ(wn_SolidWatch_getScale(h), 2.0f);
    wn_SolidWatch_delete(h);
}

// True only if all sixteen entries are finite, so a single NaN or infinity fails it.
bool isFiniteMat(wn_mat4x4 const& m)
{
    for (int c = 0; c < 4; ++c)
        if (!std::isfinite(m.cols[c].x) || !std::isfinite(m.cols[c].y) || !std::isfinite(m.cols[c].z) ||
            !std::isfinite(m.cols[c].w))
            return false;
    return true;
}

// Copies the handed-out vertices into a std::vector and deletes the library vector, so the caller
// holds plain values. It is used only while the tracker hands out vertices.
std::vector<wn_vec3> geoVerticesOf(wn_SolidWatch* h)
{
    wn_vector_wn_vec3* points = wn_SolidWatch_geoVertices(h);
    const wn_vec3* data = wn_vector_wn_vec3_dataArray(points);
    std::vector<wn_vec3> copy(data, data + wn_vector_wn_vec3_size(points));
    wn_vector_wn_vec3_delete(points);
    return copy;
}

// A 4-unit cube keyed in front of the camera, with automatic near and far, at scale 1.5.
struct FourUnitCube {
    // The scene's geometry is swapped for a 4-unit cube before the tracker is made, so the tracker
    // is built over that cube. The old geometry is deleted first.
    FourUnitCube()
    {
        wn_Geo_delete(scene.geo.geometry);
        scene.geo.geometry = wn_geo_createCubeGeo(1, 1, 1, 4, 4, 4);
        h = scene.tracker();
        wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
        wn_SolidWatch_setAutoNearAndFar(h, 1);
        wn_SolidWatch_setScale(h, 1.5f);
    }
    // The destructor body runs before the members are destroyed, so the tracker is deleted while
    // its scene still exists. Declaring scene before h also makes the scene exist when the
    // constructor builds the tracker.
    ~FourUnitCube() { wn_SolidWatch_delete(h); }

    HostScene scene;
    wn_SolidWatch* h = nullptr;
};

struct ScaleCase {
    float scale;
    const char* refusal; // null: taken
};

// Every point of the cube lies at +-2 on each axis: a scale that takes a coordinate beyond 1.15e9, the
// reach within which the tracker's arithmetic stays finite, is refused like a zero scale, and the tracker
// keeps its scale, geometry and poses. A taken scale gives every point at +-2 times it, and finite
// projections with automatic near and far.
TEST(SolidWatchScale, RefusesScalesThatTakeTheGeometryBeyondItsReachAndKeepsTheTracker)
{
    const float largest = std::numeric_limits<float>::max();
    const char* zero = "scale != 0.0f";
    const char* geometry = "every coordinate of the scaled geometry is finite and within 1.15e9";
    // For the 4-unit cube a scale s puts coordinates at ±2s. The 1.15e9 bound is met by s = 5.75e8
    // exactly and missed by the next float up. The smallest subnormal is refused with the
    // zero-scale text, while the smallest normal float, a negative scale and 2.5 are taken.
    const ScaleCase cases[] = {
        {3e38f, geometry},
        {largest, geometry},
        {-largest, geometry},
        {1e38f, geometry},
        {5e37f, geometry},
        {575000064.0f, geometry}, // the next float above 5.75e8: a coordinate of 1.150000128e9
        {575000000.0f, nullptr}, // coordinates of exactly 1.15e9
        {-575000000.0f, nullptr},
        {1e-45f, zero},
        {0.0f, zero},
        {-5.0f, nullptr}, // mirrors the cube
        {std::numeric_limits<float>::min(), nullptr},
        {2.5f, nullptr},
    };
    // Both scale setters apply the same checks, so each case runs against each setter, with the
    // operation name and line its refusal text must carry.
    const struct {
        const char* function;
        int line;
        void (*call)(wn_SolidWatch*, float);
    } setters[] = {{"setScale", 518, wn_SolidWatch_setScale},
                   {"setScaleWithReposition", 532, wn_SolidWatch_setScaleWithReposition}};
    for (auto const& setter : setters) {
        for (ScaleCase const& c : cases) {
            SCOPED_TRACE(std::string(setter.function) + " " + std::to_string(c.scale));
            // A fresh cube per case keeps one case's refusal or new scale from carrying into the
            // next.
            FourUnitCube cube;
            const wn_mat4x4 pose = wn_SolidWatch_modelMat(cube.h, 0);
            const std::vector<wn_vec3> before = geoVerticesOf(cube.h);
            // Confirms that setup left no error, so the error read after the setter belongs to the
            // setter.
            ASSERT_EQ(takeLastError(), NO_ERROR);

            setter.call(cube.h, c.scale);
            // A refused scale must leave the scale at 1.5, and every vertex and the frame-0 pose
            // exactly as they were.
            if (c.refusal != nullptr) {
                EXPECT_EQ(takeLastError(), precondition(setter.function, setter.line, c.refusal));
                EXPECT_EQ(wn_SolidWatch_getScale(cube.h), 1.5f);
                const std::vector<wn_vec3> after = geoVerticesOf(cube.h);
                ASSERT_EQ(after.size(), before.size());
                for (std::size_t i = 0; i < after.size(); ++i) {
                    EXPECT_TRUE(after[i].x == before[i].x && after[i].y == before[i].y && after[i].z == before[i].z);
                }
                EXPECT_TRUE(sameMat(wn_SolidWatch_modelMat(cube.h, 0), pose));
                continue;
            }
            EXPECT_EQ(takeLastError(), NO_ERROR);
            EXPECT_EQ(wn_SolidWatch_getScale(cube.h), c.scale);
            // Every vertex is a corner of the cube, so each coordinate's magnitude is twice the
            // scale's: 2.5 gives 5, and -5 gives 10.
            const float reach = 2.0f * std::abs(c.scale);
            for (wn_vec3 const& p : geoVerticesOf(cube.h)) {
                EXPECT_TRUE(std::abs(p.x) == reach && std::abs(p.y) == reach && std::abs(p.z) == reach);
            }
            // With automatic near and far, the projection must stay finite even at the largest
            // scale that is taken.
            EXPECT_TRUE(isFiniteMat(wn_SolidWatch_projectionMat(cube.h, 0)));
            EXPECT_EQ(takeLastError(), NO_ERROR);
        }
    }
}

// Centring puts the box where the focal length fits it into the frame, at a depth of the focal length
// times the box's half size: beyond the float range it is refused and the pose kept. Within the
// geometry's reach only a host camera of a focal length near the float range's end takes it there.
TEST(SolidWatchScale, CentringThatWouldLeaveFloatRangeIsRefused)
{
    // Of the four combinations, only focal 1e30 with scale 5.75e8 overflows: 1e30 * 2 * 5.75e8 =
    // 1.15e39, past the float maximum of about 3.4e38. That centring is refused and the pose kept.
    // The other three give finite depths, including 1e30 at scale 2.5 and 1000 at scale 5.75e8.
    for (const float focalLength : {1000.0f, 1e30f}) {
        for (const float scale : {2.5f, 575000000.0f}) {
            SCOPED_TRACE(std::to_string(focalLength) + " px, scale " + std::to_string(scale));
            FourUnitCube cube;
            // The host camera is replaced after the cube is built; the first argument is the focal
            // length divided by the 1920 px width.
            cube.scene.camera.projection = wn_math_projMat(focalLength / 1920.0f, 1920, 1080, 1, 0.1f, 100);
            wn_SolidWatch_setScale(cube.h, scale);
            const wn_mat4x4 pose = wn_SolidWatch_modelMat(cube.h, 0);
            ASSERT_EQ(takeLastError(), NO_ERROR);
            wn_SolidWatch_centerGeo(cube.h, 0);
            const wn_mat4x4 centred = wn_SolidWatch_modelMat(cube.h, 0);
            // 540 px from the centre to the nearer edges: the box's height fits them.
            const float depth = focalLength * 2.0f * scale / 540.0f + 2.0f * scale;
            // Picks the expected branch using the same product whose overflow causes the refusal.
            if (std::isfinite(focalLength * 2.0f * scale)) {
                EXPECT_EQ(takeLastError(), NO_ERROR);
                EXPECT_FLOAT_EQ(centred.cols[3].z, -depth);
            } else {
                EXPECT_EQ(takeLastError(), precondition("centerGeo", 383, "the centred model matrix is finite"));
                EXPECT_TRUE(sameMat(centred, pose));
            }
            // Whichever branch ran, the projection must stay finite.
            EXPECT_TRUE(isFiniteMat(wn_SolidWatch_projectionMat(cube.h, 0)));
        }
    }
}

// Focal lengths in pixels (millimetres of a 36 mm frame for a keyframe's) that a host may hand: NaN-free
// extremes, zero, negative and an ordinary value.
struct FocalLengthCase {
    float value;
    bool usable; // finite and positive
    bool projects; // the projection with it and the projection's inverse are finite
};

// The float maximum, 3e38 and the two smallest positive floats are usable but do not project. Zero
// and the negatives are not usable. Only 1234.5 is both usable and projecting.
const FocalLengthCase FOCAL_LENGTH_CASES[] = {
    {3e38f, true, false},
    {std::numeric_limits<float>::max(), true, false},
    {1e-45f, true, false},
    {std::numeric_limits<float>::min(), true, false},
    {0.0f, false, false},
    {-5.0f, false, false},
    {-std::numeric_limits<float>::max(), false, false},
    {1234.5f, true, true},
};

// Each setter of a focal length refuses one whose projection, or the projection's inverse (which casts
// pins' rays and solves poses), is not finite, with its own operation and line, after the test of a usable
// value; the tracker is left as it was. A taken one gives a finite projection that carries it.
TEST(SolidWatchFocalLength, RefusesFocalLengthsWhoseProjectionIsNotFiniteAndKeepsTheTracker)
{
    // The first text guards a usable value and the second the projection. A value that is usable
    // but does not project gets the second text; any other refused value gets the first.
    const char* usableText = "std::isfinite(focalLength) && focalLength > 0.0f";
    const char* projectsText = "the projection with focalLength and its inverse are finite";
    // Each setter runs in the mode it needs, since setters of another mode are refused on their
    // own. recalculateModelForNewFocalLength gets old focal 1000 and the tested value as the new
    // one, so its texts name both.
    const struct {
        const char* function;
        int line;
        wn_SolidWatchFocalLengthMode mode;
        void (*call)(wn_SolidWatch*, float);
        const char* usableRefusal;
        const char* projectsRefusal;
    } setters[] = {
        {"setStaticFocalLength", 809, wn_SolidWatchFocalLengthMode_STATIC_FOCAL_LENGTH,
         [](wn_SolidWatch* h, float f) { wn_SolidWatch_setStaticFocalLength(h, f); }, usableText, projectsText},
        {"setDefaultZoomFocalLength", 818, wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH,
         [](wn_SolidWatch* h, float f) { wn_SolidWatch_setDefaultZoomFocalLength(h, f); }, usableText, projectsText},
        {"setZoomFocalLength", 825, wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH,
         [](wn_SolidWatch* h, float f) { wn_SolidWatch_setZoomFocalLength(h, 0, f); }, usableText, projectsText},
        {"setKeyframe", 367, wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH,
         [](wn_SolidWatch* h, float f) { wn_SolidWatch_setKeyframeWithFocalLength(h, 3, cubeInFront(), f); },
         usableText, projectsText},
        {"recalculateModelForNewFocalLength", 945, wn_SolidWatchFocalLengthMode_STATIC_FOCAL_LENGTH,
         [](wn_SolidWatch* h, float f) { wn_SolidWatch_recalculateModelForNewFocalLength(h, 1000, f, 1, 0); },
         "std::isfinite(oldFocalLength) && oldFocalLength > 0.0f && std::isfinite(newFocalLength) && "
         "newFocalLength > 0.0f",
         "the projections with oldFocalLength and newFocalLength and their inverses are finite"},
    };
    for (auto const& setter : setters) {
        for (FocalLengthCase const& c : FOCAL_LENGTH_CASES) {
            SCOPED_TRACE(std::string(setter.function) + " " + std::to_string(c.value));
            HostScene scene;
            wn_SolidWatch* h = scene.tracker();
            // A keyframe and a pin give the state text content, so an unchanged text shows that a
            // refused call altered nothing.
            wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
            wn_SolidWatch_addPin(h, 0, IMAGE_CENTRE, nullptr);
            wn_SolidWatch_setFocalLengthMode(h, setter.mode);
            wn_SolidWatch_setAutoNearAndFar(h, 1);
            const std::string before = stateOf(h);
            ASSERT_EQ(takeLastError(), NO_ERROR);

            setter.call(h, c.value);
            if (!c.projects) {
                EXPECT_EQ(takeLastError(),
                          precondition(setter.function, setter.line,
                                       c.usable ? setter.projectsRefusal : setter.usableRefusal));
                // Comparing the whole serialized state checks keyframes, pins, mode and focal
                // values at once.
                EXPECT_EQ(stateOf(h), before);
            } else {
                EXPECT_EQ(takeLastError(), NO_ERROR);
                // The keyframe setter keys frame 3 and takes millimetres, so 1234.5 mm becomes
                // 1234.5 / 36 * 1920 = 65840 px. The other setters take pixels and are read at
                // frame 0.
                const wn_frame_t frame = setter.line == 367 ? 3 : 0;
                const wn_mat4x4 projection = wn_SolidWatch_projectionMat(h, frame);
                EXPECT_TRUE(isFiniteMat(projection));
                const float pixels = setter.line == 367 ? c.value / 36.0f * 1920.0f : c.value;
                // The first entry of the projection's first column is expected to equal the focal
                // length in pixels exactly.
                EXPECT_EQ(projection.cols[0].x, pixels);
            }
            wn_SolidWatch_delete(h);
        }
    }
}

// A state text holding such a focal length, as the static value, the default zoom value or a keyframe's
// zoom value, is not read: the tracker is then as new.
TEST(SolidWatchFocalLength, AStateTextWhoseFocalLengthDoesNotProjectIsRefused)
{
    // Each store writes 1234.5 into a different slot of the state text, so the same edit probes
    // the static, default zoom and keyframe zoom readers in turn.
    const struct {
        const char* what;
        void (*set)(wn_SolidWatch*);
    } stores[] = {
        {"static",
         [](wn_SolidWatch* h) {
             wn_SolidWatch_setFocalLengthMode(h, wn_SolidWatchFocalLengthMode_STATIC_FOCAL_LENGTH);
             wn_SolidWatch_setStaticFocalLength(h, 1234.5f);
         }},
        {"default zoom",
         [](wn_SolidWatch* h) {
             wn_SolidWatch_setFocalLengthMode(h, wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH);
             wn_SolidWatch_setDefaultZoomFocalLength(h, 1234.5f);
         }},
        {"keyframe zoom",
         [](wn_SolidWatch* h) {
             wn_SolidWatch_setFocalLengthMode(h, wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH);
             wn_SolidWatch_setZoomFocalLength(h, 0, 1234.5f);
         }},
    };
    // Every value is written as wide as 1234.5, so the store's text keeps its length.
    const std::pair<const char*, bool> values[] = {
        {"3.000000000e+38", false}, {"3.402823466e+38", false}, {"1.401298464e-45", false}, {"1.175494351e-38", false},
        {"0.000000000e+00", false}, {"-5.00000000e+00", false}, {"1.234500000e+03", true},
    };
    for (auto const& store : stores) {
        HostScene scene;
        wn_SolidWatch* h = scene.tracker();
        wn_SolidWatch_setKeyframe(h, 0, cubeInFront());
        store.set(h);
        const std::string state = stateOf(h);
        wn_SolidWatch_delete(h);
        const std::string stored = "1.234500000e+03";
        // The value must occur exactly once, with find and rfind agreeing, so the replace below
        // edits that slot and no other.
        ASSERT_NE(state.find(stored), std::string::npos) << store.what;
        ASSERT_EQ(state.find(stored), state.rfind(stored)) << store.what;
        for (auto const& [value, taken] : values) {
            std::string edited = state;
            edited.replace(edited.find(stored), stored.size(), value);
            wn_SolidWatch* read = scene.tracker();
            // Only 1234.5 reads back. Every other value makes deserialize answer 0 and leaves a
            // new tracker with no keyframe, yet the frame-0 projection stays finite and no error
            // is recorded.
            EXPECT_EQ(wn_SolidWatch_deserialize(read, edited.c_str()), taken ? 1 : 0) << store.what << " " << value;
            EXPECT_EQ(wn_SolidWatch_keyframesCount(read), taken ? 1u : 0u) << store.what << " " << value;
            EXPECT_TRUE(isFiniteMat(wn_SolidWatch_projectionMat(read, 0))) << store.what << " " << value;
            EXPECT_EQ(takeLastError(), NO_ERROR);
            wn_SolidWatch_delete(read);
        }
    }
}

// A state text may have been written before the host's geometry changed: its scale is read whatever the
// geometry, and a scale that takes this geometry beyond the reach makes every call that needs the scaled
// geometry fail with the reason, as a geometry that arrives after the scale does, until a scale that fits
// is set. The keyframes are kept.
TEST(SolidWatchScale, AStateTextWhoseScaleTakesTheGeometryBeyondItsReachIsReadAndItsGeometryRefused)
{
    // The text every call needing the scaled geometry gives while the scale takes it beyond the
    // reach.
    const LastError beyondReach{wn_ErrorType_Uknown,
                                "a point of the geometry times the scale is not finite or lies beyond 1.15e9, where "
                                "tracking no longer stays finite: set a smaller scale"};
    FourUnitCube cube;
    const std::string state = stateOf(cube.h);
    // The surrounding spaces match the scale as a whole token, and the single occurrence means the
    // replace edits the scale only.
    const std::string stored = " 1.500000000e+00 ";
    ASSERT_EQ(state.find(stored), state.rfind(stored)) << "the scale is the only 1.5";
    // Each as the writer writes it, nine digits after the point.
    for (const char* scale :
         {"3.000000005e+38", "9.999999680e+37", "3.402823466e+38", "-3.402823466e+38", "5.750000640e+08"}) {
        SCOPED_TRACE(scale);
        std::string edited = state;
        edited.replace(edited.find(stored), stored.size(), std::string(" ") + scale + " ");
        FourUnitCube read;
        // Reading succeeds and keeps the keyframe. The refusal moves to calls needing the scaled
        // geometry, which answer null, the identity matrix or -1 and record the beyond-reach
        // error.
        ASSERT_EQ(wn_SolidWatch_deserialize(read.h, edited.c_str()), 1);
        EXPECT_EQ(wn_SolidWatch_keyframesCount(read.h), 1u);
        EXPECT_EQ(wn_SolidWatch_geoVertices(read.h), nullptr);
        EXPECT_EQ(takeLastError(), beyondReach);
        EXPECT_TRUE(sameMat(wn_SolidWatch_projectionMat(read.h, 0), capi_test::identityMat()));
        EXPECT_EQ(takeLastError(), beyondReach);
        EXPECT_EQ(wn_SolidWatch_getSurfacePoint(read.h, 0, IMAGE_CENTRE, nullptr), -1);
        EXPECT_EQ(takeLastError(), beyondReach);
        // Serializing gives back the edited text unchanged, so the oversize scale is held as read,
        // not clamped.
        EXPECT_EQ(stateOf(read.h), edited) << "the text reads back as it was";

        // Setting a scale that fits clears the condition: the vertices come back in the cube's
        // count, and the projection is finite.
        wn_SolidWatch_setScale(read.h, 1.5f);
        EXPECT_EQ(takeLastError(), NO_ERROR);
        EXPECT_EQ(geoVerticesOf(read.h).size(), geoVerticesOf(cube.h).size());
        EXPECT_TRUE(isFiniteMat(wn_SolidWatch_projectionMat(read.h, 0)));
        EXPECT_EQ(takeLastError(), NO_ERROR);
    }
}

} // namespace
