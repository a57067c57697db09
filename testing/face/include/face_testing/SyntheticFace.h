// A synthetic face for solver tests and benchmarks: a smooth face-shaped grid (centimetres, facing +z)
// with an identity model of linear and piecewise-linear arguments, an expression model, their options
// and known arguments. Every mod is a smooth bump, so the shape a model gives is also known in closed
// form: tests compute true positions from the bumps, not through the model.
#pragma once

#include "cn/scene/Mvp.h"
#include "mw/model/FaceModelArgs.h"
#include "mw/model/HModelOptions.h"
#include "mw/model/MFModel.h"
#include "mw/solver/Matching.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"
#include "wn/utils/View.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace face_testing {

struct SyntheticFaceShape {
    std::uint32_t columns = 16; // grid cells across the face
    std::uint32_t rows = 20; // grid cells from chin to forehead
    std::size_t identityLinearArgs = 6;
    std::size_t identityPiecewiseLinearArgs = 2;
    std::size_t knots = 3; // per piecewise-linear argument
    std::size_t expressionArgs = 4;
    unsigned seed = 1;
    // The largest shift (cm) of the expression model's base offset, a smooth lift of the mouth region
    // that every deformed face carries; 0 gives the model no base offset.
    double expressionBaseOffset = 0.0;
};

// A displacement field: amplitude · exp(-|p.xy - centre|² / (2 sigma²)) · direction.
struct Bump {
    glm::dvec2 centre{0.0};
    double sigma = 1.0;
    glm::dvec3 direction{0.0}; // amplitude included

    glm::dvec3 at(glm::dvec3 const& p) const;
};

class SyntheticFace {
public:
    static constexpr double WIDTH = 16.0; // cm
    static constexpr double HEIGHT = 20.0; // cm

    explicit SyntheticFace(SyntheticFaceShape const& shape = {});

    SyntheticFaceShape const& shape() const { return shape_; }
    wn::geo::Geo const& geo() const { return geo_; }

    // Identity: linear arguments, then piecewise-linear ones. Activation codes: the first two arguments
    // ELU, the others identity; groups: argument 2 neck movement (2), argument 3 blinking (1), others 0;
    // one symmetric description over arguments 0 and 1 and one pull of argument 2 to 0 (both code 1,
    // weight 1), so the other arguments are not regularised.
    mw::model::MFModel const& identityModel() const { return identity_; }
    mw::model::HModelOptions const& identityOptions() const { return identityOptions_; }
    // Expressions: linear arguments only, with the base offset of the shape; the first ELU; the last
    // blinking (1), the one before it neck movement (2); no descriptions.
    mw::model::MFModel const& expressionModel() const { return expressions_; }
    mw::model::HModelOptions const& expressionOptions() const { return expressionOptions_; }

    // Known model-space arguments, well inside what the models and activations allow; piecewise-linear
    // ones above 0, on the side a solve started at 0 sees.
    mw::model::GlobalArgs knownIdentityArgs() const;
    mw::model::GlobalArgs knownExpressionArgs(unsigned variant) const;

    // The surface point on the face deformed by both models, from the bumps (not through the models).
    glm::dvec3 deformedPoint(wn::geo::SurfacePoint const& point, wn::utils::View<double const> identityArgs,
                             wn::utils::View<double const> expressionArgs) const;
    // The displacement of one vertex by the identity bumps alone.
    glm::dvec3 identityDisplacement(std::size_t vertex, wn::utils::View<double const> identityArgs) const;

    // `count` surface points inside grid triangles away from the border, the same for the same seed.
    std::vector<wn::geo::SurfacePoint> surfacePoints(std::size_t count, unsigned seed) const;

private:
    glm::dvec3 vertexPosition(std::size_t vertex, wn::utils::View<double const> identityArgs,
                              wn::utils::View<double const> expressionArgs) const;

    SyntheticFaceShape shape_;
    wn::geo::Geo geo_;
    std::vector<Bump> identityLinear_;
    std::vector<std::vector<Bump>> identityKnots_; // per piecewise-linear argument, per knot
    std::vector<Bump> expressionBumps_;
    Bump expressionOffset_; // zero without a base offset
    mw::model::MFModel identity_;
    mw::model::HModelOptions identityOptions_;
    mw::model::MFModel expressions_;
    mw::model::HModelOptions expressionOptions_;
};

// The face's camera: identity view, a pixel projection of `focalLength` pixels for a width × height frame.
cn::scene::Mvp faceCamera(glm::mat4 const& model, float focalLength, float width, float height);

// A rigid model matrix from Euler angles (x, y, z; Rz Ry Rx) and a translation.
glm::mat4 poseMatrix(glm::dvec3 const& angles, glm::dvec3 const& translation);

// The pixel of a model-space point: projection · view · model, divided by w.
glm::dvec2 projectToPixels(cn::scene::Mvp const& mvp, glm::dvec3 const& modelPoint);

// Pins of the surface points at their true pixels on the face deformed by the arguments and posed by mvp.
std::vector<mw::solver::Matching> truePins(SyntheticFace const& face, cn::scene::Mvp const& mvp,
                                           wn::utils::View<double const> identityArgs,
                                           wn::utils::View<double const> expressionArgs,
                                           std::vector<wn::geo::SurfacePoint> const& points);

} // namespace face_testing
