// Regularisations of the face solver: penalty functions, argument pulls from descriptions and groups,
// smoothing towards targets, the focal-length floor, the face extent and the assembly of one solve.
#include "mw/solver/Regularizations.h"

#include "mw/model/MFModel.h"
#include "mw/reg/FindRegularization.h"
#include "mw/solver/BaseRegularization.h"
#include "wn/geo/Geo.h"
#include "wn/geo/MeshBuilder.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace mw::solver {
namespace {

using detail::FaceArgumentRegularization;
using model::RegularizationDescription;

// One evaluated term: the parameter ids it touches, its residual at the given parameters, and one
// derivative per id in the same order.
struct Row {
    std::vector<std::uint64_t> ids;
    double residual;
    std::vector<double> derivatives;
};

// Evaluates every term in order, so row i always belongs to the i-th term. The derivative vector
// is sized to the id count before the fill because the term writes into that many slots, and the
// residual just computed is handed back to it.
std::vector<Row> rowsAt(Regularizations const& terms, std::vector<double> const& params)
{
    std::vector<Row> rows;
    for (auto const& term : terms) {
        Row row{term->affectedParamsIds(), term->computeRegularizationPenalty(params), {}};
        row.derivatives.resize(row.ids.size());
        term->fillDerivativesByAffectedParams(params, row.residual, row.derivatives);
        rows.push_back(row);
    }
    return rows;
}

// The size checks are ASSERTs so a mismatch stops the test before the loops index past the shorter
// vector. Residuals and derivatives are compared to within 1e-12.
void expectRows(std::vector<Row> const& actual, std::vector<Row> const& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].ids, expected[i].ids) << "row " << i;
        EXPECT_NEAR(actual[i].residual, expected[i].residual, 1e-12) << "row " << i;
        ASSERT_EQ(actual[i].derivatives.size(), expected[i].derivatives.size());
        for (std::size_t j = 0; j < actual[i].derivatives.size(); ++j) {
            EXPECT_NEAR(actual[i].derivatives[j], expected[i].derivatives[j], 1e-12) << "row " << i;
        }
    }
}

TEST(RegularizationFunctions, PenaltiesAndDerivativesOfEveryCode)
{
    const detail::NoRegularizationFunction none;
    EXPECT_DOUBLE_EQ(none.calcFunction(3.0), 3e-10);
    EXPECT_DOUBLE_EQ(none.calcDerivative(3.0), 1e-10);
    const detail::SquaredRegularizationFunction squared(2.0);
    EXPECT_DOUBLE_EQ(squared.calcFunction(-0.5), 0.5);
    EXPECT_DOUBLE_EQ(squared.calcDerivative(-0.5), -2.0);

    const detail::LogRegularizationFunction log(3.0);
    EXPECT_DOUBLE_EQ(log.calcFunction(-0.5), -50.0);
    EXPECT_DOUBLE_EQ(log.calcDerivative(-0.5), 100.0);
    EXPECT_DOUBLE_EQ(log.calcFunction(0.5), 3.0 * std::log(2.0));
    EXPECT_DOUBLE_EQ(log.calcDerivative(0.5), 6.0);
    // At and beyond the pole the barrier is taken just before it, so the optimiser sees finite values.
    for (const double x : {1.0, 1.5}) {
        // The derivative tolerance 3e-6/1e-9 = 3000 is relative to a slope of about 3e9.
        EXPECT_NEAR(log.calcFunction(x), -3.0 * std::log(1e-9), 1e-6) << x;
        EXPECT_NEAR(log.calcDerivative(x), 3.0 / 1e-9, 3e-6 / 1e-9) << x;
    }
}

