// Stop criteria of the basin-hopping search, composable with logical and/or.
#pragma once

#include <cstdint>

namespace edges::detail {

// Values are in the objective's own sign: larger is better when the objective is maximised.
class TerminationCriterion {
public:
    virtual ~TerminationCriterion() = default;
    // Called once when a search starts, with the value of its first local optimum.
    virtual void init(double value) = 0;
    // Called after every hop with its zero-based index, whether its candidate was accepted, the
    // candidate's value and the best value so far.
    virtual bool shouldStop(std::uint64_t iteration, bool accepted, double candidateValue, double bestValue) = 0;
};

// Stops once more than `maxSeconds` have passed since `init`.
class TimeBasedCriterion final : public TerminationCriterion {
public:
    explicit TimeBasedCriterion(double maxSeconds) : maxSeconds(maxSeconds) {}
    void init(double value) override;
    bool shouldStop(std::uint64_t iteration, bool accepted, double candidateValue, double bestValue) override;

    double maxSeconds;
    std::int64_t startTicks = 0;
};

// Stops after `maxStall` hops without a new best, but never before hop `minIterations`.
class IterBasedCriterion final : public TerminationCriterion {
public:
    IterBasedCriterion(std::uint64_t minIterations, std::uint64_t maxStall)
        : minIterations(minIterations), maxStall(maxStall)
    {}
    void init(double value) override;
    bool shouldStop(std::uint64_t iteration, bool accepted, double candidateValue, double bestValue) override;

    std::uint64_t minIterations;
    std::uint64_t maxStall;
    double lastBest = 0.0;
    std::uint64_t stall = 0;
};

// Stops sooner the better the best value compares with the scores of earlier key frames.
class KfBasedCriterion final : public TerminationCriterion {
public:
    KfBasedCriterion(double medianValue, double maxValue) : medianValue(medianValue), maxValue(maxValue) {}
    void init(double value) override;
    bool shouldStop(std::uint64_t iteration, bool accepted, double candidateValue, double bestValue) override;

    double medianValue;
    double maxValue;
    double lastBest = 0.0;
    std::uint64_t stall = 0;
};

// Two criteria combined; both are always asked, since both keep running state. The members are
// owned by the caller and must outlive the search.
class LogicalOperation : public TerminationCriterion {
public:
    LogicalOperation(TerminationCriterion* first, TerminationCriterion* second) : first(first), second(second) {}
    void init(double value) override;
    bool shouldStop(std::uint64_t iteration, bool accepted, double candidateValue, double bestValue) override;
    virtual bool performOperation(bool a, bool b) const = 0;

    TerminationCriterion* first;
    TerminationCriterion* second;
};

class ConjunctionOfCriteria final : public LogicalOperation {
public:
    using LogicalOperation::LogicalOperation;
    bool performOperation(bool a, bool b) const override { return a && b; }
};

class DisjunctionOfCriteria final : public LogicalOperation {
public:
    using LogicalOperation::LogicalOperation;
    bool performOperation(bool a, bool b) const override { return a || b; }
};

} // namespace edges::detail
