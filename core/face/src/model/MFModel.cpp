// Construction, evaluation and derivatives of the parametric face model.
#include "mw/model/MFModel.h"

#include "mw/model/ModelReach.h"
#include "wn/Exceptions.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace mw::model {
namespace {

// Rows per block of the whole-mesh product: the block of the result stays in the first-level cache
// while every column streams past it once.
constexpr std::size_t ROW_BLOCK = 1024;

// y[r] += Σ_j x[j]·a_j[r] for r < rows, summed in ascending j for every row (so the whole-mesh and the
// per-vertex forms agree bit for bit). Four columns per pass halve the traffic of the result block.
void addProduct(float const* matrix, std::size_t rows, std::size_t cols, float const* x, float* y)
{
    // The matrix is column-major: column j starts at matrix + j * rows. Each block of up to 1024
    // rows is finished against every column before the next block starts.
    for (std::size_t r0 = 0; r0 < rows; r0 += ROW_BLOCK) {
        const std::size_t count = std::min(ROW_BLOCK, rows - r0);
        float* __restrict out = y + r0;
        std::size_t j = 0;
        // Four columns at once while at least four remain; the remainder loop below takes the rest
        // one by one.
        for (; j + 4 <= cols; j += 4) {
            float const* __restrict a0 = matrix + j * rows + r0;
            float const* __restrict a1 = a0 + rows;
            float const* __restrict a2 = a1 + rows;
            float const* __restrict a3 = a2 + rows;
            const float x0 = x[j], x1 = x[j + 1], x2 = x[j + 2], x3 = x[j + 3];
            for (std::size_t r = 0; r < count; ++r) {
                // The parentheses fix the order of the additions to ascending column, as in the
                // one-column loop, so the result does not depend on how the columns were grouped.
                out[r] = (((out[r] + x0 * a0[r]) + x1 * a1[r]) + x2 * a2[r]) + x3 * a3[r];
            }
        }
        for (; j < cols; ++j) {
            float const* __restrict a = matrix + j * rows + r0;
            const float xj = x[j];
            for (std::size_t r = 0; r < count; ++r) {
                out[r] = out[r] + xj * a[r];
            }
        }
    }
}

// The three consecutive rows of vertex v in one column, which hold its x, y and z.
glm::dvec3 rowsOf(float const* column, std::size_t v)
{
    return {column[3 * v], column[3 * v + 1], column[3 * v + 2]};
}

} // namespace

// The first L = M - P·K mods of every vertex become linear columns. The remaining P·K become knot
// columns, K per piecewise-linear argument, in argument order.
MFModel::MFModel(ModsList const& mods, std::vector<glm::dvec3> const& offset, std::uint64_t piecewiseLinearArgsCount,
                 std::uint64_t modsByPiecewiseLinearArg)
    : piecewiseLinearArgs(piecewiseLinearArgsCount), modsPerPiecewiseLinearArg(modsByPiecewiseLinearArg)
{
    const std::size_t vertices = mods.size();
    // An empty offset means no base offset; otherwise it needs one point per vertex.
    if (!offset.empty() && offset.size() != vertices) {
        throw wn::exceptions::ModelLoadingException("model offset: vertex count mismatch");
    }
    // Every vertex must carry as many mods as the first one; with no vertices that count is 0.
    const std::size_t modsPerVertex = vertices == 0 ? 0 : mods.front().size();
    for (auto const& vertexMods : mods) {
        WN_CHECK_ARGUMENT(vertexMods.size() == modsPerVertex);
    }
    // L = M - P·K must not wrap.
    WN_CHECK_ARGUMENT(piecewiseLinearArgs == 0 || modsPerPiecewiseLinearArg != 0);
    // The division keeps P·K from overflowing: with M = 10 and K = 4, at most 2 piecewise-linear
    // arguments fit, leaving 8 knot columns and 2 linear ones.
    WN_CHECK_ARGUMENT(piecewiseLinearArgs == 0 || piecewiseLinearArgs <= modsPerVertex / modsPerPiecewiseLinearArg);
    const std::size_t knotColumns = piecewiseLinearArgs * modsPerPiecewiseLinearArg;
    const std::size_t linearColumns = modsPerVertex - knotColumns;

    // The offset is stored in single precision, like the mod columns.
    baseOffset.reserve(offset.size());
    for (glm::dvec3 const& o : offset) {
        baseOffset.emplace_back(o);
    }
    // Both matrices have 3·V rows, x, y and z of each vertex side by side, and start zeroed.
    linearMods = {3 * vertices, linearColumns, std::vector<float>(3 * vertices * linearColumns)};
    piecewiseLinearMods = {3 * vertices, knotColumns, std::vector<float>(3 * vertices * knotColumns)};
    for (std::size_t v = 0; v < vertices; ++v) {
        for (std::size_t m = 0; m < modsPerVertex; ++m) {
            float* column = m < linearColumns ? linearMods.column(m) : piecewiseLinearMods.column(m - linearColumns);
            for (int c = 0; c < 3; ++c) {
                column[3 * v + c] = static_cast<float>(mods[v][m][c]);
            }
        }
    }
}