// The floor is built on parameter 0 and only pulls when the value is under 0.555556, with slope
// 35.
TEST(FocalLengthFloor, PullsOnlyFocalLengthsBelowTheFloor)
{
    const detail::FocalLengthMinExtremalValueRegularization floor(0);
    const std::vector<std::pair<double, Row>> cases = {
        {0.5, {{0}, (0.5 - 0.555556) * 35.0, {35.0}}},
        {0.555556, {{0}, 0.0, {0.0}}},
        {2.0, {{0}, 0.0, {0.0}}},
    };
    for (auto const& [value, expected] : cases) {
        // Each case evaluates a newly built term through rowsAt, so its residual and derivatives
        // are checked together.
        const Regularizations terms{std::make_shared<detail::FocalLengthMinExtremalValueRegularization>(0)};
        expectRows(rowsAt(terms, {value}), {expected});
    }
    // 35·(0.5 - 0.555556) = -1.94446, the same residual as the first case.
    EXPECT_NEAR(floor.computeRegularizationPenalty(std::vector<double>{0.5}), -1.94446, 1e-6);
}

// A description reads {first argument, second argument, target, penalty code, weight}. Codes 0 to
// 3 are the none, linear, squared and log penalties; code 4 is refused. weight1 and weight2 apply
// to descriptions on arguments of groups 1 and 2.
struct ArgumentCase {
    std::string name;
    std::vector<RegularizationDescription> descriptions;
    std::vector<bool> fixed; // of the three arguments
    std::optional<double> weight1;
    std::optional<double> weight2;
    std::vector<Row> expected; // at arguments (0.1, 0.2, -0.3), weight 5
};

TEST(ArgumentRegularization, DescriptionsGroupsAndFixedArguments)
{
    // Full layout: two pose values, then three arguments (groups 0, 1, 2); argument i is free index i + 2
    // unless something before it is fixed.
    const std::vector<std::uint64_t> groups{0, 1, 2};
    // With weight 5 and pair (0, 2): 5·(0.1 - (-0.3)) = 2, with derivatives +5 on the first id and
    // -5 on the second. When argument 1 is fixed, argument 2 moves to free index 3.
    const std::vector<ArgumentCase> cases = {
        {"without descriptions every free argument is pulled to zero with the plain weight",
         {},
         {false, false, false},
         7.0,
         9.0,
         {{{2}, 0.5, {5.0}}, {{3}, 1.0, {5.0}}, {{4}, -1.5, {5.0}}}},
        {"a code-1 description of weight 2 on an argument of the main group",
         {{0, 0, 0.0, 1, 2.0}},
         {false, false, false},
         {},
         {},
         {{{2}, 10.0 * 0.1, {10.0}}}},
        {"equal indices pull towards the target",
         {{0, 0, 0.3, 1, 1.0}},
         {false, false, false},
         {},
         {},
         {{{2}, 5.0 * (0.1 - 0.3), {5.0}}}},
        {"a pair is pulled together and its target is not used",
         {{0, 2, 0.7, 1, 1.0}},
         {false, false, false},
         {},
         {},
         {{{2, 4}, 5.0 * (0.1 + 0.3), {5.0, -5.0}}}},
        {"a fixed argument of a pair adds nothing",
         {{0, 1, 0.0, 1, 1.0}, {2, 2, 0.0, 1, 1.0}},
         {false, true, false},
         {},
         {},
         {{{3}, 5.0 * -0.3, {5.0}}}},
        {"blinking and neck-movement arguments take their own weights",
         {{1, 1, 0.0, 1, 1.0}, {2, 2, 0.0, 1, 1.0}},
         {false, false, false},
         7.0,
         9.0,
         {{{3}, 7.0 * 0.2, {7.0}}, {{4}, 9.0 * -0.3, {9.0}}}},
        {"absent blinking and neck-movement weights fall back to the plain weight",
         {{1, 1, 0.0, 1, 1.0}, {2, 2, 0.0, 1, 1.0}},
         {false, false, false},
         {},
         {},
         {{{3}, 5.0 * 0.2, {5.0}}, {{4}, 5.0 * -0.3, {5.0}}}},
        {"squared, logarithmic and empty penalties",
         {{0, 0, 0.0, 2, 1.0}, {1, 1, 0.0, 3, 2.0}, {2, 2, 0.0, 0, 4.0}},
         {false, false, false},
         {},
         {},
         {{{2}, 5.0 * 0.01, {5.0 * 0.2}}, {{3}, -10.0 * std::log(0.8), {10.0 / 0.8}}, {{4}, -3e-11, {1e-10}}}},
    };
    for (ArgumentCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // The two pose values are never fixed; only the three argument flags vary per case.
        std::vector<bool> mask{false, false};
        mask.insert(mask.end(), c.fixed.begin(), c.fixed.end());
        const std::vector<double> full{9.0, 9.0, 0.1, 0.2, -0.3};
        const lm::ParametersFixer fixer(full, mask);
        Regularizations terms;
        // Arguments start at full index 2 and there are 3 of them. Each argument's group comes
        // from `groups` and the plain weight is 5. New terms are appended to `terms`.
        detail::configureModelArgsRegularization(fixer, 2, 3, c.descriptions, groups, 5.0, c.weight1, c.weight2, terms);
        // Terms are evaluated on the free parameters only, so every expected id is a free index,
        // not a full one.
        expectRows(rowsAt(terms, fixer.separateNotFixedParams(full)), c.expected);
    }
}

