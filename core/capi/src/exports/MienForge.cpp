// The face fitter's exports: each checks the handle, converts the arguments, calls the fitter's
// operation of the same name and converts the answer.
#include "frame/Conversions.h"
#include "frame/Frame.h"
#include "frame/Handles.h"
#include "frame/Paths.h"
#include "frame/StateText.h"
#include "geo/GeoHandles.h"
#include "mienforge/MienForgeHandles.h"
#include "values/ValueHandles.h"

#include "wn/detail/TrackerCheck.h"

#include <opencv2/core.hpp>

using namespace wn::c::detail;

namespace {

// The names of the masks are a list in the fitter; the C family hands them out one at a time.
constexpr wn::detail::checks::Check MASKS_NAMES{"masksNames", 1236, "maskIdx < masksCount"};

// Runs `body` over the handle's fitter inside the export frame.
template <class R, class Body>
R run(wn_MienForge* h, Body&& body) noexcept
{
    // Every export that takes a handle goes through here. handle(h) resolves the host pointer, and
    // the body receives the wn::MienForge held in its builder field, all run inside guarded.
    return guarded<R>([&]() -> R { return body(handle(h).builder); });
}

// convertTo changes only the depth, to 32-bit float, and keeps the channel count. It applies no
// scale, so an 8-bit value of 255 becomes 255.0f, not 1.0f. The new wn_img3f handle receives this
// converted copy.
wn_img3f* newImage(cv::Mat const& texture)
{
    cv::Mat rgb;
    texture.convertTo(rgb, CV_32FC3);
    return newHandle<wn_img3f>(rgb);
}

// Copies the host's colours into glm vectors in the same order. Reserving first means one
// allocation for the whole list.
std::vector<glm::vec3> toColors(wn_vector_wn_vec3 const& colors)
{
    std::vector<glm::vec3> result;
    result.reserve(colors.items.size());
    for (const wn_vec3& c : colors.items)
        result.push_back(convert(c));
    return result;
}

} // namespace

