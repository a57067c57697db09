// The face tracker's C family as a host drives it: the calls it shares with the rigid tracker answer
// alike, the face-only calls, settings kept on refused values, pins and keyframes, the host geometry's
// check, stores and jobs, and the answers of failing calls.
#include "corvane/wn.h"

#include "frame/HandleRegistry.h"
#include "frame/Handles.h"
#include "mienwatch/MienWatchHandles.h"
#include "support/Answers.h"
#include "support/FaceHost.h"
#include "support/HostScene.h"
#include "support/LastError.h"

#include "face_testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

using capi_test::answer;
using capi_test::FaceHost;
using capi_test::facePose;
using capi_test::framesOf;
using capi_test::fromC;
using capi_test::invalidHandle;
using capi_test::LastError;
using capi_test::NO_ERROR;
using capi_test::precondition;
using capi_test::sameMat;
using capi_test::takeLastError;
using capi_test::toC;

// Counts the wn_MienWatch handles in the process-wide handle registry. The registry is shared by
// every test, so callers compare a count taken before a step with one taken after it, instead of
// expecting zero.
std::size_t liveTrackers()
{
    return wn::c::detail::HandleRegistry::instance().count(wn::c::detail::handleName<wn_MienWatch>());
}

// Returns the tracker's serialized state as a std::string. The text is copied out before the
// wn_string is deleted, because the c_str pointer belongs to that string. Comparing two such texts
// is how several tests check that a refused call changed nothing.
std::string stateOf(wn_MienWatch* h)
{
    wn_string* state = wn_MienWatch_serialize(h);
    std::string text = wn_string_c_str(state);
    wn_string_delete(state);
    return text;
}

