/* MienWatch, the face tracker: made over a host's callback structs (wn_inputs.h) and a face-data folder,
   it follows the host's face geometry through a clip with a pose and an expression per frame, starting
   from keyframes the user fixes with pins. Blinking and neck movement can be locked or made stiffer;
   scale, smoothing, focal-length modes, a surface mask and the results store are those of the rigid
   tracker (wn_solidwatch.h), and every function named as one of the rigid tracker's behaves as its twin.

   Conventions: K marks a frame that must be a keyframe, N one that must not be; breaking that, a pin index
   at or beyond wn_MienWatch_pinsCount, a scale refused as by wn_SolidWatch_setScale or one under which
   the face, its expressions at their limits (100 either way), reaches beyond 1.15e9, a centred pose
   beyond the float range, a rigidity outside wn_MienWatch_minRigidity to wn_MienWatch_maxRigidity (NaN
   fails), a smoothing coefficient that is not finite or a call that needs another focal-length mode
   fails with kind 1 and a text naming the condition, and changes nothing. So does a value handed in
   that is not finite (a model matrix, the default one among them, a surface point's weights) and an
   image point for a pin beyond +-1.15e9; a matrix or focal length that the host's camera or results
   store answers and that is not finite fails the call that asked for it (wn_inputs.h). A host face
   geometry that does not fit the face model (one mesh with the point count of a face-model version) fails with
   wn_ErrorType_MienWatchGeoInput, again under the same geometry key, until the host offers a fitting
   one under a new key; so does one that the scale, taken before or read from a state text, takes beyond
   that reach, until the scale or the geometry fits. Out pointers may be null; they are written only
   when the answer is 1. wn_bool answers are 1 or 0, -1 on failure. */
#ifndef CORVANE_WN_MIENWATCH_H
#define CORVANE_WN_MIENWATCH_H

#include "corvane/wn_solidwatch.h"

WN_EXTERN_C_BEGIN

typedef struct wn_MienWatch wn_MienWatch;

/* The four input structs must not be null; `faceDataPath` (UTF-8) is the face-data folder, used as it
   stands. A null `resultsStorage` keeps the results inside the tracker and its state text. Null and
   wn_ErrorType_ModelLoading when the face data cannot be loaded. */
WN_API wn_MienWatch* wn_MienWatch_new(const wn_GeoInput* geoInput, const wn_TrackerCameraInput* cameraInput,
                                      const wn_ImageInput* imageInput, const wn_Mask2DInput* maskInput,
                                      const char* faceDataPath,
                                      const wn_SolidWatchResultsStorage* resultsStorage) WN_NOEXCEPT;
/* The tracker shares `copiedStorage`, which may be deleted before or after it. */
WN_API wn_MienWatch* wn_MienWatch_newWithCopiedStorage(const wn_GeoInput* geoInput,
                                                       const wn_TrackerCameraInput* cameraInput,
                                                       const wn_ImageInput* imageInput,
                                                       const wn_Mask2DInput* maskInput, const char* faceDataPath,
                                                       wn_SolidWatchCopiedStorage* copiedStorage) WN_NOEXCEPT;
WN_API void wn_MienWatch_delete(wn_MienWatch* h) WN_NOEXCEPT;
WN_API wn_string* wn_MienWatch_serialize(wn_MienWatch* h) WN_NOEXCEPT;
/* 0 when the text cannot be read, or holds a scale of 0, a subnormal or one that is not finite, a focal
   length or a rigidity the setters refuse, an expression beyond 100 either way, or weights of the patch
   solve outside what the face fitter's shape rigidity gives them: the tracker is then as new. A scale the
   host's face does not fit is read (see the conventions above). */
WN_API wn_bool wn_MienWatch_deserialize(wn_MienWatch* h, const char* state) WN_NOEXCEPT;

