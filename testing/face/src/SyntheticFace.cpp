// The synthetic face: grid, bumps, models built from the bumps, and the closed-form deformed face.
#include "face_testing/SyntheticFace.h"

#include "wn/Exceptions.h"
#include "wn/geo/MeshBuilder.h"
#include "wn/math/Projection.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <stdexcept>

namespace face_testing {
namespace {

constexpr double DEPTH = 5.0; // cm from the cheeks to the middle of the face
constexpr double BUMP_AMPLITUDE = 1.0; // cm

// The face-shaped surface over the grid plane: a flattened dome with a nose.
double faceDepth(double x, double y)
{
    // The dome falls from DEPTH at the centre to 0 at x = ±10 on y = 0; the nose adds a Gaussian
    // ridge just below the centre. At (0,0) the depth is 5 + 2·exp(-1/18) ≈ 6.89.
    const double dome = DEPTH * (1.0 - (x / 10.0) * (x / 10.0) - (y / 13.0) * (y / 13.0));
    const double nose = 2.0 * std::exp(-(x * x / (2.0 * 1.2 * 1.2) + (y + 1.0) * (y + 1.0) / (2.0 * 3.0 * 3.0)));
    return dome + nose;
}

// `count` bumps centred on a lattice over the face (in shuffled order, so that the models mix), each of
// a random direction.
std::vector<Bump> latticeBumps(std::size_t count, std::mt19937& random)
{
    // side = ceil(sqrt(count)) so there are at least count cells: count 10 gives side 4, and the
    // first 10 shuffled cells are used. Cells tile x in [-6, 6] and y in [-8, 8], with bumps at
    // their centres.
    const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(count))));
    const double spacingX = 12.0 / static_cast<double>(side);
    const double spacingY = 16.0 / static_cast<double>(side);
    std::vector<std::size_t> cells(side * side);
    std::iota(cells.begin(), cells.end(), 0);
    std::shuffle(cells.begin(), cells.end(), random);
    std::normal_distribution<double> axis(0.0, 1.0);
    std::vector<Bump> bumps;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = -6.0 + spacingX * (static_cast<double>(cells[i] % side) + 0.5);
        const double y = -8.0 + spacingY * (static_cast<double>(cells[i] / side) + 0.5);
        // Mostly across the face, as faces move: depth alone is seen only through parallax.
        const glm::dvec3 direction(axis(random), axis(random), 0.5 * axis(random));
        // Sigma is 0.8 of the wider spacing (3.2 for count 10), and the normalised direction gives
        // each bump a peak length of BUMP_AMPLITUDE.
        bumps.push_back({{x, y}, 0.8 * std::max(spacingX, spacingY), BUMP_AMPLITUDE * glm::normalize(direction)});
    }
    return bumps;
}

// The piecewise-linear shape: |s| · the negative bump below 0, s · the positive bump above.
glm::dvec3 piecewiseLinear(std::vector<Bump> const& bumps, double s, glm::dvec3 const& p)
{
    // Needs two bumps; at s = 0 the shape is zero and both sides meet there.
    return s < 0.0 ? -s * bumps[0].at(p) : s * bumps[1].at(p);
}

} // namespace

// Gaussian falloff in x and y only, since the z of p is dropped; at distance sigma the factor is
// exp(-0.5) ≈ 0.61.
glm::dvec3 Bump::at(glm::dvec3 const& p) const
{
    const glm::dvec2 d = glm::dvec2(p) - centre;
    return std::exp(-glm::dot(d, d) / (2.0 * sigma * sigma)) * direction;
}

