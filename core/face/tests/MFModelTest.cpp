// The parametric face model: knot positions, displacements against the model's formula written again,
// gradients against finite differences, scaling, the mods exchange layout and refused inputs.
#include "mw/model/MFModel.h"

#include "wn/Exceptions.h"
#include "wn/geo/Geo.h"
#include "wn/geo/MeshBuilder.h"
#include "wn/geo/SurfacePoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace mw::model {
namespace {

using Args = std::vector<double>;

// Small multiples of powers of two: every sum and product below is exact in single precision, so the
// model's results can be compared for equality with sums written out in double precision.
glm::dvec3 dyadic(int i, int k)
{
    // Each component is a small multiple of 1/16. For example, dyadic(1, 2) = {0.25 − 0.5, 1 −
    // 0.0625, 0.25·(5 % 5) − 0.5} = {−0.25, 0.9375, −0.5}.
    return {0.125 * (i + 1) - 0.25 * k, 0.5 * k - 0.0625 * i, 0.25 * ((i * 3 + k) % 5) - 0.5};
}

// 4 vertices, 2 linear arguments, 1 piecewise-linear argument of 3 knots.
struct SmallModel {
    // Each vertex holds five mods. Mods 0 and 1 belong to the two linear arguments, and mods 2 to
    // 4 are the three knots of the piecewise-linear argument, so M = 2 + 1·3.
    static constexpr std::size_t V = 4;
    ModsList mods;
    std::vector<glm::dvec3> offset;

    // The offset's x grows with the vertex index, so a mix-up of vertices between the offset and
    // the mods changes the result.
    SmallModel()
    {
        for (std::size_t v = 0; v < V; ++v) {
            std::vector<glm::dvec3> vertexMods;
            for (int m = 0; m < 5; ++m) {
                vertexMods.push_back(dyadic(static_cast<int>(v), m));
            }
            mods.push_back(vertexMods);
            offset.push_back({0.5 * static_cast<double>(v), -1.0, 0.25});
        }
    }