// The pixel where vertex `v` of the host's face shows under the model matrix.
wn_vec2 pixelOfVertex(std::uint32_t v, glm::mat4 const& model)
{
    // Projects with focal length 2000 into a 1920x1080 frame. The pixel lands on vertex v only
    // while the tracker's camera uses the same values and the same model matrix.
    const cn::scene::Mvp mvp = face_testing::faceCamera(model, 2000.0f, 1920.0f, 1080.0f);
    // The vertex comes from the synthetic face in model space and is widened to double for the
    // projection. The result is narrowed back to float because wn_vec2 holds floats.
    const glm::dvec2 p = face_testing::projectToPixels(mvp, glm::dvec3(capi_test::syntheticFace().geo().point(v)));
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// A pixel near the frame's corner, used where a pin must miss the face. addPin answers 0 for it
// and makes no keyframe.
const wn_vec2 OFF_THE_FACE{5, 5};

// One call written once for both trackers.
struct SharedCase {
    // The stringized call with its arguments. It names the failing case in the trace.
    std::string call;
    std::function<std::string(wn_SolidWatch*)> solid;
    std::function<std::string(wn_MienWatch*)> face;
};

// Token-pastes the call onto both family prefixes, so the arguments are written once. The closures
// capture by copy, so `&sp` inside a call points at the closure's own copy of sp and stays valid
// as long as the case lives. The pointers `indices` and `faces` are copied too, so the objects
// they point to must outlive the cases.
#define SHARED(call)                                                                                                   \
    SharedCase                                                                                                         \
    {                                                                                                                  \
#call, [=](wn_SolidWatch * h) { return answer(wn_SolidWatch_##call); },                                        \
                                                                             [=                                        \
        ](wn_MienWatch * h) { return answer(wn_MienWatch_##call); }                                                    \
    }
// For calls without a result, both closures answer "void". Only the last error then tells the
// families apart.
#define SHARED_VOID(call)                                                                                              \
    SharedCase                                                                                                         \
    {                                                                                                                  \
#call,                                                                                                         \
            [=](wn_SolidWatch* h) {                                                                                    \
                wn_SolidWatch_##call;                                                                                  \
                return std::string("void");                                                                            \
            },                                                                                                         \
            [=](wn_MienWatch* h) {                                                                                     \
                wn_MienWatch_##call;                                                                                   \
                return std::string("void");                                                                            \
            }       \
    }

// Every export both families have; `indices` and `faces` outlive the cases.
std::vector<SharedCase> sharedCases(wn_vector_size_t const* indices, wn_hash_set_size_t const* faces)
{
    // An arbitrary surface point for the surface-query calls. A bad handle must be refused before
    // its contents matter.
    const wn_SurfacePoint sp{{1, 0, 0}, {0, 1, 2}};
    // The list must stay at the 68 entries the test below counts. setFocalLengthMode takes the
    // rigid family's wn_SolidWatchFocalLengthMode on the face tracker as well.
    return {
        SHARED(serialize(h)),
        SHARED(deserialize(h, "not a state")),
        SHARED(projectionMat(h, 0)),
        SHARED(modelMat(h, 0)),
        SHARED_VOID(setDefaultModelMat(h, capi_test::translationMat(0, 0, -3))),
        SHARED_VOID(updateModelMat(h, 0, capi_test::identityMat())),
        SHARED(pinsCount(h)),
        SHARED(pin(h, 0, 0, nullptr)),
        SHARED(addPin(h, 0, (wn_vec2{960, 540}), nullptr)),
        SHARED_VOID(movePin(h, 0, 0, (wn_vec2{1, 1}))),
        SHARED_VOID(pinEnable(h, 0, 0, 1)),
        SHARED_VOID(togglePinsAll(h, 0)),
        SHARED_VOID(togglePinsSelected(h, 0, indices)),
        SHARED_VOID(removePin(h, 0)),
        SHARED_VOID(removePins(h)),
        SHARED_VOID(fixatePins(h, 0)),
        SHARED_VOID(springPinsBack(h, 0)),
        SHARED(projectedPins(h, 0)),
        SHARED(getSurfacePoint(h, 0, (wn_vec2{960, 540}), nullptr)),
        SHARED(getPointFromSurface(h, 0, &sp, nullptr)),
        SHARED(getModelOrientedPointFromSurface(h, 0, &sp, nullptr)),
        SHARED(getNormalBaseOrientedPointFromSurface(h, 0, &sp, nullptr)),
        SHARED(keyframes(h)),
        SHARED(keyframesCount(h)),
        SHARED(trackframes(h)),
        SHARED(isKeyAt(h, 0)),
        SHARED_VOID(removeKeyframe(h, 0)),
        SHARED_VOID(removeTrackBetweenKeyframes(h, 0)),
        SHARED_VOID(removeTrackInDirection(h, 0, 1)),
        SHARED_VOID(removeAllTrackDataAndKeyframes(h)),
        SHARED_VOID(setKeyframe(h, 0, capi_test::identityMat())),
        SHARED_VOID(setKeyframeWithFocalLength(h, 0, capi_test::identityMat(), 35.0f)),
        SHARED_VOID(centerGeo(h, 0)),
        SHARED(getScale(h)),
        SHARED_VOID(setScale(h, 2.0f)),
        SHARED_VOID(setScaleWithReposition(h, 2.0f)),
        SHARED(getFocalLengthMode(h)),
        SHARED_VOID(setFocalLengthMode(h, wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH)),
        SHARED_VOID(setStaticFocalLength(h, 1000.0f)),
        SHARED_VOID(setDefaultZoomFocalLength(h, 1000.0f)),
        SHARED_VOID(setZoomFocalLength(h, 0, 1000.0f)),
        SHARED(getFocalLength(h, 0)),
        SHARED_VOID(setTrackWithFocalLengthEstimation(h, 1)),
        SHARED(getTrackWithFocalLengthEstimation(h)),
        SHARED_VOID(recalculateModelForNewFocalLength(h, 1000.0f, 1100.0f, 1, 0)),
        SHARED_VOID(setAutoNearAndFar(h, 1)),
        SHARED(getAutoNearAndFar(h)),
        SHARED_VOID(solveForCurrentPins(h, 0, 0)),
        SHARED(trackFrame(h, 0, 1, nullptr)),
        SHARED(trackAsync(h, 0, 1, nullptr)),
        SHARED(refineAsync(h, 0, nullptr)),
        SHARED(refineAllAsync(h, nullptr)),
        SHARED(ignoredFaces(h)),
        SHARED(ignoredFacesCount(h)),
        SHARED_VOID(setIgnoredFaces(h, faces)),
        SHARED_VOID(addIgnoredFaces(h, faces)),
        SHARED_VOID(removeFacesFromIgnored(h, faces)),
        SHARED_VOID(clearSurfaceMask(h)),
        SHARED(ignoreSurfaceMask(h)),
        SHARED_VOID(setIgnoreSurfaceMask(h, 1)),
        SHARED_VOID(setSmoothingDepthCoeff(h, 0.5f)),
        SHARED(getSmoothingDepthCoeff(h)),
        SHARED_VOID(setSmoothingXYTranslationsCoeff(h, 0.5f)),
        SHARED(getSmoothingXYTranslationsCoeff(h)),
        SHARED_VOID(setSmoothingRotationsCoeff(h, 0.5f)),
        SHARED(getSmoothingRotationsCoeff(h)),
        SHARED_VOID(setSmoothingFocalLengthCoeff(h, 0.5f)),
        SHARED(getSmoothingFocalLengthCoeff(h)),
    };
}

#undef SHARED
#undef SHARED_VOID

// The rigid tracker's answer for a null handle is the reference. Each face call must give the same
// answer, and name wn_MienWatch in its error, for three kinds of bad handle.
TEST(MienWatchFamily, SharedCallsAnswerAsTheirRigidTwinsForABadHandle)
{
    FaceHost host;
    // A real tracker is created and deleted, so this address was once a registered handle but is
    // one no longer.
    wn_MienWatch* deleted = host.tracker();
    ASSERT_NE(deleted, nullptr) << takeLastError().second;
    wn_MienWatch_delete(deleted);
    // A live handle of another type. Cast to wn_MienWatch*, it checks that the handle's type is
    // checked, not only whether it is live.
    wn_Geo* geo = wn_Geo_new();

    wn_vector_size_t* indices = wn_vector_size_t_new();
    wn_hash_set_size_t* faces = wn_hash_set_size_t_new();
    const auto cases = sharedCases(indices, faces);
    // Guards the list: an export added to both families without a case here changes the count.
    EXPECT_EQ(cases.size(), 68u) << "every export of the face tracker named as one of the rigid tracker's";
    for (const SharedCase& c : cases) {
        SCOPED_TRACE(c.call);
        // A null rigid handle gives the reference answer, and its error must name wn_SolidWatch.
        const std::string rigid = c.solid(nullptr);
        EXPECT_EQ(takeLastError(), invalidHandle("wn_SolidWatch"));
        // The three bad handles are null, the deleted tracker and the foreign wn_Geo. Each must
        // give the rigid answer, and takeLastError consumes each error before the next call.
        for (wn_MienWatch* bad : {static_cast<wn_MienWatch*>(nullptr), deleted, reinterpret_cast<wn_MienWatch*>(geo)}) {
            EXPECT_EQ(c.face(bad), rigid);
            EXPECT_EQ(takeLastError(), invalidHandle("wn_MienWatch"));
        }
    }
    // A fresh wn_Geo has no meshes. Any other count means a face call wrote through the foreign
    // pointer.
    EXPECT_EQ(wn_Geo_meshesCount(geo), 0u) << "the foreign handle was harmed";
    wn_Geo_delete(geo);
    wn_vector_size_t_delete(indices);
    wn_hash_set_size_t_delete(faces);
}

// A face-only call with the text it must answer for a bad handle: "null" for pointers, "-1" for
// the int flags, "NaN" for floats and "void" for calls without a result.
struct FaceOnlyCase {
    std::string call;
    std::function<std::string(wn_MienWatch*)> run;
    std::string neutral;
};

// The closures capture nothing, because every argument in the list below is a literal.
#define FACE_ONLY(call, neutral)                                                                                       \
    FaceOnlyCase                                                                                                       \
    {                                                                                                                  \
#call, [](wn_MienWatch * h) { return answer(wn_MienWatch_##call); }, neutral                                   \
    }
#define FACE_ONLY_VOID(call)                                                                                           \
    FaceOnlyCase                                                                                                       \
    {                                                                                                                  \
#call,                                                                                                         \
            [](wn_MienWatch* h) {                                                                                      \
                wn_MienWatch_##call;                                                                                   \
                return std::string("void");                                                                            \
            },                                                                                                         \
            "void"       \
    }

// These calls have no rigid twin, so each is checked against its own neutral answer for a null
// handle.
TEST(MienWatchFamily, FaceOnlyCallsAnswerTheirNeutralValueForABadHandle)
{
    const std::vector<FaceOnlyCase> cases{
        FACE_ONLY_VOID(unmorph(h)),
        FACE_ONLY_VOID(unmorphAt(h, 0)),
        FACE_ONLY(appliedArgsModelGeoAt(h, 0), "null"),
        FACE_ONLY(appliedArgsModelVerticesAt(h, 0), "null"),
        FACE_ONLY(scaledInputGeo(h), "null"),
        FACE_ONLY_VOID(setCenteredGeoKeyframe(h, 0)),
        FACE_ONLY(blinkingLocked(h), "-1"),
        FACE_ONLY_VOID(setBlinkingLocked(h, 1)),
        FACE_ONLY(neckMovementLocked(h), "-1"),
        FACE_ONLY_VOID(setNeckMovementLocked(h, 1)),
        FACE_ONLY(rigidity(h), "NaN"),
        FACE_ONLY_VOID(setRigidity(h, 2.0f)),
        FACE_ONLY(blinkingRigidity(h), "NaN"),
        FACE_ONLY_VOID(setBlinkingRigidity(h, 2.0f)),
        FACE_ONLY(neckMovementRigidity(h), "NaN"),
        FACE_ONLY_VOID(setNeckMovementRigidity(h, 2.0f)),
        FACE_ONLY_VOID(setSmoothingFaceArgsCoeff(h, 0.5f)),
        FACE_ONLY(getSmoothingFaceArgsCoeff(h), "NaN"),
    };
    for (const FaceOnlyCase& c : cases) {
        SCOPED_TRACE(c.call);
        // The flags answer -1 rather than 0 or 1, so a failure cannot be read as an unlocked
        // state.
        EXPECT_EQ(c.run(nullptr), c.neutral);
        EXPECT_EQ(takeLastError(), invalidHandle("wn_MienWatch"));
    }

    // The constants need no handle and cannot fail.
    EXPECT_EQ(wn_MienWatch_minRigidity(), 0.001f);
    EXPECT_EQ(wn_MienWatch_maxRigidity(), 1000.0f);
    EXPECT_EQ(wn_MienWatch_defaultRigidity(), 1.0f);
    // The three range constants leave no error behind.
    EXPECT_EQ(takeLastError(), NO_ERROR);
    // Deleting a null tracker is accepted without an error, unlike the other calls, which refuse a
    // null handle.
    wn_MienWatch_delete(nullptr);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

#undef FACE_ONLY
#undef FACE_ONLY_VOID

TEST(MienWatchFamily, CreationFailsWithoutLeavingAHandle)
{
    FaceHost host;
    // The inputs are built once from the host, and each case below replaces exactly one of them
    // with null.
    const wn_GeoInput g = host.geo.input();
    const wn_TrackerCameraInput c = host.camera.input();
    const wn_ImageInput i = host.images.input();
    const char* folder = capi_test::faceData().folder.c_str();
    // Taken before any attempt, so the last check can show that no failed creation left a
    // registered handle.
    const std::size_t before = liveTrackers();

    struct CreationCase {
        std::string argument;
        std::function<wn_MienWatch*()> create;
    };
    // An existing folder with nothing in it. Creation then gets past the null checks and fails
    // while loading the model.
    const face_testing::TempFolder empty;
    const std::string emptyFolder = empty.path().string();
    // Every case passes null as the last argument. A tracker is created elsewhere in this file
    // with that argument null, so the null error here comes from the one argument each case names.
    const std::vector<CreationCase> nulls{
        {"geoInput", [&] { return wn_MienWatch_new(nullptr, &c, &i, &host.maskInput, folder, nullptr); }},
        {"cameraInput", [&] { return wn_MienWatch_new(&g, nullptr, &i, &host.maskInput, folder, nullptr); }},
        {"imageInput", [&] { return wn_MienWatch_new(&g, &c, nullptr, &host.maskInput, folder, nullptr); }},
        {"maskInput", [&] { return wn_MienWatch_new(&g, &c, &i, nullptr, folder, nullptr); }},
        {"faceDataPath", [&] { return wn_MienWatch_new(&g, &c, &i, &host.maskInput, nullptr, nullptr); }},
    };
    // Each null argument gives a null tracker and a wn_ErrorType_Uknown error naming that
    // argument, with the enum's spelling as it stands.
    for (const CreationCase& n : nulls) {
        EXPECT_EQ(n.create(), nullptr);
        EXPECT_EQ(takeLastError(),
                  LastError(wn_ErrorType_Uknown, "The argument '" + n.argument + "' must not be null."));
    }
    // A null storage handle is refused as an invalid handle of the rigid family's storage type,
    // which the face tracker shares.
    EXPECT_EQ(wn_MienWatch_newWithCopiedStorage(&g, &c, &i, &host.maskInput, folder, nullptr), nullptr);
    EXPECT_EQ(takeLastError(), invalidHandle("wn_SolidWatchCopiedStorage"));
    // Only the error type is checked for the empty folder, not its message.
    EXPECT_EQ(wn_MienWatch_new(&g, &c, &i, &host.maskInput, emptyFolder.c_str(), nullptr), nullptr);
    EXPECT_EQ(takeLastError().first, wn_ErrorType_ModelLoading);
    // None of the seven failed creations left a handle registered.
    EXPECT_EQ(liveTrackers(), before);
}

// Each test gets a live tracker whose default pose is facePose(), so a frame that is not keyed
// answers that matrix. TearDown expects no pending error, so every test must consume the errors it
// causes with takeLastError.
class MienWatchTracker : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = host.tracker();
        ASSERT_NE(h, nullptr) << takeLastError().second;
        wn_MienWatch_setDefaultModelMat(h, toC(facePose()));
    }
    void TearDown() override
    {
        wn_MienWatch_delete(h);
        EXPECT_EQ(takeLastError(), NO_ERROR);
    }

    FaceHost host;
    wn_MienWatch* h = nullptr;
};

TEST_F(MienWatchTracker, RigiditiesStartAtTheDefaultAndRefuseValuesOutsideTheirRange)
{
    const std::string condition = "minRigidity() <= rigidity && rigidity <= maxRigidity()";
    // All three rigidities start at defaultRigidity(), 1.0.
    EXPECT_EQ(wn_MienWatch_rigidity(h), 1.0f);
    EXPECT_EQ(wn_MienWatch_blinkingRigidity(h), 1.0f);
    EXPECT_EQ(wn_MienWatch_neckMovementRigidity(h), 1.0f);
    // The helper gets each setter-getter pair with the name and condition that a refusal must
    // report.
    capi_test::expectRigidityRange(h, wn_MienWatch_setRigidity, wn_MienWatch_rigidity, "setRigidity", 811, condition);
    capi_test::expectRigidityRange(h, wn_MienWatch_setBlinkingRigidity, wn_MienWatch_blinkingRigidity,
                                   "setBlinkingRigidity", 825, condition);
    capi_test::expectRigidityRange(h, wn_MienWatch_setNeckMovementRigidity, wn_MienWatch_neckMovementRigidity,
                                   "setNeckMovementRigidity", 839, condition);

    // The locks: any non-zero flag sets them.
    EXPECT_EQ(wn_MienWatch_blinkingLocked(h), 0);
    // The flag is stored as a boolean: 5 reads back as 1.
    wn_MienWatch_setBlinkingLocked(h, 5);
    EXPECT_EQ(wn_MienWatch_blinkingLocked(h), 1);
    // A negative flag also counts as set.
    wn_MienWatch_setNeckMovementLocked(h, -1);
    EXPECT_EQ(wn_MienWatch_neckMovementLocked(h), 1);
    // The face-argument smoothing coefficient reads back exactly what was set.
    wn_MienWatch_setSmoothingFaceArgsCoeff(h, 0.25f);
    EXPECT_EQ(wn_MienWatch_getSmoothingFaceArgsCoeff(h), 0.25f);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST_F(MienWatchTracker, FocalLengthModesAndTheTrackingFlagConvertAsForTheRigidTracker)
{
    // 7 is not one of the enum's modes. After it the mode reads CAMERA_FOCAL_LENGTH.
    wn_MienWatch_setFocalLengthMode(h, static_cast<wn_SolidWatchFocalLengthMode>(7));
    EXPECT_EQ(wn_MienWatch_getFocalLengthMode(h), wn_SolidWatchFocalLengthMode_CAMERA_FOCAL_LENGTH);
    EXPECT_EQ(wn_MienWatch_getTrackWithFocalLengthEstimation(h), 0);
    // Outside zoom mode the flag is refused with the contract error from setTrackFocalLength. It
    // still reads 0 after the switch to zoom mode below.
    wn_MienWatch_setTrackWithFocalLengthEstimation(h, 1);
    EXPECT_EQ(takeLastError(),
              LastError(wn_ErrorType_Uknown,
                        "Contract was broken in function \"setTrackFocalLength\" in line 669. "
                        "ZOOM_FOCAl_LENGTH mode is required to change this property."));

    wn_MienWatch_setFocalLengthMode(h, wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH);
    EXPECT_EQ(wn_MienWatch_getFocalLengthMode(h), wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH);
    EXPECT_EQ(wn_MienWatch_getTrackWithFocalLengthEstimation(h), 0);
    // In zoom mode the flag is accepted, and 3 reads back as 1.
    wn_MienWatch_setTrackWithFocalLengthEstimation(h, 3);
    EXPECT_EQ(wn_MienWatch_getTrackWithFocalLengthEstimation(h), 1);
    // Leaving zoom mode clears the estimation flag.
    wn_MienWatch_setFocalLengthMode(h, wn_SolidWatchFocalLengthMode_STATIC_FOCAL_LENGTH);
    EXPECT_EQ(wn_MienWatch_getTrackWithFocalLengthEstimation(h), 0);
    wn_MienWatch_setStaticFocalLength(h, 1500.0f);
    // In static mode one focal length answers for every frame, so frame 4 gives the 1500 that was
    // set.
    EXPECT_EQ(wn_MienWatch_getFocalLength(h, 4), 1500.0f);
    EXPECT_EQ(takeLastError(), NO_ERROR);

    // Estimating focal length in the camera's mode: the tracker's text, and the keyframe untouched.
    wn_MienWatch_setFocalLengthMode(h, wn_SolidWatchFocalLengthMode_CAMERA_FOCAL_LENGTH);
    wn_MienWatch_setKeyframe(h, 0, toC(facePose()));
    // The last argument asks for focal-length estimation, which camera mode forbids. The call is
    // refused before solving.
    wn_MienWatch_solveForCurrentPins(h, 0, 1);
    EXPECT_EQ(takeLastError(),
              precondition("solveForCurrentPins", 940,
                           "!estimateFocalLength || focalLengthMode() != FocalLengthMode::CAMERA_FOCAL_LENGTH"));
    // The keyframe at frame 0 still holds the pose it was set with, so the refused solve wrote
    // nothing.
    EXPECT_TRUE(sameMat(wn_MienWatch_modelMat(h, 0), toC(facePose())));
}

TEST_F(MienWatchTracker, PinsOnAFrameMakeItAKeyframeOnlyWhenTheyHitTheFace)
{
    // A pin that misses the face answers 0, and its frame does not become a keyframe.
    EXPECT_EQ(wn_MienWatch_addPin(h, 3, OFF_THE_FACE, nullptr), 0);
    EXPECT_EQ(wn_MienWatch_keyframesCount(h), 0u);

    // Filled with values that addPin cannot produce, so the checks below show which fields were
    // written.
    wn_Pin out{{-7, -7}, {{0, 0, 0}, {9, 9, 9}}, 0};
    const wn_vec2 onTheFace = pixelOfVertex(500, facePose());
    // A pin on vertex 500 answers 1 and makes frame 3 a keyframe.
    EXPECT_EQ(wn_MienWatch_addPin(h, 3, onTheFace, &out), 1);
    EXPECT_EQ(framesOf(wn_MienWatch_keyframes(h)), std::vector<wn_frame_t>{3});
    EXPECT_TRUE(sameMat(wn_MienWatch_modelMat(h, 3), toC(facePose()))) << "keyed with its current matrix";
    // The stored pin's image position matches the requested pixel to within 1e-3.
    EXPECT_NEAR(out.imgPos.x, onTheFace.x, 1e-3f);
    EXPECT_EQ(out.enabled, 1);
    EXPECT_EQ(wn_MienWatch_pinsCount(h), 1u);
    EXPECT_EQ(takeLastError(), NO_ERROR);

    // A null out pointer: the answer alone. Indices at the count answer 0, as the class does.
    EXPECT_EQ(wn_MienWatch_pin(h, 3, 0, nullptr), 1);
    // Index 1 equals the pin count of 1, so it is out of range. The call answers 0 and leaves the
    // sentinel -1 in the output unwritten.
    wn_Pin untouched{{-1, -1}, {{0, 0, 0}, {0, 0, 0}}, 0};
    EXPECT_EQ(wn_MienWatch_pin(h, 3, 1, &untouched), 0);
    EXPECT_EQ(untouched.imgPos.x, -1.0f);
    EXPECT_EQ(wn_MienWatch_pin(h, 3, 1, nullptr), 0);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    // The index-taking calls refuse index 1 with a precondition naming each call. removePin takes
    // no frame.
    wn_MienWatch_movePin(h, 3, 1, {1, 1});
    EXPECT_EQ(takeLastError(), precondition("movePin", 250, "pIdx < pinsCount()"));
    wn_MienWatch_pinEnable(h, 3, 1, 0);
    EXPECT_EQ(takeLastError(), precondition("pinEnable", 259, "pIdx < pinsCount()"));
    wn_MienWatch_removePin(h, 1);
    EXPECT_EQ(takeLastError(), precondition("removePin", 282, "pIdx < pinsCount()"));
    wn_vector_size_t* indices = wn_vector_size_t_new();
    wn_vector_size_t_pushBack(indices, 0);
    wn_vector_size_t_pushBack(indices, 1);
    // Index 1 in {0, 1} is out of range, and togglePins refuses the whole selection. Pin 0 stays
    // enabled, so no part of the toggle is applied.
    wn_MienWatch_togglePinsSelected(h, 3, indices);
    EXPECT_EQ(takeLastError(), precondition("togglePins", 274, "pIdx < pinsCount()"));
    EXPECT_EQ(wn_MienWatch_pin(h, 3, 0, &out), 1);
    EXPECT_EQ(out.enabled, 1) << "a refused toggle changes nothing";
    // A null index vector is refused as an invalid wn_vector_size_t handle.
    wn_MienWatch_togglePinsSelected(h, 3, nullptr);
    EXPECT_EQ(takeLastError(), invalidHandle("wn_vector_size_t"));
    wn_vector_size_t_delete(indices);

    // Keyframe conditions.
    wn_MienWatch_setKeyframe(h, 3, toC(facePose(0.2)));
    EXPECT_EQ(takeLastError(), precondition("setKeyframe", 503, "!isKeyAt(frame)"));
    // Frame 4 was never keyed, so there is nothing to unmorph there.
    wn_MienWatch_unmorphAt(h, 4);
    EXPECT_EQ(takeLastError(), precondition("unmorphAt", 126, "isKeyAt(keyframe)"));
    wn_MienWatch_setCenteredGeoKeyframe(h, 3);
    EXPECT_EQ(takeLastError(), precondition("setCenteredGeoKeyframe", 530, "!isKeyAt(frame)"));
    // A new frame is accepted, and keyframes answers the frames in order: {3, 6}.
    wn_MienWatch_setCenteredGeoKeyframe(h, 6);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    EXPECT_EQ(framesOf(wn_MienWatch_keyframes(h)), (std::vector<wn_frame_t>{3, 6}));
}

TEST_F(MienWatchTracker, TheFaceGeometriesAreCopiesOfTheTrackers)
{
    // A zero scale is refused, and the scale stays 1.
    wn_MienWatch_setScale(h, 0.0f);
    EXPECT_EQ(takeLastError(), precondition("setScale", 557, "scale != 0.0f"));
    EXPECT_EQ(wn_MienWatch_getScale(h), 1.0f);
    wn_MienWatch_setScale(h, 2.0f);

    // The caller owns the returned geometry and deletes it below. Its points are exactly twice the
    // synthetic face's points, checked at vertices 0, 500 and 1000.
    wn_Geo* scaled = wn_MienWatch_scaledInputGeo(h);
    ASSERT_NE(scaled, nullptr) << takeLastError().second;
    const wn::geo::Geo& face = capi_test::syntheticFace().geo();
    ASSERT_EQ(wn_Geo_pointsCount(scaled), face.pointsCount());
    // The mesh handle taken from the geometry is a separate handle and is deleted on its own.
    wn_Mesh* mesh = wn_Geo_mesh(scaled, 0);
    for (std::uint32_t v : {0u, 500u, 1000u}) {
        const wn_vec3 p = wn_Mesh_point(mesh, v);
        EXPECT_EQ(glm::vec3(p.x, p.y, p.z), 2.0f * face.point(v)) << v;
    }
    wn_Mesh_delete(mesh);
    wn_Geo_delete(scaled);

    // Frame 2 is keyed first, because it is the frame the two applied-args calls are asked about.
    wn_MienWatch_setKeyframe(h, 2, toC(facePose()));
    wn_Geo* atKeyframe = wn_MienWatch_appliedArgsModelGeoAt(h, 2);
    wn_vector_wn_vec3* vertices = wn_MienWatch_appliedArgsModelVerticesAt(h, 2);
    ASSERT_NE(atKeyframe, nullptr);
    ASSERT_NE(vertices, nullptr);
    // The geometry and the vertex list at the keyframe have the same number of points.
    EXPECT_EQ(wn_Geo_pointsCount(atKeyframe), wn_vector_wn_vec3_size(vertices));
    wn_Geo_delete(atKeyframe);
    wn_vector_wn_vec3_delete(vertices);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST_F(MienWatchTracker, StateTextsCarryTheTrackersOwnResultsAndUnreadableOnesLeaveItEmpty)
{
    // The pin hits the face, which makes frame 2 a keyframe alongside frame 8.
    wn_MienWatch_addPin(h, 2, pixelOfVertex(500, facePose()), nullptr);
    wn_MienWatch_setKeyframe(h, 8, toC(facePose(0.3)));
    // 9 lies inside the rigidity range, so it is stored and carried in the state text.
    wn_MienWatch_setRigidity(h, 9.0f);
    const std::string state = stateOf(h);

    // A second host with its own tracker, so the restored values can only come from the text.
    FaceHost other;
    wn_MienWatch* restored = other.tracker();
    // deserialize answers 1 on success, 0 for unreadable text and -1 for a null text.
    EXPECT_EQ(wn_MienWatch_deserialize(restored, state.c_str()), 1);
    EXPECT_EQ(framesOf(wn_MienWatch_keyframes(restored)), (std::vector<wn_frame_t>{2, 8}));
    EXPECT_TRUE(sameMat(wn_MienWatch_modelMat(restored, 8), toC(facePose(0.3))));
    EXPECT_EQ(wn_MienWatch_pinsCount(restored), 1u);
    EXPECT_EQ(wn_MienWatch_rigidity(restored), 9.0f);
    // Serializing the restored tracker gives the same text back, so nothing is lost on the way
    // through.
    EXPECT_EQ(stateOf(restored), state);

    // A text that cannot be read does not keep the earlier state. Keyframes, pins and trackframes
    // are emptied, and rigidity returns to its default of 1.
    EXPECT_EQ(wn_MienWatch_deserialize(restored, "22 serialization::archive 19 nonsense"), 0);
    EXPECT_STREQ(wn_getLastErrorMessage(), "The state text was not read: unsupported version");
    EXPECT_EQ(wn_MienWatch_keyframesCount(restored), 0u);
    EXPECT_EQ(wn_MienWatch_pinsCount(restored), 0u);
    EXPECT_EQ(framesOf(wn_MienWatch_trackframes(restored)), std::vector<wn_frame_t>{});
    EXPECT_EQ(wn_MienWatch_rigidity(restored), 1.0f);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    EXPECT_EQ(wn_MienWatch_deserialize(restored, nullptr), -1);
    EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, "The argument 'state' must not be null."));
    // This tracker was created outside the fixture, so it is deleted here while `other` is still
    // alive.
    wn_MienWatch_delete(restored);
}

// Matrices a host hands in with an element that is not finite: each setter refuses them with its check,
// as the rigid tracker's do, and the tracker (its default pose among its state) keeps what it had.
TEST_F(MienWatchTracker, MatricesThatAreNotFiniteAreRefusedWithTheSettersCheck)
{
    // Each of these three values is written into the same matrix element in turn.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Frame 3 becomes a keyframe, so updateModelMat on it reaches the finiteness check. The state
    // is captured only after this.
    wn_MienWatch_setKeyframe(h, 3, toC(facePose()));
    const std::string before = stateOf(h);
    const char* finiteModel = "every element of model is finite";
    // Each row pairs the refusal a setter must report with a call of that setter. setKeyframe uses
    // frame 5, which is not yet a keyframe, so only finiteness can refuse it. The
    // setDefaultModelMat refusal is built without a number.
    const struct {
        LastError refusal;
        std::function<void(wn_mat4x4)> call;
    } setters[] = {
        {precondition("setKeyframe", 503, finiteModel), [&](wn_mat4x4 m) { wn_MienWatch_setKeyframe(h, 5, m); }},
        {precondition("updateModelMat", 162, finiteModel), [&](wn_mat4x4 m) { wn_MienWatch_updateModelMat(h, 3, m); }},
        {precondition("setDefaultModelMat", finiteModel), [&](wn_mat4x4 m) { wn_MienWatch_setDefaultModelMat(h, m); }},
    };
    for (auto const& setter : setters) {
        for (const float value : {nan, inf, -inf}) {
            // The trace names the refusal's message and the value that was injected.
            SCOPED_TRACE(setter.refusal.second + " " + std::to_string(value));
            wn_mat4x4 model = toC(facePose());
            // Column 3 of the 4x4 matrix holds the translation, so this puts the value into the
            // depth translation.
            model.cols[3].z = value;
            setter.call(model);
            EXPECT_EQ(takeLastError(), setter.refusal);
            // The whole state text, default pose included, is unchanged after each refusal.
            EXPECT_EQ(stateOf(h), before);
        }
    }
}

TEST(MienWatchGeometry, AHostGeometryOfTwoMeshesFailsUntilAFittingOneComesUnderANewKey)
{
    FaceHost host;
    // Mesh 0 is added to the host geometry a second time, so the geometry has two meshes.
    wn_Mesh* mesh = wn_Geo_mesh(host.geo.geometry, 0);
    wn_Geo_addMesh(host.geo.geometry, mesh);
    // The mesh handle belongs to the test and is deleted once it has been added.
    wn_Mesh_delete(mesh);
    wn_MienWatch* h = host.tracker();
    // Creation succeeds with the two-mesh geometry, and the fetch count stays 0. The host geometry
    // is read only when a call needs it.
    ASSERT_NE(h, nullptr) << "the host's geometry is not read at creation";
    EXPECT_EQ(host.geo.fetches, 0);

    const LastError twoMeshes{wn_ErrorType_MienWatchGeoInput, "input face geometry should consist of a single mesh"};
    // The same refusal comes back on a repeated call, so a failed read does not leave the tracker
    // treating the geometry as accepted.
    EXPECT_EQ(wn_MienWatch_scaledInputGeo(h), nullptr);
    EXPECT_EQ(takeLastError(), twoMeshes);
    EXPECT_EQ(wn_MienWatch_scaledInputGeo(h), nullptr);
    EXPECT_EQ(takeLastError(), twoMeshes);
    // addPin answers -1 when it fails, which sets a failure apart from a miss (0) and a hit (1).
    EXPECT_EQ(wn_MienWatch_addPin(h, 0, {960, 540}, nullptr), -1);
    EXPECT_EQ(takeLastError(), twoMeshes);

    // No geometry: the call fails as a missing one.
    host.geo.answerNull = true;
    host.geo.key = 2;
    EXPECT_EQ(wn_MienWatch_scaledInputGeo(h), nullptr);
    EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_AbsentGeo, "the operation requires geo"));

    // A fitting single-mesh face comes under a new key, 3, and the same call now succeeds.
    wn_Geo_delete(host.geo.geometry);
    host.geo.geometry = capi_test::syntheticFaceGeo();
    host.geo.answerNull = false;
    host.geo.key = 3;
    wn_Geo* scaled = wn_MienWatch_scaledInputGeo(h);
    EXPECT_NE(scaled, nullptr);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_Geo_delete(scaled);
    wn_MienWatch_delete(h);
}