// Both models start empty and are replaced once the per-vertex mods have been built below.
SyntheticFace::SyntheticFace(SyntheticFaceShape const& shape)
    : shape_(shape), identity_(mw::model::ModsList{}, {}, 0, 0), expressions_(mw::model::ModsList{}, {}, 0, 0)
{
    // An odd knot count puts the middle knot at s = 0; the option settings below index identity
    // arguments 0 to 3 and the last two expression arguments, so smaller counts would go out of
    // range.
    if (shape.knots % 2 == 0 || shape.identityLinearArgs < 4 || shape.expressionArgs < 2) {
        throw std::invalid_argument("synthetic face: odd knot count, four identity and two expression arguments");
    }
    std::mt19937 random(shape.seed);
    // Bumps are handed out in order: linear identity, two per piecewise-linear argument, then
    // expression. For example, 4 linear, 2 piecewise and 3 expression arguments need 11 bumps.
    const std::vector<Bump> bumps =
        latticeBumps(shape.identityLinearArgs + 2 * shape.identityPiecewiseLinearArgs + shape.expressionArgs, random);
    auto next = bumps.begin();
    identityLinear_.assign(next, next + static_cast<std::ptrdiff_t>(shape.identityLinearArgs));
    next += static_cast<std::ptrdiff_t>(shape.identityLinearArgs);
    for (std::size_t i = 0; i < shape.identityPiecewiseLinearArgs; ++i, next += 2) {
        identityKnots_.push_back({next[0], next[1]});
    }
    expressionBumps_.assign(next, bumps.end());
    // A fixed bump centred at (0, -5) with sigma 4; its direction (0, 0.6, 0.8) has unit length,
    // so the peak offset equals expressionBaseOffset.
    expressionOffset_ = {{0.0, -5.0}, 4.0, shape.expressionBaseOffset * glm::dvec3(0.0, 0.6, 0.8)};

    wn::geo::MeshBuilder builder;
    const std::uint32_t columns = shape.columns;
    const std::uint32_t rows = shape.rows;
    mw::model::ModsList identityMods;
    mw::model::ModsList expressionMods;
    std::vector<glm::dvec3> expressionOffset;
    // Vertices form a (rows+1)×(columns+1) grid, row-major, centred on the origin in x and y.
    for (std::uint32_t r = 0; r <= rows; ++r) {
        for (std::uint32_t c = 0; c <= columns; ++c) {
            const double x = WIDTH * (static_cast<double>(c) / columns - 0.5);
            const double y = HEIGHT * (static_cast<double>(r) / rows - 0.5);
            const glm::dvec3 p(x, y, faceDepth(x, y));
            builder.addPoint(glm::vec3(p));
            // Each vertex gets the linear bumps, then for each piecewise argument its shape
            // sampled at every knot; 5 knots give s = -1, -0.5, 0, 0.5, 1.
            std::vector<glm::dvec3> vertexMods;
            for (Bump const& bump : identityLinear_) {
                vertexMods.push_back(bump.at(p));
            }
            for (auto const& knots : identityKnots_) {
                for (std::size_t k = 0; k < shape.knots; ++k) {
                    const double s = -1.0 + 2.0 * static_cast<double>(k) / static_cast<double>(shape.knots - 1);
                    vertexMods.push_back(piecewiseLinear(knots, s, p));
                }
            }
            identityMods.push_back(std::move(vertexMods));
            std::vector<glm::dvec3> expression;
            for (Bump const& bump : expressionBumps_) {
                expression.push_back(bump.at(p));
            }
            expressionMods.push_back(std::move(expression));
            // The offset list stays empty when the offset is zero; vertexPosition still adds
            // expressionOffset_.at, which is then zero too.
            if (shape.expressionBaseOffset != 0.0) {
                expressionOffset.push_back(expressionOffset_.at(p));
            }
        }
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            // Two triangles per cell with row stride columns+1: lower (a, a+1, a+columns+2) and
            // upper (a, a+columns+2, a+columns+1).
            const std::uint32_t a = r * (columns + 1) + c;
            const std::uint32_t lower[] = {a, a + 1, a + columns + 2};
            const std::uint32_t upper[] = {a, a + columns + 2, a + columns + 1};
            builder.addFace(std::begin(lower), std::end(lower));
            builder.addFace(std::begin(upper), std::end(upper));
        }
    }
    geo_.addMesh(builder.mesh());

    identity_ = mw::model::MFModel(identityMods, {}, shape.identityPiecewiseLinearArgs, shape.knots);
    expressions_ = mw::model::MFModel(expressionMods, expressionOffset, 0, 0);

    const std::size_t identityArgs = shape.identityLinearArgs + shape.identityPiecewiseLinearArgs;
    identityOptions_ = mw::model::HModelOptions(identityArgs);
    // Identity arguments 0 and 1 get activation function 1, and arguments 2 and 3 get argument
    // groups 2 and 1.
    identityOptions_.activationFunctions[0] = identityOptions_.activationFunctions[1] = 1;
    identityOptions_.argumentGroups[2] = 2;
    identityOptions_.argumentGroups[3] = 1;
    identityOptions_.regularizations = {{0, 1, 0.0, 1, 1.0}, {2, 2, 0.0, 1, 1.0}};

    const std::size_t e = shape.expressionArgs;
    expressionOptions_ = mw::model::HModelOptions(e);
    expressionOptions_.activationFunctions[0] = 1;
    // The last two expression arguments get argument groups 1 and 2.
    expressionOptions_.argumentGroups[e - 1] = 1;
    expressionOptions_.argumentGroups[e - 2] = 2;
}

