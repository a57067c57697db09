// The face tracker's exports: creation over the host's structs and a face-data folder, the face-only
// operations, and the operations it shares with the rigid tracker, forwarded to their one
// implementation.
#include "frame/Conversions.h"
#include "frame/Frame.h"
#include "frame/Paths.h"
#include "geo/GeoHandles.h"
#include "inputs/InputAdapters.h"
#include "inputs/ResultsStorage.h"
#include "mienwatch/MienWatchHandles.h"
#include "trackers/SolidWatchHandles.h"
#include "trackers/TrackerFamily.h"
#include "values/ValueHandles.h"

using namespace wn::c::detail;

namespace {

using Family = TrackerFamily<wn_MienWatch>;

// Both constructors end here. It takes the four input structs, faceDataPath after it passes
// through pathArgument under its own name, and the results storage, which is moved into the new
// handle.
wn_MienWatch* newTracker(TrackerInputs::Structs const& structs, char const* faceDataPath,
                         std::shared_ptr<wn::SolidWatchResultsStorageI> storage)
{
    return newHandle<wn_MienWatch>(structs, pathArgument(faceDataPath, "faceDataPath"), std::move(storage));
}

} // namespace

extern "C" {

// Groups the four input pointers into TrackerInputs::Structs in the order geo, camera, image,
// mask. The host's storage goes through wrapOrNull under the name resultsStorage.
WN_API wn_MienWatch* wn_MienWatch_new(const wn_GeoInput* geoInput, const wn_TrackerCameraInput* cameraInput,
                                      const wn_ImageInput* imageInput, const wn_Mask2DInput* maskInput,
                                      const char* faceDataPath,
                                      const wn_SolidWatchResultsStorage* resultsStorage) noexcept
{
    return guarded<wn_MienWatch*>([&] {
        return newTracker({geoInput, cameraInput, imageInput, maskInput}, faceDataPath,
                          wrapOrNull(resultsStorage, "resultsStorage"));
    });
}

// Same as wn_MienWatch_new, except the storage comes from the wn_SolidWatchCopiedStorage handle.
// Its storage field is copied, not moved, so that handle still holds it after the tracker is
// built.
WN_API wn_MienWatch* wn_MienWatch_newWithCopiedStorage(const wn_GeoInput* geoInput,
                                                       const wn_TrackerCameraInput* cameraInput,
                                                       const wn_ImageInput* imageInput, const wn_Mask2DInput* maskInput,
                                                       const char* faceDataPath,
                                                       wn_SolidWatchCopiedStorage* copiedStorage) noexcept
{
    return guarded<wn_MienWatch*>([&] {
        return newTracker({geoInput, cameraInput, imageInput, maskInput}, faceDataPath, handle(copiedStorage).storage);
    });
}

// Deletes through the family's destroy, where the fitter's delete calls deleteHandle itself.
WN_API void wn_MienWatch_delete(wn_MienWatch* h) noexcept
{
    Family::destroy(h);
}

// From here to the face-args smoothing pair are the face-only operations. Each passes a lambda to
// Family::run, which hands it the wn::MienWatch behind h.
WN_API void wn_MienWatch_unmorph(wn_MienWatch* h) noexcept
{
    Family::run<void>(h, [](wn::MienWatch& t) { t.unmorph(); });
}

// unmorph acts on the whole tracker; this variant names one keyframe.
WN_API void wn_MienWatch_unmorphAt(wn_MienWatch* h, wn_frame_t keyframe) noexcept
{
    Family::run<void>(h, [&](wn::MienWatch& t) { t.unmorphAt(keyframe); });
}

// Takes a frame, where unmorphAt takes a keyframe, and returns the result as a new wn_Geo handle.
WN_API wn_Geo* wn_MienWatch_appliedArgsModelGeoAt(wn_MienWatch* h, wn_frame_t frame) noexcept
{
    return Family::run<wn_Geo*>(h, [&](wn::MienWatch& t) { return newHandle<wn_Geo>(t.appliedArgsModelGeoAt(frame)); });
}

WN_API wn_vector_wn_vec3* wn_MienWatch_appliedArgsModelVerticesAt(wn_MienWatch* h, wn_frame_t frame) noexcept
{
    return Family::run<wn_vector_wn_vec3*>(
        h, [&](wn::MienWatch& t) { return newVec3Vector(t.appliedArgsModelVerticesAt(frame)); });
}

// Wraps the result of scaledInputGeo in a new wn_Geo handle.
WN_API wn_Geo* wn_MienWatch_scaledInputGeo(wn_MienWatch* h) noexcept
{
    return Family::run<wn_Geo*>(h, [](wn::MienWatch& t) { return newHandle<wn_Geo>(t.scaledInputGeo()); });
}

WN_API void wn_MienWatch_setCenteredGeoKeyframe(wn_MienWatch* h, wn_frame_t frame) noexcept
{
    Family::run<void>(h, [&](wn::MienWatch& t) { t.setCenteredGeoKeyframe(frame); });
}

// Each lock has its own getter and setter. Each setter treats any nonzero wn_bool as true.
WN_API wn_bool wn_MienWatch_blinkingLocked(wn_MienWatch* h) noexcept
{
    return Family::run<wn_bool>(h, [](wn::MienWatch& t) { return answerFlag(t.blinkingLocked()); });
}

WN_API void wn_MienWatch_setBlinkingLocked(wn_MienWatch* h, wn_bool on) noexcept
{
    Family::run<void>(h, [&](wn::MienWatch& t) { t.setBlinkingLocked(on != 0); });
}

WN_API wn_bool wn_MienWatch_neckMovementLocked(wn_MienWatch* h) noexcept
{
    return Family::run<wn_bool>(h, [](wn::MienWatch& t) { return answerFlag(t.neckMovementLocked()); });
}

WN_API void wn_MienWatch_setNeckMovementLocked(wn_MienWatch* h, wn_bool on) noexcept
{
    Family::run<void>(h, [&](wn::MienWatch& t) { t.setNeckMovementLocked(on != 0); });
}

// Three rigidity values are kept apart: the general one, blinking and neck movement, each with its
// own getter and setter.
WN_API float wn_MienWatch_rigidity(wn_MienWatch* h) noexcept
{
    return Family::run<float>(h, [](wn::MienWatch& t) { return t.rigidity(); });
}

WN_API void wn_MienWatch_setRigidity(wn_MienWatch* h, float rigidity) noexcept
{
    Family::run<void>(h, [&](wn::MienWatch& t) { t.setRigidity(rigidity); });
}

WN_API float wn_MienWatch_blinkingRigidity(wn_MienWatch* h) noexcept
{
    return Family::run<float>(h, [](wn::MienWatch& t) { return t.blinkingRigidity(); });
}

WN_API void wn_MienWatch_setBlinkingRigidity(wn_MienWatch* h, float rigidity) noexcept
{
    Family::run<void>(h, [&](wn::MienWatch& t) { t.setBlinkingRigidity(rigidity); });
}

WN_API float wn_MienWatch_neckMovementRigidity(wn_MienWatch* h) noexcept
{
    return Family::run<float>(h, [](wn::MienWatch& t) { return t.neckMovementRigidity(); });
}

WN_API void wn_MienWatch_setNeckMovementRigidity(wn_MienWatch* h, float rigidity) noexcept
{
    Family::run<void>(h, [&](wn::MienWatch& t) { t.setNeckMovementRigidity(rigidity); });
}

// Constants: no frame.
WN_API float wn_MienWatch_minRigidity(void) noexcept
{
    return wn::MienWatch::minRigidity();
}

WN_API float wn_MienWatch_maxRigidity(void) noexcept
{
    return wn::MienWatch::maxRigidity();
}

WN_API float wn_MienWatch_defaultRigidity(void) noexcept
{
    return wn::MienWatch::defaultRigidity();
}

// Face-args smoothing is the only smoothing coefficient with a face-only pair. Depth, XY
// translations, rotations and focal length go through the family near the end of the file.
WN_API void wn_MienWatch_setSmoothingFaceArgsCoeff(wn_MienWatch* h, float value) noexcept
{
    Family::run<void>(h, [&](wn::MienWatch& t) { t.setSmoothingFaceArgsCoeff(value); });
}

WN_API float wn_MienWatch_getSmoothingFaceArgsCoeff(wn_MienWatch* h) noexcept
{
    return Family::run<float>(h, [](wn::MienWatch& t) { return t.getSmoothingFaceArgsCoeff(); });
}

// From here on, each export passes its C arguments unchanged to the TrackerFamily member of the
// same name. Conversions and flag handling for these operations therefore live in the family.
WN_API wn_string* wn_MienWatch_serialize(wn_MienWatch* h) noexcept
{
    return Family::serialize(h);
}

// Hands the state over as the host's C string, without copying it here.
WN_API wn_bool wn_MienWatch_deserialize(wn_MienWatch* h, const char* state) noexcept
{
    return Family::deserialize(h, state);
}

WN_API wn_mat4x4 wn_MienWatch_projectionMat(wn_MienWatch* h, wn_frame_t frame) noexcept
{
    return Family::projectionMat(h, frame);
}

WN_API wn_mat4x4 wn_MienWatch_modelMat(wn_MienWatch* h, wn_frame_t frame) noexcept
{
    return Family::modelMat(h, frame);
}

// Takes no frame, while updateModelMat below names a keyframe.
WN_API void wn_MienWatch_setDefaultModelMat(wn_MienWatch* h, wn_mat4x4 model) noexcept
{
    Family::setDefaultModelMat(h, model);
}

WN_API void wn_MienWatch_updateModelMat(wn_MienWatch* h, wn_frame_t keyframe, wn_mat4x4 model) noexcept
{
    Family::updateModelMat(h, keyframe, model);
}

// Takes no frame here, whereas the fitter's pinsCount counts the pins of one frame.
WN_API size_t wn_MienWatch_pinsCount(wn_MienWatch* h) noexcept
{
    return Family::pinsCount(h);
}

// Writes the pin to out and returns a wn_bool, where the fitter returns the pin itself.
WN_API wn_bool wn_MienWatch_pin(wn_MienWatch* h, wn_frame_t frame, size_t index, wn_Pin* out) noexcept
{
    return Family::pin(h, frame, index, out);
}

// Uses the same out-parameter and wn_bool result as wn_MienWatch_pin.
WN_API wn_bool wn_MienWatch_addPin(wn_MienWatch* h, wn_frame_t frame, wn_vec2 imagePoint, wn_Pin* out) noexcept
{
    return Family::addPin(h, frame, imagePoint, out);
}

WN_API void wn_MienWatch_movePin(wn_MienWatch* h, wn_frame_t keyframe, size_t index, wn_vec2 imagePoint) noexcept
{
    Family::movePin(h, keyframe, index, imagePoint);
}

WN_API void wn_MienWatch_pinEnable(wn_MienWatch* h, wn_frame_t keyframe, size_t index, wn_bool enabled) noexcept
{
    Family::pinEnable(h, keyframe, index, enabled);
}

// togglePinsAll takes only the keyframe. togglePinsSelected below also takes the indices, as a
// wn_vector_size_t handle.
WN_API void wn_MienWatch_togglePinsAll(wn_MienWatch* h, wn_frame_t keyframe) noexcept
{
    Family::togglePinsAll(h, keyframe);
}

WN_API void wn_MienWatch_togglePinsSelected(wn_MienWatch* h, wn_frame_t keyframe,
                                            const wn_vector_size_t* indices) noexcept
{
    Family::togglePinsSelected(h, keyframe, indices);
}

// removePin and removePins take no frame, unlike their fitter counterparts, which take one.
WN_API void wn_MienWatch_removePin(wn_MienWatch* h, size_t index) noexcept
{
    Family::removePin(h, index);
}

WN_API void wn_MienWatch_removePins(wn_MienWatch* h) noexcept
{
    Family::removePins(h);
}

// fixatePins and springPinsBack both act on one keyframe.
WN_API void wn_MienWatch_fixatePins(wn_MienWatch* h, wn_frame_t keyframe) noexcept
{
    Family::fixatePins(h, keyframe);
}

WN_API void wn_MienWatch_springPinsBack(wn_MienWatch* h, wn_frame_t keyframe) noexcept
{
    Family::springPinsBack(h, keyframe);
}

WN_API wn_vector_wn_ProjectedPin* wn_MienWatch_projectedPins(wn_MienWatch* h, wn_frame_t frame) noexcept
{
    return Family::projectedPins(h, frame);
}

// Takes an image point and writes a wn_SurfacePoint to out, returning a wn_bool. The three exports
// after it take such a surface point back.
WN_API wn_bool wn_MienWatch_getSurfacePoint(wn_MienWatch* h, wn_frame_t frame, wn_vec2 imagePoint,
                                            wn_SurfacePoint* out) noexcept
{
    return Family::getSurfacePoint(h, frame, imagePoint, out);
}

// The surface point comes in as a pointer and a wn_vec3 goes out. The two variants after it write
// a wn_mat4x4 instead.
WN_API wn_bool wn_MienWatch_getPointFromSurface(wn_MienWatch* h, wn_frame_t frame, const wn_SurfacePoint* point,
                                                wn_vec3* out) noexcept
{
    return Family::getPointFromSurface(h, frame, point, out);
}

WN_API wn_bool wn_MienWatch_getModelOrientedPointFromSurface(wn_MienWatch* h, wn_frame_t frame,
                                                             const wn_SurfacePoint* point, wn_mat4x4* out) noexcept
{
    return Family::getModelOrientedPointFromSurface(h, frame, point, out);
}

WN_API wn_bool wn_MienWatch_getNormalBaseOrientedPointFromSurface(wn_MienWatch* h, wn_frame_t frame,
                                                                  const wn_SurfacePoint* point, wn_mat4x4* out) noexcept
{
    return Family::getNormalBaseOrientedPointFromSurface(h, frame, point, out);
}

WN_API wn_vector_wn_frame_t* wn_MienWatch_keyframes(wn_MienWatch* h) noexcept
{
    return Family::keyframes(h);
}

WN_API size_t wn_MienWatch_keyframesCount(wn_MienWatch* h) noexcept
{
    return Family::keyframesCount(h);
}

// trackframes returns a frame list in the same vector type as keyframes.
WN_API wn_vector_wn_frame_t* wn_MienWatch_trackframes(wn_MienWatch* h) noexcept
{
    return Family::trackframes(h);
}

// Answers for one frame without building the keyframe list.
WN_API wn_bool wn_MienWatch_isKeyAt(wn_MienWatch* h, wn_frame_t frame) noexcept
{
    return Family::isKeyAt(h, frame);
}

WN_API void wn_MienWatch_removeKeyframe(wn_MienWatch* h, wn_frame_t keyframe) noexcept
{
    Family::removeKeyframe(h, keyframe);
}

// removeTrackBetweenKeyframes takes one frame. removeTrackInDirection also takes forward, a
// wn_bool passed on as is.
WN_API void wn_MienWatch_removeTrackBetweenKeyframes(wn_MienWatch* h, wn_frame_t frame) noexcept
{
    Family::removeTrackBetweenKeyframes(h, frame);
}

WN_API void wn_MienWatch_removeTrackInDirection(wn_MienWatch* h, wn_frame_t frame, wn_bool forward) noexcept
{
    Family::removeTrackInDirection(h, frame, forward);
}

WN_API void wn_MienWatch_removeAllTrackDataAndKeyframes(wn_MienWatch* h) noexcept
{
    Family::removeAllTrackDataAndKeyframes(h);
}

WN_API void wn_MienWatch_setKeyframe(wn_MienWatch* h, wn_frame_t frame, wn_mat4x4 model) noexcept
{
    Family::setKeyframe(h, frame, model);
}

// Like setKeyframe, with an extra focal length passed with the model.
WN_API void wn_MienWatch_setKeyframeWithFocalLength(wn_MienWatch* h, wn_frame_t frame, wn_mat4x4 model,
                                                    float focalLength) noexcept
{
    Family::setKeyframeWithFocalLength(h, frame, model, focalLength);
}

WN_API void wn_MienWatch_centerGeo(wn_MienWatch* h, wn_frame_t keyframe) noexcept
{
    Family::centerGeo(h, keyframe);
}

// getScale and setScale form a pair. setScaleWithReposition is a separate export with the same
// float argument.
WN_API float wn_MienWatch_getScale(wn_MienWatch* h) noexcept
{
    return Family::getScale(h);
}

WN_API void wn_MienWatch_setScale(wn_MienWatch* h, float scale) noexcept
{
    Family::setScale(h, scale);
}

WN_API void wn_MienWatch_setScaleWithReposition(wn_MienWatch* h, float scale) noexcept
{
    Family::setScaleWithReposition(h, scale);
}

// Passes the wn_SolidWatchFocalLengthMode enum through unchanged in both directions.
WN_API wn_SolidWatchFocalLengthMode wn_MienWatch_getFocalLengthMode(wn_MienWatch* h) noexcept
{
    return Family::getFocalLengthMode(h);
}

WN_API void wn_MienWatch_setFocalLengthMode(wn_MienWatch* h, wn_SolidWatchFocalLengthMode mode) noexcept
{
    Family::setFocalLengthMode(h, mode);
}

// Static, default zoom and per-keyframe zoom focal lengths each have their own setter.
// getFocalLength reads the value for one frame.
WN_API void wn_MienWatch_setStaticFocalLength(wn_MienWatch* h, float focalLength) noexcept
{
    Family::setStaticFocalLength(h, focalLength);
}

WN_API void wn_MienWatch_setDefaultZoomFocalLength(wn_MienWatch* h, float focalLength) noexcept
{
    Family::setDefaultZoomFocalLength(h, focalLength);
}

WN_API void wn_MienWatch_setZoomFocalLength(wn_MienWatch* h, wn_frame_t keyframe, float focalLength) noexcept
{
    Family::setZoomFocalLength(h, keyframe, focalLength);
}

WN_API float wn_MienWatch_getFocalLength(wn_MienWatch* h, wn_frame_t frame) noexcept
{
    return Family::getFocalLength(h, frame);
}

WN_API void wn_MienWatch_setTrackWithFocalLengthEstimation(wn_MienWatch* h, wn_bool on) noexcept
{
    Family::setTrackWithFocalLengthEstimation(h, on);
}

WN_API wn_bool wn_MienWatch_getTrackWithFocalLengthEstimation(wn_MienWatch* h) noexcept
{
    return Family::getTrackWithFocalLengthEstimation(h);
}

// Passes both focal lengths on, with includeFrame as a wn_bool next to the frame it refers to.
WN_API void wn_MienWatch_recalculateModelForNewFocalLength(wn_MienWatch* h, float oldFocalLength, float newFocalLength,
                                                           wn_bool includeFrame, wn_frame_t frame) noexcept
{
    Family::recalculateModelForNewFocalLength(h, oldFocalLength, newFocalLength, includeFrame, frame);
}

// Auto near and far has a setter and a getter, both forwarded unchanged.
WN_API void wn_MienWatch_setAutoNearAndFar(wn_MienWatch* h, wn_bool on) noexcept
{
    Family::setAutoNearAndFar(h, on);
}

WN_API wn_bool wn_MienWatch_getAutoNearAndFar(wn_MienWatch* h) noexcept
{
    return Family::getAutoNearAndFar(h);
}

// estimateFocalLength is an extra wn_bool here; the fitter's solveForCurrentPins takes only the
// keyframe.
WN_API void wn_MienWatch_solveForCurrentPins(wn_MienWatch* h, wn_frame_t keyframe, wn_bool estimateFocalLength) noexcept
{
    Family::solveForCurrentPins(h, keyframe, estimateFocalLength);
}

// Answers with a wn_bool. trackAsync below takes the same arguments and returns a
// wn_TrackerComputation handle instead.
WN_API wn_bool wn_MienWatch_trackFrame(wn_MienWatch* h, wn_frame_t frame, wn_bool forward,
                                       const char* analysisPath) noexcept
{
    return Family::trackFrame(h, frame, forward, analysisPath);
}

WN_API wn_TrackerComputation* wn_MienWatch_trackAsync(wn_MienWatch* h, wn_frame_t frame, wn_bool forward,
                                                      const char* analysisPath) noexcept
{
    return Family::trackAsync(h, frame, forward, analysisPath);
}

// refineAsync takes a frame and refineAllAsync does not. Both take analysisPath and return a
// wn_RefineComputation handle.
WN_API wn_RefineComputation* wn_MienWatch_refineAsync(wn_MienWatch* h, wn_frame_t frame,
                                                      const char* analysisPath) noexcept
{
    return Family::refineAsync(h, frame, analysisPath);
}

WN_API wn_RefineComputation* wn_MienWatch_refineAllAsync(wn_MienWatch* h, const char* analysisPath) noexcept
{
    return Family::refineAllAsync(h, analysisPath);
}

// Ignored faces travel as wn_hash_set_size_t handles. The getter returns one, the count is a
// separate export, and set, add and remove each take a set from the host.
WN_API wn_hash_set_size_t* wn_MienWatch_ignoredFaces(wn_MienWatch* h) noexcept
{
    return Family::ignoredFaces(h);
}

WN_API size_t wn_MienWatch_ignoredFacesCount(wn_MienWatch* h) noexcept
{
    return Family::ignoredFacesCount(h);
}

WN_API void wn_MienWatch_setIgnoredFaces(wn_MienWatch* h, const wn_hash_set_size_t* faces) noexcept
{
    Family::setIgnoredFaces(h, faces);
}

WN_API void wn_MienWatch_addIgnoredFaces(wn_MienWatch* h, const wn_hash_set_size_t* faces) noexcept
{
    Family::addIgnoredFaces(h, faces);
}

WN_API void wn_MienWatch_removeFacesFromIgnored(wn_MienWatch* h, const wn_hash_set_size_t* faces) noexcept
{
    Family::removeFacesFromIgnored(h, faces);
}

// clearSurfaceMask takes only the handle. Ignoring the surface mask is a separate getter and
// setter pair.
WN_API void wn_MienWatch_clearSurfaceMask(wn_MienWatch* h) noexcept
{
    Family::clearSurfaceMask(h);
}

WN_API wn_bool wn_MienWatch_ignoreSurfaceMask(wn_MienWatch* h) noexcept
{
    return Family::ignoreSurfaceMask(h);
}

WN_API void wn_MienWatch_setIgnoreSurfaceMask(wn_MienWatch* h, wn_bool on) noexcept
{
    Family::setIgnoreSurfaceMask(h, on);
}

// Four smoothing coefficients follow, each with a setter and a getter: depth, XY translations,
// rotations and focal length.
WN_API void wn_MienWatch_setSmoothingDepthCoeff(wn_MienWatch* h, float value) noexcept
{
    Family::setSmoothingDepthCoeff(h, value);
}

WN_API float wn_MienWatch_getSmoothingDepthCoeff(wn_MienWatch* h) noexcept
{
    return Family::getSmoothingDepthCoeff(h);
}

WN_API void wn_MienWatch_setSmoothingXYTranslationsCoeff(wn_MienWatch* h, float value) noexcept
{
    Family::setSmoothingXYTranslationsCoeff(h, value);
}

WN_API float wn_MienWatch_getSmoothingXYTranslationsCoeff(wn_MienWatch* h) noexcept
{
    return Family::getSmoothingXYTranslationsCoeff(h);
}

WN_API void wn_MienWatch_setSmoothingRotationsCoeff(wn_MienWatch* h, float value) noexcept
{
    Family::setSmoothingRotationsCoeff(h, value);
}

WN_API float wn_MienWatch_getSmoothingRotationsCoeff(wn_MienWatch* h) noexcept
{
    return Family::getSmoothingRotationsCoeff(h);
}

WN_API void wn_MienWatch_setSmoothingFocalLengthCoeff(wn_MienWatch* h, float value) noexcept
{
    Family::setSmoothingFocalLengthCoeff(h, value);
}

WN_API float wn_MienWatch_getSmoothingFocalLengthCoeff(wn_MienWatch* h) noexcept
{
    return Family::getSmoothingFocalLengthCoeff(h);
}
} // extern "C"
