// How far the result of a face model's part can reach over the arguments it is used with, and the limit
// on coordinates that keeps the arithmetic over a face, or any tracked geometry, finite.
//
// The face solver bounds its parameters to [-1, 1] and the activation functions map that range into it,
// so a solved global argument stays within MAX_SOLVED_ARGUMENT; a piecewise-linear value outside it is
// clamped. Texture-basis arguments have no bound of their own, nor have the face tracker's expressions
// once the merge of its forward and backward passes has bent a pass toward the other's end; every basis
// is measured at the unit range all the same. The patch solve holds its arguments within
// MAX_UNRANGED_ARGUMENT, and so are those without a range of their own held where arguments are stored.
//
// A face adds up to five parts (mesh, identity model, expression model, identity and expression patches),
// times the user's scale, and must stay within MAX_FINITE_COORDINATE. Parts within MAX_PART_COORDINATE
// keep five of them below that up to a scale of 230; with two of them driven by arguments at
// MAX_UNRANGED_ARGUMENT, up to a scale of 5. The scales a face product takes are bounded by the reach of
// its own parts (mw::FaceModel::reaches).
#pragma once

#include <cfloat>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace wn::geo {
class Geo;
}

namespace mw::model {

inline constexpr double MAX_PART_COORDINATE = 1e6;
inline constexpr double MAX_SOLVED_ARGUMENT = 1.0;
inline constexpr double MAX_UNRANGED_ARGUMENT = 100.0;

// The largest magnitude of a coordinate that the single-precision arithmetic of the trackers and the
// fitter takes and stays finite: of a point of a scaled geometry or face in model units, or of an image
// point in pixels. Surface queries meet products of the fourth degree of coordinate differences (picking
// weighs a hit by the Gram determinant of two triangle edges, a normal is divided by the length of a
// cross product): with every coordinate within X they stay within 192·X⁴, finite while X is below this.
inline constexpr double MAX_FINITE_COORDINATE = 1.15e9;
static_assert(192.0 * MAX_FINITE_COORDINATE * MAX_FINITE_COORDINATE * MAX_FINITE_COORDINATE * MAX_FINITE_COORDINATE <=
              double{FLT_MAX});

// Per row of a result (x, y, z of each vertex), the lowest and the highest value it can take: the
// largest magnitude over the arguments' range exactly, since every argument moves its own term.
class Reach {
public:
    explicit Reach(std::size_t rows);

    // A term every result holds: a mean, a base offset. `values` holds one value per row.
    void addFixed(std::span<float const> values);
    // Columns (rows values each, one after the other) each scaled by an argument within [-1, 1].
    void addScaled(std::span<float const> columns);
    // Columns of which a result takes a blend of two with weights that add up to 1: knots.
    void addBlended(std::span<float const> columns);

    // The largest magnitude over the rows; 0 without rows.
    double largest() const;

private:
    std::size_t rowOf(std::size_t value) const { return value % lowest.size(); }
    void requireWholeColumns(std::span<float const> columns) const;

    std::vector<double> lowest;
    std::vector<double> highest;
};

// The largest magnitude of a coordinate of the geometry's points; 0 without points, NaN when one is NaN.
double largestCoordinate(wn::geo::Geo const& geometry);

// Throws wn::exceptions::ModelLoadingException "<kind> holds values too large to stay finite: "<file>""
// when `reach` is above MAX_PART_COORDINATE or not a number.
void requireFiniteReach(double reach, std::filesystem::path const& file, std::string_view kind);

} // namespace mw::model