// Nothing is fixed, there are no pose values and no groups. Code 4 is unknown, and index 3 lies
// outside the three arguments.
TEST(ArgumentRegularization, RefusesUnknownCodesAndArgumentsOutsideTheModel)
{
    const lm::ParametersFixer fixer(std::vector<double>(3, 0.0), {});
    Regularizations terms;
    EXPECT_THROW(detail::configureModelArgsRegularization(fixer, 0, 3, {{0, 0, 0.0, 4, 1.0}}, {}, 1.0, {}, {}, terms),
                 std::invalid_argument);
    EXPECT_THROW(detail::configureModelArgsRegularization(fixer, 0, 3, {{0, 3, 0.0, 1, 1.0}}, {}, 1.0, {}, {}, terms),
                 std::invalid_argument);
    // Neither call appends a term before throwing.
    EXPECT_TRUE(terms.empty());
}

TEST(ArgumentSmoothing, PullsFreeArgumentsTowardsTheirTargetsWith35TimesTheCoefficient)
{
    // Arguments start at full index 1. The fixed argument (-0.2) drops out of the free vector,
    // leaving {0.0, 0.4, 0.1}.
    const std::vector<double> full{0.0, 0.4, -0.2, 0.1};
    const lm::ParametersFixer fixer(full, {false, false, true, false});
    const std::vector<double> targets{0.1, 0.5, 0.0};
    Regularizations terms;
    // A zero coefficient adds no terms at all.
    detail::configureModelArgsSmoothingRegularization(0.0f, fixer, 1, targets, terms);
    EXPECT_TRUE(terms.empty());
    detail::configureModelArgsSmoothingRegularization(0.5f, fixer, 1, targets, terms);
    // 35·0.5 = 17.5. The fixed argument's target 0.5 is skipped, so the last free argument (0.1)
    // is pulled to the third target, 0.0.
    expectRows(rowsAt(terms, fixer.separateNotFixedParams(full)),
               {{{1}, 17.5 * (0.4 - 0.1), {17.5}}, {{2}, 17.5 * (0.1 - 0.0), {17.5}}});
}

// A geometry whose projection is `extent` pixels wide under an identity camera scaled by `scale`.
wn::geo::Geo extentGeo()
{
    wn::geo::MeshBuilder builder;
    // A triangle 100 units wide and 40 high, so a model scale of s should give an extent of 100·s,
    // for example 300 at scale 3.
    builder.addPoint({0.0f, 0.0f, 0.0f}).addPoint({100.0f, 0.0f, 0.0f}).addPoint({0.0f, 40.0f, 0.0f});
    const std::uint32_t face[] = {0, 1, 2};
    builder.addFace(std::begin(face), std::end(face));
    wn::geo::Geo geo;
    geo.addMesh(builder.mesh());
    return geo;
}

