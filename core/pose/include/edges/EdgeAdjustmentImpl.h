// The search behind edjustModel: the pose parameters of the search, the objective with its parallel
// central differences, the search ranges and budget, and the two-stage optimisation, generic over
// the edge calculator.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <nlopt.hpp>
#include <opencv2/core/mat.hpp>

#include "edges/KeyFrameData.h"
#include "edges/PositionTest.h"
#include "edges/detail/BasinHopping.h"
#include "edges/detail/Bounds.h"
#include "edges/detail/Gradient.h"
#include "edges/detail/Mesh.h"
#include "edges/detail/TerminationCriterion.h"
#include "threading/ThreadPool.h"
#include "wn/utils/ProgressCallback.h"

namespace edges {

namespace detail {

// A calculator whose values that are not numbers count as 0.
template <class Calculator>
struct NanCatcher {
    Calculator const& calculator;

    double operator()(glm::mat4 const& modelView, glm::mat4 const& projection) const
    {
        const double value = calculator(modelView, projection);
        return std::isnan(value) ? 0.0 : value;
    }
};

template <class Catcher>
class IntegralAdapter;

// One evaluation of the objective at given parameters.
template <class Catcher>
struct Worker {
    IntegralAdapter<Catcher> const* adapter = nullptr;
    std::array<double, 6> params{};
    double value = 0.0;

    void operator()() { value = adapter->value(params.data()); }
};

// Six pose parameters in [-1, 1] about a starting model-view matrix: three Euler angles scaled by
// `rotationRange`, the translation across the view by `translationRange` and along it by
// `depthRange`. The model's scale is kept.
template <class Catcher>
class IntegralAdapter {
public:
    IntegralAdapter(Catcher calculator, glm::mat4 const& model, glm::mat4 const& view, glm::mat4 const& projection,
                    double rotationRange, double translationRange, double depthRange)
        : calculator(calculator), rotationRange(rotationRange), translationRange(translationRange),
          depthRange(depthRange), inverseView(glm::inverse(view)), projection(projection)
    {
        const float f = glm::length(glm::vec3(model[0]));
        glm::mat4 normalised = model;
        for (int column = 0; column < 3; ++column) {
            normalised[column] /= f;
        }
        const glm::mat4 modelView = view * normalised;
        const glm::vec3 angles = glm::eulerAngles(glm::quat_cast(glm::mat3(modelView)));
        initialParams = {angles.x, angles.y, angles.z, modelView[3].x, modelView[3].y, modelView[3].z};
        modelScale = glm::vec3(f);
        for (Worker<Catcher>& record : records) {
            record.adapter = this;
        }
    }
    // The evaluation records point back to their adapter.
    IntegralAdapter(IntegralAdapter const&) = delete;
    IntegralAdapter& operator=(IntegralAdapter const&) = delete;

    glm::mat4 makeModelViewMat(double const* x) const
    {
        const glm::vec3 angles(float(initialParams[0] + x[0] * rotationRange),
                               float(initialParams[1] + x[1] * rotationRange),
                               float(initialParams[2] + x[2] * rotationRange));
        glm::mat4 modelView = glm::mat4_cast(glm::quat(angles));
        for (int column = 0; column < 3; ++column) {
            modelView[column] *= modelScale[column];
        }
        modelView[3] = glm::vec4(float(initialParams[3] + x[3] * translationRange),
                                 float(initialParams[4] + x[4] * translationRange),
                                 float(initialParams[5] + x[5] * depthRange), 1.0f);
        return modelView;
    }

    // The model matrix of parameters x.
    glm::mat4 makeModelMat(double const* x) const { return inverseView * makeModelViewMat(x); }

    double value(double const* x) const { return scale * calculator(makeModelViewMat(x), projection); }

    Catcher calculator;
    double scale = 100.0;
    double rotationRange;
    double translationRange;
    double depthRange;
    glm::vec3 modelScale{1.0f};
    std::array<double, 6> initialParams{};
    glm::mat4 inverseView{1.0f};
    glm::mat4 projection{1.0f};
    // The evaluations of one gradient: x - h and x + h per parameter, then x. They belong to this
    // adapter, so that searches on several threads keep apart.
    std::array<Worker<Catcher>, 13> records;
};

// The objective NLopt maximises; the gradient is a central difference with step 0.001, its 13
// evaluations spread over the default pool.
template <class Catcher>
double calcEdgeIntegral(unsigned, double const* x, double* gradient, void* data)
{
    auto& adapter = *static_cast<IntegralAdapter<Catcher>*>(data);
    if (!gradient) {
        return adapter.value(x);
    }
    auto& records = adapter.records;
    for (int i = 0; i < 6; ++i) {
        for (int side = 0; side < 2; ++side) {
            Worker<Catcher>& record = records[2 * i + side];
            std::copy(x, x + 6, record.params.begin());
            record.params[i] += side == 0 ? -0.001 : 0.001;
        }
    }
    std::copy(x, x + 6, records[12].params.begin());
    threading::runParallelAndWait(records.begin(), records.end(), threading::defaultThreadPool());
    for (int i = 0; i < 6; ++i) {
        gradient[i] = (records[2 * i + 1].value - records[2 * i].value) / 0.002;
    }
    return records[12].value;
}

// Accepts the parameters whose model matrix the caller's pose test accepts.
template <class Catcher>
class PositionTestWrapper final : public Bounds {
public:
    PositionTestWrapper(PositionTest const& test, IntegralAdapter<Catcher> const& adapter)
        : test(test), adapter(adapter)
    {}

