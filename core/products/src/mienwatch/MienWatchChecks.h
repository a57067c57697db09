// Every precondition and mode check of the face tracker in one table, with the line numbers its failure
// texts carry (hosts match the texts whole).
#pragma once

#include "wn/detail/TrackerCore.h"

namespace wn::detail::mienwatch_checks {

using checks::Check;

// Condition texts reused by the entries below; each failure reports one of them together with its
// operation name and line.
inline constexpr char IS_KEYFRAME[] = "isKeyAt(keyframe)";
inline constexpr char NOT_KEYFRAME[] = "!isKeyAt(frame)";
inline constexpr char PIN_INDEX[] = "pIdx < pinsCount()";
inline constexpr char NONZERO_SCALE[] = "scale != 0.0f";
inline constexpr char FINITE_SCALE[] = "std::isfinite(scale)";
inline constexpr char RIGIDITY_RANGE[] = "minRigidity() <= rigidity && rigidity <= maxRigidity()";
// The mode texts are sentences rather than conditions, and a failing mode check reports them
// exactly as written.
inline constexpr char NEEDS_STATIC[] = "STATIC_FOCAL_LENGTH mode is required to use this method.";
inline constexpr char NEEDS_ZOOM[] = "ZOOM_FOCAL_LENGTH mode is required to use this method.";
// What keeps every value computed from the face finite (mw/model/ModelReach.h).
inline constexpr char FACE_FITS_SCALE[] =
    "every coordinate of the scaled face with its arguments at their limits lies within 1.15e9";

// Checked by the tracker itself rather than through the shared table.
inline constexpr Check UNMORPH_AT{"unmorphAt", 126, IS_KEYFRAME};
// The face's own smoothing coefficient, checked as those it shares with the rigid tracker.
inline constexpr Check SET_SMOOTHING_FACE_ARGS{"setSmoothingFaceArgsCoeff", checks::NO_LINE, checks::FINITE_VALUE};
// This keyframe check and the pose check below fail under one operation name and line, differing
// only in text.
inline constexpr Check SET_CENTERED_GEO_KEYFRAME{"setCenteredGeoKeyframe", 530, NOT_KEYFRAME};
// Built by checks::sameLine from the keyframe check, with the shared finite-pose text.
inline constexpr Check SET_CENTERED_GEO_KEYFRAME_POSE =
    checks::sameLine(SET_CENTERED_GEO_KEYFRAME, checks::FINITE_CENTRED_POSE);
// The three rigidity setters share one range text at different lines.
inline constexpr Check SET_RIGIDITY{"setRigidity", 811, RIGIDITY_RANGE};
inline constexpr Check SET_BLINKING_RIGIDITY{"setBlinkingRigidity", 825, RIGIDITY_RANGE};
inline constexpr Check SET_NECK_MOVEMENT_RIGIDITY{"setNeckMovementRigidity", 839, RIGIDITY_RANGE};
// solveForCurrentPins can fail three ways: the frame is not a keyframe, estimation is asked for in
// camera focal-length mode, or the result is not finite or its expressions fall outside the stored
// range.
inline constexpr Check SOLVE_KEYFRAME{"solveForCurrentPins", 939, "isKeyAt(currentFrame)"};
inline constexpr Check SOLVE_ESTIMATION{
    "solveForCurrentPins", 940,
    "!estimateFocalLength || focalLengthMode() != FocalLengthMode::CAMERA_FOCAL_LENGTH"};
inline constexpr Check SOLVE_RESULT = checks::sameLine(
    SOLVE_KEYFRAME, "the solved model matrix is finite and the expressions lie within what a project state holds");

// The checks of the operations shared with the rigid tracker.
inline constexpr TrackerCheckTable MIENWATCH_CHECKS{
    .setKeyframe = {"setKeyframe", 503, NOT_KEYFRAME},
    .setKeyframeWithFocalLength = {"setKeyframe", 513, NOT_KEYFRAME},
    .setKeyframeWithFocalLengthMode = {"setKeyframe", 516,
                                       "Keyframe with fl can be set only for ZOOM_FOCAL_LENGTH mode."},
    .updateModelMat = {"updateModelMat", 162, IS_KEYFRAME},
    .removeKeyframe = {"removeKeyframe", 432, IS_KEYFRAME},
    .centerGeo = {"centerGeo", 541, IS_KEYFRAME},
    .movePinKeyframe = {"movePin", 249, IS_KEYFRAME},
    .movePinIndex = {"movePin", 250, PIN_INDEX},
    .pinEnableKeyframe = {"pinEnable", 258, IS_KEYFRAME},
    .pinEnableIndex = {"pinEnable", 259, PIN_INDEX},
    .togglePinsKeyframe = {"togglePins", 265, IS_KEYFRAME},
    .toggleListedPinsKeyframe = {"togglePins", 273, IS_KEYFRAME},
    .toggleListedPinsIndex = {"togglePins", 274, PIN_INDEX},
    .removePinIndex = {"removePin", 282, PIN_INDEX},
    .springPinsBack = {"springPinsBack", 315, IS_KEYFRAME},
    .fixatePins = {"fixatePins", 292, IS_KEYFRAME},
    .setScale = {"setScale", 557, NONZERO_SCALE},
    .setScaleFinite = {"setScale", 557, FINITE_SCALE},
    .setScaleWithReposition = {"setScaleWithReposition", 570, NONZERO_SCALE},
    .setScaleWithRepositionFinite = {"setScaleWithReposition", 570, FINITE_SCALE},
    .setStaticFocalLength = {"setStaticFocalLength", 623, NEEDS_STATIC},
    .setDefaultZoomFocalLength = {"setDefaultZoomFocalLength", 632, NEEDS_ZOOM},
    .setZoomFocalLengthKeyframe = {"setZoomFocalLength", 639, IS_KEYFRAME},
    .setZoomFocalLengthMode = {"setZoomFocalLength", 642, NEEDS_ZOOM},
    .setTrackFocalLength = {"setTrackFocalLength", 669, "ZOOM_FOCAl_LENGTH mode is required to change this property."},
    .recalculateForNewFocalLength = {"recalculateModelForNewFocalLength", 692, NEEDS_STATIC},
    .setScaleGeometry = {"setScale", 557, FACE_FITS_SCALE},
    .setScaleWithRepositionGeometry = {"setScaleWithReposition", 570, FACE_FITS_SCALE},
};

} // namespace wn::detail::mienwatch_checks
