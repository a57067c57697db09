/* MienForge, the face fitter: from a few photographs with pins placed on keyframes it fits one face
   identity, an expression and a model matrix per keyframe and, when asked, the focal length; it also
   switches the face model's masks and paints a face texture from a few region colours.

   Conventions: K marks a frame that must be a keyframe, N one that must not be; breaking that, a pin or
   mask index at or beyond its count, a rigidity outside 0.001 to 1000 (NaN fails), texture colours with
   a channel outside 0 to 1, a model matrix with an element that is not finite, an image point of a pin
   with a coordinate that is not finite or beyond 1.15e9 either way, or a texture call while no texture is
   available fails with kind 1 and a text naming the operation, its line and the failed condition, and
   changes nothing. A matrix that the host's camera answers and that is not finite fails the call that
   asked for it (wn_inputs.h). Face data that cannot be loaded fails with wn_ErrorType_ModelLoading.
   wn_bool answers are 1 or 0, -1 on failure. */
#ifndef CORVANE_WN_MIENFORGE_H
#define CORVANE_WN_MIENFORGE_H

#include "corvane/wn_inputs.h"

WN_EXTERN_C_BEGIN

typedef struct wn_MienForge wn_MienForge;

/* The camera of the photographs. The struct is copied; its callbacks and data must stay valid until
   wn_MienForge_delete. The fitter asks it only about keyframes and frames becoming keyframes. Both
   load the newest face-model version: from "face_data" in the data folder (wn_utils_getCurrentDataPath),
   or from `faceDataPath` (UTF-8, used as it stands). Null and wn_ErrorType_ModelLoading when the face
   data cannot be loaded. */
WN_API wn_MienForge* wn_MienForge_new_latest_version_def_path(const wn_TrackerCameraInput* cameraInput) WN_NOEXCEPT;
WN_API wn_MienForge* wn_MienForge_new_latest_version(const wn_TrackerCameraInput* cameraInput,
                                                     const char* faceDataPath) WN_NOEXCEPT;
WN_API void wn_MienForge_delete(wn_MienForge* h) WN_NOEXCEPT;
WN_API wn_string* wn_MienForge_serialize(wn_MienForge* h) WN_NOEXCEPT;
/* 0 when the text cannot be read, or holds what a setter would refuse (a rigidity, texture colours),
   weights of the patch solve outside what the shape rigidity gives them, identity or expression
   arguments beyond 1 or patch arguments beyond 100 either way, a scale under which the face with its
   arguments at those limits reaches beyond 1.15e9, or a focal length whose projection with a keyframe's
   camera, or that projection's inverse, is not finite: the fitter is then as new. A text naming a
   face-model version that is not installed fails with wn_ErrorType_ModelLoading. */
WN_API wn_bool wn_MienForge_deserialize(wn_MienForge* h, const char* state) WN_NOEXCEPT;

/* The fitted face: the identity alone, or with the expression of a keyframe (K). */
WN_API wn_Geo* wn_MienForge_appliedArgsModel(wn_MienForge* h) WN_NOEXCEPT;
WN_API wn_Geo* wn_MienForge_appliedArgsModelAt(wn_MienForge* h, wn_frame_t keyframe) WN_NOEXCEPT;
WN_API wn_vector_wn_vec3* wn_MienForge_appliedArgsModelVertices(wn_MienForge* h) WN_NOEXCEPT;
WN_API wn_vector_wn_vec3* wn_MienForge_appliedArgsModelVerticesAt(wn_MienForge* h, wn_frame_t keyframe) WN_NOEXCEPT;
/* The same with the face texture's UV set; texture required. */
WN_API wn_Geo* wn_MienForge_appliedArgsReplacedUvsModel(wn_MienForge* h) WN_NOEXCEPT;
WN_API wn_Geo* wn_MienForge_appliedArgsReplacedUvsModelAt(wn_MienForge* h, wn_frame_t keyframe) WN_NOEXCEPT;

/* Matrices and solving; identity on failure. */
WN_API wn_mat4x4 wn_MienForge_projectionMat(wn_MienForge* h, wn_frame_t keyframe) WN_NOEXCEPT;
WN_API wn_mat4x4 wn_MienForge_modelMat(wn_MienForge* h, wn_frame_t keyframe) WN_NOEXCEPT;
WN_API void wn_MienForge_updateModelMat(wn_MienForge* h, wn_frame_t keyframe, wn_mat4x4 model) WN_NOEXCEPT;
/* Fits identity, poses and (with wn_MienForge_useEmotions) expressions to the pins of every keyframe;
   patch arguments are held within 100 either way. A solve that fails, or whose poses, focal lengths or
   arguments would not be finite or not within what a state text holds, fails and changes nothing. */
