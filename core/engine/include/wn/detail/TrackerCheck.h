// A precondition or mode check of a tracker: the operation its failure text names, the line number the
// text carries and the condition or contract text. Hosts match these texts whole, so the line numbers
// are fixed values of each tracker's table, not source lines.
#pragma once

namespace wn::detail::checks {

struct Check {
    char const* function;
    long line;
    char const* text;
};

// The line of a check on an operation that had none: its failure text names the operation alone.
inline constexpr long NO_LINE = 0;

// A check of `text` under the operation and line of `check`.
constexpr Check sameLine(Check const& check, char const* text)
{
    return {check.function, check.line, text};
}

// A ratio of scales that moves poses to finite places, moved poses that stay finite, and focal lengths
// that project: finite and positive, in pixels.
inline constexpr char USABLE_SCALE_RATIO[] = "std::isfinite(scale / getScale()) && scale / getScale() != 0.0f";
inline constexpr char FINITE_REPOSITIONED_POSES[] = "every repositioned model matrix is finite";
inline constexpr char FINITE_CENTRED_POSE[] = "the centred model matrix is finite";
inline constexpr char USABLE_FOCAL_LENGTH[] = "std::isfinite(focalLength) && focalLength > 0.0f";
inline constexpr char USABLE_FOCAL_LENGTHS[] = "std::isfinite(oldFocalLength) && oldFocalLength > 0.0f && "
                                               "std::isfinite(newFocalLength) && newFocalLength > 0.0f";
inline constexpr char PROJECTING_FOCAL_LENGTH[] = "the projection with focalLength and its inverse are finite";
inline constexpr char PROJECTING_FOCAL_LENGTHS[] =
    "the projections with oldFocalLength and newFocalLength and their inverses are finite";

// The rigid tracker's geometry within the reach its arithmetic takes (mw::model::MAX_FINITE_COORDINATE).
inline constexpr char SCALED_GEOMETRY_WITHIN_REACH[] =
    "every coordinate of the scaled geometry is finite and within 1.15e9";

// Values a host hands in: model matrices, pin positions and surface points.
inline constexpr char FINITE_MODEL[] = "every element of model is finite";
inline constexpr char PIN_POSITION_WITHIN_REACH[] = "both coordinates of the image point are finite and within 1.15e9";
inline constexpr char FINITE_SURFACE_POINT[] = "the weights of the surface point and the point they give are finite";

// What an operation computes before it stores or returns it.
inline constexpr char FINITE_PICKED_SURFACE_POINT[] = "the surface point under the image point is finite";
inline constexpr char FINITE_PROJECTED_PINS[] = "every projected pin position is finite";
inline constexpr char FINITE_SOLVED_POSE[] = "the solved model matrix is finite";
inline constexpr char PROJECTING_SOLVED_FOCAL_LENGTH[] =
    "the solved focal length is finite and positive, and the projection with it and its inverse are finite";
inline constexpr char FINITE_RECALCULATED_POSES[] = "every re-posed model matrix is finite";

// The smoothing coefficients both trackers keep had no check, and so no line of their own: a value the
// state text cannot hold is refused.
inline constexpr char FINITE_VALUE[] = "std::isfinite(value)";
inline constexpr Check SET_SMOOTHING_DEPTH{"setSmoothingDepthCoeff", NO_LINE, FINITE_VALUE};
inline constexpr Check SET_SMOOTHING_XY_TRANSLATIONS{"setSmoothingXYTranslationsCoeff", NO_LINE, FINITE_VALUE};
inline constexpr Check SET_SMOOTHING_ROTATIONS{"setSmoothingRotationsCoeff", NO_LINE, FINITE_VALUE};
inline constexpr Check SET_SMOOTHING_FOCAL_LENGTH{"setSmoothingFocalLengthCoeff", NO_LINE, FINITE_VALUE};

// Throws the precondition failure of `check` (std::invalid_argument) unless `holds`.
void require(bool holds, Check const& check);
// Throws the contract failure of `check` (std::logic_error) unless `holds`.
void requireContract(bool holds, Check const& check);

} // namespace wn::detail::checks
