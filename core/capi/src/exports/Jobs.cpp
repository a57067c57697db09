// The tracking and refinement job families: resume, cancel and progress of the jobs that either
// tracker hands out.
#include "frame/Frame.h"
#include "frame/Handles.h"
#include "trackers/JobHandles.h"

#include <optional>

namespace wn::c::detail {

// guarded returns this value when a state query fails, so a bad handle reads as a failed job
// rather than a running one.
template <>
struct Neutral<wn_ComputationState> {
    static wn_ComputationState value() noexcept { return wn_ComputationState_FAILED; }
};

} // namespace wn::c::detail

using namespace wn::c::detail;

namespace {

// An empty optional becomes hasValue 0 with value 0; a present one is narrowed from 64 bits to
// size_t.
wn_optional_size_t toOptional(std::optional<std::uint64_t> value)
{
    return {value ? 1 : 0, static_cast<size_t>(value.value_or(0))};
}

wn_optional_wn_frame_t toOptional(std::optional<int> value)
{
    // The frame stays an int, matching wn_frame_t's value here, with 0 as the value when empty.
    return {value ? 1 : 0, value.value_or(0)};
}

// What both job families do alike, over the handle type J.
template <class J>
struct JobFamily {
    // Resolves the handle, hands its job() to body and lets guarded turn any throw into the
    // failure and the neutral value of R.
    template <class R, class Body>
    static R run(J* j, Body&& body) noexcept
    {
        return guarded<R>([&]() -> R { return body(handle(j).job()); });
    }

    static void resume(J* j) noexcept
    {
        // Resume is called on the handle itself, not through job(), unlike the other operations.
        guarded<void>([&] { handle(j).resume(); });
    }
    static void cancel(J* j) noexcept
    {
        run<void>(j, [](auto& job) { job.cancel(); });
    }
    static wn_ComputationState state(J* j) noexcept
    {
        return run<wn_ComputationState>(j, [](auto& job) {
            // Only RUNNING and SUCCESS keep their own C values; every other state the job reports
            // maps to FAILED.
            switch (job.state()) {
            case wn::ComputationState::RUNNING:
                return wn_ComputationState_RUNNING;
            case wn::ComputationState::SUCCESS:
                return wn_ComputationState_SUCCESS;
            default:
                return wn_ComputationState_FAILED;
            }
        });
    }
    static wn_optional_wn_frame_t currentFrame(J* j) noexcept
    {
        return run<wn_optional_wn_frame_t>(j, [](auto& job) { return toOptional(job.currentFrame()); });
    }
    // A non-null handle must pass requireDeletable first; if that throws, deleteHandle is never
    // reached and the job stays alive. Null skips the test and goes straight to deleteHandle,
    // which accepts it.
    static void destroy(J* j) noexcept
    {
        guarded<void>([&] {
            if (j != nullptr)
                handle(j).requireDeletable();
            deleteHandle(j);
        });
    }
};

using Tracking = JobFamily<wn_TrackerComputation>;
using Refinement = JobFamily<wn_RefineComputation>;

} // namespace

extern "C" {

WN_API void wn_TrackerComputation_resume(wn_TrackerComputation* j) noexcept
{
    Tracking::resume(j);
}

WN_API void wn_TrackerComputation_cancel(wn_TrackerComputation* j) noexcept
{
    Tracking::cancel(j);
}

WN_API wn_ComputationState wn_TrackerComputation_state(wn_TrackerComputation* j) noexcept
{
    return Tracking::state(j);
}

WN_API wn_optional_wn_frame_t wn_TrackerComputation_currentFrame(wn_TrackerComputation* j) noexcept
{
    return Tracking::currentFrame(j);
}

WN_API wn_optional_size_t wn_TrackerComputation_finishedFrames(wn_TrackerComputation* j) noexcept
{
    // Finished and total frames exist only on the tracking family, so they go through run directly
    // rather than through JobFamily.
    return Tracking::run<wn_optional_size_t>(j, [](auto& job) { return toOptional(job.finishedFrames()); });
}

WN_API wn_optional_size_t wn_TrackerComputation_totalFrames(wn_TrackerComputation* j) noexcept
{
    return Tracking::run<wn_optional_size_t>(j, [](auto& job) { return toOptional(job.totalFrames()); });
}

WN_API void wn_TrackerComputation_delete(wn_TrackerComputation* j) noexcept
{
    Tracking::destroy(j);
}

WN_API void wn_RefineComputation_resume(wn_RefineComputation* j) noexcept
{
    Refinement::resume(j);
}

WN_API void wn_RefineComputation_cancel(wn_RefineComputation* j) noexcept
{
    Refinement::cancel(j);
}

WN_API wn_ComputationState wn_RefineComputation_state(wn_RefineComputation* j) noexcept
{
    return Refinement::state(j);
}

WN_API wn_optional_size_t wn_RefineComputation_currentStage(wn_RefineComputation* j) noexcept
{
    // Stages belong to the refinement family only, and each one reports an optional that is empty
    // when the job has no value to give.
    return Refinement::run<wn_optional_size_t>(j, [](auto& job) { return toOptional(job.currentStage()); });
}

WN_API wn_optional_size_t wn_RefineComputation_totalStages(wn_RefineComputation* j) noexcept
{
    return Refinement::run<wn_optional_size_t>(j, [](auto& job) { return toOptional(job.totalStages()); });
}

WN_API wn_optional_wn_frame_t wn_RefineComputation_currentFrame(wn_RefineComputation* j) noexcept
{
    return Refinement::currentFrame(j);
}

WN_API wn_optional_size_t wn_RefineComputation_finishedStageFrames(wn_RefineComputation* j) noexcept
{
    return Refinement::run<wn_optional_size_t>(j, [](auto& job) { return toOptional(job.finishedStageFrames()); });
}

WN_API wn_optional_size_t wn_RefineComputation_totalStageFrames(wn_RefineComputation* j) noexcept
{
    return Refinement::run<wn_optional_size_t>(j, [](auto& job) { return toOptional(job.totalStageFrames()); });
}

WN_API void wn_RefineComputation_delete(wn_RefineComputation* j) noexcept
{
    Refinement::destroy(j);
}

} // extern "C"
