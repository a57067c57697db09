// The face products' state texts as a host keeps them: after sequences of calls through the C interface,
// extreme and refused ones among them, what a fitter or a face tracker writes reads back into the same
// state, and every read-out of the state read is finite. One fitter's failures leave the solves of the
// next fitter over the same face data sound.
#include "corvane/wn.h"

#include "support/Answers.h"
#include "support/FaceData.h"
#include "support/FaceHost.h"
#include "support/LastError.h"

#include "face_testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using capi_test::FaceHost;
using capi_test::facePose;
using capi_test::fromC;
using capi_test::LastError;
using capi_test::NO_ERROR;
using capi_test::takeLastError;
using capi_test::toC;

constexpr float WIDTH = 640.0f;
constexpr float HEIGHT = 480.0f;

// A photograph of 640 x 480 pixels at 1500 px focal length; the projection may be changed afterwards.
struct SmallPhoto {
    wn_TrackerCameraInput input()
    {
        return {this, [](void* d, wn_frame_t) { return capi_test::self<SmallPhoto>(d).projection; },
                [](void*, wn_frame_t) { return capi_test::identityMat(); },
                [](void*) {
                    return wn_ImageSize{640, 480};
                }};
    }

    wn_mat4x4 projection = toC(face_testing::faceCamera(glm::mat4(1.0f), 1500.0f, WIDTH, HEIGHT).projection);
};

std::string text(wn_string* s)
{
    std::string result = s != nullptr ? wn_string_c_str(s) : "<null>";
    wn_string_delete(s);
    return result;
}

