// The pin solver's choice of solver by pin count, views and fixed flags.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "PnpScene.h"
#include "cn/pnp/RigidStudmarkSolver.h"
#include "cn/pnp/SingleViewSolvers.h"

namespace {

using cn::pnp::RigidStudmarkSolver;
using cn::pnp::View;

// Fixture with a true pose and a starting pose `current`, which is truth's model turned 0.05 rad
// about y and shifted slightly. Both share truth's view and projection, so only the model differs
// between them.
class PinSolver : public ::testing::Test {
protected:
    cn::scene::Mvp truth = pnptest::mvpOf(pnptest::rigid({1, 1, 0}, 0.5f, {0.1f, 0.0f, -0.2f}), pnptest::someView(),
                                          pnptest::projection(1500.0f));
    cn::scene::Mvp current = pnptest::mvpOf(pnptest::rigid({0, 1, 0}, 0.05f, {0.05f, 0.02f, 0.0f}) * truth.model,
                                            truth.view, truth.projection);
    // Eight pins in the cube [-0.3, 0.3]^3; `targets` and `firstPins` take prefixes, so pin i
    // always pairs with target i.
    std::vector<glm::vec3> pins{{0.3f, 0.2f, 0.1f},    {-0.2f, 0.3f, -0.2f}, {0.1f, -0.3f, 0.3f},
                                {-0.3f, -0.1f, 0.0f},  {0.25f, 0.0f, -0.3f}, {0.0f, 0.3f, 0.3f},
                                {-0.1f, -0.3f, -0.3f}, {0.3f, -0.2f, -0.1f}};

    // Where the first `count` pins appear under the true pose.
    std::vector<glm::vec2> targets(std::size_t count, const cn::scene::Mvp& mvp) const
    {
        std::vector<glm::vec2> image;
        for (std::size_t i = 0; i < count; ++i)
            image.push_back(pnptest::project(mvp, pins[i]));
        return image;
    }
    // Precondition: `count` must not exceed the eight pins.
    std::vector<glm::vec3> firstPins(std::size_t count) const { return {pins.begin(), pins.begin() + count}; }