mw::model::GlobalArgs SyntheticFace::knownIdentityArgs() const
{
    // A fixed seed offset gives a repeatable set. Values start in [-0.4, 0.4); the first two
    // become non-negative and the piecewise-linear ones land in [0.1, 0.5).
    std::mt19937 random(shape_.seed + 100);
    std::uniform_real_distribution<double> value(-0.4, 0.4);
    mw::model::GlobalArgs args(shape_.identityLinearArgs + shape_.identityPiecewiseLinearArgs);
    for (double& a : args) {
        a = value(random);
    }
    args[0] = std::abs(args[0]); // ELU arguments stay where the solver can reach them
    args[1] = std::abs(args[1]);
    // At 0 a piecewise-linear argument sits on its kink, where the model's slope is the upper segment's:
    // values above it are reached from a start at 0.
    for (std::size_t i = shape_.identityLinearArgs; i < args.size(); ++i) {
        args[i] = std::abs(args[i]) + 0.1;
    }
    return args;
}

mw::model::GlobalArgs SyntheticFace::knownExpressionArgs(unsigned variant) const
{
    // Each variant gives a different repeatable set, with the first argument non-negative.
    std::mt19937 random(shape_.seed * 31 + variant);
    std::uniform_real_distribution<double> value(-0.4, 0.4);
    mw::model::GlobalArgs args(shape_.expressionArgs);
    for (double& a : args) {
        a = value(random);
    }
    args[0] = std::abs(args[0]);
    return args;
}

glm::dvec3 SyntheticFace::identityDisplacement(std::size_t vertex, wn::utils::View<double const> identityArgs) const
{
    if (identityArgs.size() != shape_.identityLinearArgs + shape_.identityPiecewiseLinearArgs) {
        throw std::invalid_argument("synthetic face: one value per identity argument");
    }
    // Starts from the point stored in the mesh, which has float precision.
    const glm::dvec3 base(geo_.point(vertex));
    glm::dvec3 d(0.0);
    for (std::size_t i = 0; i < identityLinear_.size(); ++i) {
        d += identityArgs.data()[i] * identityLinear_[i].at(base);
    }
    for (std::size_t i = 0; i < identityKnots_.size(); ++i) {
        // Piecewise arguments are clamped to the knot range [-1, 1]; linear ones are not.
        const double s = std::clamp(identityArgs.data()[identityLinear_.size() + i], -1.0, 1.0);
        d += piecewiseLinear(identityKnots_[i], s, base);
    }
    return d;
}

glm::dvec3 SyntheticFace::vertexPosition(std::size_t vertex, wn::utils::View<double const> identityArgs,
                                         wn::utils::View<double const> expressionArgs) const
{
    const glm::dvec3 base(geo_.point(vertex));
    // The position is base + identity displacement + fixed offset + expression bumps weighted by
    // their arguments; expressionArgs must not be longer than the expression bump list.
    glm::dvec3 p = base + identityDisplacement(vertex, identityArgs) + expressionOffset_.at(base);
    for (std::size_t i = 0; i < expressionArgs.size(); ++i) {
        p += expressionArgs.data()[i] * expressionBumps_[i].at(base);
    }
    return p;
}

