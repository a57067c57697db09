// Records of the face solver: activation functions, the model description and its switch between model
// and solver space.
#include "mw/solver/ActivationFunctions.h"

#include "face_testing/SyntheticFace.h"
#include "mw/solver/FaceModelInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace mw::solver {
namespace {

TEST(ActivationFunctions, IdentityAndEluValuesDerivativesAndInverses)
{
    // The list gives one code per argument, so functions[i] is the function of argument i.
    const ActivationFunctions functions = fillActivationFunctions({0, 1});
    ActivationFunction const& identity = *functions[0];
    ActivationFunction const& elu = *functions[1];
    EXPECT_EQ(identity.calcFunction(-0.7), -0.7);
    EXPECT_EQ(identity.calcDerivative(-0.7), 1.0);
    EXPECT_EQ(identity.calcInverse(-0.7), -0.7);

    EXPECT_DOUBLE_EQ(elu.calcFunction(-1.0), 0.1 * (std::exp(-1.0) - 1.0));
    EXPECT_DOUBLE_EQ(elu.calcDerivative(-1.0), 0.1 * std::exp(-1.0));
    // At exactly 0 the ELU takes its linear branch, which is why the derivative is 1 and not 0.1.
    EXPECT_EQ(elu.calcFunction(0.0), 0.0);
    EXPECT_EQ(elu.calcDerivative(0.0), 1.0);
    EXPECT_EQ(elu.calcFunction(0.4), 0.4);
    // Below zero the inverse is ln(y / 0.1 + 1), so f(−0.6) ≈ −0.0451 leads back to −0.6 up to
    // rounding.
    EXPECT_DOUBLE_EQ(elu.calcInverse(elu.calcFunction(-0.6)), -0.6);
    EXPECT_EQ(elu.calcInverse(0.4), 0.4);
}

// The inverse is held at −1 for any y at or below f(−1) ≈ −0.0632, including −0.1 and −0.5 where
// ln(y / 0.1 + 1) would have no real value.
TEST(ActivationFunctions, EluValuesAtOrBelowTheValueAtTheLowerBoundMapToTheBound)
{
    const ActivationFunctions functions = fillActivationFunctions({1});
    ActivationFunction const& elu = *functions[0];
    const double atBound = 0.1 * (std::exp(-1.0) - 1.0);
    for (const double y : {atBound, -0.08, -0.1, -0.5}) {
        EXPECT_EQ(elu.calcInverse(y), -1.0) << y;
    }
}

TEST(ActivationFunctions, ArgumentsOfOneCodeShareOneObjectAndUnknownCodesAreRefused)
{
    // Equal codes must give the same pointer, so the check compares addresses, not behaviour.
    const ActivationFunctions functions = fillActivationFunctions({1, 0, 1, 0});
    EXPECT_EQ(functions[0], functions[2]);
    EXPECT_EQ(functions[1], functions[3]);
    EXPECT_NE(functions[0], functions[1]);
    // A code other than 0 or 1 throws std::invalid_argument.
    EXPECT_THROW(fillActivationFunctions({0, 2}), std::invalid_argument);
    // computeActivationArgs maps each value through its own function: −1 stays −1 under the
    // identity and becomes 0.1 (e^−1 − 1) under the ELU.
    EXPECT_EQ(detail::computeActivationArgs(std::vector<double>{-1.0, -1.0}, fillActivationFunctions({0, 1})),
              (std::vector<double>{-1.0, 0.1 * (std::exp(-1.0) - 1.0)}));
}

class DescriptionTest : public ::testing::Test {
protected:
    // The identity model of this face takes five global arguments and the expression model three,
    // as the arguments used below show.
    const face_testing::SyntheticFace face{{4, 4, 4, 1, 3, 3, 2}};
    const RigidityConfig rigidities{1.0f, 2.0f, 3.0f, 4.0f};
};

// applyActivationFunctions(true) maps arguments into solver space through each inverse, and false
// maps them back; patch arguments are not touched either way.
TEST_F(DescriptionTest, SolverSpaceRoundTripRestoresGlobalArgumentsAndLeavesPatchArguments)
{
    // ELU arguments (the first of each model) above the value at the solver's bound.
    const std::vector<double> identity{-0.05, 0.3, -0.2, 0.1, 0.6};
    const std::vector<double> patch{0.7, -0.8};
    const std::vector<model::FaceModelArgs> keyFrameArgs{
        model::FaceModelArgs(std::vector<double>{-0.03, 0.2, -0.1}, std::vector<double>{0.5}),
        model::FaceModelArgs(std::vector<double>{0.25, -0.4, 0.0}, 0)};
    FaceModelInfo info(face.identityModel(), rigidities, false, false, model::FaceModelArgs(identity, patch),
                       face.identityOptions(), nullptr, &face.expressionModel(), keyFrameArgs,
                       &face.expressionOptions());

    info.applyActivationFunctions(true);
    // −0.05 goes to ln(−0.5 + 1) = ln 0.5 ≈ −0.693.
    EXPECT_DOUBLE_EQ(info.args[0], std::log(-0.05 / 0.1 + 1.0));
    EXPECT_EQ(info.args[1], 0.3); // ELU above 0
    EXPECT_EQ(info.args[2], -0.2); // identity
    EXPECT_DOUBLE_EQ(info.keyFrameArgs[0][0], std::log(-0.03 / 0.1 + 1.0));
    EXPECT_EQ(info.args.patch().toVector(), patch);
    EXPECT_EQ(info.keyFrameArgs[0].patch().toVector(), std::vector<double>{0.5});

    info.applyActivationFunctions(false);
    // The inverse and forward maps round, so the values come back within 1e-15 rather than
    // exactly.
    for (std::size_t i = 0; i < identity.size(); ++i) {
        EXPECT_NEAR(info.args[i], identity[i], 1e-15) << i;
    }
    for (std::size_t k = 0; k < keyFrameArgs.size(); ++k) {
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(info.keyFrameArgs[k][i], keyFrameArgs[k][i], 1e-15) << k << ", " << i;
        }
    }
    EXPECT_EQ(info.args.patch().toVector(), patch);
}

