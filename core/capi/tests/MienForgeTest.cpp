// The face fitter's C family as a host drives it: the answers of failing calls, keyframes and pins,
// settings kept on refused values, masks, the face texture, the state text and the camera struct.
#include "corvane/wn.h"

#include "frame/HandleRegistry.h"
#include "frame/Handles.h"
#include "mienforge/MienForgeHandles.h"
#include "support/Answers.h"
#include "support/FaceData.h"
#include "support/LastError.h"

#include "face_testing/ScopedEnvironmentVariable.h"
#include "mw/FaceModelVersion.h"
#include "mw/model/ModelFile.h"
#include "wn/MienForge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using capi_test::answer;
using capi_test::FaceCamera;
using capi_test::faceData;
using capi_test::facePose;
using capi_test::invalidHandle;
using capi_test::LastError;
using capi_test::NO_ERROR;
using capi_test::precondition;
using capi_test::sameMat;
using capi_test::takeLastError;
using capi_test::toC;

// A pixel near the image corner where no face lies, used where addPin must miss and answer 0.
const wn_vec2 OFF_THE_FACE{5, 5};

// Builds a fitter from the camera's callback struct and the shared test face data. It answers null
// on failure, with the reason left in the last error.
wn_MienForge* newForge(FaceCamera& camera)
{
    const wn_TrackerCameraInput input = camera.input();
    return wn_MienForge_new_latest_version(&input, faceData().folder.c_str());
}

// Counts the live wn_MienForge handles in the registry, so a test can show that a refused creation
// registered nothing.
std::size_t liveForges()
{
    return wn::c::detail::HandleRegistry::instance().count(wn::c::detail::handleName<wn_MienForge>());
}

// Copies a returned wn_string and deletes it. A null string becomes "<null>", so it compares
// unequal to any real text.
std::string text(wn_string* s)
{
    std::string result = s ? wn_string_c_str(s) : "<null>";
    wn_string_delete(s);
    return result;
}

glm::vec3 fromC(wn_vec3 v)
{
    return {v.x, v.y, v.z};
}

// Takes the vector over.
std::vector<glm::vec3> vec3s(wn_vector_wn_vec3* v)
{
    // Copies element by element and then deletes the C vector, so call sites pass a fresh export
    // result straight in and compare plain vectors.
    std::vector<glm::vec3> result;
    for (std::size_t i = 0; i < wn_vector_wn_vec3_size(v); ++i)
        result.push_back(fromC(wn_vector_wn_vec3_dataArray(v)[i]));
    wn_vector_wn_vec3_delete(v);
    return result;
}

// Same ownership as vec3s: copies the flags by range, then deletes the C vector.
std::vector<wn_bool> bools(wn_vector_wn_bool* v)
{
    std::vector<wn_bool> result(wn_vector_wn_bool_dataArray(v),
                                wn_vector_wn_bool_dataArray(v) + wn_vector_wn_bool_size(v));
    wn_vector_wn_bool_delete(v);
    return result;
}

// Exact equality on image position, barycentric weights, all three point ids and the enabled flag.
// Used where a pin must come back untouched, or equal to what addPin wrote.
bool samePin(wn_Pin const& a, wn_Pin const& b)
{
    return a.imgPos.x == b.imgPos.x && a.imgPos.y == b.imgPos.y &&
        fromC(a.surfacePoint.barycentric) == fromC(b.surfacePoint.barycentric) &&
        std::equal(a.surfacePoint.pointIds, a.surfacePoint.pointIds + 3, b.surfacePoint.pointIds) &&
        a.enabled == b.enabled;
}