TEST(MienWatchStorage, ACopiedStoreIsSharedAndLivesUntilBothAreDeleted)
{
    // The host store starts with a model matrix at frame 2.
    capi_test::HostStorage hostStore;
    hostStore.models[2] = toC(facePose(0.1));
    // Copies the host store into the library's default storage. The trackers below work on this
    // copy.
    wn_SolidWatchCopiedStorage* copy = wn_copyToSolidWatchDefaultStorage(&hostStore.callbacks);
    FaceHost host;
    // Two trackers are built over one copied store.
    wn_MienWatch* first = host.trackerOver(copy);
    wn_MienWatch* second = host.trackerOver(copy);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The copy's handle is deleted while both trackers still use it. The checks below show the
    // store stays alive.
    wn_SolidWatchCopiedStorage_delete(copy);

    EXPECT_TRUE(sameMat(wn_MienWatch_modelMat(first, 2), toC(facePose(0.1))));
    // A keyframe set through the second tracker is seen by the first, so the store is shared
    // rather than copied per tracker.
    wn_MienWatch_setKeyframe(second, 5, toC(facePose(-0.1)));
    EXPECT_TRUE(sameMat(wn_MienWatch_modelMat(first, 5), toC(facePose(-0.1))));
    // Frame 2 comes from the host store's copy, and frame 5 from the keyframe set above.
    EXPECT_EQ(framesOf(wn_MienWatch_trackframes(first)), (std::vector<wn_frame_t>{2, 5}));
    // Deleting one tracker leaves the shared store's data to the other.
    wn_MienWatch_delete(second);
    EXPECT_TRUE(sameMat(wn_MienWatch_modelMat(first, 5), toC(facePose(-0.1))));
    wn_MienWatch_delete(first);

    // The other order: the handle outlives the tracker.
    copy = wn_copyToSolidWatchDefaultStorage(&hostStore.callbacks);
    wn_MienWatch* third = host.trackerOver(copy);
    // Here the tracker is deleted first, and the copy's handle stays usable after it.
    wn_MienWatch_delete(third);
    capi_test::HostScene scene;
    // A rigid tracker accepts the copy too, and sees only frame 2 from the host store.
    wn_SolidWatch* rigid = scene.trackerOver(copy);
    EXPECT_EQ(framesOf(wn_SolidWatch_trackframes(rigid)), std::vector<wn_frame_t>{2});
    wn_SolidWatch_delete(rigid);
    wn_SolidWatchCopiedStorage_delete(copy);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST(MienWatchStorage, AHostStoreReceivesTheResults)
{
    capi_test::HostStorage hostStore;
    FaceHost host;
    // The host store is passed as callbacks rather than copied, so the tracker's results go
    // straight to it.
    wn_MienWatch* h = host.tracker(&hostStore.callbacks);
    ASSERT_NE(h, nullptr);
    wn_MienWatch_setKeyframe(h, 4, toC(facePose(0.2)));
    // setKeyframe wrote frame 4's matrix into the host's map, and trackframes reports that frame
    // alone.
    ASSERT_EQ(hostStore.models.count(4), 1u);
    EXPECT_TRUE(sameMat(hostStore.models[4], toC(facePose(0.2))));
    EXPECT_EQ(framesOf(wn_MienWatch_trackframes(h)), std::vector<wn_frame_t>{4});
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_MienWatch_delete(h);
}

TEST(MienWatchJobs, RunOnlyWhenResumedAndEndWithTheirTracker)
{
    FaceHost host;
    // Blank 1920x1080 images, so that tracking has frames to ask for.
    host.images.render = [](wn_frame_t) { return wn_img3f_new(1920, 1080); };
    capi_test::HostStorage store;
    wn_MienWatch* h = host.tracker(&store.callbacks);
    wn_MienWatch_setKeyframe(h, 0, toC(facePose()));
    // Both jobs are created but do no work yet. No image is handed out before a resume, even
    // though the tracking job reports RUNNING.
    wn_TrackerComputation* tracking = wn_MienWatch_trackAsync(h, 0, 1, nullptr);
    wn_RefineComputation* refining = wn_MienWatch_refineAllAsync(h, nullptr);
    ASSERT_NE(tracking, nullptr);
    ASSERT_NE(refining, nullptr);
    EXPECT_TRUE(host.images.handedOut.empty()) << "nothing runs before the first resume";
    EXPECT_EQ(wn_TrackerComputation_state(tracking), wn_ComputationState_RUNNING);

    // Only store calls made after this point are counted.
    store.calls.clear();
    // Deleting the tracker while its jobs are outstanding raises no error.
    wn_MienWatch_delete(h);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    // rfind with position 0 is a prefix test. No call starting with setModelMatAt means no tracked
    // frame was written.
    EXPECT_EQ(std::count_if(store.calls.begin(), store.calls.end(),
                            [](std::string const& call) { return call.rfind("setModelMatAt", 0) == 0; }),
              0)
        << "no frame is tracked";
    // Once its tracker is deleted, a job refuses resume with an error. Only delete is accepted.
    wn_TrackerComputation_resume(tracking);
    EXPECT_EQ(takeLastError().first, wn_ErrorType_Uknown) << "a job of a deleted tracker only accepts _delete";
    // The refinement job reports FAILED, and asking for its state also sets an error.
    EXPECT_EQ(wn_RefineComputation_state(refining), wn_ComputationState_FAILED);
    EXPECT_EQ(takeLastError().first, wn_ErrorType_Uknown);
    // Both jobs can still be deleted without an error after their tracker is gone.
    wn_TrackerComputation_delete(tracking);
    wn_RefineComputation_delete(refining);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST(MienWatchTracking, ANullAnalysisPathTracksFromTheHostsImages)
{
    FaceHost host;
    host.images.render = [](wn_frame_t) { return wn_img3f_new(1920, 1080); };
    wn_MienWatch* h = host.tracker();
    wn_MienWatch_setKeyframe(h, 0, toC(facePose()));
    // The tracking answer is not checked. The error must only not be one of the analysis-file
    // errors, because a null path means the file is never used.
    wn_MienWatch_trackFrame(h, 0, 1, nullptr);
    const LastError error = takeLastError();
    EXPECT_NE(error.first, wn_ErrorType_PrecalcOpenFile) << error.second;
    EXPECT_NE(error.first, wn_ErrorType_PrecalcLoading) << error.second;
    // The frames came from the host's image callback.
    EXPECT_FALSE(host.images.handedOut.empty()) << "the frames come from the host";

    const face_testing::TempFolder folder;
    // A path inside an empty temp folder, so the file does not exist.
    const std::string missing = (folder.path() / "missing.analysis").string();
    // A missing analysis file gives -1 and a PrecalcOpenFile error.
    EXPECT_EQ(wn_MienWatch_trackFrame(h, 0, 1, missing.c_str()), -1);
    EXPECT_EQ(takeLastError().first, wn_ErrorType_PrecalcOpenFile);
    wn_MienWatch_delete(h);
}

TEST(MienWatchCallbacks, ThrowsOfAHostsGeometryCallbackEndTheCallWithTheNeutralValue)
{
    // A host geometry whose fetch callback calls `fail`, which each case sets to throw.
    struct ThrowingGeo {
        std::function<void()> fail;
        wn_GeoInput input()
        {
            // The context pointer is `this`. The key callback always answers the same value, so
            // only the geometry fetch varies between cases.
            return {this,
                    [](void*) {
                        return wn_optional_wn_hash_t{1, 1};
                    },
                    [](void* d) -> wn_Geo* {
                        // Recovers the ThrowingGeo from the context pointer and throws through the
                        // C callback.
                        capi_test::self<ThrowingGeo>(d).fail();
                        return nullptr;
                    }};
        }
    };
    // Pairs what is thrown with the message expected: bad_alloc's own what() text, and an empty
    // message for a thrown int that carries no text.
    const std::vector<std::pair<std::function<void()>, std::string>> throws{
        {[] { throw std::bad_alloc(); }, std::bad_alloc().what()}, {[] { throw 7; }, ""}};
    for (const auto& [fail, message] : throws) {
        FaceHost host;
        ThrowingGeo thrower{fail};
        const wn_GeoInput g = thrower.input();
        const wn_TrackerCameraInput c = host.camera.input();
        const wn_ImageInput i = host.images.input();
        // Creation succeeds because the geometry is not fetched when the tracker is made.
        wn_MienWatch* h = wn_MienWatch_new(&g, &c, &i, &host.maskInput, capi_test::faceData().folder.c_str(), nullptr);
        ASSERT_NE(h, nullptr);
        // The throw ends the call with a null answer and a wn_ErrorType_Uknown error carrying the
        // thrown message.
        EXPECT_EQ(wn_MienWatch_scaledInputGeo(h), nullptr);
        EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, message));
        wn_MienWatch_delete(h);
    }
}

} // namespace