MFModel::KnotPosition MFModel::knotPosition(std::size_t piecewiseLinearArg, double value) const
{
    // Out-of-range values would select columns of the neighbouring arguments.
    const float a = std::isnan(value) ? -1.0f : static_cast<float>(std::clamp(value, -1.0, 1.0));
    const auto knots = static_cast<float>(modsPerPiecewiseLinearArg);
    const float f = (a + 1.0f) * (knots - 1.0f) * 0.5f;
    const float g = std::floor(f);
    const auto knot = static_cast<std::size_t>(g);
    const std::size_t lower = piecewiseLinearArg * modsPerPiecewiseLinearArg + knot;
    const std::size_t upper = knot + 1 == modsPerPiecewiseLinearArg ? lower : lower + 1;
    return {lower, upper, f - g};
}

// Every linear argument is required; trailing piecewise-linear ones may be left out, and the loops
// over them stop at args.size(), so a missing one adds nothing.
void MFModel::checkArgs(wn::utils::View<double const> args) const
{
    WN_CHECK_ARGUMENT(args.size() >= linearArgsCount());
    WN_CHECK_ARGUMENT(args.size() <= argsCount());
}

void MFModel::checkVertex(std::size_t v) const
{
    WN_CHECK_ARGUMENT(v < verticesCount());
}

// The linear part is one matrix product in float; each piecewise-linear argument then adds a blend
// of its two knot columns, computed from knotPosition.
std::vector<float> MFModel::applyModelArgs(wn::utils::View<double const> args) const
{
    checkArgs(args);
    const std::size_t linear = linearArgsCount();
    // The product works in float, so the linear arguments are rounded to float first.
    std::vector<float> linearArgs(args.data(), args.data() + linear);
    const std::size_t rows = linearMods.rows;
    std::vector<float> displacement(rows, 0.0f);
    addProduct(linearMods.values.data(), rows, linear, linearArgs.data(), displacement.data());

    for (std::size_t i = 0; linear + i < args.size(); ++i) {
        const KnotPosition k = knotPosition(i, args.data()[linear + i]);
        float const* __restrict lower = piecewiseLinearMods.column(k.lower);
        float const* __restrict upper = piecewiseLinearMods.column(k.upper);
        const float s = 1.0f - k.t;
        float* __restrict out = displacement.data();
        for (std::size_t r = 0; r < rows; ++r) {
            // Linear interpolation between the two knots: weight 1 - t on the lower, t on the
            // upper.
            out[r] = out[r] + (s * lower[r] + k.t * upper[r]);
        }
    }
    return displacement;
}