// The pixel where vertex `v` of the neutral face shows under the pose.
wn_vec2 pixelOfVertex(std::uint32_t v, glm::mat4 const& pose)
{
    // Projects the vertex with focal 2000 on a 1920 by 1080 image. This gives an image point known
    // to lie on that vertex, so the pin tests can check which surface point addPin found.
    const cn::scene::Mvp mvp = face_testing::faceCamera(pose, 2000.0f, 1920.0f, 1080.0f);
    const glm::dvec2 p = face_testing::projectToPixels(mvp, glm::dvec3(capi_test::syntheticFace().geo().point(v)));
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// One handle export under test: its source text for tracing, the call wrapped to return answer()'s
// text, and the text expected when the handle is bad.
struct NeutralCase {
    std::string name;
    std::function<std::string(wn_MienForge*)> call;
    std::string neutral;
};

// Stringises the expression as the case name and captures by value, so the lambda can be run later
// with any handle bound to h.
#define CASE(expr, neutral)                                                                                            \
    {                                                                                                                  \
#expr, [=](wn_MienForge * h) { return answer(expr); }, neutral                                                 \
    }
// For exports that return nothing: the answer is always the fixed text "void".
#define VOID_CASE(expr)                                                                                                \
    {                                                                                                                  \
#expr, [=](wn_MienForge* h) { expr; return std::string("void"); }, "void"                                              \
    }

// Every export that takes a handle; `colors` outlives the cases.
std::vector<NeutralCase> handleCases(wn_vector_wn_vec3 const* colors)
{
    // The bad-handle test pins this list at 43 entries, so adding or removing an entry means
    // changing that count too.
    return {
        CASE(wn_MienForge_serialize(h), "null"),
        CASE(wn_MienForge_deserialize(h, "22 serialization::archive"), "-1"),
        CASE(wn_MienForge_appliedArgsModel(h), "null"),
        CASE(wn_MienForge_appliedArgsModelAt(h, 0), "null"),
        CASE(wn_MienForge_appliedArgsModelVertices(h), "null"),
        CASE(wn_MienForge_appliedArgsModelVerticesAt(h, 0), "null"),
        CASE(wn_MienForge_appliedArgsReplacedUvsModel(h), "null"),
        CASE(wn_MienForge_appliedArgsReplacedUvsModelAt(h, 0), "null"),
        CASE(wn_MienForge_projectionMat(h, 0), "identity"),
        CASE(wn_MienForge_modelMat(h, 0), "identity"),
        VOID_CASE(wn_MienForge_updateModelMat(h, 0, capi_test::translationMat(1, 2, 3))),
        VOID_CASE(wn_MienForge_solveForCurrentPins(h, 0)),
        VOID_CASE(wn_MienForge_unmorph(h)),
        VOID_CASE(wn_MienForge_resetToNeutralEmotions(h, 0)),
        CASE(wn_MienForge_useEmotions(h), "-1"),
        VOID_CASE(wn_MienForge_setUseEmotions(h, 1)),
        CASE(wn_MienForge_shapeRigidity(h), "NaN"),
        VOID_CASE(wn_MienForge_setShapeRigidity(h, 3.0f)),
        CASE(wn_MienForge_expressionsRigidity(h), "NaN"),
        VOID_CASE(wn_MienForge_setExpressionsRigidity(h, 3.0f)),
        CASE(wn_MienForge_pinsCount(h, 0), "largest"),
        CASE(wn_MienForge_pin(h, 0, 0), "default pin"),
        CASE(wn_MienForge_addPin(h, 0, (wn_vec2{960, 540}), nullptr), "-1"),
        VOID_CASE(wn_MienForge_movePin(h, 0, 0, (wn_vec2{1, 1}))),
        VOID_CASE(wn_MienForge_pinEnable(h, 0, 0, 0)),
        VOID_CASE(wn_MienForge_removePin(h, 0, 0)),
        VOID_CASE(wn_MienForge_removePins(h, 0)),
        CASE(wn_MienForge_projectedPins(h, 0), "null"),
        CASE(wn_MienForge_keyframes(h), "null"),
        CASE(wn_MienForge_keyframesCount(h), "largest"),
        VOID_CASE(wn_MienForge_setKeyframe(h, 0, capi_test::identityMat())),
        VOID_CASE(wn_MienForge_setCenteredGeoKeyframe(h, 0)),
        VOID_CASE(wn_MienForge_centerGeo(h, 0)),
        VOID_CASE(wn_MienForge_removeKeyframe(h, 0)),
        CASE(wn_MienForge_masksNamesCount(h), "largest"),
        CASE(wn_MienForge_masksNames(h, 0), "null"),
        CASE(wn_MienForge_masks(h), "null"),
        VOID_CASE(wn_MienForge_setMask(h, 0, 0)),
        CASE(wn_MienForge_faceTextureAvailable(h), "-1"),
        CASE(wn_MienForge_faceTexture(h), "null"),
        CASE(wn_MienForge_faceTextureHash(h), "null"),
        CASE(wn_MienForge_faceTextureColors(h), "null"),
        VOID_CASE(wn_MienForge_setFaceTextureColors(h, colors)),
    };
}

#undef CASE
#undef VOID_CASE

TEST(MienForgeFamily, EveryExportWithAHandleAnswersItsNeutralValueForABadHandle)
{
    FaceCamera camera;
    // The three bad handles every export must refuse: null, a handle already deleted, and a Geo
    // handle reinterpreted as a fitter.
    wn_MienForge* deleted = newForge(camera);
    ASSERT_NE(deleted, nullptr);
    wn_MienForge_delete(deleted);
    wn_Geo* geo = wn_Geo_new();
    wn_MienForge* foreign = reinterpret_cast<wn_MienForge*>(geo);

    // A valid colours vector, so the handle is the only bad argument of setFaceTextureColors.
    wn_vector_wn_vec3* colors = wn_MienForge_defaultFaceTextureColors();
    const auto cases = handleCases(colors);
    EXPECT_EQ(cases.size(), 43u) << "every export but creation, deletion and the default colours";
    for (const NeutralCase& c : cases) {
        for (wn_MienForge* bad : {static_cast<wn_MienForge*>(nullptr), deleted, foreign}) {
            SCOPED_TRACE(c.name);
            // Each call must answer its neutral text and record the invalid-handle error for
            // wn_MienForge.
            EXPECT_EQ(c.call(bad), c.neutral);
            EXPECT_EQ(takeLastError(), invalidHandle("wn_MienForge"));
        }
    }
    // The Geo behind the foreign pointer must still read as empty, showing that no export wrote
    // through it.
    EXPECT_EQ(wn_Geo_meshesCount(geo), 0u) << "the foreign handle was harmed";
    wn_Geo_delete(geo);
    wn_vector_wn_vec3_delete(colors);
}

TEST(MienForgeFamily, CreationAndDeletionFailWithoutLeavingAHandle)
{
    FaceCamera camera;
    const wn_TrackerCameraInput input = camera.input();
    // Snapshot of the live handles; every refused creation below must leave this count unchanged.
    const std::size_t before = liveForges();

    EXPECT_EQ(wn_MienForge_new_latest_version(nullptr, faceData().folder.c_str()), nullptr);
    EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, "The argument 'cameraInput' must not be null."));
    EXPECT_EQ(wn_MienForge_new_latest_version_def_path(nullptr), nullptr);
    EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, "The argument 'cameraInput' must not be null."));
    EXPECT_EQ(wn_MienForge_new_latest_version(&input, nullptr), nullptr);
    EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, "The argument 'faceDataPath' must not be null."));
    // A struct whose view callback is null is refused, and the message names both the callback and
    // the argument.
    wn_TrackerCameraInput noView = input;
    noView.view = nullptr;
    EXPECT_EQ(wn_MienForge_new_latest_version(&noView, faceData().folder.c_str()), nullptr);
    EXPECT_EQ(takeLastError(),
              LastError(wn_ErrorType_Uknown, "The callback 'view' of the argument 'cameraInput' must not be null."));

    // Face data that cannot be loaded: a folder without it, and the default folder of a data path without it.
    const face_testing::TempFolder empty;
    // A folder without face data fails with a model-loading error; only the error type is
    // compared.
    EXPECT_EQ(wn_MienForge_new_latest_version(&input, empty.path().c_str()), nullptr);
    EXPECT_EQ(takeLastError().first, wn_ErrorType_ModelLoading);
    {
        // The def_path variant takes its folder from CORVANE_DATA_PATH, set here to the empty
        // folder for this block only.
        const face_testing::ScopedEnvironmentVariable dataPath("CORVANE_DATA_PATH", empty.path().string());
        EXPECT_EQ(wn_MienForge_new_latest_version_def_path(&input), nullptr);
        EXPECT_EQ(takeLastError().first, wn_ErrorType_ModelLoading);
    }
    EXPECT_EQ(liveForges(), before);

    // Deleting null is a no-op with no error. A foreign handle is refused, and its Geo is left
    // intact.
    wn_MienForge_delete(nullptr);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_Geo* geo = wn_Geo_new();
    wn_MienForge_delete(reinterpret_cast<wn_MienForge*>(geo));
    EXPECT_EQ(takeLastError(), invalidHandle("wn_MienForge"));
    EXPECT_EQ(wn_Geo_meshesCount(geo), 0u);
    wn_Geo_delete(geo);
}