    // Puts a solved model under truth's camera, so its projections land in the same image as the
    // targets.
    cn::scene::Mvp with(const glm::mat4& model) const { return pnptest::mvpOf(model, truth.view, truth.projection); }
};

TEST_F(PinSolver, NoPinGivesTheStartingModel)
{
    const RigidStudmarkSolver solver(current, {});
    // EXPECT_EQ demands the start model bit for bit, so an empty pin list must leave it untouched.
    EXPECT_EQ(solver.findTransformation(std::vector<glm::vec2>{}, std::vector<glm::vec3>{}), current.model);
}

TEST_F(PinSolver, OneAndTwoPinsUseTheClosedFormSolvers)
{
    const RigidStudmarkSolver solver(current, {});
    const std::vector<glm::vec2> image = targets(2, truth);
    // Exact equality means one pin goes straight to solveP1P and two pins go straight to solveP2P,
    // with the same inputs and no further refinement.
    EXPECT_EQ(solver.findTransformation({image[0]}, {pins[0]}), cn::pnp::solveP1P({image[0], pins[0]}, current));
    EXPECT_EQ(solver.findTransformation(image, firstPins(2)),
              cn::pnp::solveP2P({image[0], pins[0]}, {image[1], pins[1]}, current));
}

TEST_F(PinSolver, TwoPinsInDifferentViewsKeepTheRotation)
{
    std::vector<View> views(2);
    const glm::mat4 otherView = glm::lookAt(glm::vec3(-2.0f, 1.0f, 2.0f), glm::vec3(0.0f), glm::vec3(0, 1, 0));
    const cn::scene::Mvp other = pnptest::mvpOf(truth.model, otherView, truth.projection);
    // Each view holds one pin: pin 0 is seen by the true camera and pin 1 by a second camera at
    // (-2, 1, 2). Neither view alone has two pins, so the one-view two-point solve cannot be used.
    views[0] = {truth.view, truth.projection, {pins[0]}, targets(1, truth), {}};
    views[1] = {otherView, truth.projection, {pins[1]}, {pnptest::project(other, pins[1])}, {}};
    const RigidStudmarkSolver solver(current, {});
    const glm::mat4 result = solver.findTransformation(views, 0);
    // Rotation is unchanged to 1e-6 rad, while translation moves by more than 1e-3.
    EXPECT_LT(pnptest::rotationAngle(result, current.model), 1e-6);
    EXPECT_GT(glm::length(glm::vec3(result[3] - current.model[3])), 1e-3);
    // Only the translation moved, and it moved the pin towards its target.
    const glm::vec2 target = views[0].imagePoints[0];
    // The pin's image error must at least halve.
    EXPECT_LT(glm::length(pnptest::project(with(result), pins[0]) - target),
              0.5f * glm::length(pnptest::project(current, pins[0]) - target));
}

TEST_F(PinSolver, AnyFixedFlagRunsTheOptimisationWithTheFlags)
{
    // One pin with depth held: not the one-point shift (which keeps depth too but moves x, y freely),
    // but an optimisation that leaves translation z exactly where it was.
    const std::vector<bool> flags{false, false, false, false, false, true};
    const RigidStudmarkSolver solver(current, flags);
    const std::vector<glm::vec2> image = targets(2, truth);
    const glm::mat4 one = solver.findTransformation({image[0]}, {pins[0]});
    // Differs from the one-point shift, so any set flag bypasses the closed-form path.
    EXPECT_NE(one, cn::pnp::solveP1P({image[0], pins[0]}, current));
    EXPECT_NEAR(one[3].z, current.model[3].z, 1e-6);
    // Even with depth fixed, the pin still lands within 0.01 px.
    EXPECT_LT(glm::length(pnptest::project(with(one), pins[0]) - image[0]), 0.01);

    const glm::mat4 two = solver.findTransformation(image, firstPins(2));
    EXPECT_NEAR(two[3].z, current.model[3].z, 1e-6);
}

TEST_F(PinSolver, ManyPinsFitAllSixParameters)
{
    const RigidStudmarkSolver solver(current, {});
    // Three pins already fit every free parameter, so each pin must land within 0.01 px.
    const glm::mat4 three = solver.findTransformation(targets(3, truth), firstPins(3));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_LT(glm::length(pnptest::project(with(three), pins[i]) - targets(3, truth)[i]), 0.01) << i;
    }
    // Eight exact pins give back the true pose to 1e-5 in angle and translation.
    const glm::mat4 eight = solver.findTransformation(targets(8, truth), pins);
    EXPECT_LT(pnptest::rotationAngle(eight, truth.model), 1e-5);
    EXPECT_LT(glm::length(glm::vec3(eight[3] - truth.model[3])), 1e-5);
}

TEST_F(PinSolver, FocalLengthFromPins)
{
    // A camera close to the model for strong perspective; the solver starts at a focal length of 40000.
    cn::scene::Mvp close = truth;
    close.view = glm::lookAt(glm::vec3(0.4f, 0.3f, 1.6f), glm::vec3(0.0f), glm::vec3(0, 1, 0));
    // viewInverse is kept in step with view by hand, for both the close camera and the start.
    close.viewInverse = glm::inverse(close.view);
    cn::scene::Mvp start = current;
    start.view = close.view;
    start.viewInverse = close.viewInverse;
    start.projection = pnptest::projection(40000.0f);
    const RigidStudmarkSolver solver(start, std::vector<bool>(6, false));
    const auto [model, focalLength] = solver.findTransformationAndFocalLength(targets(8, close), pins);
    // The focal length is recovered within 1 % of the true 1500 px, starting from 40000.
    EXPECT_NEAR(focalLength, 1500.0, 15.0);
    EXPECT_LT(pnptest::rotationAngle(model, truth.model), 1e-3);
}

TEST_F(PinSolver, MismatchedPinListsAreRejected)
{
    const RigidStudmarkSolver solver(current, {});
    // One image point against two pins is rejected.
    EXPECT_THROW(solver.findTransformation(targets(1, truth), firstPins(2)), std::invalid_argument);
}

} // namespace