// Copying a description shares its model and options, which are compared by address, while its
// arguments are copied.
TEST_F(DescriptionTest, CopiesShareModelsAndKeepTheirOwnArguments)
{
    const FaceModelInfo info(face.identityModel(), rigidities, true, false,
                             model::FaceModelArgs(std::vector<double>(5, 0.1), 0), face.identityOptions());
    FaceModelInfo copy = info;
    copy.applyActivationFunctions(true);
    // A write to the copy's solver-space arguments leaves the original at 0.1.
    copy.args[2] = 0.9;
    EXPECT_EQ(&copy.model.get(), &info.model.get());
    EXPECT_EQ(&copy.options.get(), &info.options.get());
    EXPECT_EQ(info.args[2], 0.1);
    EXPECT_TRUE(copy.blinkingLocked);
}

TEST_F(DescriptionTest, RefusesInconsistentDescriptions)
{
    const model::FaceModelArgs identity(std::vector<double>(5, 0.0), 0);
    const std::vector<model::FaceModelArgs> keyFrameArgs{model::FaceModelArgs::zero(3, 0)};
    // Each call below changes one piece of an otherwise consistent description.
    const auto make = [&](RigidityConfig r, model::MFModel const* expressions, std::vector<model::FaceModelArgs> k,
                          model::HModelOptions const* options, model::FaceModelArgs args) {
        return FaceModelInfo(face.identityModel(), r, false, false, args, face.identityOptions(), nullptr, expressions,
                             k, options);
    };
    // The consistent baseline, which the failing calls each depart from once.
    EXPECT_NO_THROW(make(rigidities, &face.expressionModel(), keyFrameArgs, &face.expressionOptions(), identity));
    // keyFrameArgs without an expression model, and the other way round.
    EXPECT_THROW(make(rigidities, nullptr, keyFrameArgs, nullptr, identity), std::invalid_argument);
    EXPECT_THROW(make(rigidities, &face.expressionModel(), {}, &face.expressionOptions(), identity),
                 std::invalid_argument);
    // An expression model without its options or without its three rigidities.
    EXPECT_THROW(make(rigidities, &face.expressionModel(), keyFrameArgs, nullptr, identity), std::invalid_argument);
    EXPECT_THROW(
        make({1.0f, 2.0f, 3.0f, {}}, &face.expressionModel(), keyFrameArgs, &face.expressionOptions(), identity),
        std::invalid_argument);
    // Arguments the model cannot take.
    EXPECT_THROW(make(rigidities, nullptr, {}, nullptr, model::FaceModelArgs::zero(6, 0)), std::invalid_argument);
    EXPECT_THROW(make(rigidities, nullptr, {}, nullptr, model::FaceModelArgs::zero(3, 0)), std::invalid_argument);
}

} // namespace
} // namespace mw::solver