// Mods of 3e38 are finite, but a face made of them at ordinary arguments is not: refused at load, naming
// the file, before a fitter could answer infinite vertices and a solve reported as done.
TEST(MienForgeFamily, FaceDataWhoseModelCannotGiveAFiniteFaceIsRefusedNamingTheFile)
{
    const face_testing::TempFolder root;
    // Writes a private copy of the face data, so one model file can be overwritten without
    // touching the shared folder.
    const std::filesystem::path folder = faceData().data.write(root.path());
    const std::filesystem::path identity = folder / "mf_mods108.dat";
    // Reads the file's vertex count and mods per vertex, then rewrites it as MF02 with every mod
    // set to 3e38. The file keeps its shape but now holds unusable values.
    const mw::model::FieldSize size = mw::model::MFModel::readFileSize(identity, mw::model::ModsTypes::MF02);
    mw::model::exportMods(
        identity, mw::model::ModsList(size.vertices, std::vector<glm::dvec3>(*size.modsPerVertex, glm::dvec3(3e38))),
        "MF02");

    FaceCamera camera;
    const wn_TrackerCameraInput input = camera.input();
    const std::size_t before = liveForges();
    // Loading must fail with the file's path in the message and leave no handle behind.
    EXPECT_EQ(wn_MienForge_new_latest_version(&input, folder.c_str()), nullptr);
    EXPECT_EQ(takeLastError(),
              LastError(wn_ErrorType_ModelLoading,
                        "model file holds values too large to stay finite: \"" + identity.string() + "\""));
    EXPECT_EQ(liveForges(), before);
}

