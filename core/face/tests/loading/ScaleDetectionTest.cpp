// Scale detection of face geometries against the loaded face model.
#include "LoadingChecks.h"
#include "face_testing/MeshContents.h"
#include "face_testing/ScopedHome.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "mw/ScaleDetection.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes the points by value and returns the multiplied copy, so the caller's list is left as it
// was; a factor of 2 turns (1, 0, 3) into (2, 0, 6).
std::vector<glm::vec3> scaled(std::vector<glm::vec3> points, float factor)
{
    for (glm::vec3& p : points) {
        p *= factor;
    }
    return points;
}

// Length of the diagonal of the axis-aligned bounding box. Both corners start at points.front(),
// so the list must not be empty; for (0,0,0) and (3,4,0) the result is 5.
float diagonal(std::vector<glm::vec3> const& points)
{
    glm::vec3 lowest(points.front()), highest(points.front());
    for (glm::vec3 const& p : points) {
        lowest = glm::min(lowest, p);
        highest = glm::max(highest, p);
    }
    return glm::length(highest - lowest);
}

// Members are built in declaration order, so home, root and data exist before the initializer of
// model writes data into root's folder and loads the version-233 model from the folder that write
// returns.
class ScaleDetection : public testing::Test {
protected:
    ScaleDetection()
        : model(mw::FaceModel::instance(*mw::getFaceModelVersion(233), wn::utils::NoProgressCallback(),
                                        data.write(root.path())))
    {}

    face_testing::ScopedHome home;
    face_testing::TempFolder root;
    const face_testing::SyntheticFaceData data;
    mw::FaceModel model;
};

TEST_F(ScaleDetection, TheModelsOwnGeometryScaledIsFoundScaled)
{
    const std::vector<glm::vec3> points = model.geo().geoVertices();
    // The third argument is the sample count; scaling by 2 doubles the tolerance along with the
    // expected value.
    EXPECT_NEAR(mw::detectScale(model, model.geo(), 333), 1.0f, 1e-5f);
    EXPECT_NEAR(mw::detectScale(model, face_testing::pointsGeo(scaled(points, 2.0f)), 333), 2.0f, 2e-5f);

    // Against the handle's current geometry: the loaded one is half of a model scaled by 2.
    model.changeScale(2.0f);
    EXPECT_NEAR(mw::detectScale(model, face_testing::pointsGeo(points), 333), 0.5f, 1e-5f);
}

TEST_F(ScaleDetection, IdentityDeformationsAreFittedApartFromTheScale)
{
    // A face of another identity, 1.5 times as large: linear arguments only (where the model is linear),
    // chosen to lean along the face's own shape, which a fit of that shape alone would take for scale.
    face_testing::SyntheticFace const& face = data.face(112);
    // Spreads the 333 samples evenly: s * step for s below 333 stays below pointsCount.
    const std::size_t step = face.geo().pointsCount() / 333;
    std::vector<double> args(face.identityModel().argsCount(), 0.0);
    double length = 0.0;
    // Each of the first six arguments gets the sum, over the samples, of the sample's position
    // dotted with the displacement one unit of that argument causes. This makes the deformation
    // lean along the face's own shape.
    for (std::size_t a = 0; a < 6; ++a) {
        std::vector<double> unit(args.size(), 0.0);
        unit[a] = 1.0;
        for (std::size_t s = 0; s < 333; ++s) {
            const std::size_t v = s * step;
            args[a] += glm::dot(glm::dvec3(face.geo().point(v)),
                                face.identityDisplacement(v, wn::utils::View<double const>(unit)));
        }
        length += args[a] * args[a];
    }
    // Rescales the argument vector to length 2. Raw values (3, 4, 0, …) give length 25 and a
    // factor of 2/5, so the arguments become (1.2, 1.6, 0, …).
    for (double& a : args) {
        a *= 2.0 / std::sqrt(length);
    }
    std::vector<glm::vec3> points;
    for (std::size_t v = 0; v < face.geo().pointsCount(); ++v) {
        points.push_back(1.5f *
                         glm::vec3(glm::dvec3(face.geo().point(v)) +
                                   face.identityDisplacement(v, wn::utils::View<double const>(args))));
    }
    EXPECT_NEAR(mw::detectScale(model, face_testing::pointsGeo(points), 333), 1.5f, 1e-3f);

    // shapeOnly / norm is the least-squares k that minimises Σ|k·m − p|² over the samples, that is
    // Σ m·p / Σ m·m. Requiring it to miss 1.5 by more than 0.01 shows that fitting the shape alone
    // would be biased, while detectScale above still found 1.5.
    double shapeOnly = 0.0, norm = 0.0;
    for (std::size_t s = 0; s < 333; ++s) {
        const glm::dvec3 m(model.geo().point(s * step));
        shapeOnly += glm::dot(m, glm::dvec3(points[s * step]));
        norm += glm::dot(m, m);
    }
    EXPECT_GT(std::abs(shapeOnly / norm - 1.5), 0.01);
}

TEST_F(ScaleDetection, FewerPointsThanSamplesGiveTheBoundingBoxRatio)
{
    std::vector<glm::vec3> points = model.geo().geoVertices();
    // Keeps the first 100 points, fewer than the 333 samples requested.
    points.resize(100);
    const std::vector<glm::vec3> larger = scaled(points, 3.0f);
    // Expected value: the diagonal of the scaled 100 points divided by the diagonal of the model's
    // full geometry.
    EXPECT_FLOAT_EQ(mw::detectScale(model, face_testing::pointsGeo(larger), 333),
                    diagonal(larger) / diagonal(model.geo().geoVertices()));
}

TEST_F(ScaleDetection, RefusesNoSamplesAndPointsTheModelDoesNotHave)
{
    // Zero samples, an empty Geo, and a point count the model lacks each throw
    // std::invalid_argument.
    EXPECT_THROW(mw::detectScale(model, model.geo(), 0), std::invalid_argument);
    EXPECT_THROW(mw::detectScale(model, wn::geo::Geo(), 333), std::invalid_argument);
    std::vector<glm::vec3> points = model.geo().geoVertices();
    // Doubles the point count by padding with (1, 1, 1), so it no longer matches the model.
    points.resize(2 * points.size(), glm::vec3(1.0f));
    EXPECT_THROW(mw::detectScale(model, face_testing::pointsGeo(points), 333), std::invalid_argument);
}

} // namespace
