/* SolidWatch, the rigid-geometry tracker: made over a host's callback structs (wn_inputs.h), it keeps
   keyframes with pins, focal-length settings, scale, smoothing and a surface mask, and saves them as a
   state text. Results (a model matrix per frame) live in the host's store, in a copied store, or inside
   the tracker and its state text when no store is given.

   Conventions: K marks a frame that must be a keyframe, N one that must not be; breaking that, an
   index at or beyond wn_SolidWatch_pinsCount, a scale of 0 (see wn_SolidWatch_setScale) or a call that
   needs another focal-length mode fails with kind 1 and a text naming the condition. So does a value
   handed in that is not finite (a matrix, a smoothing coefficient, a surface point's weights) and an
   image point for a pin beyond +-1.15e9. Out pointers may be null; they are written only when the
   answer is 1. wn_bool answers are 1 or 0, -1 on failure. Focal lengths are pixels.

   No result is non-finite: a call whose result (a pose, a focal length, a pin's or a surface point's
   position) would leave the float range fails with kind 1 without writing it; a track keeps the frames
   it wrote before, a refinement writes an interval whole or not at all. */
#ifndef CORVANE_WN_SOLIDWATCH_H
#define CORVANE_WN_SOLIDWATCH_H

#include "corvane/wn_inputs.h"
#include "corvane/wn_jobs.h"

WN_EXTERN_C_BEGIN

typedef struct wn_SolidWatch wn_SolidWatch;
/* A store of results filled from a host's store, shared by the trackers made over it. */
typedef struct wn_SolidWatchCopiedStorage wn_SolidWatchCopiedStorage;

/* The four input structs must not be null; a null `resultsStorage` keeps the results inside the
   tracker, a null cache gives an in-memory one. */
WN_API wn_SolidWatch* wn_SolidWatch_new(const wn_GeoInput* geoInput, const wn_TrackerCameraInput* cameraInput,
                                        const wn_ImageInput* imageInput, const wn_Mask2DInput* maskInput,
                                        const wn_SolidWatchResultsStorage* resultsStorage,
                                        const wn_CacheInput* detectionCache,
                                        const wn_CacheInput* edgeCache) WN_NOEXCEPT;
/* The tracker shares `copiedStorage`, which may be deleted before or after it. */
WN_API wn_SolidWatch*
wn_SolidWatch_newWithCopiedStorage(const wn_GeoInput* geoInput, const wn_TrackerCameraInput* cameraInput,
                                   const wn_ImageInput* imageInput, const wn_Mask2DInput* maskInput,
                                   wn_SolidWatchCopiedStorage* copiedStorage, const wn_CacheInput* detectionCache,
                                   const wn_CacheInput* edgeCache) WN_NOEXCEPT;
WN_API void wn_SolidWatch_delete(wn_SolidWatch* h) WN_NOEXCEPT;
/* Reads the default matrix, the matrix of every tracked frame and the focal-length mode with its value
   (static value, or default zoom value and the zoom value of every tracked frame); nothing else. */
WN_API wn_SolidWatchCopiedStorage*
wn_copyToSolidWatchDefaultStorage(const wn_SolidWatchResultsStorage* storage) WN_NOEXCEPT;
WN_API void wn_SolidWatchCopiedStorage_delete(wn_SolidWatchCopiedStorage* storage) WN_NOEXCEPT;

/* The state as text: keyframes, pins, scale, smoothing, flags and, when the tracker keeps its own
   results, those. */
WN_API wn_string* wn_SolidWatch_serialize(wn_SolidWatch* h) WN_NOEXCEPT;
/* 0 when the text cannot be read, or holds a scale or a focal length the setters refuse: the tracker is
   then as new, and wn_getLastErrorMessage tells why (no error kind is set). */
WN_API wn_bool wn_SolidWatch_deserialize(wn_SolidWatch* h, const char* state) WN_NOEXCEPT;

/* Pins. */
WN_API size_t wn_SolidWatch_pinsCount(wn_SolidWatch* h) WN_NOEXCEPT;
/* 1 when pin `index` exists and its surface point lies on the current geometry. */
WN_API wn_bool wn_SolidWatch_pin(wn_SolidWatch* h, wn_frame_t frame, size_t index, wn_Pin* out) WN_NOEXCEPT;
/* 1 when the image point hits the geometry: a pin is added there, and a frame that is no keyframe
   becomes one with its current model matrix. 0 changes nothing. */