    bool shouldAccept(std::vector<double> const& x) const override
    {
        return x.size() >= 6 && test.isAcceptable(adapter.makeModelMat(x.data()));
    }

private:
    PositionTest const& test;
    IntegralAdapter<Catcher> const& adapter;
};

struct SearchRanges {
    double rotation; // radians about each angle
    double translation; // across the view
    double depth; // along the view
};

// A tenth of the mean extent of the points' bounding box; 0 without points.
double calcTranslationLimitSize(std::vector<glm::vec3> const& points);

// 30 degrees, r across the view and 2r along it.
SearchRanges defaultSearchRanges(double r);

// The ranges within which a pose test accepts the pose, found by bisection along each parameter in
// both directions from the start, up to the default ranges.
template <class Catcher>
SearchRanges findSearchRanges(Catcher const& calculator, glm::mat4 const& model, glm::mat4 const& view,
                              glm::mat4 const& projection, PositionTest const& test, double r)
{
    const IntegralAdapter<Catcher> probe(calculator, model, view, projection, 1.0, 1.0, 1.0);
    const SearchRanges limits = defaultSearchRanges(r);
    const auto reach = [&](int k, double limit) {
        if (k >= 3 && std::abs(limit) <= 1e-6) {
            return limit;
        }
        std::array<double, 6> x{};
        double inside = 0.0;
        double outside = limit;
        do {
            const double mid = inside + (outside - inside) * 0.5;
            x[k] = mid;
            if (test.isAcceptable(probe.makeModelMat(x.data()))) {
                inside = mid;
            } else {
                outside = mid;
            }
        } while (std::abs(outside - inside) > 1e-6);
        return outside;
    };
    std::array<double, 6> span{};
    for (int k = 0; k < 6; ++k) {
        const double limit = k < 3 ? limits.rotation : (k < 5 ? limits.translation : limits.depth);
        const double positive = reach(k, limit);
        const double negative = reach(k, -limit);
        span[k] = positive - negative;
    }
    return {(span[0] + span[1] + span[2]) / 6.0, (span[3] + span[4]) / 4.0, span[5] / 2.0};
}

// How long the search may run: hops and the limits of the iteration-based stop rule.
struct SearchBudget {
    std::uint64_t hops;
    std::uint64_t minIterations;
    std::uint64_t maxStall;
};

// Budget scale of a mesh, and of a mesh with key-frame edge points.
double budgetScale(std::size_t pointCount, std::size_t faceCount);
double budgetScale(std::size_t pointCount, std::size_t faceCount, std::size_t edgePointCount);
SearchBudget searchBudget(double scale);

// The upper median and the largest of the key frames' scores (at least one key frame).
struct KeyFrameScores {
    double median;
    double max;
};
KeyFrameScores keyFrameScores(std::vector<KeyFrameData> const& keyFrames);

} // namespace detail

// Maximises the calculator's value over the pose, first on the coarse and then on the fine gradient
// level of `image`, starting from `model`. `projection` maps to pixels of `image`. Returns the new
// model matrix, or `model` when it scores higher on the fine level.
template <class Calculator>
glm::mat4 edjustModelImpl(Calculator& calculator, detail::TerminationCriterion& criterion, std::uint64_t hops,
                          glm::mat4 const& model, glm::mat4 const& view, glm::mat4 const& projection,
                          detail::Mesh const& mesh, cv::Mat const& image, wn::utils::ProgressCallback const& progress,
                          PositionTest const* positionTest)
{
    using Catcher = detail::NanCatcher<Calculator>;
    const detail::GradientLevels levels = detail::buildGradientLvls(image);
    calculator.setGradient(levels.coarse);

    const Catcher catcher{calculator};
    const double r = detail::calcTranslationLimitSize(mesh.points);
    const detail::SearchRanges ranges = positionTest
        ? detail::findSearchRanges(catcher, model, view, projection, *positionTest, r)
        : detail::defaultSearchRanges(r);
    detail::IntegralAdapter<Catcher> adapter(catcher, model, view, projection, ranges.rotation, ranges.translation,
                                             ranges.depth);

    nlopt::opt optimiser(nlopt::LD_SLSQP, 6);
    detail::initOpt(optimiser);
    optimiser.set_max_objective(detail::calcEdgeIntegral<Catcher>, &adapter);

    std::unique_ptr<detail::Bounds> bounds;
    if (positionTest) {
        bounds = std::make_unique<detail::PositionTestWrapper<Catcher>>(*positionTest, adapter);
    } else {
        bounds = std::make_unique<detail::LowerAndUpperBounds>(-1.0, 1.0);
    }
    std::vector<double> x(6, 0.0);

    optimiser.set_xtol_abs(0.005);
    optimiser.set_ftol_abs(0.01);
    optimiser.set_maxeval(100);
    detail::runBasinHopping(optimiser, x, *bounds, hops, 1.0, 0.2, 8, false, &criterion, &progress);

    calculator.setGradient(levels.fine);
    optimiser.set_xtol_abs(1e-5);
    optimiser.set_ftol_abs(2e-5);
    optimiser.set_maxeval(700);
    detail::runBasinHopping(optimiser, x, *bounds, 5, 1.0, 1.0 / 30.0, 8, false, nullptr, nullptr);

    const glm::mat4 newModel = adapter.makeModelMat(x.data());
    const double oldValue = calculator(view * model, projection);
    const double newValue = calculator(view * newModel, projection);
    return oldValue > newValue ? model : newModel;
}

} // namespace edges
