// Tracker and product state texts through the C interface, as a host project stores them: the first
// byte picks SolidWatch, MienWatch or MienForge. Each tracker lives for the whole run, so the
// properties also say that a text refused or failing with an error leaves the tracker as new,
// whatever it held before, that a read state writes a text that reads back to the same state, and
// that every read-out call of a read state answers finite values or fails with an error.
#include "FuzzSupport.h"

#include "FaceHost.h"
#include "HostScene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct StateCalls {
    std::function<wn_string*()> serialize;
    std::function<wn_bool(const char*)> deserialize;
    const std::string& newState; // the text of the tracker as made
    std::function<void()> readOuts; // checks every read-out of the state read
};

// The frames whose read-outs are checked: the first few of each list, so that a text of many frames
// stays within the time of one input.
constexpr std::size_t FRAMES_CHECKED = 3;

// An answer is checked only when the call did not fail: a failure answers the call's neutral value
// and sets the error kind, which says nothing of the state's values.
bool answered()
{
    return wn_getLastError() == wn_ErrorType_None;
}

void checkFinite(float value)
{
    FUZZ_CHECK(!answered() || std::isfinite(value));
}

void checkFinite(wn_mat4x4 const& m)
{
    if (!answered())
        return;
    for (wn_vec4 const& column : m.cols)
        FUZZ_CHECK(std::isfinite(column.x) && std::isfinite(column.y) && std::isfinite(column.z) &&
                   std::isfinite(column.w));
}