WN_API wn_bool wn_SolidWatch_addPin(wn_SolidWatch* h, wn_frame_t frame, wn_vec2 imagePoint, wn_Pin* out) WN_NOEXCEPT;
WN_API void wn_SolidWatch_movePin(wn_SolidWatch* h, wn_frame_t keyframe, size_t index, wn_vec2 imagePoint) WN_NOEXCEPT;
WN_API void wn_SolidWatch_pinEnable(wn_SolidWatch* h, wn_frame_t keyframe, size_t index, wn_bool enabled) WN_NOEXCEPT;
WN_API void wn_SolidWatch_togglePinsAll(wn_SolidWatch* h, wn_frame_t keyframe) WN_NOEXCEPT;
WN_API void wn_SolidWatch_togglePinsSelected(wn_SolidWatch* h, wn_frame_t keyframe,
                                             const wn_vector_size_t* indices) WN_NOEXCEPT;
WN_API void wn_SolidWatch_removePin(wn_SolidWatch* h, size_t index) WN_NOEXCEPT;
WN_API void wn_SolidWatch_removePins(wn_SolidWatch* h) WN_NOEXCEPT;
/* The pins' projected positions become their image positions on the keyframe. */
WN_API void wn_SolidWatch_fixatePins(wn_SolidWatch* h, wn_frame_t keyframe) WN_NOEXCEPT;
/* The pins follow the model again on the keyframe. */
WN_API void wn_SolidWatch_springPinsBack(wn_SolidWatch* h, wn_frame_t keyframe) WN_NOEXCEPT;
/* Every pin at the frame: image position, projection of its surface point, enabled. */
WN_API wn_vector_wn_ProjectedPin* wn_SolidWatch_projectedPins(wn_SolidWatch* h, wn_frame_t frame) WN_NOEXCEPT;

/* Surface points. 1 when the image point hits a face turned to the camera at the frame. */
WN_API wn_bool wn_SolidWatch_getSurfacePoint(wn_SolidWatch* h, wn_frame_t frame, wn_vec2 imagePoint,
                                             wn_SurfacePoint* out) WN_NOEXCEPT;
/* 1 when the surface point lies on the geometry; out is the point placed by the frame's model. */
WN_API wn_bool wn_SolidWatch_getPointFromSurface(wn_SolidWatch* h, wn_frame_t frame, const wn_SurfacePoint* point,
                                                 wn_vec3* out) WN_NOEXCEPT;
/* The frame's model matrix times a translation to the point. */
WN_API wn_bool wn_SolidWatch_getModelOrientedPointFromSurface(wn_SolidWatch* h, wn_frame_t frame,
                                                              const wn_SurfacePoint* point, wn_mat4x4* out) WN_NOEXCEPT;
/* The frame's model matrix times the surface's frame at the point; 0 also where the surface has no
   orientation. */
WN_API wn_bool wn_SolidWatch_getNormalBaseOrientedPointFromSurface(wn_SolidWatch* h, wn_frame_t frame,
                                                                   const wn_SurfacePoint* point,
                                                                   wn_mat4x4* out) WN_NOEXCEPT;

/* Keyframes and tracked frames. */
WN_API wn_vector_wn_frame_t* wn_SolidWatch_keyframes(wn_SolidWatch* h) WN_NOEXCEPT;
WN_API size_t wn_SolidWatch_keyframesCount(wn_SolidWatch* h) WN_NOEXCEPT;
WN_API wn_bool wn_SolidWatch_isKeyAt(wn_SolidWatch* h, wn_frame_t frame) WN_NOEXCEPT;
WN_API void wn_SolidWatch_setKeyframe(wn_SolidWatch* h, wn_frame_t frame, wn_mat4x4 model) WN_NOEXCEPT;
/* ZOOM mode only; `focalLength` in millimetres of a frame 36 mm wide. */
WN_API void wn_SolidWatch_setKeyframeWithFocalLength(wn_SolidWatch* h, wn_frame_t frame, wn_mat4x4 model,
                                                     float focalLength) WN_NOEXCEPT;
WN_API void wn_SolidWatch_removeKeyframe(wn_SolidWatch* h, wn_frame_t keyframe) WN_NOEXCEPT;
/* Removes the keyframe (or the result) at the frame and the results strictly between the keyframes
   around it. */
WN_API void wn_SolidWatch_removeTrackBetweenKeyframes(wn_SolidWatch* h, wn_frame_t frame) WN_NOEXCEPT;
/* Removes the keyframes and results after (forward non-zero) or before the frame. */
WN_API void wn_SolidWatch_removeTrackInDirection(wn_SolidWatch* h, wn_frame_t frame, wn_bool forward) WN_NOEXCEPT;
WN_API void wn_SolidWatch_removeAllTrackDataAndKeyframes(wn_SolidWatch* h) WN_NOEXCEPT;
WN_API wn_vector_wn_frame_t* wn_SolidWatch_trackframes(wn_SolidWatch* h) WN_NOEXCEPT;
WN_API wn_bool wn_SolidWatch_hasTrackframes(wn_SolidWatch* h) WN_NOEXCEPT;
WN_API wn_frameRange wn_SolidWatch_trackframesRange(wn_SolidWatch* h) WN_NOEXCEPT;