extern "C" {

// Builds the fitter from the camera input alone, with no face-data path argument.
WN_API wn_MienForge* wn_MienForge_new_latest_version_def_path(const wn_TrackerCameraInput* cameraInput) noexcept
{
    return guarded<wn_MienForge*>([&] { return newHandle<wn_MienForge>(cameraInput); });
}

// faceDataPath is passed through pathArgument, under the name faceDataPath, before the fitter is
// built.
WN_API wn_MienForge* wn_MienForge_new_latest_version(const wn_TrackerCameraInput* cameraInput,
                                                     const char* faceDataPath) noexcept
{
    return guarded<wn_MienForge*>(
        [&] { return newHandle<wn_MienForge>(cameraInput, pathArgument(faceDataPath, "faceDataPath")); });
}

// Deletion uses guarded directly, not run, so the pointer goes to deleteHandle rather than being
// resolved to a fitter first.
WN_API void wn_MienForge_delete(wn_MienForge* h) noexcept
{
    guarded<void>([&] { deleteHandle(h); });
}

// Returns the serialized state as a new wn_string handle.
WN_API wn_string* wn_MienForge_serialize(wn_MienForge* h) noexcept
{
    return run<wn_string*>(h, [](wn::MienForge& b) { return newString(b.serialize()); });
}

// Passes the state text and the fitter to answerStateRead and returns its wn_bool answer as is.
WN_API wn_bool wn_MienForge_deserialize(wn_MienForge* h, const char* state) noexcept
{
    return run<wn_bool>(h, [&](wn::MienForge& b) { return answerStateRead(b, state); });
}

// Returns the model with the current arguments applied, as a new wn_Geo. The At variants below ask
// for a given keyframe instead.
WN_API wn_Geo* wn_MienForge_appliedArgsModel(wn_MienForge* h) noexcept
{
    return run<wn_Geo*>(h, [](wn::MienForge& b) { return newHandle<wn_Geo>(b.appliedArgsModel()); });
}

WN_API wn_Geo* wn_MienForge_appliedArgsModelAt(wn_MienForge* h, wn_frame_t keyframe) noexcept
{
    return run<wn_Geo*>(h, [&](wn::MienForge& b) { return newHandle<wn_Geo>(b.appliedArgsModelAt(keyframe)); });
}

// Returns only the vertex positions, as a new wn_vec3 vector, rather than a whole wn_Geo.
WN_API wn_vector_wn_vec3* wn_MienForge_appliedArgsModelVertices(wn_MienForge* h) noexcept
{
    return run<wn_vector_wn_vec3*>(h, [](wn::MienForge& b) { return newVec3Vector(b.appliedArgsModelVertices()); });
}

WN_API wn_vector_wn_vec3* wn_MienForge_appliedArgsModelVerticesAt(wn_MienForge* h, wn_frame_t keyframe) noexcept
{
    return run<wn_vector_wn_vec3*>(
        h, [&](wn::MienForge& b) { return newVec3Vector(b.appliedArgsModelVerticesAt(keyframe)); });
}

// Same shape as the applied-args model, but taken from the fitter's operation with replaced UVs.
WN_API wn_Geo* wn_MienForge_appliedArgsReplacedUvsModel(wn_MienForge* h) noexcept
{
    return run<wn_Geo*>(h, [](wn::MienForge& b) { return newHandle<wn_Geo>(b.appliedArgsReplacedUvsModel()); });
}

WN_API wn_Geo* wn_MienForge_appliedArgsReplacedUvsModelAt(wn_MienForge* h, wn_frame_t keyframe) noexcept
{
    return run<wn_Geo*>(h,
                        [&](wn::MienForge& b) { return newHandle<wn_Geo>(b.appliedArgsReplacedUvsModelAt(keyframe)); });
}

// The fitter's glm matrices come back converted to the C column layout.
WN_API wn_mat4x4 wn_MienForge_projectionMat(wn_MienForge* h, wn_frame_t keyframe) noexcept
{
    return run<wn_mat4x4>(h, [&](wn::MienForge& b) { return convert(b.projectionMat(keyframe)); });
}

WN_API wn_mat4x4 wn_MienForge_modelMat(wn_MienForge* h, wn_frame_t keyframe) noexcept
{
    return run<wn_mat4x4>(h, [&](wn::MienForge& b) { return convert(b.modelMat(keyframe)); });
}

// Converts the host's matrix to glm before the fitter stores it for that keyframe.
WN_API void wn_MienForge_updateModelMat(wn_MienForge* h, wn_frame_t keyframe, wn_mat4x4 model) noexcept
{
    run<void>(h, [&](wn::MienForge& b) { b.updateModelMat(keyframe, convert(model)); });
}

// Calls solveForCurrentPinsThrow, so any exception it raises is left to guarded.
WN_API void wn_MienForge_solveForCurrentPins(wn_MienForge* h, wn_frame_t keyframe) noexcept
{
    run<void>(h, [&](wn::MienForge& b) { b.solveForCurrentPinsThrow(keyframe); });
}

WN_API void wn_MienForge_unmorph(wn_MienForge* h) noexcept
{
    run<void>(h, [](wn::MienForge& b) { b.unmorph(); });
}

WN_API void wn_MienForge_resetToNeutralEmotions(wn_MienForge* h, wn_frame_t keyframe) noexcept
{
    run<void>(h, [&](wn::MienForge& b) { b.resetToNeutralEmotions(keyframe); });
}

// answerFlag turns the fitter's bool into the C wn_bool.
WN_API wn_bool wn_MienForge_useEmotions(wn_MienForge* h) noexcept
{
    return run<wn_bool>(h, [](wn::MienForge& b) { return answerFlag(b.useEmotions()); });
}

WN_API void wn_MienForge_setUseEmotions(wn_MienForge* h, wn_bool use) noexcept
{
    // Any nonzero wn_bool counts as true, as with every flag argument in this file.
    run<void>(h, [&](wn::MienForge& b) { b.setUseEmotions(use != 0); });
}

WN_API float wn_MienForge_shapeRigidity(wn_MienForge* h) noexcept
{
    return run<float>(h, [](wn::MienForge& b) { return b.shapeRigidity(); });
}

WN_API void wn_MienForge_setShapeRigidity(wn_MienForge* h, float rigidity) noexcept
{
    run<void>(h, [&](wn::MienForge& b) { b.setShapeRigidity(rigidity); });
}

WN_API float wn_MienForge_expressionsRigidity(wn_MienForge* h) noexcept
{
    return run<float>(h, [](wn::MienForge& b) { return b.expressionsRigidity(); });
}

WN_API void wn_MienForge_setExpressionsRigidity(wn_MienForge* h, float rigidity) noexcept
{
    run<void>(h, [&](wn::MienForge& b) { b.setExpressionsRigidity(rigidity); });
}

// Counts the pins of one frame. The tracker's pinsCount takes no frame.
WN_API size_t wn_MienForge_pinsCount(wn_MienForge* h, wn_frame_t frame) noexcept
{
    return run<std::size_t>(h, [&](wn::MienForge& b) { return b.pinsCount(frame); });
}

// Returns the pin itself with no success flag. wn_MienWatch_pin instead writes to an out-parameter
// and returns a wn_bool.
WN_API wn_Pin wn_MienForge_pin(wn_MienForge* h, wn_frame_t keyframe, size_t index) noexcept
{
    return run<wn_Pin>(h, [&](wn::MienForge& b) { return convert(b.pin(keyframe, index)); });
}

// Hands the fitter's addPin result and out to answerOptional, whose wn_bool is returned here.
WN_API wn_bool wn_MienForge_addPin(wn_MienForge* h, wn_frame_t keyframe, wn_vec2 imagePoint, wn_Pin* out) noexcept
{
    return run<wn_bool>(h,
                        [&](wn::MienForge& b) { return answerOptional(b.addPin(keyframe, convert(imagePoint)), out); });
}

WN_API void wn_MienForge_movePin(wn_MienForge* h, wn_frame_t keyframe, size_t index, wn_vec2 imagePoint) noexcept
{
    run<void>(h, [&](wn::MienForge& b) { b.movePin(keyframe, index, convert(imagePoint)); });
}

WN_API void wn_MienForge_pinEnable(wn_MienForge* h, wn_frame_t keyframe, size_t index, wn_bool enabled) noexcept
{
    run<void>(h, [&](wn::MienForge& b) { b.pinEnable(keyframe, index, enabled != 0); });
}

WN_API void wn_MienForge_removePin(wn_MienForge* h, wn_frame_t keyframe, size_t index) noexcept
{
    run<void>(h, [&](wn::MienForge& b) { b.removePin(keyframe, index); });
}

WN_API void wn_MienForge_removePins(wn_MienForge* h, wn_frame_t frame) noexcept
{
    run<void>(h, [&](wn::MienForge& b) { b.removePins(frame); });
}

// Copies the projected pins of a keyframe into a new C vector.
WN_API wn_vector_wn_ProjectedPin* wn_MienForge_projectedPins(wn_MienForge* h, wn_frame_t keyframe) noexcept
{
    return run<wn_vector_wn_ProjectedPin*>(
        h, [&](wn::MienForge& b) { return newProjectedPinVector(b.projectedPins(keyframe)); });
}

// Returns the list of keyframes. keyframesCount below asks the fitter for the count without
// building the list.
WN_API wn_vector_wn_frame_t* wn_MienForge_keyframes(wn_MienForge* h) noexcept
{
    return run<wn_vector_wn_frame_t*>(h, [](wn::MienForge& b) { return newFrameVector(b.keyframes()); });
}

WN_API size_t wn_MienForge_keyframesCount(wn_MienForge* h) noexcept
{
    return run<std::size_t>(h, [](wn::MienForge& b) { return b.keyframesCount(); });
}

WN_API void wn_MienForge_setKeyframe(wn_MienForge* h, wn_frame_t frame, wn_mat4x4 model) noexcept
{
    run<void>(h, [&](wn::MienForge& b) { b.setKeyframe(frame, convert(model)); });
}

// setCenteredGeoKeyframe and centerGeo take only the frame; the fitter decides the placement.
WN_API void wn_MienForge_setCenteredGeoKeyframe(wn_MienForge* h, wn_frame_t frame) noexcept
{
    run<void>(h, [&](wn::MienForge& b) { b.setCenteredGeoKeyframe(frame); });
}

WN_API void wn_MienForge_centerGeo(wn_MienForge* h, wn_frame_t keyframe) noexcept
{
    run<void>(h, [&](wn::MienForge& b) { b.centerGeo(keyframe); });
}

WN_API void wn_MienForge_removeKeyframe(wn_MienForge* h, wn_frame_t keyframe) noexcept
{
    run<void>(h, [&](wn::MienForge& b) { b.removeKeyframe(keyframe); });
}

// Fetches the whole list of names just to take its size.
WN_API size_t wn_MienForge_masksNamesCount(wn_MienForge* h) noexcept
{
    return run<std::size_t>(h, [](wn::MienForge& b) { return b.masksNames().size(); });
}

// Each call fetches a fresh copy of the name list, checks index < count against MASKS_NAMES, and
// moves the chosen name out of that copy. With three names, index 3 fails the check and no string
// is made.
WN_API wn_string* wn_MienForge_masksNames(wn_MienForge* h, size_t index) noexcept
{
    return run<wn_string*>(h, [&](wn::MienForge& b) {
        std::vector<std::string> names = b.masksNames();
        wn::detail::checks::require(index < names.size(), MASKS_NAMES);
        return newString(std::move(names[index]));
    });
}

WN_API wn_vector_wn_bool* wn_MienForge_masks(wn_MienForge* h) noexcept
{
    return run<wn_vector_wn_bool*>(h, [](wn::MienForge& b) { return newBoolVector(b.masks()); });
}

// index addresses the same positions as the vector returned by wn_MienForge_masks.
WN_API void wn_MienForge_setMask(wn_MienForge* h, size_t index, wn_bool on) noexcept
{
    run<void>(h, [&](wn::MienForge& b) { b.setMask(index, on != 0); });
}

WN_API wn_bool wn_MienForge_faceTextureAvailable(wn_MienForge* h) noexcept
{
    return run<wn_bool>(h, [](wn::MienForge& b) { return answerFlag(b.faceTextureAvailable()); });
}

// Only the float copy made by newImage reaches the host.
WN_API wn_img3f* wn_MienForge_faceTexture(wn_MienForge* h) noexcept
{
    return run<wn_img3f*>(h, [](wn::MienForge& b) { return newImage(b.faceTexture()); });
}

WN_API wn_string* wn_MienForge_faceTextureHash(wn_MienForge* h) noexcept
{
    return run<wn_string*>(h, [](wn::MienForge& b) { return newString(b.faceTextureHash()); });
}

// This is a static of the fitter, so there is no handle to resolve, and guarded is used without
// run.
WN_API wn_vector_wn_vec3* wn_MienForge_defaultFaceTextureColors(void) noexcept
{
    return guarded<wn_vector_wn_vec3*>([] { return newVec3Vector(wn::MienForge::defaultFaceTextureColors()); });
}

WN_API wn_vector_wn_vec3* wn_MienForge_faceTextureColors(wn_MienForge* h) noexcept
{
    return run<wn_vector_wn_vec3*>(h, [](wn::MienForge& b) { return newVec3Vector(b.faceTextureColors()); });
}

// handle(colors) resolves the host's vector, and toColors copies it into glm values before the
// fitter receives them.
WN_API void wn_MienForge_setFaceTextureColors(wn_MienForge* h, const wn_vector_wn_vec3* colors) noexcept
{
    run<void>(h, [&](wn::MienForge& b) { b.setFaceTextureColors(toColors(handle(colors))); });
}

} // extern "C"
