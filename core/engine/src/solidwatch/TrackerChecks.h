// Every precondition and mode check of the rigid tracker in one table, with the line numbers its
// failure texts carry.
#pragma once

#include "wn/detail/TrackerCore.h"

namespace wn::detail::checks {

// These condition texts are shared by several entries, so every entry on the same condition prints
// the same words.
inline constexpr char IS_KEYFRAME[] = "isKeyAt(keyframe)";
inline constexpr char PIN_INDEX[] = "pIdx < pinsCount()";
inline constexpr char NONZERO_SCALE[] = "scale != 0.0f";
inline constexpr char FINITE_SCALE[] = "std::isfinite(scale)";
// These are messages for mode contracts rather than argument conditions.
inline constexpr char NEEDS_STATIC[] = "STATIC_FOCAL_LENGTH mode is required to use this method.";
inline constexpr char NEEDS_ZOOM[] = "ZOOM_FOCAL_LENGTH mode is required to use this method.";

// Preconditions: std::invalid_argument "Invalid arguments in function ...".
inline constexpr Check SET_KEYFRAME{"setKeyframe", 358, "!isKeyAt(frame)"};
// Each Check holds a function name, a number and the condition text. This overload's entry differs
// from SET_KEYFRAME only in its number.
inline constexpr Check SET_KEYFRAME_WITH_FOCAL_LENGTH{"setKeyframe", 367, "!isKeyAt(frame)"};
inline constexpr Check REMOVE_KEYFRAME{"removeKeyframe", 282, IS_KEYFRAME};
inline constexpr Check UPDATE_MODEL_MAT{"updateModelMat", 854, IS_KEYFRAME};
inline constexpr Check CENTER_GEO{"centerGeo", 383, IS_KEYFRAME};
// Pin calls carry separate keyframe and index entries, so a failure names which argument was
// wrong.
inline constexpr Check MOVE_PIN_KEYFRAME{"movePin", 136, IS_KEYFRAME};
inline constexpr Check MOVE_PIN_INDEX{"movePin", 137, PIN_INDEX};
inline constexpr Check PIN_ENABLE_KEYFRAME{"pinEnable", 145, IS_KEYFRAME};
inline constexpr Check PIN_ENABLE_INDEX{"pinEnable", 146, PIN_INDEX};
inline constexpr Check TOGGLE_PINS_KEYFRAME{"togglePins", 152, IS_KEYFRAME};
inline constexpr Check TOGGLE_LISTED_PINS_KEYFRAME{"togglePins", 160, IS_KEYFRAME};
inline constexpr Check TOGGLE_LISTED_PINS_INDEX{"togglePins", 161, PIN_INDEX};
inline constexpr Check REMOVE_PIN_INDEX{"removePin", 168, PIN_INDEX};
inline constexpr Check SPRING_PINS_BACK{"springPinsBack", 392, IS_KEYFRAME};
inline constexpr Check FIXATE_PINS{"fixatePins", 1044, IS_KEYFRAME};
inline constexpr Check UPDATE_IMG_POSES{"updateImgPoses", 1055, IS_KEYFRAME};
// The keyframe check and the estimation-mode check guard the solve's inputs. The two sameLine
// entries below are checked on its results.
inline constexpr Check SOLVE_KEYFRAME{"solveForCurrentPins", 601, "isKeyAt(currentFrame)"};
inline constexpr Check SOLVE_ESTIMATION{"solveForCurrentPins", 603,
                                        "!estimateFocalLength || focalLengthMode() != "
                                        "FocalLengthMode::CAMERA_FOCAL_LENGTH"};
// sameLine keeps the function and number of SOLVE_KEYFRAME and swaps in another condition. A
// non-finite solved pose, or a solved focal length that does not project, therefore reports under
// the solve's own entry.
inline constexpr Check SOLVE_POSE = sameLine(SOLVE_KEYFRAME, FINITE_SOLVED_POSE);
inline constexpr Check SOLVE_FOCAL_LENGTH = sameLine(SOLVE_KEYFRAME, PROJECTING_SOLVED_FOCAL_LENGTH);
// This is only the keyframe condition of setZoomFocalLength. Its mode contract is
// SET_ZOOM_FOCAL_LENGTH_MODE in the contract group.
inline constexpr Check SET_ZOOM_FOCAL_LENGTH_KEYFRAME{"setZoomFocalLength", 825, IS_KEYFRAME};
// setScale has two entries on one number, one for zero and one for a non-finite scale, so the
// message says which condition broke. setScaleWithReposition follows the same pattern.
inline constexpr Check SET_SCALE{"setScale", 518, NONZERO_SCALE};
inline constexpr Check SET_SCALE_FINITE{"setScale", 518, FINITE_SCALE};
inline constexpr Check SET_SCALE_WITH_REPOSITION{"setScaleWithReposition", 532, NONZERO_SCALE};
inline constexpr Check SET_SCALE_WITH_REPOSITION_FINITE{"setScaleWithReposition", 532, FINITE_SCALE};
// What the results store answers between its keys is checked as it leaves.
inline constexpr Check MODEL_MAT{"modelMat", NO_LINE, "the model matrix of the frame is finite"};

// Mode contracts: std::logic_error "Contract was broken in function ...".
inline constexpr Check SET_KEYFRAME_WITH_FOCAL_LENGTH_MODE{
    "setKeyframe", 370, "Keyframe with fl can be set only for ZOOM_FOCAL_LENGTH mode."};
// These contracts guard calls whose effect depends on the focal length mode, for example
// setStaticFocalLength called outside STATIC_FOCAL_LENGTH mode.
inline constexpr Check SET_STATIC_FOCAL_LENGTH{"setStaticFocalLength", 809, NEEDS_STATIC};
inline constexpr Check SET_DEFAULT_ZOOM_FOCAL_LENGTH{"setDefaultZoomFocalLength", 818, NEEDS_ZOOM};
inline constexpr Check SET_ZOOM_FOCAL_LENGTH_MODE{"setZoomFocalLength", 828, NEEDS_ZOOM};
// Per this message, the trackFocalLength flag can change only in ZOOM_FOCAL_LENGTH mode.
inline constexpr Check SET_TRACK_FOCAL_LENGTH{"setTrackFocalLength", 425,
                                              "ZOOM_FOCAl_LENGTH mode is required to change this property."};
// Re-posing for a new focal length is a STATIC_FOCAL_LENGTH contract, which matches its single old
// and new value.
inline constexpr Check RECALCULATE_FOR_NEW_FOCAL_LENGTH{"recalculateModelForNewFocalLength", 945, NEEDS_STATIC};

// The checks the rigid tracker shares with the face tracker.
inline constexpr TrackerCheckTable SOLIDWATCH_CHECKS{
    .setKeyframe = SET_KEYFRAME,
    .setKeyframeWithFocalLength = SET_KEYFRAME_WITH_FOCAL_LENGTH,
    .setKeyframeWithFocalLengthMode = SET_KEYFRAME_WITH_FOCAL_LENGTH_MODE,
    .updateModelMat = UPDATE_MODEL_MAT,
    .removeKeyframe = REMOVE_KEYFRAME,
    .centerGeo = CENTER_GEO,
    .movePinKeyframe = MOVE_PIN_KEYFRAME,
    .movePinIndex = MOVE_PIN_INDEX,
    .pinEnableKeyframe = PIN_ENABLE_KEYFRAME,
    .pinEnableIndex = PIN_ENABLE_INDEX,
    .togglePinsKeyframe = TOGGLE_PINS_KEYFRAME,
    .toggleListedPinsKeyframe = TOGGLE_LISTED_PINS_KEYFRAME,
    .toggleListedPinsIndex = TOGGLE_LISTED_PINS_INDEX,
    .removePinIndex = REMOVE_PIN_INDEX,
    .springPinsBack = SPRING_PINS_BACK,
    .fixatePins = FIXATE_PINS,
    .setScale = SET_SCALE,
    .setScaleFinite = SET_SCALE_FINITE,
    .setScaleWithReposition = SET_SCALE_WITH_REPOSITION,
    .setScaleWithRepositionFinite = SET_SCALE_WITH_REPOSITION_FINITE,
    .setStaticFocalLength = SET_STATIC_FOCAL_LENGTH,
    .setDefaultZoomFocalLength = SET_DEFAULT_ZOOM_FOCAL_LENGTH,
    .setZoomFocalLengthKeyframe = SET_ZOOM_FOCAL_LENGTH_KEYFRAME,
    .setZoomFocalLengthMode = SET_ZOOM_FOCAL_LENGTH_MODE,
    .setTrackFocalLength = SET_TRACK_FOCAL_LENGTH,
    .recalculateForNewFocalLength = RECALCULATE_FOR_NEW_FOCAL_LENGTH,
    // The rigid tracker's geometry is held within the reach its arithmetic takes.
    .setScaleGeometry = sameLine(SET_SCALE, SCALED_GEOMETRY_WITHIN_REACH),
    .setScaleWithRepositionGeometry = sameLine(SET_SCALE_WITH_REPOSITION, SCALED_GEOMETRY_WITHIN_REACH),
};

} // namespace wn::detail::checks