/* Matrices. */
WN_API wn_mat4x4 wn_SolidWatch_modelMat(wn_SolidWatch* h, wn_frame_t frame) WN_NOEXCEPT;
WN_API void wn_SolidWatch_setDefaultModelMat(wn_SolidWatch* h, wn_mat4x4 model) WN_NOEXCEPT;
WN_API void wn_SolidWatch_updateModelMat(wn_SolidWatch* h, wn_frame_t keyframe, wn_mat4x4 model) WN_NOEXCEPT;
/* The camera's projection with the STATIC or ZOOM focal length and, when switched on, near and far
   fitted to the geometry; planes that cannot be fitted in float range leave the camera's. */
WN_API wn_mat4x4 wn_SolidWatch_projectionMat(wn_SolidWatch* h, wn_frame_t frame) WN_NOEXCEPT;
/* K. Fails, keeping the pose, when the centred pose would leave the float range. */
WN_API void wn_SolidWatch_centerGeo(wn_SolidWatch* h, wn_frame_t keyframe) WN_NOEXCEPT;
WN_API void wn_SolidWatch_setAutoNearAndFar(wn_SolidWatch* h, wn_bool on) WN_NOEXCEPT;
WN_API wn_bool wn_SolidWatch_getAutoNearAndFar(wn_SolidWatch* h) WN_NOEXCEPT;

/* Focal length. Setting STATIC or ZOOM starts from the camera's focal length at frame 0; ZOOM also
   switches estimation off. A focal length handed to a setter (a keyframe's in millimetres) must be finite
   and positive, and the camera's projection with it, and that projection's inverse, finite: at frame 0
   for the static and the default zoom value and the values of a re-posing, at its keyframe for a
   zoom key. 3e38 and 1e-45 fail so. A failing value changes nothing; a state text holding one is not
   read. */
WN_API void wn_SolidWatch_setFocalLengthMode(wn_SolidWatch* h, wn_SolidWatchFocalLengthMode mode) WN_NOEXCEPT;
WN_API wn_SolidWatchFocalLengthMode wn_SolidWatch_getFocalLengthMode(wn_SolidWatch* h) WN_NOEXCEPT;
/* STATIC mode only. */
WN_API void wn_SolidWatch_setStaticFocalLength(wn_SolidWatch* h, float focalLength) WN_NOEXCEPT;
/* ZOOM mode only. */
WN_API void wn_SolidWatch_setDefaultZoomFocalLength(wn_SolidWatch* h, float focalLength) WN_NOEXCEPT;
/* ZOOM mode only. */
WN_API void wn_SolidWatch_setZoomFocalLength(wn_SolidWatch* h, wn_frame_t keyframe, float focalLength) WN_NOEXCEPT;
WN_API float wn_SolidWatch_getFocalLength(wn_SolidWatch* h, wn_frame_t frame) WN_NOEXCEPT;
WN_API wn_bool wn_SolidWatch_getTrackWithFocalLengthEstimation(wn_SolidWatch* h) WN_NOEXCEPT;
/* ZOOM mode only. */
WN_API void wn_SolidWatch_setTrackWithFocalLengthEstimation(wn_SolidWatch* h, wn_bool on) WN_NOEXCEPT;
/* STATIC mode only: every tracked frame (`frame` only when `includeFrame` is non-zero) is posed again
   so that its pins project as before under the new focal length. */
WN_API void wn_SolidWatch_recalculateModelForNewFocalLength(wn_SolidWatch* h, float oldFocalLength,
                                                            float newFocalLength, wn_bool includeFrame,
                                                            wn_frame_t frame) WN_NOEXCEPT;

/* Fitting and tracking. An analysis path (UTF-8; null for none) names the clip's analysis file
   (wn_precalc.h): tracking then reads the clip's range and image features from it instead of the
   frames. Failures inside a job are reported by the resume that meets them: an analysis file that
   cannot be opened wn_ErrorType_PrecalcOpenFile, one that cannot be read wn_ErrorType_PrecalcLoading,
   one made for another frame size kind 1. */
/* Fits the keyframe's model matrix (with `estimateFocalLength` non-zero also the STATIC or ZOOM focal
   length) to its enabled pins. */
WN_API void wn_SolidWatch_solveForCurrentPins(wn_SolidWatch* h, wn_frame_t keyframe,
                                              wn_bool estimateFocalLength) WN_NOEXCEPT;
/* Tracks the one frame next to `frame` in the direction (`forward` non-zero: the next); 0 when that frame
   is a keyframe or outside the clip. */
WN_API wn_bool wn_SolidWatch_trackFrame(wn_SolidWatch* h, wn_frame_t frame, wn_bool forward,
                                        const char* analysisPath) WN_NOEXCEPT;