// Adds to the accumulator what applyModelArgs would give for vertex v alone, without building the
// whole displacement.
void MFModel::applyModelArgsByVertexIdx(wn::utils::View<double const> args, std::size_t v,
                                        glm::dvec3& accumulator) const
{
    checkArgs(args);
    checkVertex(v);
    const std::size_t linear = linearArgsCount();
    // One pass over the columns, the three coordinates side by side: each column is a far jump.
    float x = 0.0f, y = 0.0f, z = 0.0f;
    // Column pointers are made only for columns that exist: a model of knots alone has no linear values.
    for (std::size_t j = 0; j < linear; ++j) {
        float const* rows = linearMods.column(j) + 3 * v;
        const float a = static_cast<float>(args.data()[j]);
        x = x + a * rows[0];
        y = y + a * rows[1];
        z = z + a * rows[2];
    }
    // The linear sum is added in one step after being summed in float, in the same column order as
    // addProduct's whole-mesh sum.
    accumulator += glm::dvec3(x, y, z);
    for (std::size_t i = 0; linear + i < args.size(); ++i) {
        const KnotPosition k = knotPosition(i, args.data()[linear + i]);
        float const* lower = piecewiseLinearMods.column(k.lower);
        float const* upper = piecewiseLinearMods.column(k.upper);
        for (std::size_t c = 0; c < 3; ++c) {
            const std::size_t row = 3 * v + c;
            accumulator[static_cast<glm::length_t>(c)] += (1.0f - k.t) * lower[row] + k.t * upper[row];
        }
    }
}

// Deforms a caller-given point for vertex v; the base offset, when present, is added last.
glm::dvec3 MFModel::apply(wn::utils::View<double const> args, std::size_t v, glm::dvec3 const& point) const
{
    glm::dvec3 result = point;
    applyModelArgsByVertexIdx(args, v, result);
    if (hasBaseOffset()) {
        result += glm::dvec3(baseOffset[v]);
    }
    return result;
}

// The geometry's points, taken mesh by mesh in order, must line up one to one with the model's
// vertices.
void MFModel::apply(wn::utils::View<double const> args, wn::geo::Geo& geo) const
{
    WN_CHECK_ARGUMENT(geo.pointsCount() == verticesCount());
    const std::vector<float> displacement = applyModelArgs(args);
    std::size_t v = 0;
    for (std::size_t m = 0; m < geo.meshesCount(); ++m) {
        for (auto p = geo.mesh(m).pBegin(); p != geo.mesh(m).pEnd(); ++p, ++v) {
            *p += glm::vec3(displacement[3 * v], displacement[3 * v + 1], displacement[3 * v + 2]);
            if (hasBaseOffset()) {
                *p += baseOffset[v];
            }
        }
    }
}

// The derivative of vertex v's position with respect to each argument. A linear argument's
// derivative is its column. A piecewise-linear one's is the knot difference times slope.
void MFModel::fillGrad(wn::utils::View<double const> args, std::size_t v, std::span<glm::dvec3> out) const
{
    checkArgs(args);
    checkVertex(v);
    WN_CHECK_ARGUMENT(out.size() >= args.size());
    const std::size_t linear = linearArgsCount();
    for (std::size_t j = 0; j < linear; ++j) {
        out[j] = rowsOf(linearMods.column(j), v);
    }
    // f changes by (K - 1)/2 per unit of value, so the blend's slope is that times upper minus
    // lower; with K = 5 that factor is 2. At the top knot, upper equals lower, giving zero.
    const double slope = (static_cast<double>(modsPerPiecewiseLinearArg) - 1.0) * 0.5;
    for (std::size_t i = 0; linear + i < args.size(); ++i) {
        const KnotPosition k = knotPosition(i, args.data()[linear + i]);
        out[linear + i] =
            slope * (rowsOf(piecewiseLinearMods.column(k.upper), v) - rowsOf(piecewiseLinearMods.column(k.lower), v));
    }
}