    // The model's displacement of vertex v written again: linear mods weighted by their arguments, the
    // piecewise-linear argument blending knots 0 and 1 (value below 0) or 1 and 2 (value from 0 on).
    glm::dvec3 displacement(Args const& args, std::size_t v) const
    {
        // Linear mods come first in each vertex's list, in argument order.
        glm::dvec3 d = args[0] * mods[v][0] + args[1] * mods[v][1];
        // With only two values the view stops before the piecewise-linear argument, so its knots
        // contribute nothing. The three-value-short view in
        // DisplacementsFollowTheModelFormulaEverywhere relies on this.
        if (args.size() > 2) {
            const double f = args[2] + 1.0; // (a + 1)·(K − 1)/2 with K = 3
            // Example: a = −0.5 gives f = 0.5, so knot 0 and t = 0.5, an equal blend of mods 2 and
            // 3. a = 0.625 gives f = 1.625, so knot 1 and t = 0.625, blending mods 3 and 4.
            const std::size_t knot = f < 1.0 ? 0 : 1;
            const double t = f - static_cast<double>(knot);
            d += (1.0 - t) * mods[v][2 + knot] + t * mods[v][3 + knot];
        }
        return d;
    }
};

// Builds one mesh per inner list into a single Geo, whose point indices run on across meshes. An
// empty list adds a mesh without points, so the index numbering skips nothing.
wn::geo::Geo geoOf(std::vector<std::vector<glm::vec3>> const& meshes)
{
    wn::geo::Geo geo;
    for (auto const& points : meshes) {
        wn::geo::MeshBuilder builder;
        for (glm::vec3 const& p : points) {
            builder.addPoint(p);
        }
        geo.addMesh(builder.mesh());
    }
    return geo;
}

TEST(MFModel, KnotPositionsAndTheirDerivatives)
{
    // One linear argument (value 0.5) and two piecewise-linear arguments; only the first of them is in
    // the view, so the second one's knots must never show.
    struct Case {
        std::size_t knots;
        double value;
        std::vector<double> weights; // of the knots in the displacement
        std::vector<double> slopes; // of the knots in the derivative
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The value a maps to f = (a + 1)·(K − 1)/2. f's whole part picks the lower knot, and the
    // knots blend linearly, each with slope ±(K − 1)/2. Example, K = 4 and a = −0.5: f = 0.75, so
    // knots 0 and 1 weigh 0.25 and 0.75 with slopes −1.5 and 1.5. At a = 1 the last knot has full
    // weight and every slope is 0. A single knot (K = 1) always weighs 1.
    const std::vector<Case> cases = {
        {3, -1.0, {1, 0, 0}, {-1, 1, 0}},
        {3, 0.0, {0, 1, 0}, {0, -1, 1}},
        {3, 1.0, {0, 0, 1}, {0, 0, 0}},
        {3, 0.5, {0, 0.5, 0.5}, {0, -1, 1}},
        {3, -0.75, {0.75, 0.25, 0}, {-1, 1, 0}},
        {2, 0.0, {0.5, 0.5}, {-0.5, 0.5}},
        {2, 1.0, {0, 1}, {0, 0}},
        {4, -0.5, {0.25, 0.75, 0, 0}, {-1.5, 1.5, 0, 0}},
        {4, 1.0, {0, 0, 0, 1}, {0, 0, 0, 0}},
        {1, 0.25, {1}, {0}},
        // Out of range: clamped into [-1, 1], NaN to -1.
        {3, 2.0, {0, 0, 1}, {0, 0, 0}},
        {3, inf, {0, 0, 1}, {0, 0, 0}},
        {3, -5.0, {1, 0, 0}, {-1, 1, 0}},
        {3, -inf, {1, 0, 0}, {-1, 1, 0}},
        {3, nan, {1, 0, 0}, {-1, 1, 0}},
    };
    const glm::dvec3 linearMod(1.0, -2.0, 0.5);
    // Every knot of every argument gets its own value. The second argument's knots start at n = 9,
    // so any of them leaking into the result breaks the equality.
    auto knot = [](std::size_t arg, std::size_t k) {
        const double n = static_cast<double>(8 * arg + k + 1);
        return glm::dvec3(n, -0.5 * n, 0.25 * n + 1.0);
    };
    for (Case const& c : cases) {
        SCOPED_TRACE("K = " + std::to_string(c.knots) + ", value " + std::to_string(c.value));
        // The layout is the linear mod, then the first argument's K knots, then the second's, so M
        // = 1 + 2K. argsCount is then M − 2K linear arguments plus 2, which is 3.
        std::vector<glm::dvec3> vertexMods{linearMod};
        for (std::size_t arg = 0; arg < 2; ++arg) {
            for (std::size_t k = 0; k < c.knots; ++k) {
                vertexMods.push_back(knot(arg, k));
            }
        }
        const MFModel model({vertexMods}, {}, 2, c.knots);
        ASSERT_EQ(model.argsCount(), 3u);
        const Args args{0.5, c.value};

        glm::dvec3 expected = 0.5 * linearMod;
        glm::dvec3 expectedSlope(0.0);
        for (std::size_t k = 0; k < c.knots; ++k) {
            expected += c.weights[k] * knot(0, k);
            expectedSlope += c.slopes[k] * knot(0, k);
        }
        glm::dvec3 accumulated(0.0);
        // The call adds the displacement to the accumulator, so starting from zero yields the
        // displacement itself.
        model.applyModelArgsByVertexIdx(args, 0, accumulated);
        EXPECT_EQ(accumulated, expected);
        // applyModelArgs returns three floats per vertex, vertex after vertex. Exact equality
        // holds because the knot and mod values here are exact in single precision.
        const std::vector<float> whole = model.applyModelArgs(args);
        EXPECT_EQ(glm::dvec3(whole[0], whole[1], whole[2]), expected);

        // There is one gradient entry per value in the view (2 here), not per model argument. The
        // linear entry is the linear mod itself.
        const std::vector<glm::dvec3> gradient = model.grad(args, 0);
        ASSERT_EQ(gradient.size(), 2u);
        EXPECT_EQ(gradient[0], linearMod);
        EXPECT_EQ(gradient[1], expectedSlope);
    }
}

TEST(MFModel, AModelOfKnotsAloneHasNoLinearArgumentsAndBlendsItsKnots)
{
    // Every mod is a knot (P·K = M), as a model file with such a description holds: no linear column.
    const glm::dvec3 lower(1.0, 2.0, 3.0);
    const glm::dvec3 upper(5.0, -2.0, 7.0);
    // With P·K = 2 = M, no mod is left for a linear argument, so the only argument is the
    // piecewise-linear one. Vertex 1 has its knots swapped, yet at the midpoint both vertices get
    // the same average.
    const MFModel model({{lower, upper}, {upper, lower}}, {}, 1, 2);
    ASSERT_EQ(model.argsCount(), 1u);
    const Args args{0.0}; // halfway between the two knots

    for (std::size_t v = 0; v < 2; ++v) {
        glm::dvec3 accumulated(0.0);
        model.applyModelArgsByVertexIdx(args, v, accumulated);
        EXPECT_EQ(accumulated, 0.5 * (lower + upper)) << "vertex " << v;
    }
    const std::vector<float> whole = model.applyModelArgs(args);
    // The midpoint (lower + upper)/2 is (3, 0, 5) for each of the two vertices.
    EXPECT_EQ(whole, (std::vector<float>{3.0f, 0.0f, 5.0f, 3.0f, 0.0f, 5.0f}));
}

TEST(MFModel, DisplacementsFollowTheModelFormulaEverywhere)
{
    const SmallModel small;
    // The offset enters only through apply, onto a base point or a Geo. applyModelArgs and
    // applyModelArgsByVertexIdx leave it out, as the expectations below for whole and accumulator
    // show.
    const MFModel withOffset(small.mods, small.offset, 1, 3);
    const MFModel withoutOffset(small.mods, {}, 1, 3);
    ASSERT_EQ(withOffset.argsCount(), 3u);
    ASSERT_EQ(withOffset.verticesCount(), 4u);
    EXPECT_TRUE(withOffset.hasBaseOffset());
    EXPECT_FALSE(withoutOffset.hasBaseOffset());

    // The last view holds only the linear arguments: no piecewise-linear part.
    for (Args const& args : {Args{0.5, -1.25, -0.5}, Args{-0.75, 2.0, 0.625}, Args{1.0, 0.25}}) {
        const std::vector<float> whole = withOffset.applyModelArgs(args);
        ASSERT_EQ(whole.size(), 12u);
        // Three meshes, the middle one empty. Model vertices 0 and 1 are the first mesh's points,
        // and vertices 2 and 3 are the third mesh's.
        std::vector<std::vector<glm::vec3>> points{{{1, 2, 3}, {-1, 0.5, 2}}, {}, {{0, 0, 0}, {4, -4, 8}}};
        wn::geo::Geo geo = geoOf(points);
        // The copy is taken before either apply, so both models start from the same points.
        wn::geo::Geo geoWithoutOffset = geo;
        withOffset.apply(args, geo);
        withoutOffset.apply(args, geoWithoutOffset);
        for (std::size_t v = 0; v < SmallModel::V; ++v) {
            SCOPED_TRACE(v);
            const glm::dvec3 expected = small.displacement(args, v);
            EXPECT_EQ(glm::dvec3(whole[3 * v], whole[3 * v + 1], whole[3 * v + 2]), expected);

            // A non-zero start shows that the displacement is added to the accumulator, not
            // written over it.
            glm::dvec3 accumulator(10.0, 20.0, 30.0);
            withOffset.applyModelArgsByVertexIdx(args, v, accumulator);
            EXPECT_EQ(accumulator, glm::dvec3(10.0, 20.0, 30.0) + expected);

            const glm::dvec3 base(0.5, 0.25, -1.0);
            EXPECT_EQ(withOffset.apply(args, v, base), base + expected + small.offset[v]);
            EXPECT_EQ(withoutOffset.apply(args, v, base), base + expected);

            const glm::vec3 original = v < 2 ? points[0][v] : points[2][v - 2];
            EXPECT_EQ(glm::dvec3(geo.point(v)), glm::dvec3(original) + expected + small.offset[v]);
            EXPECT_EQ(glm::dvec3(geoWithoutOffset.point(v)), glm::dvec3(original) + expected);
        }
    }
}

TEST(MFModel, WithoutPiecewiseLinearArgumentsItIsAPlainLinearModel)
{
    const SmallModel small;
    // With no piecewise-linear arguments the knot count of 7 plays no part, and all five mods are
    // linear.
    const MFModel model(small.mods, {}, 0, 7);
    EXPECT_EQ(model.argsCount(), 5u);
    EXPECT_EQ(model.piecewiseLinearArgsCount(), 0u);
    const Args args{0.5, -0.25, 1.5, -3.0, 2.0}; // no clamping of linear values
    for (std::size_t v = 0; v < SmallModel::V; ++v) {
        glm::dvec3 expected(0.0);
        for (std::size_t j = 0; j < 5; ++j) {
            expected += args[j] * small.mods[v][j];
        }
        glm::dvec3 accumulator(0.0);
        model.applyModelArgsByVertexIdx(args, v, accumulator);
        EXPECT_EQ(accumulator, expected) << v;
    }
}

TEST(MFModel, TheLinearPartIsSummedInSinglePrecisionInArgumentOrder)
{
    // 1 + 1e8 is 1e8 in single precision; any other order or a double sum would give 1.
    const MFModel model({{{1.0, 0.0, 0.0}, {1e8, 0.0, 0.0}, {-1e8, 0.0, 0.0}}}, {}, 0, 0);
    const Args args{1.0, 1.0, 1.0};
    glm::dvec3 accumulator(0.5, 0.0, 0.0);
    model.applyModelArgsByVertexIdx(args, 0, accumulator);
    EXPECT_EQ(accumulator.x, 0.5);
    EXPECT_EQ(model.applyModelArgs(args)[0], 0.0f);
}

TEST(MFModel, GradientsMatchFiniteDifferences)
{
    const SmallModel small;
    const MFModel model(small.mods, small.offset, 1, 3);
    // A surface point blends the vertices 3, 0 and 2 with barycentric weights 0.25, 0.5 and 0.25.
    const wn::geo::SurfacePoint point{glm::vec3(0.25f, 0.5f, 0.25f), glm::uvec3(3, 0, 2)};
    auto surfacePosition = [&](Args const& args) {
        glm::dvec3 p(0.0);
        for (int k = 0; k < 3; ++k) {
            // The base point and the offset are the same for up and down, so they cancel in the
            // central difference, leaving only the blended displacements.
            p += static_cast<double>(point.bar[k]) * model.apply(args, point.pointIds[k], glm::dvec3(1.0, 2.0, 3.0));
        }
        return p;
    };
    // Steps of 2^-8 around values away from the knots keep every evaluation exact.
    const double h = 1.0 / 256.0;
    // Each piecewise-linear value ± h stays within one knot interval. For example, −0.375 gives f
    // = 0.625 and 0.625 gives f = 1.625, so the central difference equals the slope exactly. The
    // linear value −1.5 lies outside [−1, 1] and is not clamped.
    for (Args const& args : {Args{0.5, -0.25, -0.375}, Args{-1.5, 0.75, 0.625}}) {
        std::vector<glm::dvec3> surfaceGradient(3);
        // fillGrad for a surface point writes into the three-entry output, one entry per argument,
        // the barycentric blend of its vertices' gradients.
        model.fillGrad(args, point, surfaceGradient);
        for (std::size_t v = 0; v < SmallModel::V; ++v) {
            const std::vector<glm::dvec3> gradient = model.grad(args, v);
            for (std::size_t j = 0; j < args.size(); ++j) {
                Args up = args, down = args;
                up[j] += h;
                down[j] -= h;
                const glm::dvec3 base(0.0);
                const glm::dvec3 numeric = (model.apply(up, v, base) - model.apply(down, v, base)) / (2.0 * h);
                EXPECT_EQ(gradient[j], numeric) << "vertex " << v << ", argument " << j;
                // The surface point's gradient does not depend on v, so it is checked on the first
                // vertex only.
                if (v == 0) {
                    const glm::dvec3 surfaceNumeric = (surfacePosition(up) - surfacePosition(down)) / (2.0 * h);
                    EXPECT_EQ(surfaceGradient[j], surfaceNumeric) << "surface point, argument " << j;
                }
            }
        }
    }
}

TEST(MFModel, ScalingDoublesModsAndOffset)
{
    const SmallModel small;
    MFModel model(small.mods, small.offset, 1, 3);
    const Args args{0.5, -0.25, 0.25};
    const glm::dvec3 before = model.apply(args, 2, glm::dvec3(0.0));
    // applyScale scales the stored mods and base offset in place, so apply, which includes the
    // offset, doubles too.
    model.applyScale(2.0f);
    EXPECT_EQ(model.apply(args, 2, glm::dvec3(0.0)), 2.0 * before);
    const ModsList mods = model.getMods();
    const std::vector<glm::dvec3> offset = model.getBaseOffset();
    for (std::size_t v = 0; v < SmallModel::V; ++v) {
        EXPECT_EQ(offset[v], 2.0 * small.offset[v]);
        for (std::size_t m = 0; m < 5; ++m) {
            EXPECT_EQ(mods[v][m], 2.0 * small.mods[v][m]);
        }
    }
}

TEST(MFModel, ModsAndOffsetRoundTripInTheExchangeLayout)
{
    const SmallModel small;
    const MFModel model(small.mods, small.offset, 1, 3);
    // getMods returns the layout the constructor takes, knots included, so a model can be rebuilt
    // from it, as the copy below is.
    EXPECT_EQ(model.getMods(), small.mods);
    EXPECT_EQ(model.getBaseOffset(), small.offset);
    EXPECT_EQ(model.piecewiseLinearArgsCount(), 1u);
    EXPECT_EQ(model.modsByPiecewiseLinearArg(), 3u);

    const MFModel copy(model.getMods(), model.getBaseOffset(), 1, 3);
    EXPECT_EQ(copy.getMods(), small.mods);
    const Args args{0.25, 0.5, 0.125};
    EXPECT_EQ(copy.applyModelArgs(args), model.applyModelArgs(args));

    // A model built with an empty offset reports an empty base offset.
    EXPECT_TRUE(MFModel(small.mods, {}, 1, 3).getBaseOffset().empty());
    // A model with no vertices and no arguments accepts an empty view and returns no values.
    const MFModel empty({}, {}, 0, 0);
    EXPECT_EQ(empty.verticesCount(), 0u);
    EXPECT_EQ(empty.argsCount(), 0u);
    EXPECT_TRUE(empty.applyModelArgs(Args{}).empty());
}

TEST(MFModel, ConstructionRefusesInconsistentLayouts)
{
    const SmallModel small;
    try {
        // An offset of the wrong length is refused with a ModelLoadingException, unlike the layout
        // cases below, which throw std::invalid_argument.
        MFModel(small.mods, std::vector<glm::dvec3>(3), 1, 3);
        ADD_FAILURE() << "an offset of V - 1 entries was taken";
    } catch (wn::exceptions::ModelLoadingException const& e) {
        EXPECT_STREQ(e.what(), "model offset: vertex count mismatch");
    }
    // After the pop, vertex 2 has four mods while the others have five.
    ModsList ragged = small.mods;
    ragged[2].pop_back();
    struct Case {
        char const* name;
        ModsList mods;
        std::uint64_t piecewiseLinear;
        std::uint64_t knots;
    };
    // The second case needs P·K = 6 knots but has only 5 mods.
    const Case cases[] = {
        {"piecewise-linear arguments without knots", small.mods, 1, 0},
        {"more knots than mods", small.mods, 2, 3},
        {"vertices with different mod counts", ragged, 1, 3},
    };
    for (Case const& c : cases) {
        EXPECT_THROW(MFModel(c.mods, {}, c.piecewiseLinear, c.knots), std::invalid_argument) << c.name;
    }
}

TEST(MFModel, CallsOutsideTheModelAreRefused)
{
    const SmallModel small;
    const MFModel model(small.mods, small.offset, 1, 3);
    const Args good{0.0, 0.0, 0.0};
    const Args tooShort{0.0};
    const Args tooLong{0.0, 0.0, 0.0, 0.0};
    // The output has one entry per model argument (3); shortOut is one entry short.
    std::vector<glm::dvec3> out(3);
    std::vector<glm::dvec3> shortOut(2);
    // outside names vertex 4, one past the last of the four vertices. inside differs only in
    // naming vertex 3, so only its short output is at fault.
    const wn::geo::SurfacePoint outside{glm::vec3(1.0f, 0.0f, 0.0f), glm::uvec3(0, 4, 1)};
    const wn::geo::SurfacePoint inside{glm::vec3(1.0f, 0.0f, 0.0f), glm::uvec3(0, 3, 1)};
    // Five points against the model's four vertices.
    wn::geo::Geo fivePoints = geoOf({{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
    glm::dvec3 accumulator(0.0);
    const std::vector<std::pair<char const*, std::function<void()>>> calls = {
        {"whole mesh, short view", [&] { model.applyModelArgs(tooShort); }},
        {"whole mesh, long view", [&] { model.applyModelArgs(tooLong); }},
        {"geometry, long view", [&] { model.apply(tooLong, fivePoints); }},
        {"geometry of another point count", [&] { model.apply(good, fivePoints); }},
        {"vertex, short view", [&] { model.applyModelArgsByVertexIdx(tooShort, 0, accumulator); }},
        {"vertex past the last", [&] { model.apply(good, 4, glm::dvec3(0.0)); }},
        {"gradient, long view", [&] { model.fillGrad(tooLong, 0, out); }},
        {"gradient, short output", [&] { model.fillGrad(good, 0, shortOut); }},
        {"surface point past the last vertex", [&] { model.fillGrad(good, outside, out); }},
        {"surface point, short output", [&] { model.fillGrad(good, inside, shortOut); }},
    };
    for (auto const& [name, call] : calls) {
        EXPECT_THROW(call(), std::invalid_argument) << name;
    }
    // Refused calls leave the accumulator and the geometry as they were, so each check comes
    // before any write.
    EXPECT_EQ(accumulator, glm::dvec3(0.0));
    EXPECT_EQ(fivePoints.point(0), glm::vec3(0.0f));
}

} // namespace
} // namespace mw::model