// Takes the vector over.
void checkFinite(wn_vector_wn_vec3* vertices)
{
    if (!answered() || vertices == nullptr) {
        wn_vector_wn_vec3_delete(vertices);
        return;
    }
    for (std::size_t i = 0; i < wn_vector_wn_vec3_size(vertices); ++i) {
        wn_vec3 const& v = wn_vector_wn_vec3_dataArray(vertices)[i];
        FUZZ_CHECK(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
    wn_vector_wn_vec3_delete(vertices);
}

// Takes the vector over.
void checkFinite(wn_vector_wn_ProjectedPin* pins)
{
    if (!answered() || pins == nullptr) {
        wn_vector_wn_ProjectedPin_delete(pins);
        return;
    }
    for (std::size_t i = 0; i < wn_vector_wn_ProjectedPin_size(pins); ++i) {
        wn_ProjectedPin const& pin = wn_vector_wn_ProjectedPin_dataArray(pins)[i];
        FUZZ_CHECK(std::isfinite(pin.imgPos.x) && std::isfinite(pin.imgPos.y) && std::isfinite(pin.projectedPos.x) &&
                   std::isfinite(pin.projectedPos.y));
    }
    wn_vector_wn_ProjectedPin_delete(pins);
}

// The first FRAMES_CHECKED frames of each list (taken over), keyframes then tracked frames.
std::vector<wn_frame_t> framesOf(std::initializer_list<wn_vector_wn_frame_t*> lists)
{
    std::vector<wn_frame_t> frames;
    for (wn_vector_wn_frame_t* list : lists) {
        if (list != nullptr) {
            const std::size_t count = std::min(wn_vector_wn_frame_t_size(list), FRAMES_CHECKED);
            frames.insert(frames.end(), wn_vector_wn_frame_t_dataArray(list),
                          wn_vector_wn_frame_t_dataArray(list) + count);
        }
        wn_vector_wn_frame_t_delete(list);
    }
    wn_getLastError();
    return frames;
}

void checkReadOuts(wn_SolidWatch* h)
{
    checkFinite(wn_SolidWatch_getScale(h));
    checkFinite(wn_SolidWatch_getSmoothingDepthCoeff(h));
    checkFinite(wn_SolidWatch_getSmoothingXYTranslationsCoeff(h));
    checkFinite(wn_SolidWatch_getSmoothingRotationsCoeff(h));
    checkFinite(wn_SolidWatch_getSmoothingFocalLengthCoeff(h));
    checkFinite(wn_SolidWatch_geoVertices(h));
    for (wn_frame_t frame : framesOf({wn_SolidWatch_keyframes(h), wn_SolidWatch_trackframes(h)})) {
        checkFinite(wn_SolidWatch_modelMat(h, frame));
        checkFinite(wn_SolidWatch_projectionMat(h, frame));
        checkFinite(wn_SolidWatch_getFocalLength(h, frame));
        checkFinite(wn_SolidWatch_projectedPins(h, frame));
    }
}

void checkReadOuts(wn_MienWatch* h)
{
    checkFinite(wn_MienWatch_getScale(h));
    checkFinite(wn_MienWatch_getSmoothingDepthCoeff(h));
    checkFinite(wn_MienWatch_getSmoothingXYTranslationsCoeff(h));
    checkFinite(wn_MienWatch_getSmoothingRotationsCoeff(h));
    checkFinite(wn_MienWatch_getSmoothingFocalLengthCoeff(h));
    checkFinite(wn_MienWatch_rigidity(h));
    for (wn_frame_t frame : framesOf({wn_MienWatch_keyframes(h), wn_MienWatch_trackframes(h)})) {
        checkFinite(wn_MienWatch_modelMat(h, frame));
        checkFinite(wn_MienWatch_projectionMat(h, frame));
        checkFinite(wn_MienWatch_getFocalLength(h, frame));
        checkFinite(wn_MienWatch_appliedArgsModelVerticesAt(h, frame));
        checkFinite(wn_MienWatch_projectedPins(h, frame));
    }
}

void checkReadOuts(wn_MienForge* h)
{
    checkFinite(wn_MienForge_shapeRigidity(h));
    checkFinite(wn_MienForge_expressionsRigidity(h));
    checkFinite(wn_MienForge_appliedArgsModelVertices(h));
    for (wn_frame_t frame : framesOf({wn_MienForge_keyframes(h)})) {
        checkFinite(wn_MienForge_modelMat(h, frame));
        checkFinite(wn_MienForge_projectionMat(h, frame));
        checkFinite(wn_MienForge_appliedArgsModelVerticesAt(h, frame));
        checkFinite(wn_MienForge_projectedPins(h, frame));
    }
}

std::string take(wn_string* text)
{
    FUZZ_CHECK(text != nullptr);
    std::string result = wn_string_c_str(text);
    wn_string_delete(text);
    return result;
}

void check(const StateCalls& calls, const std::string& input)
{
    // 0 is a refused text, -1 an error the caller is told of (a face model that is not installed):
    // either way nothing half-read stays behind.
    if (calls.deserialize(input.c_str()) != 1) {
        FUZZ_CHECK(take(calls.serialize()) == calls.newState);
        return;
    }
    const std::string written = take(calls.serialize());
    FUZZ_CHECK(calls.deserialize(written.c_str()) == 1);
    FUZZ_CHECK(take(calls.serialize()) == written);
    wn_getLastError();
    calls.readOuts();
    // The read-outs change nothing of the state.
    FUZZ_CHECK(take(calls.serialize()) == written);
}

struct Trackers {
    capi_test::HostScene scene;
    capi_test::FaceHost face;
    capi_test::FaceCamera forgeCamera;
    wn_SolidWatch* solid = scene.tracker();
    wn_MienWatch* mien = face.tracker();
    wn_MienForge* forge = nullptr;
    std::string newSolid;
    std::string newMien;
    std::string newForge;

    Trackers()
    {
        const wn_TrackerCameraInput camera = forgeCamera.input();
        forge = wn_MienForge_new_latest_version(&camera, capi_test::faceData().folder.c_str());
        FUZZ_CHECK(solid && mien && forge);
        newSolid = take(wn_SolidWatch_serialize(solid));
        newMien = take(wn_MienWatch_serialize(mien));
        newForge = take(wn_MienForge_serialize(forge));
    }
    ~Trackers()
    {
        wn_MienForge_delete(forge);
        wn_MienWatch_delete(mien);
        wn_SolidWatch_delete(solid);
    }
    // The hosts record every call; a long run must not grow them.
    void forgetCalls()
    {
        forgeCamera.data.clear();
        forgeCamera.threads.clear();
        face.camera.data.clear();
        face.camera.threads.clear();
    }
};

Trackers& trackers()
{
    static Trackers instance;
    return instance;
}

} // namespace

// The trackers load their models before the first input, whose time limit is not theirs.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    trackers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Trackers& t = trackers();
    const std::string text = fuzz::textOf(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        check({[&] { return wn_SolidWatch_serialize(t.solid); },
               [&](const char* s) { return wn_SolidWatch_deserialize(t.solid, s); }, t.newSolid,
               [&] { checkReadOuts(t.solid); }},
              text);
        break;
    case 1:
        check({[&] { return wn_MienWatch_serialize(t.mien); },
               [&](const char* s) { return wn_MienWatch_deserialize(t.mien, s); }, t.newMien,
               [&] { checkReadOuts(t.mien); }},
              text);
        break;
    default:
        check({[&] { return wn_MienForge_serialize(t.forge); },
               [&](const char* s) { return wn_MienForge_deserialize(t.forge, s); }, t.newForge,
               [&] { checkReadOuts(t.forge); }},
              text);
        break;
    }
    t.forgetCalls();
    return 0;
}
