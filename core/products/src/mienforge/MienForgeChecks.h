// Every precondition of the face fitter in one table: the operation its failure text names, the line
// number the text carries and the condition. Hosts match these texts whole, so the line numbers are
// fixed values, not this source's lines.
#pragma once

#include "wn/detail/TrackerCheck.h"

namespace wn::detail::mienforge_checks {

using checks::Check;
using checks::require;

// Condition text shared by the operations that need frame to be a keyframe already.
inline constexpr char IS_KEYFRAME[] = "isKeyAt(frame)";
// Condition text for the two operations that create a keyframe and so need frame not to be one
// yet.
inline constexpr char NOT_KEYFRAME[] = "!isKeyAt(frame)";
inline constexpr char PIN_INDEX[] = "pIdx < pinsCount(frame)";
// The range the code actually tests is face_ranges::RIGIDITY; this text only names it in the
// failure.
inline constexpr char RIGIDITY_RANGE[] = "rigidity >= minRigidity() && rigidity <= maxRigidity()";
inline constexpr char TEXTURE_AVAILABLE[] = "faceTextureAvailable()";
inline constexpr char STATIC_MODE[] = "m_mode == MienForge::ESTIMATE_STATIC_FOCAL_LENGTH";
inline constexpr char VARYING_MODE[] = "m_mode == MienForge::ESTIMATE_VARYING_FOCAL_LENGTH";
// What the fitter's solve computes before it stores it. The values a host hands in are checked with the
// trackers' texts (wn/detail/TrackerCheck.h): image points within 1.15e9 keep the pose solve's and the
// picking's arithmetic finite (mw/model/ModelReach.h).
inline constexpr char STORABLE_SOLUTION[] =
    "every solved pose, focal length and argument is finite and within what a project state holds";

// Lines that hosts rely on.
inline constexpr Check APPLIED_ARGS_MODEL_AT{"appliedArgsModelAt", 139, IS_KEYFRAME};
// Carries its own text, naming currentFrame as the solve's parameter is named, instead of
// IS_KEYFRAME.
inline constexpr Check SOLVE_FOR_CURRENT_PINS{"solveForCurrentPins", 267, "isKeyAt(currentFrame)"};
inline constexpr Check RESET_TO_NEUTRAL_EMOTIONS{"resetToNeutralEmotions", 319, IS_KEYFRAME};
inline constexpr Check ADD_PIN{"addPin", 348, IS_KEYFRAME};
inline constexpr Check MOVE_PIN{"movePin", 381, PIN_INDEX};
inline constexpr Check PIN_ENABLE{"pinEnable", 389, PIN_INDEX};
inline constexpr Check REMOVE_PIN{"removePin", 396, PIN_INDEX};
inline constexpr Check PROJECTED_PINS{"projectedPins", 520, IS_KEYFRAME};
inline constexpr Check REMOVE_KEYFRAME{"removeKeyframe", 560, IS_KEYFRAME};
inline constexpr Check SET_KEYFRAME{"setKeyframe", 590, NOT_KEYFRAME};
inline constexpr Check SET_CENTERED_GEO_KEYFRAME{"setCenteredGeoKeyframe", 600, NOT_KEYFRAME};
inline constexpr Check CENTER_GEO{"centerGeo", 613, IS_KEYFRAME};
// Pairs the SET_CENTERED_GEO_KEYFRAME entry with the trackers' centred-pose condition, checked on
// the matrix that finiteCenterModelMat produces.
inline constexpr Check SET_CENTERED_GEO_KEYFRAME_POSE =
    checks::sameLine(SET_CENTERED_GEO_KEYFRAME, checks::FINITE_CENTRED_POSE);
inline constexpr Check CENTER_GEO_POSE = checks::sameLine(CENTER_GEO, checks::FINITE_CENTRED_POSE);
inline constexpr Check MODEL_MAT{"modelMat", 631, IS_KEYFRAME};
inline constexpr Check UPDATE_MODEL_MAT{"updateModelMat", 640, IS_KEYFRAME};
inline constexpr Check SET_KEYFRAME_MODEL = checks::sameLine(SET_KEYFRAME, checks::FINITE_MODEL);
inline constexpr Check UPDATE_MODEL_MAT_MODEL = checks::sameLine(UPDATE_MODEL_MAT, checks::FINITE_MODEL);
inline constexpr Check ADD_PIN_POSITION = checks::sameLine(ADD_PIN, checks::PIN_POSITION_WITHIN_REACH);
inline constexpr Check ADD_PIN_SURFACE_POINT = checks::sameLine(ADD_PIN, checks::FINITE_PICKED_SURFACE_POINT);
inline constexpr Check MOVE_PIN_POSITION = checks::sameLine(MOVE_PIN, checks::PIN_POSITION_WITHIN_REACH);
inline constexpr Check PROJECTED_PINS_POSITIONS = checks::sameLine(PROJECTED_PINS, checks::FINITE_PROJECTED_PINS);
// Tested after the solve inside its try block, so a result that fails it is rolled back like any
// other failure.
inline constexpr Check SOLVE_RESULT = checks::sameLine(SOLVE_FOR_CURRENT_PINS, STORABLE_SOLUTION);
inline constexpr Check PROJECTION_MAT{"projectionMat", 647, IS_KEYFRAME};
inline constexpr Check SET_SHAPE_RIGIDITY{"setShapeRigidity", 757, RIGIDITY_RANGE};
inline constexpr Check SET_EXPRESSIONS_RIGIDITY{"setExpressionsRigidity", 774, RIGIDITY_RANGE};
// The code compares against the size of m_masks, which construction and a version reload set to
// the face model's mask count.
inline constexpr Check SET_MASK{"setMask", 1241, "maskIdx < masksCount"};
inline constexpr Check SET_FACE_TEXTURE_COLORS{"setFaceTextureColors", 1595,
                                               "colors.size() == defaultFaceTextureColors().size()"};
// Same operation as SET_FACE_TEXTURE_COLORS, tested only after the colour count passes.
inline constexpr Check SET_FACE_TEXTURE_COLOR_CHANNELS =
    checks::sameLine(SET_FACE_TEXTURE_COLORS, "every channel of every colour lies in [0, 1]");
inline constexpr Check FACE_TEXTURE{"faceTexture", 1622, TEXTURE_AVAILABLE};
inline constexpr Check REPLACED_UVS_MODEL_AT{"appliedArgsReplacedUvsModelAt", 1642, TEXTURE_AVAILABLE};
inline constexpr Check REPLACED_UVS_MODEL{"appliedArgsReplacedUvsModel", 1653, TEXTURE_AVAILABLE};

// Lines of our own choice.
inline constexpr Check APPLIED_ARGS_MODEL_HASH_AT{"appliedArgsModelHashAt", 128, IS_KEYFRAME};
inline constexpr Check PIN{"pin", 374, PIN_INDEX};
// Checked when loadMatchings reads a keyframe's fixed flag in varying mode.
inline constexpr Check FOCAL_LENGTH_FIXED_AT{"focalLengthFixedAt", 666, IS_KEYFRAME};
// Also reached from the solve, for each keyframe whose focal length was free.
inline constexpr Check SET_FOCAL_LENGTH_AT{"setFocalLengthAt", 676, IS_KEYFRAME};
inline constexpr Check SELECT_UV_SET{"selectUvSet", 1259, "uvIdx < uvsCount"};
// The static-mode pair differ only in operation name and number; both require the static focal
// length mode.
inline constexpr Check STATIC_FOCAL_LENGTH{"staticFocalLength", 41, STATIC_MODE};
inline constexpr Check SET_STATIC_FOCAL_LENGTH{"setStaticFocalLength", 47, STATIC_MODE};
// Two entries share one operation name with consecutive numbers: the first fails on the mode, the
// second on its key condition.
inline constexpr Check VARYING_FOCAL_LENGTH_MODE{"checkVaryingFocalLengthKey", 53, VARYING_MODE};
inline constexpr Check VARYING_FOCAL_LENGTH_KEY{"checkVaryingFocalLengthKey", 54, "isKeyAtFrame"};

} // namespace wn::detail::mienforge_checks
