// The reach of a model's result, summed in double precision: floats of any magnitude add up exactly
// enough and never overflow there.
#include "mw/model/ModelReach.h"

#include "wn/Exceptions.h"
#include "wn/geo/Geo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace mw::model {

// One interval per row, starting at [0, 0].
Reach::Reach(std::size_t rows) : lowest(rows, 0.0), highest(rows, 0.0) {}

void Reach::requireWholeColumns(std::span<float const> columns) const
{
    // The values must fill whole columns of the row count; with no rows, only an empty span fits.
    WN_CHECK_ARGUMENT(lowest.empty() ? columns.empty() : columns.size() % lowest.size() == 0);
}

void Reach::addFixed(std::span<float const> values)
{
    WN_CHECK_ARGUMENT(values.size() == lowest.size());
    for (std::size_t r = 0; r < values.size(); ++r) {
        lowest[r] += values[r];
        highest[r] += values[r];
    }
}

// For a factor within [-1, 1], a scaled value can shift its row either way by at most its
// magnitude: values 2 and -3 in one row give [-5, 5].
void Reach::addScaled(std::span<float const> columns)
{
    requireWholeColumns(columns);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const double magnitude = std::abs(double{columns[i]});
        lowest[rowOf(i)] -= magnitude;
        highest[rowOf(i)] += magnitude;
    }
}

// Only each row's extreme knot values count, since any blend stays between them.
void Reach::addBlended(std::span<float const> columns)
{
    requireWholeColumns(columns);
    if (columns.empty()) {
        return;
    }
    // A blend of two knots lies between them: the knots' least and greatest value bound it.
    std::vector<double> least(lowest.size(), std::numeric_limits<double>::infinity());
    std::vector<double> greatest(lowest.size(), -std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        least[rowOf(i)] = std::min(least[rowOf(i)], double{columns[i]});
        greatest[rowOf(i)] = std::max(greatest[rowOf(i)], double{columns[i]});
    }
    for (std::size_t r = 0; r < lowest.size(); ++r) {
        lowest[r] += least[r];
        highest[r] += greatest[r];
    }
}

double Reach::largest() const
{
    // The largest magnitude among all bounds, 0 when there are no rows.
    double largest = 0.0;
    for (std::size_t r = 0; r < lowest.size(); ++r) {
        largest = std::max({largest, std::abs(lowest[r]), std::abs(highest[r])});
    }
    return largest;
}

double largestCoordinate(wn::geo::Geo const& geometry)
{
    double largest = 0.0;
    for (auto point = geometry.pBegin(); point != geometry.pEnd(); ++point) {
        for (int c = 0; c < 3; ++c) {
            const double magnitude = std::abs(double{(*point)[c]});
            // A NaN is returned at once, since std::max would otherwise drop it.
            if (std::isnan(magnitude)) {
                return magnitude;
            }
            largest = std::max(largest, magnitude);
        }
    }
    return largest;
}

void requireFiniteReach(double reach, std::filesystem::path const& file, std::string_view kind)
{
    // The negated comparison also refuses a NaN reach.
    if (!(reach <= MAX_PART_COORDINATE)) {
        throw wn::exceptions::ModelLoadingException(std::string(kind) + " holds values too large to stay finite: \"" +
                                                    file.string() + "\"");
    }
}

} // namespace mw::model