WN_API void wn_MienForge_solveForCurrentPins(wn_MienForge* h, wn_frame_t keyframe) WN_NOEXCEPT;
/* Back to the neutral identity. */
WN_API void wn_MienForge_unmorph(wn_MienForge* h) WN_NOEXCEPT;
WN_API void wn_MienForge_resetToNeutralEmotions(wn_MienForge* h, wn_frame_t keyframe) WN_NOEXCEPT;
WN_API wn_bool wn_MienForge_useEmotions(wn_MienForge* h) WN_NOEXCEPT;
WN_API void wn_MienForge_setUseEmotions(wn_MienForge* h, wn_bool use) WN_NOEXCEPT;
WN_API float wn_MienForge_shapeRigidity(wn_MienForge* h) WN_NOEXCEPT;
WN_API void wn_MienForge_setShapeRigidity(wn_MienForge* h, float rigidity) WN_NOEXCEPT;
WN_API float wn_MienForge_expressionsRigidity(wn_MienForge* h) WN_NOEXCEPT;
WN_API void wn_MienForge_setExpressionsRigidity(wn_MienForge* h, float rigidity) WN_NOEXCEPT;

/* Pins, per keyframe. The count of a frame without pins is 0; on failure the largest size_t. */
WN_API size_t wn_MienForge_pinsCount(wn_MienForge* h, wn_frame_t frame) WN_NOEXCEPT;
/* On failure the default pin: position (0, 0), weights and point indices 0, enabled 1. */
WN_API wn_Pin wn_MienForge_pin(wn_MienForge* h, wn_frame_t keyframe, size_t index) WN_NOEXCEPT;
/* K. 1 when the image point hits the keyframe's face: the pin is added and written to `out` (may be
   null). 0 adds nothing and leaves `out` untouched. */
WN_API wn_bool wn_MienForge_addPin(wn_MienForge* h, wn_frame_t keyframe, wn_vec2 imagePoint, wn_Pin* out) WN_NOEXCEPT;
WN_API void wn_MienForge_movePin(wn_MienForge* h, wn_frame_t keyframe, size_t index, wn_vec2 imagePoint) WN_NOEXCEPT;
WN_API void wn_MienForge_pinEnable(wn_MienForge* h, wn_frame_t keyframe, size_t index, wn_bool enabled) WN_NOEXCEPT;
WN_API void wn_MienForge_removePin(wn_MienForge* h, wn_frame_t keyframe, size_t index) WN_NOEXCEPT;
/* A frame without pins stays as it is. */
WN_API void wn_MienForge_removePins(wn_MienForge* h, wn_frame_t frame) WN_NOEXCEPT;
/* K. Fails when a pose, finite as it is, takes a projected position out of the float range. */
WN_API wn_vector_wn_ProjectedPin* wn_MienForge_projectedPins(wn_MienForge* h, wn_frame_t keyframe) WN_NOEXCEPT;

/* Keyframes, ascending. */
WN_API wn_vector_wn_frame_t* wn_MienForge_keyframes(wn_MienForge* h) WN_NOEXCEPT;
WN_API size_t wn_MienForge_keyframesCount(wn_MienForge* h) WN_NOEXCEPT;
/* N; wn_MienForge_updateModelMat changes the matrix of a keyframe. */
WN_API void wn_MienForge_setKeyframe(wn_MienForge* h, wn_frame_t frame, wn_mat4x4 model) WN_NOEXCEPT;
/* N: the face centred in the photograph. Both fail, changing nothing, when the centred pose would leave the
   float range. */
WN_API void wn_MienForge_setCenteredGeoKeyframe(wn_MienForge* h, wn_frame_t frame) WN_NOEXCEPT;
WN_API void wn_MienForge_centerGeo(wn_MienForge* h, wn_frame_t keyframe) WN_NOEXCEPT;
WN_API void wn_MienForge_removeKeyframe(wn_MienForge* h, wn_frame_t keyframe) WN_NOEXCEPT;

/* The face model's masks, all on in a new fitter: names, and one flag a mask (1 on, 0 off). */
WN_API size_t wn_MienForge_masksNamesCount(wn_MienForge* h) WN_NOEXCEPT;
WN_API wn_string* wn_MienForge_masksNames(wn_MienForge* h, size_t index) WN_NOEXCEPT;
WN_API wn_vector_wn_bool* wn_MienForge_masks(wn_MienForge* h) WN_NOEXCEPT;
WN_API void wn_MienForge_setMask(wn_MienForge* h, size_t index, wn_bool on) WN_NOEXCEPT;

/* The face texture (linear float RGB), painted from one colour per region. */
WN_API wn_bool wn_MienForge_faceTextureAvailable(wn_MienForge* h) WN_NOEXCEPT;
WN_API wn_img3f* wn_MienForge_faceTexture(wn_MienForge* h) WN_NOEXCEPT;
/* "<texture number> <version name> <Base64 of the colours' float bytes>": equal texts, equal textures. */
WN_API wn_string* wn_MienForge_faceTextureHash(wn_MienForge* h) WN_NOEXCEPT;
/* The colours of a new fitter; needs no handle. */
WN_API wn_vector_wn_vec3* wn_MienForge_defaultFaceTextureColors(void) WN_NOEXCEPT;
WN_API wn_vector_wn_vec3* wn_MienForge_faceTextureColors(wn_MienForge* h) WN_NOEXCEPT;
/* As many colours as the default list, every channel from 0 (black) to 1 (white); the vector stays the
   caller's. */
WN_API void wn_MienForge_setFaceTextureColors(wn_MienForge* h, const wn_vector_wn_vec3* colors) WN_NOEXCEPT;

WN_EXTERN_C_END

#endif
