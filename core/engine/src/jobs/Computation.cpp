// Jobs on the shared fiber helper. The fiber captures every exception that leaves the body (of any
// type: one escaping a fiber would end the process) and lets its own forced unwinding pass; the job
// keeps the captured exception so that every later resume reports it again.
#include "wn/detail/Computation.h"

#include "logging/Logging.h"

namespace wn {

std::optional<std::uint64_t> TrackerComputation::finishedFrames() const
{
    const auto counts = finishedAndTotalFrames();
    return counts ? std::optional(counts->first) : std::nullopt;
}

std::optional<std::uint64_t> TrackerComputation::totalFrames() const
{
    const auto counts = finishedAndTotalFrames();
    return counts ? std::optional(counts->second) : std::nullopt;
}

std::optional<std::uint64_t> RefineComputation::finishedStageFrames() const
{
    const auto counts = finishedAndTotalStageFrames();
    return counts ? std::optional(counts->first) : std::nullopt;
}

std::optional<std::uint64_t> RefineComputation::totalStageFrames() const
{
    const auto counts = finishedAndTotalStageFrames();
    return counts ? std::optional(counts->second) : std::nullopt;
}

namespace detail {

template <class Progress>
bool ComputationContext<Progress>::suspendAndCheckAbort() const
{
    if (*cancelled) {
        return true;
    }
    (*suspend)();
    return *cancelled;
}

template <class Progress>
Computation<Progress>::Computation(Body jobBody)
    : body(std::move(jobBody)), fiber([this](threading::Fiber::Suspender& suspend) {
          const ComputationContext<Progress> context{&record, &cancelled, &suspend};
          result = body(context);
      })
{}

// A job never resumed is dropped as it is: the fiber unwinds a body that has not started without
// running any of it, so nothing of the run (the analysis file, the host's callbacks) is touched.
template <class Progress>
Computation<Progress>::~Computation()
{
    if (!started || fiber.finished()) {
        return;
    }
    try {
        WN_LOG_WARN << "Destroing unfinished Computation ignores possible exceptions";
    } catch (...) {
        // A failing log handler must not stop the job from being ended.
    }
    cancelled = true;
    // Cancelled, the job never suspends again, so one resume runs it to its end.
    try {
        fiber.resume();
    } catch (...) {}
}

template <class Progress>
void Computation<Progress>::resume()
{
    if (failure) {
        std::rethrow_exception(failure);
    }
    started = true;
    try {
        fiber.resume();
    } catch (...) {
        // Only what ended the job is kept; a refused resume (from inside the job) is not.
        if (fiber.finished()) {
            failure = std::current_exception();
        }
        throw;
    }
}

template <class Progress>
ComputationState Computation<Progress>::state() const
{
    if (!fiber.finished()) {
        return ComputationState::RUNNING;
    }
    return result.value_or(false) ? ComputationState::SUCCESS : ComputationState::FAILED;
}

template struct ComputationContext<TrackerProgress>;
template struct ComputationContext<RefineProgress>;
template class Computation<TrackerProgress>;
template class Computation<RefineProgress>;

namespace {

void countFrame(std::optional<FrameCounts>& counts)
{
    if (!counts) {
        counts.emplace(0, 0);
    }
    ++counts->first;
}

} // namespace

TrackerComputation::TrackerComputation(Function function)
    : computation([function = std::move(function)](ComputationContext<TrackerProgress> const& context) {
          return function(Wrapper(context));
      })
{}

void TrackerComputation::Wrapper::setTotalFrames(unsigned long count) const
{
    context->progress->frames = FrameCounts{0, count};
}

bool TrackerComputation::Wrapper::setProgressAndCheckAbort(int frame) const
{
    context->progress->currentFrame = frame;
    countFrame(context->progress->frames);
    return context->suspendAndCheckAbort();
}

RefineComputation::RefineComputation(Function function)
    : computation([function = std::move(function)](ComputationContext<RefineProgress> const& context) {
          return function(Wrapper(context));
      })
{}

void RefineComputation::Wrapper::setTotalStages(unsigned long count) const
{
    context->progress->totalStages = count;
}

void RefineComputation::Wrapper::setProgressStage(unsigned long frameReports) const
{
    auto& stage = context->progress->currentStage;
    stage = stage ? *stage + 1 : 0;
    context->progress->stageFrames = FrameCounts{0, frameReports};
}

bool RefineComputation::Wrapper::setProgressAndCheckAbort(int frame) const
{
    countFrame(context->progress->stageFrames);
    context->progress->currentFrame = frame;
    return context->suspendAndCheckAbort();
}

} // namespace detail
} // namespace wn
