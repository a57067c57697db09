// Caller errors of the optimiser's building blocks throw std::invalid_argument naming the failed
// condition: an abort would take the host process down with it.
#include "lm/FaceSolverMatrix.h"
#include "lm/HelpersLoss.h"
#include "lm/LMSolver.h"
#include "lm/LinearSolvers.h"
#include "lm/ObjectiveWithRegularization.h"
#include "lm/ParametersFixer.h"
#include "lm/RegularizationBase.h"
#include "lm/RobustLosses.h"
#include "lm/SolverTypes.h"
#include "lm/op/StackResiduals.h"
#include "rg/detail/Params.h"

#include "rg/RigScene.h"

#include <testsupport/FailureText.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using lm::detail::MatrixCv;

// Residuals of 1 whatever the parameters.
class OnesObjective : public lm::MatrixBasedObjective {
public:
    OnesObjective(std::uint64_t params, std::uint64_t measurements) : lm::MatrixBasedObjective(params, measurements) {}
    // Fills every residual with 1 and leaves the Jacobian untouched; it always reports success, so
    // any refusal below comes from a size check.
    bool computeView(std::span<const double>, std::span<double> residuals, MatrixCv<double>&, bool) const override
    {
        for (double& r : residuals)
            r = 1.0;
        return true;
    }
};

class ZeroPenalty : public lm::RegularizationBase {
public:
    // One penalty term that is zero for any parameters; in the regularised objective it counts as
    // one extra measurement.
    ZeroPenalty() : lm::RegularizationBase({0}) {}
    double computeRegularizationPenalty(std::span<const double>) const override { return 0.0; }
};

// The call throws std::invalid_argument whose text names `condition`.
template <class Call>
void expectRefused(Call&& call, const std::string& condition)
{
    // The streamed condition is printed only when no std::invalid_argument is thrown, so a failure
    // shows which check was expected.
    EXPECT_THROW(call(), std::invalid_argument) << condition;
    // failureText is handed the same call to get the message, so the call must refuse in the same
    // way each time it runs.
    const std::string text = testsupport::failureText(call);
    // The message must hold the condition in parentheses followed by "is false", e.g.
    // "(params.size() == objective.paramCount()) is false".
    EXPECT_NE(text.find("(" + condition + ") is false"), std::string::npos) << text;
}

TEST(OptimiserPreconditions, SolverNeedsOneParameterPerObjectiveParameter)
{
    const OnesObjective objective(2, 3);
    std::vector<double> params{1.0, 2.0, 3.0};
    // Three values against an objective of two parameters.
    expectRefused([&] { lm::DenseLMSolver().run(params, objective, lm::solveLinearEquationSVD); },
                  "params.size() == objective.paramCount()");
    // The refusal comes before the solver writes, so the caller's values are unchanged.
    EXPECT_EQ(params, (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(OptimiserPreconditions, RegularisedObjectiveNeedsSizesThatFitItsParts)
{
    // Three parameters and two measurements; with the one penalty term a fitting wrapper needs 3
    // parameters and 2 + 1 = 3 measurements.
    const auto inner = std::make_shared<OnesObjective>(3, 2);
    const lm::ObjectiveWithRegularization<lm::DenseJacobian>::Regularizations terms{std::make_shared<ZeroPenalty>()};
    using Objective = lm::ObjectiveWithRegularization<lm::DenseJacobian>;
    // Two parameters against the inner three.
    expectRefused([&] { Objective(inner, 2, 3, terms); }, "paramCount == objective_->paramCount()");
    // Two measurements against the inner two plus one term.
    expectRefused([&] { Objective(inner, 3, 2, terms); },
                  "measurementCount == objective_->measurementCount() + regularizations_.size()");
    EXPECT_NO_THROW(Objective(inner, 3, 3, terms));
}

TEST(OptimiserPreconditions, HelpersLossNeedsItsHelperResidualsAndOneScalePerResidual)
{
    const lm::HelpersLoss loss({1.0, 2.0}, nullptr); // four helper residuals
    std::vector<double> three(3, 0.5);
    std::vector<double> four(4, 0.5);
    std::vector<double> scales(3, 1.0);
    // Three residuals are fewer than the four helper residuals; both compute overloads and
    // computeWeights check this first.
    expectRefused([&] { loss.compute(three); }, "residuals.size() >= helperResidualCount_");
    expectRefused([&] { loss.computeWeights(three); }, "residuals.size() >= helperResidualCount_");
    expectRefused([&] { loss.compute(three, scales); }, "residuals.size() >= helperResidualCount_");
    // Four residuals pass the helper check, so the three scales are what fail.
    expectRefused([&] { loss.compute(four, scales); }, "scales.size() == residuals.size()");
}

TEST(OptimiserPreconditions, FixerMaskIsEmptyOrOneFlagPerParameter)
{
    expectRefused(
        [] {
            // Two flags for three parameters: neither empty nor one per parameter.
            lm::ParametersFixer({1.0, 2.0, 3.0}, {true, false});
        },
        "fixedMask.empty() || fixedMask.size() == params.size()");
    // An empty mask is allowed and fixes nothing.
    EXPECT_NO_THROW(lm::ParametersFixer({1.0, 2.0}, {}));
}

TEST(OptimiserPreconditions, BlockMatrixNeedsTheSharedColumnCountAfterTheFrames)
{
    // Two frames need three column counts: one per frame, then the shared count.
    expectRefused([] { lm::FaceSolverMatrix({2, 3}, {1, 1}, 0.0); }, "colsPerFrame.size() == frames + 1");
    EXPECT_NO_THROW(lm::FaceSolverMatrix({2, 3}, {1, 1, 2}, 0.0));
}

TEST(OptimiserPreconditions, RobustScaleAndResidualStackNeedSomethingToWorkOn)
{
    // The robust scale has no residuals to work on.
    expectRefused([] { lm::detail::computeSigmaSquared({}, 1.0); }, "!residuals.empty()");
    // A stack needs at least one objective.
    expectRefused([] { lm::op::DynamicStackResiduals({}); }, "!objectives.empty()");
}

TEST(OptimiserPreconditions, RiggedParameterMergeNeedsAValueForEveryPosition)
{
    const std::vector<bool> mask{true, false, true};
    std::vector<double> full;
    // The lists are too short for what the mask asks; each refusal names the counter that ran out.
    expectRefused([&] { rg::detail::mergeParams(std::vector<double>{1.0}, std::vector<double>{2.0}, mask, full); },
                  "nextFixed < fixedParams.size()");
    expectRefused(
        [&] {
            rg::detail::mergeParams(std::vector<double>{}, std::vector<double>{2.0, 3.0}, mask, full);
        },
        "nextFree < freeParams.size()");

    // Three bones need four start blocks.
    const wn::geo::SceneHolder scene(rigscene::chainRig(3, false), glm::mat4(1.0f));
    // Two blocks, fewer than the four the three-bone chain needs.
    const std::vector<rg::DecomposedTransformation> start(2);
    expectRefused([&] { rg::detail::createSplittedParams(scene, {}, start, {}); }, "start.size() >= count");
}

} // namespace
