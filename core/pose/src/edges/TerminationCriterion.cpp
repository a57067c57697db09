// Stop criteria of the basin-hopping search.
#include "edges/detail/TerminationCriterion.h"

#include <opencv2/core/utility.hpp>

namespace edges::detail {

namespace {

// A hop that was accepted and moved the best value (NaN counts as a move) resets the stall count.
bool resetsStall(bool accepted, double bestValue, double& lastBest, std::uint64_t& stall)
{
    if (accepted && !(bestValue == lastBest)) {
        lastBest = bestValue;
        stall = 0;
        return true;
    }
    return false;
}

} // namespace

void TimeBasedCriterion::init(double)
{
    // Must run before shouldStop; the starting value is not used.
    startTicks = cv::getTickCount();
}

bool TimeBasedCriterion::shouldStop(std::uint64_t, bool, double, double)
{
    // Ticks are turned into seconds. The stop comes on the first call after maxSeconds have
    // passed, whatever the hop did.
    const double seconds = double(cv::getTickCount() - startTicks) / cv::getTickFrequency();
    return seconds > maxSeconds;
}

void IterBasedCriterion::init(double value)
{
    lastBest = value;
    stall = 0;
}

bool IterBasedCriterion::shouldStop(std::uint64_t iteration, bool accepted, double, double bestValue)
{
    if (resetsStall(accepted, bestValue, lastBest, stall)) {
        return false;
    }
    // stall counts hops since the last reset and keeps counting before minIterations. With
    // maxStall 3 and minIterations 10, three idle hops by iteration 5 do not stop; the call at
    // iteration 10 does, if no reset came.
    ++stall;
    if (minIterations > iteration) {
        return false;
    }
    return stall >= maxStall;
}

void KfBasedCriterion::init(double value)
{
    lastBest = value;
    stall = 0;
}

bool KfBasedCriterion::shouldStop(std::uint64_t, bool accepted, double, double bestValue)
{
    if (resetsStall(accepted, bestValue, lastBest, stall)) {
        return false;
    }
    ++stall;
    // The larger bestValue is, the sooner this stops. With medianValue 1, a best of 0.9 stops
    // after 5 idle hops and 0.6 after 10. A best of 0.4 stops only through the maxValue rule.
    if (stall >= 2 && bestValue > maxValue) {
        return true;
    }
    if (stall >= 5 && bestValue > 0.85 * medianValue) {
        return true;
    }
    if (bestValue > 0.5 * medianValue) {
        return stall >= 10;
    }
    return false;
}

void LogicalOperation::init(double value)
{
    first->init(value);
    second->init(value);
}

bool LogicalOperation::shouldStop(std::uint64_t iteration, bool accepted, double candidateValue, double bestValue)
{
    // Both children are asked on every call, without short-circuit, so the stall counts of both
    // advance together. performOperation decides how the two answers combine.
    const bool a = first->shouldStop(iteration, accepted, candidateValue, bestValue);
    const bool b = second->shouldStop(iteration, accepted, candidateValue, bestValue);
    return performOperation(a, b);
}

} // namespace edges::detail
