// The regularisation rows of the face solver: pulls of face-model arguments towards targets, between
// symmetric pairs and towards previous values, and the lower-bound penalty of estimated focal lengths.
// Every index here is a free-parameter index of the solve.
#pragma once

#include "lm/ParametersFixer.h"
#include "lm/RegularizationBase.h"
#include "mw/model/HModelOptions.h"
#include "mw/solver/Matching.h"
#include "wn/utils/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace mw::solver {

using Regularizations = std::vector<std::shared_ptr<lm::RegularizationI>>;

namespace detail {

// A penalty function of one difference; its value is a residual, which the optimiser squares.
class RegularizationFunction {
public:
    virtual ~RegularizationFunction() = default;

    virtual double calcFunction(double x) const = 0;
    virtual double calcDerivative(double x) const = 0;
};

// Code 0: practically nothing, 1e-10 x.
class NoRegularizationFunction : public RegularizationFunction {
public:
    double calcFunction(double x) const override { return 1e-10 * x; }
    double calcDerivative(double) const override { return 1e-10; }
};

// Code 1: weight x, a quadratic penalty.
class NormalRegularizationFunction : public RegularizationFunction {
public:
    explicit NormalRegularizationFunction(double weight) : weight(weight) {}
    double calcFunction(double x) const override { return weight * x; }
    double calcDerivative(double) const override { return weight; }

    const double weight;
};

// Code 2: weight x², a quartic penalty.
class SquaredRegularizationFunction : public RegularizationFunction {
public:
    explicit SquaredRegularizationFunction(double weight) : weight(weight) {}
    double calcFunction(double x) const override { return weight * x * x; }
    double calcDerivative(double x) const override { return 2.0 * weight * x; }

    const double weight;
};

// Code 3: a barrier towards 1, -weight ln(1 - x), with a steep line 100 x below 0. At and beyond 1,
// where the barrier has no finite value, it is taken at 1 - 1e-9.
class LogRegularizationFunction : public RegularizationFunction {
public:
    explicit LogRegularizationFunction(double weight) : weight(weight) {}
    double calcFunction(double x) const override;
    double calcDerivative(double x) const override;

    const double weight;
};

// function(p[i] - center).
class FaceArgumentRegularization : public lm::RegularizationBase {
public:
    FaceArgumentRegularization(std::uint64_t index, double center,
                               std::shared_ptr<RegularizationFunction const> function);

    double computeRegularizationPenalty(std::span<const double> params) const override;
    void fillDerivativesByAffectedParams(std::span<const double> params, double penalty,
                                         std::vector<double>& out) const override;

    double center() const { return center_; }
    RegularizationFunction const& function() const { return *function_; }

private:
    double center_;
    std::shared_ptr<RegularizationFunction const> function_;
};

// function(p[i] - p[j]): keeps a symmetric pair of arguments together.
class FaceArgumentRegularizationWithSymmetry : public lm::RegularizationBase {
public:
    FaceArgumentRegularizationWithSymmetry(std::uint64_t i, std::uint64_t j,
                                           std::shared_ptr<RegularizationFunction const> function);

    double computeRegularizationPenalty(std::span<const double> params) const override;
    void fillDerivativesByAffectedParams(std::span<const double> params, double penalty,
                                         std::vector<double>& out) const override;

    RegularizationFunction const& function() const { return *function_; }

private:
    std::shared_ptr<RegularizationFunction const> function_;
};

// (p - minValue) weight below minValue, else 0: keeps an estimated focal length off tiny values.
class FocalLengthMinExtremalValueRegularization : public lm::RegularizationBase {
public:
    static constexpr double MIN_VALUE = 0.555556;
    static constexpr double WEIGHT = 35.0;

    explicit FocalLengthMinExtremalValueRegularization(std::uint64_t index);

    double computeRegularizationPenalty(std::span<const double> params) const override;
    void fillDerivativesByAffectedParams(std::span<const double> params, double penalty,
                                         std::vector<double>& out) const override;
};

// Appends the argument regularisations of one model whose first argument is at full index `origin`.
// Without descriptions every free argument is pulled to 0 with `weight`. Otherwise each description
// whose two arguments are free adds one row, weighted by the group of its first argument (1: weight1,
// 2: weight2, each falling back to `weight` when absent; others: weight) times its own weight: a pull
// of the argument to the description's target when both indices are equal, else a pull of the pair
// together. Throws std::invalid_argument for a function code above 3 or an argument index not below
// `count`.
void configureModelArgsRegularization(lm::ParametersFixer const& fixer, std::size_t origin, std::size_t count,
                                      std::vector<model::RegularizationDescription> const& regularizations,
                                      std::vector<std::uint64_t> const& argumentGroups, double weight,
                                      std::optional<double> weight1, std::optional<double> weight2,
                                      Regularizations& out);

// Pulls every free argument from full index `origin` on towards its target with the weight
// 35 coefficient (in single precision); nothing when that is 0.
void configureModelArgsSmoothingRegularization(float coefficient, lm::ParametersFixer const& fixer, std::size_t origin,
                                               wn::utils::View<double const> targets, Regularizations& out);

} // namespace detail

// The shared focal length, the last free parameter.
void configureStaticFlMinExtremalValueRegularization(std::size_t freeParamsCount, Regularizations& out);
// The focal length of every keyframe that does not keep its own, the last n full parameters.
void configureVaryingFlMinExtremalValueRegularization(std::vector<KeyFrameMatchings> const& keyFrames,
                                                      lm::ParametersFixer const& fixer, Regularizations& out);

} // namespace mw::solver