/* A job tracking from `frame` (a known pose) up to the next keyframe or the clip's end; each tracked
   frame is written to the results store at once. It ends FAILED when there is nothing to track. */
WN_API wn_TrackerComputation* wn_SolidWatch_trackAsync(wn_SolidWatch* h, wn_frame_t frame, wn_bool forward,
                                                       const char* analysisPath) WN_NOEXCEPT;
/* A job refining the track between the two keyframes around `frame`: a forward and a backward pass,
   merged and written when both went through. */
WN_API wn_RefineComputation* wn_SolidWatch_refineAsync(wn_SolidWatch* h, wn_frame_t frame,
                                                       const char* analysisPath) WN_NOEXCEPT;
/* The same for every interval between neighbouring keyframes, one stage each; it stops after the first
   interval that does not go through. */
WN_API wn_RefineComputation* wn_SolidWatch_refineAllAsync(wn_SolidWatch* h, const char* analysisPath) WN_NOEXCEPT;

/* Scale, smoothing and the geometry. A scale of 0, a subnormal, NaN or infinite one, or one under which
   a coordinate of the geometry is not finite or lies beyond +-1.15e9 (where the tracker's arithmetic no
   longer stays finite) fails and changes nothing; a state text holding such a scale is not read. A scale
   set while the host has no geometry is checked against the geometry when it arrives, as is every new
   geometry: one beyond the reach makes each call that needs the geometry fail (kind 1) until a smaller
   scale is set. The smoothing coefficients take any finite value. */
WN_API void wn_SolidWatch_setScale(wn_SolidWatch* h, float scale) WN_NOEXCEPT;
/* Also rescales every tracked model matrix about the camera. */
WN_API void wn_SolidWatch_setScaleWithReposition(wn_SolidWatch* h, float scale) WN_NOEXCEPT;
WN_API float wn_SolidWatch_getScale(wn_SolidWatch* h) WN_NOEXCEPT;
WN_API void wn_SolidWatch_setSmoothingDepthCoeff(wn_SolidWatch* h, float value) WN_NOEXCEPT;
WN_API float wn_SolidWatch_getSmoothingDepthCoeff(wn_SolidWatch* h) WN_NOEXCEPT;
WN_API void wn_SolidWatch_setSmoothingXYTranslationsCoeff(wn_SolidWatch* h, float value) WN_NOEXCEPT;
WN_API float wn_SolidWatch_getSmoothingXYTranslationsCoeff(wn_SolidWatch* h) WN_NOEXCEPT;
WN_API void wn_SolidWatch_setSmoothingRotationsCoeff(wn_SolidWatch* h, float value) WN_NOEXCEPT;
WN_API float wn_SolidWatch_getSmoothingRotationsCoeff(wn_SolidWatch* h) WN_NOEXCEPT;
WN_API void wn_SolidWatch_setSmoothingFocalLengthCoeff(wn_SolidWatch* h, float value) WN_NOEXCEPT;
WN_API float wn_SolidWatch_getSmoothingFocalLengthCoeff(wn_SolidWatch* h) WN_NOEXCEPT;
/* A copy of the geometry at the tracker's scale. */
WN_API wn_Geo* wn_SolidWatch_geo(wn_SolidWatch* h) WN_NOEXCEPT;
WN_API wn_vector_wn_vec3* wn_SolidWatch_geoVertices(wn_SolidWatch* h) WN_NOEXCEPT;

/* The surface mask: flat face ids that tracking ignores. Sets passed in are copied. */
WN_API wn_hash_set_size_t* wn_SolidWatch_ignoredFaces(wn_SolidWatch* h) WN_NOEXCEPT;
WN_API size_t wn_SolidWatch_ignoredFacesCount(wn_SolidWatch* h) WN_NOEXCEPT;
WN_API void wn_SolidWatch_setIgnoredFaces(wn_SolidWatch* h, const wn_hash_set_size_t* faces) WN_NOEXCEPT;
WN_API void wn_SolidWatch_addIgnoredFaces(wn_SolidWatch* h, const wn_hash_set_size_t* faces) WN_NOEXCEPT;
WN_API void wn_SolidWatch_removeFacesFromIgnored(wn_SolidWatch* h, const wn_hash_set_size_t* faces) WN_NOEXCEPT;
WN_API void wn_SolidWatch_clearSurfaceMask(wn_SolidWatch* h) WN_NOEXCEPT;
WN_API wn_bool wn_SolidWatch_ignoreSurfaceMask(wn_SolidWatch* h) WN_NOEXCEPT;
/* While set, tracking treats the ignored set as empty. */
WN_API void wn_SolidWatch_setIgnoreSurfaceMask(wn_SolidWatch* h, wn_bool on) WN_NOEXCEPT;

WN_EXTERN_C_END

#endif
