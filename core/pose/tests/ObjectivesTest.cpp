// Objective building blocks: the loss wrapper, the inlier fraction, the residual stack and the
// regularisation wrapper.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BundleProblem.h"
#include "LmTestSupport.h"
#include "lm/HelpersLoss.h"
#include "lm/MatrixBasedObjectiveWithLoss.h"
#include "lm/ObjectiveWithRegularization.h"
#include "lm/RobustLosses.h"
#include "lm/SolverTypes.h"
#include "lm/op/StackResiduals.h"

namespace {

using lm::detail::MatrixCv;

// Residuals given by the test, moved linearly by the parameters:
// r_i = values_i + tag * p[0] + tag * (i + 1) * (p[1] + p[2] + ...). Can be told to fail.
class FixedResiduals : public lm::MatrixBasedObjective {
public:
    // The base gets the parameter count and one measurement per value.
    FixedResiduals(std::vector<double> values, std::uint64_t params, double tag, bool fails = false)
        : lm::MatrixBasedObjective(params, values.size()), values_(std::move(values)), tag_(tag), fails_(fails)
    {}

    // Records whether the last evaluation got an empty Jacobian, which is how a residual-only call
    // shows.
    mutable bool sawEmptyJacobian = false;

    bool computeView(std::span<const double> p, std::span<double> residuals, MatrixCv<double>& j,
                     bool computeJacobian) const override
    {
        // A failing instance returns before writing any residual.
        if (fails_)
            return false;
        sawEmptyJacobian = j.empty();
        for (std::size_t i = 0; i < values_.size(); ++i) {
            // Example: values {1, 2}, tag 3 and p = (0.5, 0) give 1 + 1.5 = 2.5 and 2 + 1.5 = 3.5.
            residuals[i] = values_[i] + tag_ * p[0];
            for (std::size_t c = 1; c < p.size(); ++c)
                residuals[i] += tag_ * static_cast<double>(i + 1) * p[c];
            if (!computeJacobian)
                continue;
            // The width comes from j itself; row i holds tag in column 0 and tag * (i + 1) in
            // every other column.
            for (int c = 0; c < j.cols; ++c)
                j(static_cast<int>(i), c) = c == 0 ? tag_ : tag_ * static_cast<double>(i + 1);
        }
        return true;
    }

private:
    std::vector<double> values_;
    double tag_;
    bool fails_;
};

TEST(ObjectiveWithLoss, DenseAndBlockRowsAreWeightTimesInnerRow)
{
    const lmtest::BundleScene scene;
    std::vector<double> params = scene.truth;
    // A perturbation of 0.1 sin(3i) moves the parameters off the truth so that residuals grow and
    // some pass the Huber threshold.
    for (std::size_t i = 0; i < params.size(); ++i)
        params[i] += 0.1 * std::sin(3.0 * static_cast<double>(i));
    const auto huber = std::make_shared<lm::HuberLoss>();

    const auto denseInner = std::make_shared<lmtest::DenseBundleObjective>(scene);
    const auto blockInner = std::make_shared<lmtest::BlockBundleObjective>(scene);
    const lm::MatrixBasedObjectiveWithLoss<lm::DenseJacobian> dense(denseInner, huber);
    const lm::MatrixBasedObjectiveWithLoss<lm::FaceSolverMatrix> block(blockInner, huber);

    const std::vector<double> raw = lmtest::residualsAt(*denseInner, params);
    const std::vector<double> weights = huber->computeWeights(raw);
    // Without a down-weighted row the test could not tell weighted rows from plain ones.
    ASSERT_LT(*std::min_element(weights.begin(), weights.end()), 1.0); // some rows are down-weighted
    const cv::Mat_<double> inner = lmtest::analyticJacobian(*denseInner, params);
    // Each row of the inner Jacobian is scaled by the weight of its own raw residual.
    cv::Mat_<double> expected = inner.clone();
    for (int i = 0; i < expected.rows; ++i)
        expected.row(i) *= weights[static_cast<std::size_t>(i)];

    EXPECT_LT(lmtest::maxAbsDiff(lmtest::analyticJacobian(dense, params), expected), 1e-15);
    // The dense and the frame-block forms must both agree with the same dense expectation.
    EXPECT_LT(lmtest::maxAbsDiff(lmtest::analyticJacobian(block, params), expected), 1e-15);
    const std::vector<double> weighted = lmtest::residualsAt(dense, params);
    for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_EQ(weighted[i], raw[i] * weights[i]) << i;
    EXPECT_EQ(lmtest::residualsAt(block, params), weighted);
}

TEST(ObjectiveWithLoss, HelperRowsAreTrueDerivatives)
{
    // Two helper residuals: one inside its band, one beyond the margin.
    const auto inner = std::make_shared<FixedResiduals>(std::vector<double>{0.2, -0.1, 0.4, 2.0}, 2, 1.0);
    const lm::MatrixBasedObjectiveWithLoss<lm::DenseJacobian> wrapped(
        inner, std::make_shared<lm::HelpersLoss>(std::vector<double>{1.0}, std::make_shared<lm::HuberLoss>()));
    // With p0 = 0.05 and tag 1 the residuals are 0.25, -0.05, 0.45 and 2.05.
    const std::vector<double> at{0.05, 0.0};
    const cv::Mat_<double> analytic = lmtest::analyticJacobian(wrapped, at);
    const cv::Mat_<double> numeric = lmtest::numericJacobian(wrapped, at);
    // The helper rows must be large enough that agreeing with the numeric rows is not trivial.
    ASSERT_GT(cv::norm(analytic.rowRange(2, 4), cv::NORM_INF), 1.0);
    // The tolerance allows for the error of numeric differentiation.
    EXPECT_LT(lmtest::maxAbsDiff(analytic.rowRange(2, 4), numeric.rowRange(2, 4)), 1e-7);
}

TEST(ObjectiveWithLoss, FailingOrLosslessInnerPassesThrough)
{
    const auto failing = std::make_shared<FixedResiduals>(std::vector<double>{1, 2}, 1, 1.0, true);
    const lm::MatrixBasedObjectiveWithLoss<lm::DenseJacobian> failed(failing, std::make_shared<lm::HuberLoss>());
    std::vector<double> residuals{5, 5};
    MatrixCv<double> j = failed.initializeJacobian();
    EXPECT_FALSE(failed.computeView(std::vector<double>{0.0}, residuals, j, true));

    const auto inner = std::make_shared<FixedResiduals>(std::vector<double>{1, -20, 3}, 2, 1.0);
    // With no loss the wrapper must reproduce the inner residuals and Jacobian unchanged.
    const lm::MatrixBasedObjectiveWithLoss<lm::DenseJacobian> plain(inner, nullptr);
    EXPECT_EQ(plain.paramCount(), 2u);
    EXPECT_EQ(plain.measurementCount(), 3u);
    EXPECT_EQ(lmtest::residualsAt(plain, {0.0, 0.0}), (std::vector<double>{1, -20, 3}));
    EXPECT_EQ(
        lmtest::maxAbsDiff(lmtest::analyticJacobian(plain, {0.0, 0.0}), lmtest::analyticJacobian(*inner, {0.0, 0.0})),
        0.0);
}

TEST(ObjectiveWithLoss, InliersCoefficient)
{
    const std::vector<double> params{0.0};
    // Without a loss every weight is 1.
    const auto inner = std::make_shared<FixedResiduals>(std::vector<double>{0.1, 0.2, 10.0}, 1, 1.0);
    const lm::MatrixBasedObjectiveWithLoss<lm::DenseJacobian> plain(inner, nullptr);
    // All weights are 1: above 0.5 gives 3 / 3, and not above 1.0 gives 0 / 3, so only weights
    // strictly above the threshold count.
    EXPECT_EQ(plain.getInliersCoeff(params, 0.5), 1.0f);
    EXPECT_EQ(plain.getInliersCoeff(params, 1.0), 0.0f);

    // The weights are taken again from the already weighted residuals: the outlier's weighted
    // residual is 0 and so counts as an inlier (a single weighting would give 7 / 8).
    const auto tukey = std::make_shared<lm::TukeyLoss>();
    const auto withOutlier =
        std::make_shared<FixedResiduals>(std::vector<double>{0.1, 0.2, -0.1, 0.15, 10, 0.12, 0.3, 1.4}, 1, 1.0);
    // At threshold 0 every one of the 8 twice-weighted residuals counts, giving 8 / 8.
    EXPECT_EQ(lm::MatrixBasedObjectiveWithLoss<lm::DenseJacobian>(withOutlier, tukey).getInliersCoeff(params, 0.0),
              1.0f);

    // More than half the residuals 0: every weight is 0.
    const auto zeros = std::make_shared<FixedResiduals>(std::vector<double>{0, 0, 0, 1, 2}, 1, 1.0);
    EXPECT_EQ(lm::MatrixBasedObjectiveWithLoss<lm::DenseJacobian>(zeros, tukey).getInliersCoeff(params, 0.0), 0.0f);

    // Nothing to count, or nothing evaluated: no inliers (not NaN).
    const auto none = std::make_shared<FixedResiduals>(std::vector<double>{}, 1, 1.0);
    EXPECT_EQ(lm::MatrixBasedObjectiveWithLoss<lm::DenseJacobian>(none, tukey).getInliersCoeff(params, 0.0), 0.0f);
    const auto failing = std::make_shared<FixedResiduals>(std::vector<double>{1, 2}, 1, 1.0, true);
    EXPECT_EQ(lm::MatrixBasedObjectiveWithLoss<lm::DenseJacobian>(failing, tukey).getInliersCoeff(params, 0.0), 0.0f);
}

TEST(StackResiduals, ConcatenatesMembersAndDropsEmptyOnes)
{
    const auto first = std::make_shared<FixedResiduals>(std::vector<double>{1, 2, 3}, 2, 1.0);
    const auto empty = std::make_shared<FixedResiduals>(std::vector<double>{}, 5, 2.0);
    const auto third = std::make_shared<FixedResiduals>(std::vector<double>{4, 5}, 2, 3.0, false);
    // The middle member has no residuals and is dropped; the others are concatenated in order.
    const auto stack = lm::op::stackResiduals({first, empty, third});
    const auto* dynamic = dynamic_cast<const lm::op::DynamicStackResiduals*>(stack.get());
    ASSERT_NE(dynamic, nullptr);
    ASSERT_EQ(dynamic->residuals().size(), 2u);
    EXPECT_EQ(dynamic->residuals()[1], third);
    EXPECT_EQ(stack->paramCount(), 2u);
    // Measurements are 3 + 2 = 5.
    EXPECT_EQ(stack->measurementCount(), 5u);

    const std::vector<double> params{0.5, 0.0};
    // First (tag 1): 1 + 0.5, 2 + 0.5, 3 + 0.5. Third (tag 3): 4 + 1.5, 5 + 1.5.
    EXPECT_EQ(lmtest::residualsAt(*stack, params), (std::vector<double>{1.5, 2.5, 3.5, 5.5, 6.5}));
    // Evaluating residuals alone hands members an empty Jacobian.
    EXPECT_TRUE(first->sawEmptyJacobian);
    const cv::Mat_<double> j = lmtest::analyticJacobian(*stack, params);
    // First member rows are (1, i + 1); third member rows are (3, 3(i + 1)), giving (3, 3) and (3,
    // 6).
    const cv::Mat_<double> expected = (cv::Mat_<double>(5, 2) << 1, 1, 1, 2, 1, 3, 3, 3, 3, 6);
    EXPECT_EQ(lmtest::maxAbsDiff(j, expected), 0.0);

    // The parameter count is the first member's, even when that member has no residuals; a
    // failing member does not fail the stack.
    const auto failing = std::make_shared<FixedResiduals>(std::vector<double>{1}, 1, 1.0, true);
    const auto stacked = lm::op::stackResiduals({empty, failing});
    // The empty member is first, so its 5 parameters set the count.
    EXPECT_EQ(stacked->paramCount(), 5u);
    std::vector<double> residuals(1);
    MatrixCv<double> jacobian = stacked->initializeJacobian();
    EXPECT_TRUE(stacked->computeView(std::vector<double>(5, 0.0), residuals, jacobian, true));
}

// 3 sin(p0) p1^2: a nonlinear penalty over two parameters.
class CurvedPenalty : public lm::RegularizationBase {
public:
    // The affected parameter ids, in this order, become the columns of the term's sparse row.
    CurvedPenalty() : lm::RegularizationBase({2, 0}) {}
    double computeRegularizationPenalty(std::span<const double> p) const override
    {
        // Only p[2] and p[0] enter the value, matching the ids given to the base.
        return 3.0 * std::sin(p[2]) * p[0] * p[0];
    }
};

class ConstantPenalty : public lm::RegularizationBase {
public:
    // No affected ids: the term's sparse row has no entries.
    ConstantPenalty() : lm::RegularizationBase({}) {}
    double computeRegularizationPenalty(std::span<const double>) const override { return 0.25; }
};

TEST(ObjectiveWithRegularization, OneResidualAndOneSparseRowPerTerm)
{
    const auto inner = std::make_shared<FixedResiduals>(std::vector<double>{1, 2}, 3, 1.0);
    const auto curved = std::make_shared<CurvedPenalty>();
    const lm::ObjectiveWithRegularization<lm::DenseJacobian> objective(inner,
                                                                       {curved, std::make_shared<ConstantPenalty>()});
    EXPECT_EQ(objective.paramCount(), 3u);
    // The 2 inner residuals plus one residual per term.
    EXPECT_EQ(objective.measurementCount(), 4u);

    const std::vector<double> params{0.7, -0.2, 0.4};
    std::vector<double> residuals(4, 0.0);
    // The inner Jacobian fills the dense top; each term adds one sparse bottom row.
    lm::DenseStackJacobian j = objective.initializeJacobian();
    ASSERT_EQ(j.bottom.rows.size(), 2u);
    EXPECT_EQ(j.bottom.cols, 3u);
    // The ids keep the order given to the base; they are not sorted.
    EXPECT_EQ(j.bottom.rows[0].indices, (std::vector<std::uint64_t>{2, 0}));
    EXPECT_TRUE(j.bottom.rows[1].indices.empty());
    ASSERT_TRUE(objective.computeView(params, residuals, j, true));

    const double p0 = curved->computeRegularizationPenalty(params);
    const std::vector<double> innerResiduals = lmtest::residualsAt(*inner, params);
    // Inner residuals come first, then the penalties in term order.
    EXPECT_EQ(residuals, (std::vector<double>{innerResiduals[0], innerResiduals[1], p0, 0.25}));
    // Forward differences with step 0.01, in affected-id order.
    for (std::size_t k = 0; k < 2; ++k) {
        std::vector<double> shifted = params;
        shifted[j.bottom.rows[0].indices[k]] += 0.01;
        // Exact equality means the row holds exactly (f(p + 0.01 e) - f(p)) * 100 for each id.
        EXPECT_EQ(j.bottom.rows[0].values[k], (curved->computeRegularizationPenalty(shifted) - p0) * 100.0) << k;
    }
    EXPECT_TRUE(j.bottom.rows[1].values.empty());
    // Inner row 1, column 2 holds tag * (1 + 1) = 2.
    EXPECT_EQ(j.top(1, 2), 2.0);

    const auto failing = std::make_shared<FixedResiduals>(std::vector<double>{1}, 3, 1.0, true);
    const lm::ObjectiveWithRegularization<lm::DenseJacobian> failed(failing, {curved});
    lm::DenseStackJacobian unused = failed.initializeJacobian();
    std::vector<double> two(2);
    // The buffer holds the failing inner's 1 residual plus 1 term; a failing inner fails the whole
    // objective even without a Jacobian.
    EXPECT_FALSE(failed.computeView(params, two, unused, false));
}

} // namespace