KeyFrameMatchings keyFrame(float scale, std::size_t matchings)
{
    KeyFrameMatchings k;
    k.mvp.model = glm::scale(glm::mat4(1.0f), glm::vec3(scale));
    // Every matching is the same point on face {0, 1, 2}, weighted wholly on vertex 0. Only the
    // count and the scale vary.
    k.matchings.resize(matchings, Matching{{0.0f, 0.0f}, {{1.0f, 0.0f, 0.0f}, {0u, 1u, 2u}}});
    return k;
}

TEST(FaceExtent, WellPinnedKeyFramesDecideWhenThereAreAny)
{
    const wn::geo::Geo geo = extentGeo();
    struct ExtentCase {
        std::string name;
        std::vector<KeyFrameMatchings> keyFrames;
        std::pair<double, double> expected;
    };
    // Whenever a single keyframe is measured, both members equal its extent. Once keyframes with
    // at least three matchings exist, the others are ignored: 300 and 400 give 400, and scale 5
    // drops out. When none has three, the first member comes from the others (500 from 500 and
    // 300) and the second stays 0.
    const std::vector<ExtentCase> cases = {
        {"no keyframes", {}, {0.0, 0.0}},
        {"a keyframe without matchings is not measured", {keyFrame(9.0f, 0), keyFrame(2.0f, 3)}, {200.0, 200.0}},
        {"keyframes under three matchings count only when none has three",
         {keyFrame(5.0f, 2), keyFrame(3.0f, 3), keyFrame(4.0f, 4)},
         {400.0, 400.0}},
        {"only keyframes under three matchings", {keyFrame(5.0f, 2), keyFrame(3.0f, 1)}, {500.0, 0.0}},
    };
    for (ExtentCase const& c : cases) {
        SCOPED_TRACE(c.name);
        const auto extent = reg::findRegularization(geo, c.keyFrames);
        EXPECT_NEAR(extent.first, c.expected.first, 1e-4);
        EXPECT_NEAR(extent.second, c.expected.second, 1e-4);
    }
}

// One solve's assembly over a three-vertex model of three arguments.
class BaseRegularizationScene {
public:
    // Three vertices with three mods, all 0.1. One linear description of weight 2 sits on argument
    // 1. The full vector is six pose values followed by the arguments at 6, 7 and 8. The empty
    // mask fixes nothing, so free ids equal full indices.
    BaseRegularizationScene()
        : geo(extentGeo()), mods(3, std::vector<glm::dvec3>(3, glm::dvec3(0.1))), identity(mods, {}, 0, 0), options(3)
    {
        options.regularizations = {{1, 1, 0.0, 1, 2.0}};
        keyFrames = {keyFrame(3.0f, 3)}; // a face 300 pixels wide
        full = {0.0, 0.0, 0.0, 0.0, 0.0, -50.0, 0.0, 0.1, 0.0};
        fixer = lm::ParametersFixer(full, {});
    }

    Regularizations build(SmoothingConfig const& smoothing) const
    {
        // The first rigidity value, 1, scales the description weights. The main arguments {0, 0.1,
        // 0} match the full vector's argument block.
        const FaceModelInfo info(identity, RigidityConfig(1.0f, {}, {}, {}), false, false,
                                 model::FaceModelArgs(std::vector<double>{0.0, 0.1, 0.0}, 0), options);
        Regularizations terms;
        configureBaseRegularization(geo, keyFrames, fixer.separateNotFixedParams(full), info, smoothing, fixer, true,
                                    terms);
        return terms;
    }

    wn::geo::Geo geo;
    model::ModsList mods;
    model::MFModel identity;
    model::HModelOptions options;
    std::vector<KeyFrameMatchings> keyFrames;
    std::vector<double> full;
    lm::ParametersFixer fixer;
};

TEST(BaseRegularization, RigidityTimesExtentOverDivisorWeighsTheDescriptions)
{
    const BaseRegularizationScene scene;
    // Weight 1 · 300 / 60 = 5, times the description's 2: 10 · (0.1 - 0) = 1.
    expectRows(rowsAt(scene.build({}), scene.full), {{{7}, 1.0, {10.0}}});
}

