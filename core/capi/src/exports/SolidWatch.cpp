// The rigid tracker's exports: creation over the host's structs, the copied results store, and the
// operations it shares with the face tracker, forwarded to their one implementation.
#include "frame/Conversions.h"
#include "frame/Frame.h"
#include "geo/GeoHandles.h"
#include "inputs/InputAdapters.h"
#include "inputs/ResultsStorage.h"
#include "trackers/SolidWatchHandles.h"
#include "trackers/TrackerFamily.h"
#include "values/ValueHandles.h"

#include "wn/detail/SolidWatchDefaultStorage.h"

using namespace wn::c::detail;

namespace {

using Family = TrackerFamily<wn_SolidWatch>;

// Bundles the four host input pointers as they are, in the order geo, camera, image and mask. No
// input is checked here.
TrackerInputs::Structs inputStructs(const wn_GeoInput* geoInput, const wn_TrackerCameraInput* cameraInput,
                                    const wn_ImageInput* imageInput, const wn_Mask2DInput* maskInput)
{
    return {geoInput, cameraInput, imageInput, maskInput};
}

} // namespace

extern "C" {

WN_API wn_SolidWatch* wn_SolidWatch_new(const wn_GeoInput* geoInput, const wn_TrackerCameraInput* cameraInput,
                                        const wn_ImageInput* imageInput, const wn_Mask2DInput* maskInput,
                                        const wn_SolidWatchResultsStorage* resultsStorage,
                                        const wn_CacheInput* detectionCache, const wn_CacheInput* edgeCache) noexcept
{
    // The results storage and both caches go through OrNull helpers. Each helper gets the argument
    // name to use in its report.
    return guarded<wn_SolidWatch*>([&] {
        auto storage = wrapOrNull(resultsStorage, "resultsStorage");
        auto detection = cacheOrNull(detectionCache, "detectionCache");
        auto edges = cacheOrNull(edgeCache, "edgeCache");
        // The storage and both caches are built before newHandle, so a throw from any helper comes
        // before a tracker exists.
        return newHandle<wn_SolidWatch>(inputStructs(geoInput, cameraInput, imageInput, maskInput), std::move(storage),
                                        std::move(detection), std::move(edges));
    });
}

WN_API wn_SolidWatch*
wn_SolidWatch_newWithCopiedStorage(const wn_GeoInput* geoInput, const wn_TrackerCameraInput* cameraInput,
                                   const wn_ImageInput* imageInput, const wn_Mask2DInput* maskInput,
                                   wn_SolidWatchCopiedStorage* copiedStorage, const wn_CacheInput* detectionCache,
                                   const wn_CacheInput* edgeCache) noexcept
{
    return guarded<wn_SolidWatch*>([&] {
        // auto takes a copy of the copied-storage handle's storage member. The copy is then moved
        // into the tracker, while the member itself stays in the wn_SolidWatchCopiedStorage
        // handle.
        auto storage = handle(copiedStorage).storage;
        auto detection = cacheOrNull(detectionCache, "detectionCache");
        auto edges = cacheOrNull(edgeCache, "edgeCache");
        return newHandle<wn_SolidWatch>(inputStructs(geoInput, cameraInput, imageInput, maskInput), std::move(storage),
                                        std::move(detection), std::move(edges));
    });
}

WN_API void wn_SolidWatch_delete(wn_SolidWatch* h) noexcept
{
    // Destruction goes through the family's destroy rather than deleteHandle directly.
    Family::destroy(h);
}

// The host's store is read through an adapter that lives for this call only.
WN_API wn_SolidWatchCopiedStorage*
wn_copyToSolidWatchDefaultStorage(const wn_SolidWatchResultsStorage* storage) noexcept
{
    return guarded<wn_SolidWatchCopiedStorage*>([&] {
        // nonNull makes storage required here, whereas wn_SolidWatch_new passes resultsStorage to
        // wrapOrNull without that check.
        const auto hostStorage = wrapOrNull(nonNull(storage, "storage"), "storage");
        // The core copies from the adapter into its default storage before the adapter goes out of
        // scope at the end of the lambda.
        return newHandle<wn_SolidWatchCopiedStorage>(wn::copyToSolidWatchDefaultStorage(*hostStorage));
    });
}

WN_API void wn_SolidWatchCopiedStorage_delete(wn_SolidWatchCopiedStorage* storage) noexcept
{
    guarded<void>([&] { deleteHandle(storage); });
}

WN_API wn_bool wn_SolidWatch_hasTrackframes(wn_SolidWatch* h) noexcept
{
    // answerFlag turns the tracker's bool into a wn_bool.
    return Family::run<wn_bool>(h, [](wn::SolidWatch& t) { return answerFlag(t.hasTrackframes()); });
}

WN_API wn_frameRange wn_SolidWatch_trackframesRange(wn_SolidWatch* h) noexcept
{
    return Family::run<wn_frameRange>(h, [](wn::SolidWatch& t) {
        // The core's pair is unpacked into first and last and copied field by field into the C
        // struct.
        const auto [first, last] = t.trackframesRange();
        return wn_frameRange{first, last};
    });
}

WN_API wn_Geo* wn_SolidWatch_geo(wn_SolidWatch* h) noexcept
{
    // Each call wraps the tracker's geometry in a new wn_Geo handle.
    return Family::run<wn_Geo*>(h, [](wn::SolidWatch& t) { return newHandle<wn_Geo>(t.geo()); });
}

WN_API wn_vector_wn_vec3* wn_SolidWatch_geoVertices(wn_SolidWatch* h) noexcept
{
    // The vertex positions are copied into a new vec3 vector handle.
    return Family::run<wn_vector_wn_vec3*>(h, [](wn::SolidWatch& t) { return newVec3Vector(t.geoVertices()); });
}

WN_API wn_string* wn_SolidWatch_serialize(wn_SolidWatch* h) noexcept
{
    // Produces a new wn_string, which the caller frees with wn_string_delete.
    return Family::serialize(h);
}

WN_API wn_bool wn_SolidWatch_deserialize(wn_SolidWatch* h, const char* state) noexcept
{
    // state is a C string; the wn_bool answer comes from the family.
    return Family::deserialize(h, state);
}

WN_API size_t wn_SolidWatch_pinsCount(wn_SolidWatch* h) noexcept
{
    return Family::pinsCount(h);
}

// The pin at frame and index is written to out, and the wn_bool result comes from the family.
WN_API wn_bool wn_SolidWatch_pin(wn_SolidWatch* h, wn_frame_t frame, size_t index, wn_Pin* out) noexcept
{
    return Family::pin(h, frame, index, out);
}

// imagePoint is in image coordinates at frame. The added pin is reported through out.
WN_API wn_bool wn_SolidWatch_addPin(wn_SolidWatch* h, wn_frame_t frame, wn_vec2 imagePoint, wn_Pin* out) noexcept
{
    return Family::addPin(h, frame, imagePoint, out);
}

// Pin edits in this group take a keyframe; removePin and removePins below take none.
WN_API void wn_SolidWatch_movePin(wn_SolidWatch* h, wn_frame_t keyframe, size_t index, wn_vec2 imagePoint) noexcept
{
    Family::movePin(h, keyframe, index, imagePoint);
}

WN_API void wn_SolidWatch_pinEnable(wn_SolidWatch* h, wn_frame_t keyframe, size_t index, wn_bool enabled) noexcept
{
    Family::pinEnable(h, keyframe, index, enabled);
}

WN_API void wn_SolidWatch_togglePinsAll(wn_SolidWatch* h, wn_frame_t keyframe) noexcept
{
    Family::togglePinsAll(h, keyframe);
}

// indices is a handle to a vector of pin indices, passed to the family as is.
WN_API void wn_SolidWatch_togglePinsSelected(wn_SolidWatch* h, wn_frame_t keyframe,
                                             const wn_vector_size_t* indices) noexcept
{
    Family::togglePinsSelected(h, keyframe, indices);
}

WN_API void wn_SolidWatch_removePin(wn_SolidWatch* h, size_t index) noexcept
{
    Family::removePin(h, index);
}

WN_API void wn_SolidWatch_removePins(wn_SolidWatch* h) noexcept
{
    Family::removePins(h);
}

// fixatePins and springPinsBack both act on the pins at one keyframe.
WN_API void wn_SolidWatch_fixatePins(wn_SolidWatch* h, wn_frame_t keyframe) noexcept
{
    Family::fixatePins(h, keyframe);
}

WN_API void wn_SolidWatch_springPinsBack(wn_SolidWatch* h, wn_frame_t keyframe) noexcept
{
    Family::springPinsBack(h, keyframe);
}

// Returns a new vector handle of the projected pins at frame.
WN_API wn_vector_wn_ProjectedPin* wn_SolidWatch_projectedPins(wn_SolidWatch* h, wn_frame_t frame) noexcept
{
    return Family::projectedPins(h, frame);
}

// The surface-point queries report through out and give a wn_bool from the family.
WN_API wn_bool wn_SolidWatch_getSurfacePoint(wn_SolidWatch* h, wn_frame_t frame, wn_vec2 imagePoint,
                                             wn_SurfacePoint* out) noexcept
{
    return Family::getSurfacePoint(h, frame, imagePoint, out);
}

WN_API wn_bool wn_SolidWatch_getPointFromSurface(wn_SolidWatch* h, wn_frame_t frame, const wn_SurfacePoint* point,
                                                 wn_vec3* out) noexcept
{
    return Family::getPointFromSurface(h, frame, point, out);
}

// The model-oriented and normal-base variants both fill a 4×4 matrix rather than a point.
WN_API wn_bool wn_SolidWatch_getModelOrientedPointFromSurface(wn_SolidWatch* h, wn_frame_t frame,
                                                              const wn_SurfacePoint* point, wn_mat4x4* out) noexcept
{
    return Family::getModelOrientedPointFromSurface(h, frame, point, out);
}

WN_API wn_bool wn_SolidWatch_getNormalBaseOrientedPointFromSurface(wn_SolidWatch* h, wn_frame_t frame,
                                                                   const wn_SurfacePoint* point,
                                                                   wn_mat4x4* out) noexcept
{
    return Family::getNormalBaseOrientedPointFromSurface(h, frame, point, out);
}

WN_API void wn_SolidWatch_solveForCurrentPins(wn_SolidWatch* h, wn_frame_t keyframe,
                                              wn_bool estimateFocalLength) noexcept
{
    // estimateFocalLength is a wn_bool passed through unconverted.
    Family::solveForCurrentPins(h, keyframe, estimateFocalLength);
}

WN_API wn_bool wn_SolidWatch_trackFrame(wn_SolidWatch* h, wn_frame_t frame, wn_bool forward,
                                        const char* analysisPath) noexcept
{
    // The synchronous form returns a wn_bool. trackAsync below takes the same arguments and
    // returns a computation handle instead.
    return Family::trackFrame(h, frame, forward, analysisPath);
}

WN_API wn_TrackerComputation* wn_SolidWatch_trackAsync(wn_SolidWatch* h, wn_frame_t frame, wn_bool forward,
                                                       const char* analysisPath) noexcept
{
    return Family::trackAsync(h, frame, forward, analysisPath);
}

WN_API wn_RefineComputation* wn_SolidWatch_refineAsync(wn_SolidWatch* h, wn_frame_t frame,
                                                       const char* analysisPath) noexcept
{
    // refineAsync takes one frame, while refineAllAsync below takes only the analysis path.
    return Family::refineAsync(h, frame, analysisPath);
}

WN_API wn_RefineComputation* wn_SolidWatch_refineAllAsync(wn_SolidWatch* h, const char* analysisPath) noexcept
{
    return Family::refineAllAsync(h, analysisPath);
}

WN_API wn_vector_wn_frame_t* wn_SolidWatch_keyframes(wn_SolidWatch* h) noexcept
{
    // keyframes returns a new vector handle, and keyframesCount returns only its size.
    return Family::keyframes(h);
}

WN_API size_t wn_SolidWatch_keyframesCount(wn_SolidWatch* h) noexcept
{
    return Family::keyframesCount(h);
}

WN_API wn_bool wn_SolidWatch_isKeyAt(wn_SolidWatch* h, wn_frame_t frame) noexcept
{
    return Family::isKeyAt(h, frame);
}

WN_API void wn_SolidWatch_setKeyframe(wn_SolidWatch* h, wn_frame_t frame, wn_mat4x4 model) noexcept
{
    Family::setKeyframe(h, frame, model);
}

// Same as setKeyframe, with focalLength added.
WN_API void wn_SolidWatch_setKeyframeWithFocalLength(wn_SolidWatch* h, wn_frame_t frame, wn_mat4x4 model,
                                                     float focalLength) noexcept
{
    Family::setKeyframeWithFocalLength(h, frame, model, focalLength);
}

WN_API void wn_SolidWatch_removeKeyframe(wn_SolidWatch* h, wn_frame_t keyframe) noexcept
{
    Family::removeKeyframe(h, keyframe);
}

// The remove exports below differ in extent: between keyframes around frame, in one direction from
// frame, or everything including keyframes.
WN_API void wn_SolidWatch_removeTrackBetweenKeyframes(wn_SolidWatch* h, wn_frame_t frame) noexcept
{
    Family::removeTrackBetweenKeyframes(h, frame);
}

WN_API void wn_SolidWatch_removeTrackInDirection(wn_SolidWatch* h, wn_frame_t frame, wn_bool forward) noexcept
{
    Family::removeTrackInDirection(h, frame, forward);
}

WN_API void wn_SolidWatch_removeAllTrackDataAndKeyframes(wn_SolidWatch* h) noexcept
{
    Family::removeAllTrackDataAndKeyframes(h);
}

WN_API wn_vector_wn_frame_t* wn_SolidWatch_trackframes(wn_SolidWatch* h) noexcept
{
    // Returns a new vector handle of the tracked frames.
    return Family::trackframes(h);
}

WN_API wn_mat4x4 wn_SolidWatch_modelMat(wn_SolidWatch* h, wn_frame_t frame) noexcept
{
    return Family::modelMat(h, frame);
}

// setDefaultModelMat takes no frame, while updateModelMat takes the keyframe to change.
WN_API void wn_SolidWatch_setDefaultModelMat(wn_SolidWatch* h, wn_mat4x4 model) noexcept
{
    Family::setDefaultModelMat(h, model);
}

WN_API void wn_SolidWatch_updateModelMat(wn_SolidWatch* h, wn_frame_t keyframe, wn_mat4x4 model) noexcept
{
    Family::updateModelMat(h, keyframe, model);
}

WN_API wn_mat4x4 wn_SolidWatch_projectionMat(wn_SolidWatch* h, wn_frame_t frame) noexcept
{
    // Answers the projection matrix at frame as a wn_mat4x4.
    return Family::projectionMat(h, frame);
}

WN_API void wn_SolidWatch_centerGeo(wn_SolidWatch* h, wn_frame_t keyframe) noexcept
{
    Family::centerGeo(h, keyframe);
}

WN_API void wn_SolidWatch_setAutoNearAndFar(wn_SolidWatch* h, wn_bool on) noexcept
{
    // Pairs with wn_SolidWatch_getAutoNearAndFar below.
    Family::setAutoNearAndFar(h, on);
}

WN_API wn_bool wn_SolidWatch_getAutoNearAndFar(wn_SolidWatch* h) noexcept
{
    return Family::getAutoNearAndFar(h);
}

WN_API void wn_SolidWatch_setFocalLengthMode(wn_SolidWatch* h, wn_SolidWatchFocalLengthMode mode) noexcept
{
    // The mode is the C enum, handed to the family as is. wn_SolidWatch_getFocalLengthMode returns
    // the same type.
    Family::setFocalLengthMode(h, mode);
}

WN_API wn_SolidWatchFocalLengthMode wn_SolidWatch_getFocalLengthMode(wn_SolidWatch* h) noexcept
{
    return Family::getFocalLengthMode(h);
}

WN_API void wn_SolidWatch_setStaticFocalLength(wn_SolidWatch* h, float focalLength) noexcept
{
    // The static, default zoom and per-keyframe zoom setters each take a focal length as float.
    Family::setStaticFocalLength(h, focalLength);
}

WN_API void wn_SolidWatch_setDefaultZoomFocalLength(wn_SolidWatch* h, float focalLength) noexcept
{
    Family::setDefaultZoomFocalLength(h, focalLength);
}

WN_API void wn_SolidWatch_setZoomFocalLength(wn_SolidWatch* h, wn_frame_t keyframe, float focalLength) noexcept
{
    Family::setZoomFocalLength(h, keyframe, focalLength);
}

WN_API float wn_SolidWatch_getFocalLength(wn_SolidWatch* h, wn_frame_t frame) noexcept
{
    // Answers the focal length at frame.
    return Family::getFocalLength(h, frame);
}

WN_API wn_bool wn_SolidWatch_getTrackWithFocalLengthEstimation(wn_SolidWatch* h) noexcept
{
    return Family::getTrackWithFocalLengthEstimation(h);
}

WN_API void wn_SolidWatch_setTrackWithFocalLengthEstimation(wn_SolidWatch* h, wn_bool on) noexcept
{
    // Pairs with wn_SolidWatch_getTrackWithFocalLengthEstimation above.
    Family::setTrackWithFocalLengthEstimation(h, on);
}

WN_API void wn_SolidWatch_recalculateModelForNewFocalLength(wn_SolidWatch* h, float oldFocalLength,
                                                            float newFocalLength, wn_bool includeFrame,
                                                            wn_frame_t frame) noexcept
{
    // includeFrame and frame are passed together to the family with the old and new focal lengths.
    Family::recalculateModelForNewFocalLength(h, oldFocalLength, newFocalLength, includeFrame, frame);
}

WN_API void wn_SolidWatch_setScale(wn_SolidWatch* h, float scale) noexcept
{
    Family::setScale(h, scale);
}

// Takes the same scale as setScale, but through the family's reposition variant.
WN_API void wn_SolidWatch_setScaleWithReposition(wn_SolidWatch* h, float scale) noexcept
{
    Family::setScaleWithReposition(h, scale);
}

WN_API float wn_SolidWatch_getScale(wn_SolidWatch* h) noexcept
{
    return Family::getScale(h);
}

WN_API void wn_SolidWatch_setSmoothingDepthCoeff(wn_SolidWatch* h, float value) noexcept
{
    // Each of the four smoothing coefficients below has its own setter and getter pair, all of
    // them floats.
    Family::setSmoothingDepthCoeff(h, value);
}

WN_API float wn_SolidWatch_getSmoothingDepthCoeff(wn_SolidWatch* h) noexcept
{
    return Family::getSmoothingDepthCoeff(h);
}

WN_API void wn_SolidWatch_setSmoothingXYTranslationsCoeff(wn_SolidWatch* h, float value) noexcept
{
    Family::setSmoothingXYTranslationsCoeff(h, value);
}

WN_API float wn_SolidWatch_getSmoothingXYTranslationsCoeff(wn_SolidWatch* h) noexcept
{
    return Family::getSmoothingXYTranslationsCoeff(h);
}

WN_API void wn_SolidWatch_setSmoothingRotationsCoeff(wn_SolidWatch* h, float value) noexcept
{
    Family::setSmoothingRotationsCoeff(h, value);
}

WN_API float wn_SolidWatch_getSmoothingRotationsCoeff(wn_SolidWatch* h) noexcept
{
    return Family::getSmoothingRotationsCoeff(h);
}

WN_API void wn_SolidWatch_setSmoothingFocalLengthCoeff(wn_SolidWatch* h, float value) noexcept
{
    Family::setSmoothingFocalLengthCoeff(h, value);
}

WN_API float wn_SolidWatch_getSmoothingFocalLengthCoeff(wn_SolidWatch* h) noexcept
{
    return Family::getSmoothingFocalLengthCoeff(h);
}

WN_API wn_hash_set_size_t* wn_SolidWatch_ignoredFaces(wn_SolidWatch* h) noexcept
{
    // Returns a new hash-set handle of ignored face indices; ignoredFacesCount returns only its
    // size.
    return Family::ignoredFaces(h);
}

WN_API size_t wn_SolidWatch_ignoredFacesCount(wn_SolidWatch* h) noexcept
{
    return Family::ignoredFacesCount(h);
}

WN_API void wn_SolidWatch_setIgnoredFaces(wn_SolidWatch* h, const wn_hash_set_size_t* faces) noexcept
{
    // setIgnoredFaces, addIgnoredFaces and removeFacesFromIgnored all take a hash-set handle of
    // face indices.
    Family::setIgnoredFaces(h, faces);
}

WN_API void wn_SolidWatch_addIgnoredFaces(wn_SolidWatch* h, const wn_hash_set_size_t* faces) noexcept
{
    Family::addIgnoredFaces(h, faces);
}

WN_API void wn_SolidWatch_removeFacesFromIgnored(wn_SolidWatch* h, const wn_hash_set_size_t* faces) noexcept
{
    Family::removeFacesFromIgnored(h, faces);
}

WN_API void wn_SolidWatch_clearSurfaceMask(wn_SolidWatch* h) noexcept
{
    Family::clearSurfaceMask(h);
}

WN_API wn_bool wn_SolidWatch_ignoreSurfaceMask(wn_SolidWatch* h) noexcept
{
    // Pairs with wn_SolidWatch_setIgnoreSurfaceMask below. clearSurfaceMask above takes no flag.
    return Family::ignoreSurfaceMask(h);
}

WN_API void wn_SolidWatch_setIgnoreSurfaceMask(wn_SolidWatch* h, wn_bool on) noexcept
{
    Family::setIgnoreSurfaceMask(h, on);
}
} // extern "C"
