// Tracking and refinement jobs of the core as the plug-in holds them. A job runs only inside resume,
// on the caller's thread, up to its next progress report; it is deleted when the lifetime it was
// started on ends.
#pragma once

#include "corvane/wn.h"
#include "corvane/wn/TrackerValues.h"
#include "utils/Lifetime.h"

#include <functional>

namespace corvane::wn {

// A job that can be resumed until its state leaves RUNNING.
class Computation {
public:
    virtual ~Computation() = default;

    virtual ComputationState state() = 0;
    // Asks the job to stop; it ends during the next resume.
    virtual void cancel() = 0;
    // Runs the job to its next progress report; a failure inside the job is raised here.
    virtual void resume() = 0;
};

// A job over one core job handle. Every operation checks the core's last error after its call and
// fails with "Resource has been already released." once the handle's lifetime has ended.
template <class Job>
class CoreComputation : public Computation {
public:
    explicit CoreComputation(utils::Allocated<Job*> handle) : handle_(std::move(handle)) {}

    // The core job, for progress reads.
    const utils::Allocated<Job*>& handle() const { return handle_; }

    ComputationState state() override;
    void cancel() override;
    void resume() override;

    // Starts a job with `start` on `lifetime`, which deletes it when it ends. The start is checked;
    // a missing job is a null-reference error.
    static utils::Allocated<Job*> allocate(const utils::Lifetime& lifetime, const std::function<Job*()>& start);

private:
    utils::Allocated<Job*> handle_;
};

class TrackerComputation final : public CoreComputation<wn_TrackerComputation> {
public:
    using CoreComputation::CoreComputation;
};

class RefineComputation final : public CoreComputation<wn_RefineComputation> {
public:
    using CoreComputation::CoreComputation;
};

extern template class CoreComputation<wn_TrackerComputation>;
extern template class CoreComputation<wn_RefineComputation>;

} // namespace corvane::wn