bool finite(wn_vec3 const& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite(wn_mat4x4 const& m)
{
    for (wn_vec4 const& column : m.cols) {
        if (!std::isfinite(column.x) || !std::isfinite(column.y) || !std::isfinite(column.z) ||
            !std::isfinite(column.w)) {
            return false;
        }
    }
    return true;
}

// Takes the vector over; false for none.
bool allFinite(wn_vector_wn_vec3* vertices)
{
    if (vertices == nullptr) {
        return false;
    }
    bool all = wn_vector_wn_vec3_size(vertices) > 0;
    for (std::size_t i = 0; i < wn_vector_wn_vec3_size(vertices); ++i) {
        all = all && finite(wn_vector_wn_vec3_dataArray(vertices)[i]);
    }
    wn_vector_wn_vec3_delete(vertices);
    return all;
}

// Takes the vector over; false for none.
bool allFinite(wn_vector_wn_ProjectedPin* pins)
{
    if (pins == nullptr) {
        return false;
    }
    bool all = true;
    for (std::size_t i = 0; i < wn_vector_wn_ProjectedPin_size(pins); ++i) {
        wn_ProjectedPin const& pin = wn_vector_wn_ProjectedPin_dataArray(pins)[i];
        all = all && std::isfinite(pin.projectedPos.x) && std::isfinite(pin.projectedPos.y);
    }
    wn_vector_wn_ProjectedPin_delete(pins);
    return all;
}

std::vector<glm::vec3> verticesOf(wn_vector_wn_vec3* vertices)
{
    std::vector<glm::vec3> result;
    for (std::size_t i = 0; i < wn_vector_wn_vec3_size(vertices); ++i) {
        wn_vec3 const& v = wn_vector_wn_vec3_dataArray(vertices)[i];
        result.emplace_back(v.x, v.y, v.z);
    }
    wn_vector_wn_vec3_delete(vertices);
    return result;
}

std::vector<wn_frame_t> keyframesOf(wn_MienForge* h)
{
    return capi_test::framesOf(wn_MienForge_keyframes(h));
}

// Every read-out of the fitter's state, of every keyframe.
void expectFiniteReadOuts(wn_MienForge* h)
{
    EXPECT_TRUE(allFinite(wn_MienForge_appliedArgsModelVertices(h)));
    for (wn_frame_t frame : keyframesOf(h)) {
        EXPECT_TRUE(allFinite(wn_MienForge_appliedArgsModelVerticesAt(h, frame))) << frame;
        EXPECT_TRUE(allFinite(wn_MienForge_projectedPins(h, frame))) << frame;
        EXPECT_TRUE(finite(wn_MienForge_modelMat(h, frame))) << frame;
        EXPECT_TRUE(finite(wn_MienForge_projectionMat(h, frame))) << frame;
    }
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

wn_MienForge* newFitter(SmallPhoto& photo, std::string const& folder = capi_test::faceData().folder)
{
    const wn_TrackerCameraInput input = photo.input();
    return wn_MienForge_new_latest_version(&input, folder.c_str());
}

// Keyframe 0 centred in the photograph with nine pins on a grid over the face, solved.
void pinAndSolve(wn_MienForge* h)
{
    wn_MienForge_setCenteredGeoKeyframe(h, 0);
    for (float x : {240.0f, 320.0f, 400.0f}) {
        for (float y : {170.0f, 240.0f, 310.0f}) {
            ASSERT_EQ(wn_MienForge_addPin(h, 0, {x, y}, nullptr), 1) << x << ", " << y;
        }
    }
    wn_MienForge_solveForCurrentPins(h, 0);
    ASSERT_EQ(takeLastError(), NO_ERROR);
}

void moveAndSolve(wn_MienForge* h, size_t pin, wn_vec2 to)
{
    wn_MienForge_movePin(h, 0, pin, to);
    wn_MienForge_solveForCurrentPins(h, 0);
}

// What the fitter writes, read by a new fitter: the same text again and finite read-outs.
void expectReadsBack(wn_MienForge* h)
{
    const std::string written = text(wn_MienForge_serialize(h));
    SmallPhoto photo;
    wn_MienForge* restored = newFitter(photo);
    EXPECT_EQ(wn_MienForge_deserialize(restored, written.c_str()), 1);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    EXPECT_EQ(text(wn_MienForge_serialize(restored)), written);
    expectFiniteReadOuts(restored);
    wn_MienForge_delete(restored);
}

TEST(MienForgeReadBack, WhatTheFitterWritesAfterOrdinaryAndExtremeCallsReadsBack)
{
    const float largest = std::numeric_limits<float>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Sequence {
        char const* name;
        std::function<void(wn_MienForge*, SmallPhoto&)> calls;
    };
    const Sequence sequences[] = {
        // The solve asks the patches for arguments far beyond what it held them to before.
        {"a pin dragged far off the photograph",
         [](wn_MienForge* h, SmallPhoto&) {
             moveAndSolve(h, 0, {2000.0f, -2000.0f});
             moveAndSolve(h, 4, {5000.0f, 5000.0f});
         }},
        {"a pin dragged far off the photograph, with expressions",
         [](wn_MienForge* h, SmallPhoto&) {
             wn_MienForge_setUseEmotions(h, 1);
             moveAndSolve(h, 0, {2000.0f, -2000.0f});
         }},
        {"pins at the largest image point taken",
         [](wn_MienForge* h, SmallPhoto&) {
             moveAndSolve(h, 1, {1.15e9f, -1.15e9f});
             moveAndSolve(h, 2, {-1.15e9f, 1.15e9f});
         }},
        {"values refused on the way",
         [&](wn_MienForge* h, SmallPhoto&) {
             for (wn_vec2 const to :
                  {wn_vec2{1e35f, -1e35f}, wn_vec2{largest, largest}, wn_vec2{nan, 10.0f}, wn_vec2{1e30f, 0.0f}}) {
                 moveAndSolve(h, 3, to);
             }
             wn_mat4x4 notFinite = toC(facePose());
             notFinite.cols[3].z = nan;
             wn_MienForge_setKeyframe(h, 4, notFinite);
             wn_MienForge_updateModelMat(h, 0, notFinite);
             wn_MienForge_setShapeRigidity(h, 1000.0f);
             wn_MienForge_setExpressionsRigidity(h, 0.001f);
             wn_MienForge_solveForCurrentPins(h, 0);
         }},
        {"a camera whose focal length takes the solve out of float range",
         [](wn_MienForge* h, SmallPhoto& photo) {
             photo.projection =
                 toC(face_testing::faceCamera(glm::mat4(1.0f), std::numeric_limits<float>::max(), WIDTH, HEIGHT)
                         .projection);
             moveAndSolve(h, 5, {330.0f, 250.0f});
             photo.projection = SmallPhoto().projection;
         }},
    };
    for (Sequence const& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        SmallPhoto photo;
        wn_MienForge* h = newFitter(photo);
        pinAndSolve(h);
        sequence.calls(h, photo);
        takeLastError();
        expectFiniteReadOuts(h);
        expectReadsBack(h);
        wn_MienForge_delete(h);
    }
}

// The face models of one folder share the patch solve's cache. A fitter's solves that failed, or were
// refused, leave it as sound for the next fitter over the folder as a fitter over a folder of its own.
TEST(MienForgeReadBack, OneFittersFailuresLeaveTheNextFittersSolvesSound)
{
    const face_testing::TempFolder root;
    const std::string shared = capi_test::faceData().data.write(root.path() / "shared").string();
    const std::string own = capi_test::faceData().data.write(root.path() / "own").string();
    const auto ordinarySolves = [](wn_MienForge* h) {
        pinAndSolve(h);
        moveAndSolve(h, 0, {250.0f, 160.0f});
        EXPECT_EQ(takeLastError(), NO_ERROR);
        return verticesOf(wn_MienForge_appliedArgsModelVertices(h));
    };

    SmallPhoto photo;
    wn_MienForge* first = newFitter(photo, shared);
    pinAndSolve(first);
    moveAndSolve(first, 0, {1e35f, -1e35f});
    photo.projection =
        toC(face_testing::faceCamera(glm::mat4(1.0f), std::numeric_limits<float>::max(), WIDTH, HEIGHT).projection);
    moveAndSolve(first, 1, {300.0f, 200.0f});
    takeLastError();
    wn_MienForge_delete(first);

    SmallPhoto nextPhoto;
    wn_MienForge* next = newFitter(nextPhoto, shared);
    const std::vector<glm::vec3> solved = ordinarySolves(next);
    SmallPhoto alonePhoto;
    wn_MienForge* alone = newFitter(alonePhoto, own);
    const std::vector<glm::vec3> expected = ordinarySolves(alone);
    ASSERT_EQ(solved.size(), expected.size());
    for (std::size_t v = 0; v < solved.size(); ++v) {
        ASSERT_NEAR(glm::distance(solved[v], expected[v]), 0.0f, 1e-4f) << v;
    }
    expectReadsBack(next);
    wn_MienForge_delete(next);
    wn_MienForge_delete(alone);
}

// The text with the first `from` replaced by `to`.
std::string replaced(std::string text, std::string const& from, std::string const& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A text a host keeps that the fitter does not read is answered 0 with the reason, and leaves the fitter
// as new.
TEST(MienForgeReadBack, ATextTheFitterDoesNotReadIsAnsweredWithItsReason)
{
    SmallPhoto photo;
    wn_MienForge* h = newFitter(photo);
    const std::string fresh = text(wn_MienForge_serialize(h));
    pinAndSolve(h);
    const std::string written = text(wn_MienForge_serialize(h));
    // Shape, expressions, blinking and neck-movement rigidity, the UV set, then the scale.
    const std::string settings = " 1.000000000e+00 2.000000000e+00 2.000000000e+00 2.000000000e+00 0 1.000000000e+00 ";
    const std::pair<std::string, std::string> cases[] = {
        {replaced(written, settings,
                  " 1.000000000e+00 2.000000000e+00 2.000000000e+00 2.000000000e+00 0 1.000000000e+10 "),
         "the scale takes the face with its arguments at their limits beyond 1.15e9"},
        {replaced(written, settings,
                  " 0.000000000e+00 2.000000000e+00 2.000000000e+00 2.000000000e+00 0 1.000000000e+00 "),
         "the rigidity is out of range"},
        {written.substr(0, written.size() / 2), "input stream error"},
    };
    SmallPhoto otherPhoto;
    wn_MienForge* restored = newFitter(otherPhoto);
    for (auto const& [refused, reason] : cases) {
        ASSERT_EQ(wn_MienForge_deserialize(restored, written.c_str()), 1);
        EXPECT_EQ(wn_MienForge_deserialize(restored, refused.c_str()), 0) << reason;
        EXPECT_EQ(std::string(wn_getLastErrorMessage()), "The state text was not read: " + reason);
        EXPECT_EQ(takeLastError(), NO_ERROR) << "an answer, not a failure of the call";
        EXPECT_EQ(text(wn_MienForge_serialize(restored)), fresh) << reason;
    }
    wn_MienForge_delete(restored);
    wn_MienForge_delete(h);
}

std::string stateOf(wn_MienWatch* h)
{
    return text(wn_MienWatch_serialize(h));
}

// The face tracker's refusals say why, down to the face geometry processor's text held inside its own.
TEST(MienWatchReadBack, ATextTheTrackerDoesNotReadIsAnsweredWithItsReason)
{
    FaceHost host;
    wn_MienWatch* h = host.tracker();
    const std::string fresh = stateOf(h);
    wn_MienWatch_setKeyframe(h, 5, toC(facePose()));
    const std::string written = stateOf(h);
    const std::string rigidities = " 1.000000000e+00 1.000000000e+00 1.000000000e+00 ";
    const std::pair<std::string, std::string> cases[] = {
        {replaced(written, "1.000000000e+00\n", "0.000000000e+00\n"),
         "face geometry deserialization failed: the scale must be finite and non-zero"},
        {replaced(written, rigidities, " 1.000000000e+00 2.000000000e+03 1.000000000e+00 "),
         "the rigidity is out of range"},
    };
    FaceHost other;
    wn_MienWatch* restored = other.tracker();
    for (auto const& [refused, reason] : cases) {
        ASSERT_EQ(wn_MienWatch_deserialize(restored, written.c_str()), 1);
        EXPECT_EQ(wn_MienWatch_deserialize(restored, refused.c_str()), 0) << reason;
        EXPECT_EQ(std::string(wn_getLastErrorMessage()), "The state text was not read: " + reason);
        EXPECT_EQ(takeLastError(), NO_ERROR);
        EXPECT_EQ(stateOf(restored), fresh) << reason;
    }
    wn_MienWatch_delete(restored);
    wn_MienWatch_delete(h);
}

// Every read-out of the tracker's state, of every keyframe.
void expectFiniteReadOuts(wn_MienWatch* h)
{
    for (wn_frame_t frame : capi_test::framesOf(wn_MienWatch_keyframes(h))) {
        EXPECT_TRUE(allFinite(wn_MienWatch_appliedArgsModelVerticesAt(h, frame))) << frame;
        EXPECT_TRUE(allFinite(wn_MienWatch_projectedPins(h, frame))) << frame;
        EXPECT_TRUE(finite(wn_MienWatch_modelMat(h, frame))) << frame;
        EXPECT_TRUE(finite(wn_MienWatch_projectionMat(h, frame))) << frame;
    }
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

void expectReadsBack(wn_MienWatch* h)
{
    const std::string written = stateOf(h);
    FaceHost host;
    wn_MienWatch* restored = host.tracker();
    EXPECT_EQ(wn_MienWatch_deserialize(restored, written.c_str()), 1);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    EXPECT_EQ(stateOf(restored), written);
    expectFiniteReadOuts(restored);
    wn_MienWatch_delete(restored);
}

// The setters take a scale only while the face, its expressions at their limits, stays where every value
// computed from it is finite. A text holding a scale beyond is read, as one written before a larger face
// came would be, and reads back; until a scale that fits is set, every call that needs the face fails with
// the host geometry's error instead of answering NaN.
TEST(MienWatchReadBack, ScalesTheFaceCannotTakeAreRefusedAndATextHoldingOneLeavesTheFaceRefused)
{
    const std::string face =
        "every coordinate of the scaled face with its arguments at their limits lies within 1.15e9";
    for (float scale : {0.001f, 1000.0f}) {
        FaceHost host;
        wn_MienWatch* h = host.tracker();
        wn_MienWatch_setDefaultModelMat(h, toC(facePose()));
        wn_MienWatch_setScale(h, scale);
        wn_MienWatch_setCenteredGeoKeyframe(h, 4);
        ASSERT_EQ(wn_MienWatch_addPin(h, 4, {960.0f, 540.0f}, nullptr), 1) << scale;
        EXPECT_EQ(takeLastError(), NO_ERROR) << scale;
        expectFiniteReadOuts(h);
        expectReadsBack(h);
        wn_MienWatch_delete(h);
    }

    FaceHost host;
    wn_MienWatch* h = host.tracker();
    wn_MienWatch_setKeyframe(h, 5, toC(facePose()));
    const std::string written = stateOf(h);
    for (float scale : {1e10f, 1e30f, std::numeric_limits<float>::max()}) {
        wn_MienWatch_setScale(h, scale);
        EXPECT_EQ(takeLastError(), capi_test::precondition("setScale", 557, face)) << scale;
        wn_MienWatch_setScaleWithReposition(h, scale);
        EXPECT_EQ(takeLastError(), capi_test::precondition("setScaleWithReposition", 570, face)) << scale;
        EXPECT_EQ(stateOf(h), written);

        // The tracker's own text with the scale changed: the last token of the processor's text.
        const std::string one = "1.000000000e+00";
        char changed[32];
        std::snprintf(changed, sizeof changed, "%.9e", double(scale));
        ASSERT_EQ(std::string(changed).size(), one.size());
        std::string edited = written;
        const std::size_t at = edited.find(one + "\n");
        ASSERT_NE(at, std::string::npos);
        edited.replace(at, one.size(), changed);
        FaceHost other;
        wn_MienWatch* restored = other.tracker();
        ASSERT_EQ(wn_MienWatch_deserialize(restored, edited.c_str()), 1) << scale;
        EXPECT_EQ(takeLastError(), NO_ERROR);
        EXPECT_EQ(stateOf(restored), edited);
        EXPECT_EQ(wn_MienWatch_appliedArgsModelVerticesAt(restored, 5), nullptr);
        EXPECT_EQ(takeLastError().first, wn_ErrorType_MienWatchGeoInput);
        EXPECT_EQ(wn_MienWatch_trackFrame(restored, 5, 1, nullptr), -1);
        EXPECT_EQ(takeLastError().first, wn_ErrorType_MienWatchGeoInput);
        EXPECT_EQ(stateOf(restored), edited);
        wn_MienWatch_setScale(restored, 1.0f);
        EXPECT_EQ(takeLastError(), NO_ERROR);
        expectFiniteReadOuts(restored);
        wn_MienWatch_delete(restored);
    }
    takeLastError();
    wn_MienWatch_delete(h);
}

} // namespace