// The same derivatives for a point inside a triangle: each column is blended over the three
// vertices with the point's barycentric weights.
void MFModel::fillGrad(wn::utils::View<double const> args, wn::geo::SurfacePoint const& point,
                       std::span<glm::dvec3> out) const
{
    checkArgs(args);
    for (int k = 0; k < 3; ++k) {
        checkVertex(point.pointIds[k]);
    }
    WN_CHECK_ARGUMENT(out.size() >= args.size());
    const glm::dvec3 weights(point.bar);
    const std::size_t linear = linearArgsCount();
    auto blend = [&](float const* column) {
        return weights[0] * rowsOf(column, point.pointIds[0]) + weights[1] * rowsOf(column, point.pointIds[1]) +
            weights[2] * rowsOf(column, point.pointIds[2]);
    };
    for (std::size_t j = 0; j < linear; ++j) {
        out[j] = blend(linearMods.column(j));
    }
    const double slope = (static_cast<double>(modsPerPiecewiseLinearArg) - 1.0) * 0.5;
    for (std::size_t i = 0; linear + i < args.size(); ++i) {
        const KnotPosition k = knotPosition(i, args.data()[linear + i]);
        out[linear + i] =
            slope * (blend(piecewiseLinearMods.column(k.upper)) - blend(piecewiseLinearMods.column(k.lower)));
    }
}

// Allocates exactly one derivative per given argument.
std::vector<glm::dvec3> MFModel::grad(wn::utils::View<double const> args, std::size_t v) const
{
    std::vector<glm::dvec3> out(args.size());
    fillGrad(args, v, out);
    return out;
}

// Scales mods and offset alike, so every deformed position is scaled by the factor.
void MFModel::applyScale(float factor)
{
    for (float& value : linearMods.values) {
        value *= factor;
    }
    for (float& value : piecewiseLinearMods.values) {
        value *= factor;
    }
    for (glm::vec3& offset : baseOffset) {
        offset *= factor;
    }
}

// Bounds how far any coordinate can go. Linear columns count with their full magnitude, each knot
// block by its extreme knot, and the offset as a fixed shift.
double MFModel::reach() const
{
    Reach reach(linearMods.rows);
    reach.addScaled(linearMods.values);
    // Each piecewise-linear argument blends two neighbouring knots of its own.
    const std::size_t knotValues = linearMods.rows * modsPerPiecewiseLinearArg;
    for (std::size_t i = 0; i < piecewiseLinearArgs; ++i) {
        reach.addBlended(std::span(piecewiseLinearMods.values).subspan(i * knotValues, knotValues));
    }
    if (hasBaseOffset()) {
        reach.addFixed(baseOffsetValues());
    }
    return reach.largest();
}

double MFModel::baseOffsetReach() const
{
    Reach reach(3 * baseOffset.size());
    reach.addFixed(baseOffsetValues());
    return reach.largest();
}

// Flattens the offset as x, y, z per vertex, matching the row order of the mod matrices.
std::vector<float> MFModel::baseOffsetValues() const
{
    std::vector<float> values;
    values.reserve(3 * baseOffset.size());
    for (glm::vec3 const& offset : baseOffset) {
        values.insert(values.end(), {offset.x, offset.y, offset.z});
    }
    return values;
}

std::vector<glm::dvec3> MFModel::getBaseOffset() const
{
    return {baseOffset.begin(), baseOffset.end()};
}

// Rebuilds the per-vertex layout the constructor takes: linear mods first, then knot mods, so a
// saved model splits the same way when read back.
ModsList MFModel::getMods() const
{
    const std::size_t vertices = verticesCount();
    const std::size_t linear = linearMods.cols;
    ModsList mods(vertices, std::vector<glm::dvec3>(linear + piecewiseLinearMods.cols));
    for (std::size_t v = 0; v < vertices; ++v) {
        for (std::size_t j = 0; j < linear; ++j) {
            mods[v][j] = rowsOf(linearMods.column(j), v);
        }
        for (std::size_t j = 0; j < piecewiseLinearMods.cols; ++j) {
            mods[v][linear + j] = rowsOf(piecewiseLinearMods.column(j), v);
        }
    }
    return mods;
}

} // namespace mw::model