/* The face and its expressions. */
/* Removes every expression key. */
WN_API void wn_MienWatch_unmorph(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_unmorphAt(wn_MienWatch* h, wn_frame_t keyframe) WN_NOEXCEPT;
/* The face deformed by the frame's expression. */
WN_API wn_Geo* wn_MienWatch_appliedArgsModelGeoAt(wn_MienWatch* h, wn_frame_t frame) WN_NOEXCEPT;
WN_API wn_vector_wn_vec3* wn_MienWatch_appliedArgsModelVerticesAt(wn_MienWatch* h, wn_frame_t frame) WN_NOEXCEPT;
/* A copy of the host's face geometry at the tracker's scale. */
WN_API wn_Geo* wn_MienWatch_scaledInputGeo(wn_MienWatch* h) WN_NOEXCEPT;

/* Matrices. */
WN_API wn_mat4x4 wn_MienWatch_projectionMat(wn_MienWatch* h, wn_frame_t frame) WN_NOEXCEPT;
WN_API wn_mat4x4 wn_MienWatch_modelMat(wn_MienWatch* h, wn_frame_t frame) WN_NOEXCEPT;
WN_API void wn_MienWatch_setDefaultModelMat(wn_MienWatch* h, wn_mat4x4 model) WN_NOEXCEPT;
WN_API void wn_MienWatch_updateModelMat(wn_MienWatch* h, wn_frame_t keyframe, wn_mat4x4 model) WN_NOEXCEPT;

/* Pins: a pin belongs to the whole clip and has an image position on each keyframe. */
WN_API size_t wn_MienWatch_pinsCount(wn_MienWatch* h) WN_NOEXCEPT;
WN_API wn_bool wn_MienWatch_pin(wn_MienWatch* h, wn_frame_t frame, size_t index, wn_Pin* out) WN_NOEXCEPT;
/* 1 when the image point hits the face: a pin is added there, and a frame that is no keyframe becomes
   one with its current model matrix. 0 changes nothing. */
WN_API wn_bool wn_MienWatch_addPin(wn_MienWatch* h, wn_frame_t frame, wn_vec2 imagePoint, wn_Pin* out) WN_NOEXCEPT;
WN_API void wn_MienWatch_movePin(wn_MienWatch* h, wn_frame_t keyframe, size_t index, wn_vec2 imagePoint) WN_NOEXCEPT;
WN_API void wn_MienWatch_pinEnable(wn_MienWatch* h, wn_frame_t keyframe, size_t index, wn_bool enabled) WN_NOEXCEPT;
WN_API void wn_MienWatch_togglePinsAll(wn_MienWatch* h, wn_frame_t keyframe) WN_NOEXCEPT;
WN_API void wn_MienWatch_togglePinsSelected(wn_MienWatch* h, wn_frame_t keyframe,
                                            const wn_vector_size_t* indices) WN_NOEXCEPT;
WN_API void wn_MienWatch_removePin(wn_MienWatch* h, size_t index) WN_NOEXCEPT;
WN_API void wn_MienWatch_removePins(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_fixatePins(wn_MienWatch* h, wn_frame_t keyframe) WN_NOEXCEPT;
WN_API void wn_MienWatch_springPinsBack(wn_MienWatch* h, wn_frame_t keyframe) WN_NOEXCEPT;
WN_API wn_vector_wn_ProjectedPin* wn_MienWatch_projectedPins(wn_MienWatch* h, wn_frame_t frame) WN_NOEXCEPT;

/* Surface points, as for the rigid tracker. */
WN_API wn_bool wn_MienWatch_getSurfacePoint(wn_MienWatch* h, wn_frame_t frame, wn_vec2 imagePoint,
                                            wn_SurfacePoint* out) WN_NOEXCEPT;
WN_API wn_bool wn_MienWatch_getPointFromSurface(wn_MienWatch* h, wn_frame_t frame, const wn_SurfacePoint* point,
                                                wn_vec3* out) WN_NOEXCEPT;
WN_API wn_bool wn_MienWatch_getModelOrientedPointFromSurface(wn_MienWatch* h, wn_frame_t frame,
                                                             const wn_SurfacePoint* point, wn_mat4x4* out) WN_NOEXCEPT;
WN_API wn_bool wn_MienWatch_getNormalBaseOrientedPointFromSurface(wn_MienWatch* h, wn_frame_t frame,
                                                                  const wn_SurfacePoint* point,
                                                                  wn_mat4x4* out) WN_NOEXCEPT;

/* Keyframes and tracked frames. */
WN_API wn_vector_wn_frame_t* wn_MienWatch_keyframes(wn_MienWatch* h) WN_NOEXCEPT;
WN_API size_t wn_MienWatch_keyframesCount(wn_MienWatch* h) WN_NOEXCEPT;
WN_API wn_vector_wn_frame_t* wn_MienWatch_trackframes(wn_MienWatch* h) WN_NOEXCEPT;
WN_API wn_bool wn_MienWatch_isKeyAt(wn_MienWatch* h, wn_frame_t frame) WN_NOEXCEPT;
WN_API void wn_MienWatch_removeKeyframe(wn_MienWatch* h, wn_frame_t keyframe) WN_NOEXCEPT;
WN_API void wn_MienWatch_removeTrackBetweenKeyframes(wn_MienWatch* h, wn_frame_t frame) WN_NOEXCEPT;
WN_API void wn_MienWatch_removeTrackInDirection(wn_MienWatch* h, wn_frame_t frame, wn_bool forward) WN_NOEXCEPT;
WN_API void wn_MienWatch_removeAllTrackDataAndKeyframes(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_setKeyframe(wn_MienWatch* h, wn_frame_t frame, wn_mat4x4 model) WN_NOEXCEPT;
/* ZOOM mode only. */
WN_API void wn_MienWatch_setKeyframeWithFocalLength(wn_MienWatch* h, wn_frame_t frame, wn_mat4x4 model,
                                                    float focalLength) WN_NOEXCEPT;
/* N: the face centred in the frame. */
WN_API void wn_MienWatch_setCenteredGeoKeyframe(wn_MienWatch* h, wn_frame_t frame) WN_NOEXCEPT;
WN_API void wn_MienWatch_centerGeo(wn_MienWatch* h, wn_frame_t keyframe) WN_NOEXCEPT;

/* Scale. */
WN_API float wn_MienWatch_getScale(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_setScale(wn_MienWatch* h, float scale) WN_NOEXCEPT;
WN_API void wn_MienWatch_setScaleWithReposition(wn_MienWatch* h, float scale) WN_NOEXCEPT;

/* Focal length, as for the rigid tracker. */
WN_API wn_SolidWatchFocalLengthMode wn_MienWatch_getFocalLengthMode(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_setFocalLengthMode(wn_MienWatch* h, wn_SolidWatchFocalLengthMode mode) WN_NOEXCEPT;
WN_API void wn_MienWatch_setStaticFocalLength(wn_MienWatch* h, float focalLength) WN_NOEXCEPT;
WN_API void wn_MienWatch_setDefaultZoomFocalLength(wn_MienWatch* h, float focalLength) WN_NOEXCEPT;
WN_API void wn_MienWatch_setZoomFocalLength(wn_MienWatch* h, wn_frame_t keyframe, float focalLength) WN_NOEXCEPT;
WN_API float wn_MienWatch_getFocalLength(wn_MienWatch* h, wn_frame_t frame) WN_NOEXCEPT;
WN_API void wn_MienWatch_setTrackWithFocalLengthEstimation(wn_MienWatch* h, wn_bool on) WN_NOEXCEPT;
WN_API wn_bool wn_MienWatch_getTrackWithFocalLengthEstimation(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_recalculateModelForNewFocalLength(wn_MienWatch* h, float oldFocalLength,
                                                           float newFocalLength, wn_bool includeFrame,
                                                           wn_frame_t frame) WN_NOEXCEPT;

/* Locks and rigidities of the expressions. */
WN_API wn_bool wn_MienWatch_blinkingLocked(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_setBlinkingLocked(wn_MienWatch* h, wn_bool on) WN_NOEXCEPT;
WN_API wn_bool wn_MienWatch_neckMovementLocked(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_setNeckMovementLocked(wn_MienWatch* h, wn_bool on) WN_NOEXCEPT;
WN_API float wn_MienWatch_rigidity(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_setRigidity(wn_MienWatch* h, float rigidity) WN_NOEXCEPT;
WN_API float wn_MienWatch_blinkingRigidity(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_setBlinkingRigidity(wn_MienWatch* h, float rigidity) WN_NOEXCEPT;
WN_API float wn_MienWatch_neckMovementRigidity(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_setNeckMovementRigidity(wn_MienWatch* h, float rigidity) WN_NOEXCEPT;
/* 0.001, 1000 and 1; no handle needed. */
WN_API float wn_MienWatch_minRigidity(void) WN_NOEXCEPT;
WN_API float wn_MienWatch_maxRigidity(void) WN_NOEXCEPT;
WN_API float wn_MienWatch_defaultRigidity(void) WN_NOEXCEPT;

/* Near and far planes, fitting and tracking, as for the rigid tracker. */
WN_API void wn_MienWatch_setAutoNearAndFar(wn_MienWatch* h, wn_bool on) WN_NOEXCEPT;
WN_API wn_bool wn_MienWatch_getAutoNearAndFar(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_solveForCurrentPins(wn_MienWatch* h, wn_frame_t keyframe,
                                             wn_bool estimateFocalLength) WN_NOEXCEPT;
WN_API wn_bool wn_MienWatch_trackFrame(wn_MienWatch* h, wn_frame_t frame, wn_bool forward,
                                       const char* analysisPath) WN_NOEXCEPT;
WN_API wn_TrackerComputation* wn_MienWatch_trackAsync(wn_MienWatch* h, wn_frame_t frame, wn_bool forward,
                                                      const char* analysisPath) WN_NOEXCEPT;
WN_API wn_RefineComputation* wn_MienWatch_refineAsync(wn_MienWatch* h, wn_frame_t frame,
                                                      const char* analysisPath) WN_NOEXCEPT;
WN_API wn_RefineComputation* wn_MienWatch_refineAllAsync(wn_MienWatch* h, const char* analysisPath) WN_NOEXCEPT;

/* The surface mask, as for the rigid tracker. */
WN_API wn_hash_set_size_t* wn_MienWatch_ignoredFaces(wn_MienWatch* h) WN_NOEXCEPT;
WN_API size_t wn_MienWatch_ignoredFacesCount(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_setIgnoredFaces(wn_MienWatch* h, const wn_hash_set_size_t* faces) WN_NOEXCEPT;
WN_API void wn_MienWatch_addIgnoredFaces(wn_MienWatch* h, const wn_hash_set_size_t* faces) WN_NOEXCEPT;
WN_API void wn_MienWatch_removeFacesFromIgnored(wn_MienWatch* h, const wn_hash_set_size_t* faces) WN_NOEXCEPT;
WN_API void wn_MienWatch_clearSurfaceMask(wn_MienWatch* h) WN_NOEXCEPT;
WN_API wn_bool wn_MienWatch_ignoreSurfaceMask(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_setIgnoreSurfaceMask(wn_MienWatch* h, wn_bool on) WN_NOEXCEPT;

/* Smoothing. */
WN_API void wn_MienWatch_setSmoothingDepthCoeff(wn_MienWatch* h, float value) WN_NOEXCEPT;
WN_API float wn_MienWatch_getSmoothingDepthCoeff(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_setSmoothingXYTranslationsCoeff(wn_MienWatch* h, float value) WN_NOEXCEPT;
WN_API float wn_MienWatch_getSmoothingXYTranslationsCoeff(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_setSmoothingRotationsCoeff(wn_MienWatch* h, float value) WN_NOEXCEPT;
WN_API float wn_MienWatch_getSmoothingRotationsCoeff(wn_MienWatch* h) WN_NOEXCEPT;
/* The expressions' smoothing. */
WN_API void wn_MienWatch_setSmoothingFaceArgsCoeff(wn_MienWatch* h, float value) WN_NOEXCEPT;
WN_API float wn_MienWatch_getSmoothingFaceArgsCoeff(wn_MienWatch* h) WN_NOEXCEPT;
WN_API void wn_MienWatch_setSmoothingFocalLengthCoeff(wn_MienWatch* h, float value) WN_NOEXCEPT;
WN_API float wn_MienWatch_getSmoothingFocalLengthCoeff(wn_MienWatch* h) WN_NOEXCEPT;

WN_EXTERN_C_END

#endif