TEST(BaseRegularization, SmoothingOfArgumentsAloneAddsNoPoseSmoothing)
{
    const BaseRegularizationScene scene;
    // The fourth value is the argument smoothing coefficient; the first three leave pose smoothing
    // off.
    const Regularizations argumentsOnly = scene.build({0.0f, 0.0f, 0.0f, 0.5f});
    // The description's row, then one pull per main argument towards its current value.
    expectRows(rowsAt(argumentsOnly, scene.full),
               {{{7}, 1.0, {10.0}}, {{6}, 0.0, {17.5}}, {{7}, 0.0, {17.5}}, {{8}, 0.0, {17.5}}});
    EXPECT_EQ(scene.build({1.0f, 0.0f, 0.0f, 0.5f}).size(), argumentsOnly.size() + 1); // depth
    // Without argument smoothing, only the description row remains, plus two position pulls and
    // one rotation pull.
    EXPECT_EQ(scene.build({0.0f, 1.0f, 1.0f, 0.0f}).size(), 1 + 2 + 1); // x and y, rotation
}

TEST(BaseRegularization, ExpressionArgumentsOfEveryKeyFrameUseTheExpressionRigidities)
{
    BaseRegularizationScene scene;
    // Scale 1 gives an extent of 100, yet the extent stays 300, as with the widest keyframe in the
    // extent cases.
    scene.keyFrames.push_back(keyFrame(1.0f, 3));
    model::HModelOptions expressionOptions(2);
    // Expression argument 0 is in group 1 and takes the blinking rigidity; argument 1 is in group
    // 2 and takes the neck-movement rigidity.
    expressionOptions.argumentGroups = {1, 2};
    expressionOptions.regularizations = {{0, 0, 0.0, 1, 1.0}, {1, 1, 0.0, 1, 1.0}};
    expressionOptions.regularizationDivisor = 30.0;
    const model::ModsList expressionMods(3, std::vector<glm::dvec3>(2, glm::dvec3(0.2)));
    const model::MFModel expressions(expressionMods, {}, 0, 0);
    const std::vector<model::FaceModelArgs> keyFrameArgs{model::FaceModelArgs::zero(2, 0),
                                                         model::FaceModelArgs::zero(2, 0)};
    const FaceModelInfo info(scene.identity, RigidityConfig(1.0f, 2.0f, 3.0f, 4.0f), false, false,
                             model::FaceModelArgs(std::vector<double>{0.0, 0.1, 0.0}, 0), scene.options, nullptr,
                             &expressions, keyFrameArgs, &expressionOptions);
    // Keyframe blocks of 6 + 2; the main arguments from 16.
    std::vector<double> full(16 + 3, 0.0);
    // Keyframe 0's expressions sit at 6 and 7 and keyframe 1's at 14 and 15. Main argument 1 sits
    // at 17.
    full[6] = 0.1;
    full[7] = 0.2;
    full[14] = -0.1;
    full[17] = 0.1;
    const lm::ParametersFixer fixer(full, {});
    Regularizations terms;
    // Smoothing is empty, so only description rows appear: one per expression description per
    // keyframe, then the main one.
    configureBaseRegularization(scene.geo, scene.keyFrames, full, info, {}, fixer, true, terms);
    // Extent 300: blinking 2 · 300 / 30 = 20 and neck movement 3 · 300 / 30 = 30 on each keyframe's
    // descriptions; the main description keeps its own weight (1 · 300 / 60 · 2).
    expectRows(rowsAt(terms, full),
               {{{6}, 20.0 * 0.1, {20.0}},
                {{7}, 30.0 * 0.2, {30.0}},
                {{14}, 20.0 * -0.1, {20.0}},
                {{15}, 0.0, {30.0}},
                {{17}, 1.0, {10.0}}});
}

} // namespace
} // namespace mw::solver