glm::dvec3 SyntheticFace::deformedPoint(wn::geo::SurfacePoint const& point, wn::utils::View<double const> identityArgs,
                                        wn::utils::View<double const> expressionArgs) const
{
    // Blends the three deformed corners by their barycentric weights.
    glm::dvec3 p(0.0);
    for (int j = 0; j < 3; ++j) {
        p += static_cast<double>(point.bar[j]) * vertexPosition(point.pointIds[j], identityArgs, expressionArgs);
    }
    return p;
}

std::vector<wn::geo::SurfacePoint> SyntheticFace::surfacePoints(std::size_t count, unsigned seed) const
{
    std::mt19937 random(seed);
    // Rows and columns 1 to n-2 keep points off the border cells, so at least 3 rows and 3 columns
    // are needed.
    std::uniform_int_distribution<std::uint32_t> column(1, shape_.columns - 2);
    std::uniform_int_distribution<std::uint32_t> row(1, shape_.rows - 2);
    std::uniform_real_distribution<float> weight(0.05f, 1.0f);
    std::vector<wn::geo::SurfacePoint> points;
    const std::uint32_t stride = shape_.columns + 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t a = row(random) * stride + column(random);
        const bool upper = random() % 2 == 1;
        // Corner sets match the mesh's upper and lower triangles of the cell at a.
        const glm::uvec3 ids = upper ? glm::uvec3(a, a + stride + 1, a + stride) : glm::uvec3(a, a + 1, a + stride + 1);
        glm::vec3 bar(weight(random), weight(random), weight(random));
        // Weights drawn in [0.05, 1) and then normalised are positive and sum to one.
        bar /= bar.x + bar.y + bar.z;
        points.push_back({bar, ids});
    }
    return points;
}

cn::scene::Mvp faceCamera(glm::mat4 const& model, float focalLength, float width, float height)
{
    cn::scene::Mvp mvp;
    mvp.model = model;
    // Only model and projection are set; view stays default-constructed.
    mvp.projection = wn::math::projMat(focalLength / width, width, height, 1.0f, 1.0f, 1000.0f);
    return mvp;
}

glm::mat4 poseMatrix(glm::dvec3 const& angles, glm::dvec3 const& translation)
{
    // The quaternion is built from the Euler angles, and the translation fills the last column, so
    // the rotation applies before the translation.
    glm::dmat4 m(glm::mat3_cast(glm::dquat(angles)));
    m[3] = glm::dvec4(translation, 1.0);
    return glm::mat4(m);
}

glm::dvec2 projectToPixels(cn::scene::Mvp const& mvp, glm::dvec3 const& modelPoint)
{
    const glm::dmat4 m = glm::dmat4(mvp.projection) * glm::dmat4(mvp.view) * glm::dmat4(mvp.model);
    const glm::dvec4 clip = m * glm::dvec4(modelPoint, 1.0);
    // Returns x and y after dividing by w.
    return glm::dvec2(clip) / clip.w;
}

std::vector<mw::solver::Matching> truePins(SyntheticFace const& face, cn::scene::Mvp const& mvp,
                                           wn::utils::View<double const> identityArgs,
                                           wn::utils::View<double const> expressionArgs,
                                           std::vector<wn::geo::SurfacePoint> const& points)
{
    // One pin per surface point, in input order, at the exact projection of its deformed position.
    std::vector<mw::solver::Matching> pins;
    for (wn::geo::SurfacePoint const& point : points) {
        const glm::dvec2 pixel = projectToPixels(mvp, face.deformedPoint(point, identityArgs, expressionArgs));
        pins.push_back({glm::vec2(pixel), point});
    }
    return pins;
}

} // namespace face_testing