TEST(MienForgeFamily, TheDefaultFolderIsFaceDataInTheDataFolder)
{
    FaceCamera camera;
    const wn_TrackerCameraInput input = camera.input();
    // Points the data path at the test data root, so def_path must find the face data under it.
    const face_testing::ScopedEnvironmentVariable dataPath("CORVANE_DATA_PATH", faceData().root.path().string());
    wn_MienForge* h = wn_MienForge_new_latest_version_def_path(&input);
    ASSERT_NE(h, nullptr) << takeLastError().second;
    EXPECT_EQ(wn_MienForge_keyframesCount(h), 0u);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_MienForge_delete(h);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

// Gives each test a fitter built on the fixture's camera. TearDown deletes it and expects no error
// afterwards.
class MienForgeBuilder : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = newForge(camera);
        ASSERT_NE(h, nullptr) << takeLastError().second;
    }
    void TearDown() override
    {
        wn_MienForge_delete(h);
        EXPECT_EQ(takeLastError(), NO_ERROR);
    }

    FaceCamera camera;
    wn_MienForge* h = nullptr;
};

TEST_F(MienForgeBuilder, StartsEmptyWithItsDefaultSettings)
{
    EXPECT_EQ(wn_MienForge_keyframesCount(h), 0u);
    wn_vector_wn_frame_t* keyframes = wn_MienForge_keyframes(h);
    EXPECT_EQ(wn_vector_wn_frame_t_size(keyframes), 0u);
    wn_vector_wn_frame_t_delete(keyframes);
    // A frame that is not a keyframe has zero pins rather than raising a precondition error.
    EXPECT_EQ(wn_MienForge_pinsCount(h, 4), 0u);
    EXPECT_EQ(wn_MienForge_useEmotions(h), 0);
    // Default rigidities are 1 for shape and 2 for expressions. The state-text test relies on the
    // shape value 1 after a failed read.
    EXPECT_EQ(wn_MienForge_shapeRigidity(h), 1.0f);
    EXPECT_EQ(wn_MienForge_expressionsRigidity(h), 2.0f);

    // The default colours need no handle and are a new builder's colours: those of the class.
    const std::vector<glm::vec3> defaults = vec3s(wn_MienForge_defaultFaceTextureColors());
    // The default colours come from a call without a handle and must equal the class's own
    // defaults.
    EXPECT_EQ(defaults, wn::MienForge::defaultFaceTextureColors());
    EXPECT_EQ(vec3s(wn_MienForge_faceTextureColors(h)), defaults);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST_F(MienForgeBuilder, KeyframesKeepTheirMatrixUntilUpdated)
{
    // A second setKeyframe on the same frame is refused and keeps the first matrix. Only
    // updateModelMat replaces the matrix.
    wn_MienForge_setKeyframe(h, 3, toC(facePose(0.1)));
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_MienForge_setKeyframe(h, 3, toC(facePose(-0.3)));
    EXPECT_EQ(takeLastError(), precondition("setKeyframe", 590, "!isKeyAt(frame)"));
    EXPECT_TRUE(sameMat(wn_MienForge_modelMat(h, 3), toC(facePose(0.1))));
    wn_MienForge_updateModelMat(h, 3, toC(facePose(-0.3)));
    EXPECT_TRUE(sameMat(wn_MienForge_modelMat(h, 3), toC(facePose(-0.3))));

    // Adds frame 1. The keyframes then come back as {1, 3}, although 3 was set first.
    wn_MienForge_setCenteredGeoKeyframe(h, 1);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_vector_wn_frame_t* keyframes = wn_MienForge_keyframes(h);
    EXPECT_EQ(std::vector<wn_frame_t>(wn_vector_wn_frame_t_dataArray(keyframes),
                                      wn_vector_wn_frame_t_dataArray(keyframes) + wn_vector_wn_frame_t_size(keyframes)),
              (std::vector<wn_frame_t>{1, 3}));
    wn_vector_wn_frame_t_delete(keyframes);

    // Matrices of a frame that is no keyframe: identity and the builder's text.
    EXPECT_EQ(answer(wn_MienForge_modelMat(h, 2)), "identity");
    EXPECT_EQ(takeLastError(), precondition("modelMat", 631, "isKeyAt(frame)"));
    EXPECT_EQ(answer(wn_MienForge_projectionMat(h, 2)), "identity");
    EXPECT_EQ(takeLastError(), precondition("projectionMat", 647, "isKeyAt(frame)"));
    // Removing frame 3 leaves only frame 1. Removing it again is refused by the same isKeyAt
    // precondition.
    wn_MienForge_removeKeyframe(h, 3);
    EXPECT_EQ(wn_MienForge_keyframesCount(h), 1u);
    wn_MienForge_removeKeyframe(h, 3);
    EXPECT_EQ(takeLastError(), precondition("removeKeyframe", 560, "isKeyAt(frame)"));
}

TEST_F(MienForgeBuilder, PinsAreAddedOnlyOnAKeyframeAndOnTheFace)
{
    // A sentinel pin holding values addPin would not produce, so an unchanged out shows that a
    // failed add wrote nothing.
    const wn_Pin untouched{{-7, -7}, {{0.5f, 0.5f, 0}, {9, 9, 9}}, 0};
    wn_Pin out = untouched;
    const wn_vec2 onTheFace = pixelOfVertex(500, facePose());
    // Frame 2 is not a keyframe yet. The answer is -1 with a precondition, and no keyframe is
    // created on the side.
    EXPECT_EQ(wn_MienForge_addPin(h, 2, onTheFace, &out), -1);
    EXPECT_EQ(takeLastError(), precondition("addPin", 348, "isKeyAt(frame)"));
    EXPECT_EQ(wn_MienForge_keyframesCount(h), 0u);

    wn_MienForge_setKeyframe(h, 2, toC(facePose()));
    // Off the face the answer is 0, a miss rather than an error. out stays untouched and no pin is
    // added.
    EXPECT_EQ(wn_MienForge_addPin(h, 2, OFF_THE_FACE, &out), 0);
    EXPECT_TRUE(samePin(out, untouched));
    EXPECT_EQ(wn_MienForge_pinsCount(h, 2), 0u);

    // On the face the answer is 1. out may be null when the caller does not want the pin back.
    EXPECT_EQ(wn_MienForge_addPin(h, 2, onTheFace, &out), 1);
    EXPECT_EQ(wn_MienForge_addPin(h, 2, pixelOfVertex(600, facePose()), nullptr), 1);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    EXPECT_EQ(wn_MienForge_pinsCount(h, 2), 2u);
    EXPECT_TRUE(samePin(wn_MienForge_pin(h, 2, 0), out));
    EXPECT_EQ(out.imgPos.x, onTheFace.x);
    EXPECT_EQ(out.enabled, 1);
    // The surface point is the vertex the image point was taken from.
    const glm::vec3 weights = fromC(out.surfacePoint.barycentric);
    // Sums the weights on corners that are vertex 500. A total near 1 means the point sits on that
    // vertex, whichever triangle was picked.
    float weightOfVertex = 0;
    for (int i = 0; i < 3; ++i)
        weightOfVertex += out.surfacePoint.pointIds[i] == 500 ? weights[i] : 0.0f;
    EXPECT_NEAR(weightOfVertex, 1.0f, 1e-3f);

    // Disables pin 1 and moves pin 0. The projected pin then carries the moved image position,
    // while its projected position stays at the vertex's original pixel.
    wn_MienForge_pinEnable(h, 2, 1, 0);
    wn_MienForge_movePin(h, 2, 0, {100, 200});
    EXPECT_EQ(wn_MienForge_pin(h, 2, 1).enabled, 0);
    EXPECT_EQ(wn_MienForge_pin(h, 2, 0).imgPos.y, 200.0f);
    wn_vector_wn_ProjectedPin* projected = wn_MienForge_projectedPins(h, 2);
    ASSERT_EQ(wn_vector_wn_ProjectedPin_size(projected), 2u);
    EXPECT_EQ(wn_vector_wn_ProjectedPin_dataArray(projected)[0].imgPos.x, 100.0f);
    EXPECT_NEAR(wn_vector_wn_ProjectedPin_dataArray(projected)[0].projectedPos.x, onTheFace.x, 1e-2f);
    wn_vector_wn_ProjectedPin_delete(projected);
    EXPECT_EQ(takeLastError(), NO_ERROR);

    // Indices at the count: the builder's text; the default pin for pin.
    EXPECT_EQ(answer(wn_MienForge_pin(h, 2, 2)), "default pin");
    EXPECT_EQ(takeLastError(), precondition("pin", 374, "pIdx < pinsCount(frame)"));
    // Frame 5 has no pins, so index 0 already equals the count.
    EXPECT_EQ(answer(wn_MienForge_pin(h, 5, 0)), "default pin");
    EXPECT_EQ(takeLastError(), precondition("pin", 374, "pIdx < pinsCount(frame)"));
    wn_MienForge_movePin(h, 2, 2, {1, 1});
    EXPECT_EQ(takeLastError(), precondition("movePin", 381, "pIdx < pinsCount(frame)"));
    wn_MienForge_pinEnable(h, 2, 2, 1);
    EXPECT_EQ(takeLastError(), precondition("pinEnable", 389, "pIdx < pinsCount(frame)"));
    wn_MienForge_removePin(h, 2, 2);
    EXPECT_EQ(takeLastError(), precondition("removePin", 396, "pIdx < pinsCount(frame)"));
    // projectedPins on a frame that is not a keyframe answers null under isKeyAt, not under the
    // pin-index precondition.
    EXPECT_EQ(answer(wn_MienForge_projectedPins(h, 5)), "null");
    EXPECT_EQ(takeLastError(), precondition("projectedPins", 520, "isKeyAt(frame)"));

    wn_MienForge_removePin(h, 2, 0);
    EXPECT_EQ(wn_MienForge_pinsCount(h, 2), 1u);
    wn_MienForge_removePins(h, 7); // a frame without pins stays as it is
    wn_MienForge_removePins(h, 2);
    EXPECT_EQ(wn_MienForge_pinsCount(h, 2), 0u);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST_F(MienForgeBuilder, RigiditiesOutsideTheirRangeAreRefusedAndKeepTheOldValue)
{
    // Both rigidity setters are held to this same range condition text.
    const std::string condition = "rigidity >= minRigidity() && rigidity <= maxRigidity()";
    capi_test::expectRigidityRange(h, wn_MienForge_setShapeRigidity, wn_MienForge_shapeRigidity, "setShapeRigidity",
                                   757, condition);
    capi_test::expectRigidityRange(h, wn_MienForge_setExpressionsRigidity, wn_MienForge_expressionsRigidity,
                                   "setExpressionsRigidity", 774, condition);
}

TEST_F(MienForgeBuilder, MasksAreOnUntilSwitchedOffOneByOne)
{
    const std::size_t count = wn_MienForge_masksNamesCount(h);
    ASSERT_GT(count, 1u);
    // Every mask starts switched on.
    EXPECT_EQ(bools(wn_MienForge_masks(h)), std::vector<wn_bool>(count, 1));

    // The names of the class, one at a time.
    FaceCamera classCamera;
    const wn_TrackerCameraInput classInput = classCamera.input();
    // A class-level fitter on its own camera, through the same camera adapter type, supplies the
    // expected mask names.
    const wn::c::detail::MienForgeCameraInput adapter(&classInput, "camera");
    const wn::MienForge reference(adapter, faceData().folder);
    const std::vector<std::string> names = reference.masksNames();
    ASSERT_EQ(names.size(), count);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(text(wn_MienForge_masksNames(h, i)), names[i]);
    // An index equal to the count answers null with the masksCount precondition.
    EXPECT_EQ(answer(wn_MienForge_masksNames(h, count)), "null");
    EXPECT_EQ(takeLastError(), precondition("masksNames", 1236, "maskIdx < masksCount"));

    wn_MienForge_setMask(h, 1, 0);
    std::vector<wn_bool> expected(count, 1);
    expected[1] = 0;
    EXPECT_EQ(bools(wn_MienForge_masks(h)), expected);
    wn_MienForge_setMask(h, 1, 7); // any non-zero flag is on
    EXPECT_EQ(bools(wn_MienForge_masks(h)), std::vector<wn_bool>(count, 1));
    // setMask at the count is refused by the same bound.
    wn_MienForge_setMask(h, count, 0);
    EXPECT_EQ(takeLastError(), precondition("setMask", 1241, "maskIdx < masksCount"));
}

TEST_F(MienForgeBuilder, TextureColoursAndTextureFollowTheClass)
{
    const std::vector<glm::vec3> defaults = vec3s(wn_MienForge_defaultFaceTextureColors());
    // Exactly three default colours; setFaceTextureColors requires the same count.
    ASSERT_EQ(defaults.size(), 3u);

    // Two colours are refused and the three stay.
    wn_vector_wn_vec3* two = wn_vector_wn_vec3_new();
    wn_vector_wn_vec3_pushBack(two, {0.1f, 0.2f, 0.3f});
    wn_vector_wn_vec3_pushBack(two, {0.4f, 0.5f, 0.6f});
    // Two colours break the size precondition, and the defaults stay in place.
    wn_MienForge_setFaceTextureColors(h, two);
    EXPECT_EQ(takeLastError(),
              precondition("setFaceTextureColors", 1595, "colors.size() == defaultFaceTextureColors().size()"));
    EXPECT_EQ(vec3s(wn_MienForge_faceTextureColors(h)), defaults);
    // The same vector, now holding three colours, is accepted. The host's vector keeps its three
    // entries and is deleted only at the end.
    wn_vector_wn_vec3_pushBack(two, {0.7f, 0.8f, 0.9f});
    wn_MienForge_setFaceTextureColors(h, two);
    EXPECT_EQ(vec3s(wn_MienForge_faceTextureColors(h)),
              (std::vector<glm::vec3>{{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}}));
    EXPECT_EQ(wn_vector_wn_vec3_size(two), 3u) << "the host's vector stays the host's";
    // A null colours vector is reported as an invalid wn_vector_wn_vec3 handle.
    wn_MienForge_setFaceTextureColors(h, nullptr);
    EXPECT_EQ(takeLastError(), invalidHandle("wn_vector_wn_vec3"));

    // The hash starts with the default version's texture number and name.
    const mw::FaceModelVersion& version = mw::DEFAULT_FACE_VERSION;
    const std::string hash = text(wn_MienForge_faceTextureHash(h));
    const std::string prefix = std::to_string(version.textureNumber) + " " + version.name + " ";
    EXPECT_EQ(hash.substr(0, prefix.size()), prefix) << hash;

    // The texture of the class over the same colours, pixel for pixel, as 32-bit float RGB.
    ASSERT_EQ(wn_MienForge_faceTextureAvailable(h), 1);
    FaceCamera classCamera;
    const wn_TrackerCameraInput classInput = classCamera.input();
    const wn::c::detail::MienForgeCameraInput adapter(&classInput, "camera");
    wn::MienForge reference(adapter, faceData().folder);
    reference.setFaceTextureColors({{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}});
    EXPECT_EQ(hash, reference.faceTextureHash());
    const cv::Mat expected = reference.faceTexture();
    wn_img3f* texture = wn_MienForge_faceTexture(h);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(wn_img3f_width(texture), static_cast<size_t>(expected.cols));
    ASSERT_EQ(wn_img3f_height(texture), static_cast<size_t>(expected.rows));
    for (int row : {0, expected.rows / 2, expected.rows - 1}) {
        for (int column : {0, expected.cols / 3, expected.cols - 1}) {
            const wn_vec3 pixel = wn_img3f_get(texture, row, column);
            const cv::Vec3f truth = expected.at<cv::Vec3f>(row, column);
            EXPECT_EQ(fromC(pixel), glm::vec3(truth[0], truth[1], truth[2])) << row << ", " << column;
        }
    }
    wn_img3f_delete(texture);
    // The replaced-UV model is returned to the caller, who deletes it.
    wn_Geo* replaced = wn_MienForge_appliedArgsReplacedUvsModel(h);
    EXPECT_NE(replaced, nullptr);
    wn_Geo_delete(replaced);
    wn_vector_wn_vec3_delete(two);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

// Every channel is linear light from black (0) to white (1): outside, the three colours are refused whole
// and the old ones stay.
TEST_F(MienForgeBuilder, TextureColoursOutsideBlackToWhiteAreRefused)
{
    // Channel values paired with whether they are accepted. 1e-45 is the smallest positive float
    // and is taken. -1e-45 lies below 0, and 1.0000001f just above 1 in float, so both are
    // refused, as are huge values.
    const std::pair<float, bool> channels[] = {{3e38f, false},      {std::numeric_limits<float>::max(), false},
                                               {-5.0f, false},      {-1e-45f, false},
                                               {1.0000001f, false}, {1e-45f, true},
                                               {0.0f, true},        {1.0f, true}};
    for (auto const& [channel, taken] : channels) {
        // Reads the colours before each attempt, so a refusal is checked against whatever the
        // previous accepted case left.
        const std::vector<glm::vec3> before = vec3s(wn_MienForge_faceTextureColors(h));
        wn_vector_wn_vec3* three = wn_vector_wn_vec3_new();
        wn_vector_wn_vec3_pushBack(three, {0.1f, 0.2f, 0.3f});
        wn_vector_wn_vec3_pushBack(three, {0.4f, channel, 0.6f});
        wn_vector_wn_vec3_pushBack(three, {0.7f, 0.8f, 0.9f});
        wn_MienForge_setFaceTextureColors(h, three);
        // The host's vector is deleted right after the call, yet an accepted value still reads
        // back afterwards.
        wn_vector_wn_vec3_delete(three);
        if (taken) {
            EXPECT_EQ(takeLastError(), NO_ERROR) << channel;
            EXPECT_EQ(vec3s(wn_MienForge_faceTextureColors(h))[1], glm::vec3(0.4f, channel, 0.6f)) << channel;
        } else {
            EXPECT_EQ(takeLastError(),
                      precondition("setFaceTextureColors", 1595, "every channel of every colour lies in [0, 1]"))
                << channel;
            EXPECT_EQ(vec3s(wn_MienForge_faceTextureColors(h)), before) << channel;
        }
    }
}

TEST_F(MienForgeBuilder, StateTextsRoundTripAndUnreadableOnesLeaveAnEmptyBuilder)
{
    wn_MienForge_setKeyframe(h, 4, toC(facePose(0.2)));
    ASSERT_EQ(wn_MienForge_addPin(h, 4, pixelOfVertex(500, facePose(0.2)), nullptr), 1);
    wn_MienForge_setShapeRigidity(h, 7.0f);
    // The state holds keyframe 4 with its pose, one pin on vertex 500 and shape rigidity 7.
    const std::string state = text(wn_MienForge_serialize(h));

    FaceCamera otherCamera;
    // A second fitter on another camera reads the state back. Serialising it again must give the
    // same text.
    wn_MienForge* restored = newForge(otherCamera);
    EXPECT_EQ(wn_MienForge_deserialize(restored, state.c_str()), 1);
    EXPECT_EQ(wn_MienForge_pinsCount(restored, 4), 1u);
    EXPECT_EQ(wn_MienForge_shapeRigidity(restored), 7.0f);
    EXPECT_TRUE(sameMat(wn_MienForge_modelMat(restored, 4), toC(facePose(0.2))));
    EXPECT_EQ(text(wn_MienForge_serialize(restored)), state);
    EXPECT_EQ(takeLastError(), NO_ERROR);

    // Unreadable text answers 0, and the message is readable through wn_getLastErrorMessage while
    // takeLastError reports no error. The fitter is left empty with default settings.
    EXPECT_EQ(wn_MienForge_deserialize(restored, "not a state"), 0);
    EXPECT_STREQ(wn_getLastErrorMessage(), "The state text was not read: input stream error");
    EXPECT_EQ(takeLastError(), NO_ERROR);
    EXPECT_EQ(wn_MienForge_keyframesCount(restored), 0u);
    EXPECT_EQ(wn_MienForge_pinsCount(restored, 4), 0u);
    EXPECT_EQ(wn_MienForge_shapeRigidity(restored), 1.0f);

    // A null state is refused with -1, which is distinct from the 0 of an unreadable text.
    EXPECT_EQ(wn_MienForge_deserialize(restored, nullptr), -1);
    EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, "The argument 'state' must not be null."));

    // A face-model version newer than the installed ones.
    const std::string newer = std::regex_replace(state, std::regex(" 8 233 8 "), " 8 301 8 ");
    ASSERT_NE(newer, state);
    EXPECT_EQ(wn_MienForge_deserialize(restored, newer.c_str()), -1);
    EXPECT_EQ(takeLastError(),
              LastError(wn_ErrorType_ModelLoading,
                        "Failed to load facial data of the version specified in the project (301). The latest "
                        "supported version of geometry in the currently installed version of MienForge is 233. "
                        "Looks like you opened a file created with a newer version of MienForge."));
    wn_MienForge_delete(restored);
}

TEST_F(MienForgeBuilder, TheCameraStructIsCopiedAndCalledOnTheCallingThreadWithItsData)
{
    // A second camera: the struct the builder was made from now points there.
    FaceCamera other(3000.0f);
    // The fitter is created from input, and then input is overwritten with the other camera's
    // struct. Calls that reached other would show the fitter kept the pointer instead of a copy.
    wn_TrackerCameraInput input = camera.input();
    wn_MienForge* copied = wn_MienForge_new_latest_version(&input, faceData().folder.c_str());
    input = other.input();
    // Clears the records from creation, so the checks below see only the callbacks made during the
    // host thread's work.
    camera.data.clear();
    camera.threads.clear();

    // A keyframe, six pins and a solve, run on a separate thread. Every recorded callback thread
    // must be that thread.
    std::thread host([&] {
        wn_MienForge_setKeyframe(copied, 0, toC(facePose()));
        for (std::uint32_t v : {300u, 400u, 500u, 600u, 700u, 800u})
            wn_MienForge_addPin(copied, 0, pixelOfVertex(v, facePose()), nullptr);
        wn_MienForge_solveForCurrentPins(copied, 0);
        wn_MienForge_setCenteredGeoKeyframe(copied, 1);
        EXPECT_EQ(takeLastError(), NO_ERROR);
        // The centred keyframe's projection must equal the camera's projection.
        EXPECT_TRUE(sameMat(wn_MienForge_projectionMat(copied, 1), camera.projection));
        EXPECT_EQ(camera.threads, std::vector<std::thread::id>(camera.threads.size(), std::this_thread::get_id()));
    });
    host.join();
    EXPECT_FALSE(camera.data.empty());
    // Every callback received this camera's own address as its data pointer.
    EXPECT_EQ(camera.data, std::vector<void*>(camera.data.size(), &camera));
    EXPECT_GT(camera.imageSizeCalls, 0) << "the solve scales focal length to the image format";
    // The struct overwritten after creation was never called.
    EXPECT_TRUE(other.data.empty());
    wn_MienForge_delete(copied);
}

TEST_F(MienForgeBuilder, ThrowsOfAHostsCallbackEndTheCallWithTheNeutralValue)
{
    // A camera whose first frame callback runs a chosen throw, while its other callbacks answer
    // normally.
    struct ThrowingCamera {
        std::function<void()> fail;
        wn_TrackerCameraInput input()
        {
            return {this,
                    [](void* d, wn_frame_t) -> wn_mat4x4 {
                        capi_test::self<ThrowingCamera>(d).fail();
                        return capi_test::identityMat();
                    },
                    [](void*, wn_frame_t) { return capi_test::identityMat(); },
                    [](void*) {
                        return wn_ImageSize{1920, 1080};
                    }};
        }
    };
    // Three kinds of throw and the message each must leave: what() for standard exceptions and
    // empty text for a thrown int.
    const std::vector<std::pair<std::function<void()>, std::string>> throws{
        {[] { throw std::bad_alloc(); }, std::bad_alloc().what()},
        {[] { throw 7; }, ""},
        {[] { throw std::runtime_error("host failed"); }, "host failed"}};
    for (const auto& [fail, message] : throws) {
        ThrowingCamera thrower{fail};
        const wn_TrackerCameraInput input = thrower.input();
        wn_MienForge* builder = wn_MienForge_new_latest_version(&input, faceData().folder.c_str());
        ASSERT_NE(builder, nullptr);
        // Creation succeeds, so the throw comes from this keyframe call. It ends with
        // wn_ErrorType_Uknown and the message, and no keyframe is added.
        wn_MienForge_setCenteredGeoKeyframe(builder, 0);
        EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, message));
        EXPECT_EQ(wn_MienForge_keyframesCount(builder), 0u);
        wn_MienForge_delete(builder);
    }
}

} // namespace
