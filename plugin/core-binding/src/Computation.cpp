// The core job wrappers.
#include "corvane/wn/Computation.h"

#include "CheckedHandle.h"
#include "corvane/wn/Errors.h"

namespace corvane::wn {

namespace {

// The core functions of each kind of job.
template <class Job>
struct JobCalls;

// Each specialization maps a job type to its four C functions. CoreComputation is instantiated for
// exactly these two job types.
template <>
struct JobCalls<wn_TrackerComputation> {
    static constexpr auto resume = wn_TrackerComputation_resume;
    static constexpr auto cancel = wn_TrackerComputation_cancel;
    static constexpr auto state = wn_TrackerComputation_state;
    static constexpr auto release = wn_TrackerComputation_delete;
};

template <>
struct JobCalls<wn_RefineComputation> {
    static constexpr auto resume = wn_RefineComputation_resume;
    static constexpr auto cancel = wn_RefineComputation_cancel;
    static constexpr auto state = wn_RefineComputation_state;
    static constexpr auto release = wn_RefineComputation_delete;
};

} // namespace

template <class Job>
ComputationState CoreComputation<Job>::state()
{
    const wn_ComputationState state = JobCalls<Job>::state(handle_.resource());
    // A failed read answers FAILED with an error, which is the one to raise.
    toCorvaneCException();
    // Values outside 0, 1 and 2 fail with "Invalid enum.".
    return toComputationState(state);
}

template <class Job>
void CoreComputation<Job>::cancel()
{
    JobCalls<Job>::cancel(handle_.resource());
    toCorvaneCException();
}

template <class Job>
void CoreComputation<Job>::resume()
{
    JobCalls<Job>::resume(handle_.resource());
    toCorvaneCException();
}

template <class Job>
utils::Allocated<Job*> CoreComputation<Job>::allocate(const utils::Lifetime& lifetime,
                                                      const std::function<Job*()>& start)
{
    // The job is started inside the allocation. A failed start, or a null handle, releases any
    // handle that did come back and then raises. A job that started is deleted and checked when
    // `lifetime` ends.
    return lifetime.allocate([&start] { return detail::requiredHandle(start(), JobCalls<Job>::release); },
                             detail::deletedAndChecked(JobCalls<Job>::release));
}

template class CoreComputation<wn_TrackerComputation>;
template class CoreComputation<wn_RefineComputation>;

} // namespace corvane::wn
