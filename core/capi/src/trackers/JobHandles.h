// The library objects behind the job handles, and the link between a tracker handle and the jobs it
// made. A job refers to its tracker, so a tracker handle deleted first ends its jobs before the tracker
// goes; their handles stay valid for _delete only. Neither a job nor its tracker can be deleted while
// the job runs (from one of the job's own callbacks).
#pragma once

#include "corvane/wn.h"
#include "frame/Handles.h"
#include "frame/RunningJob.h"

#include "wn/Computation.h"

#include <memory>
#include <stdexcept>
#include <unordered_set>

namespace wn::c::detail {

class TrackerJobs;

// One job handle's reference to its job, known to the tracker handle that made it.
class JobLink {
public:
    JobLink(std::shared_ptr<wn::Computation> job, TrackerJobs& owner);
    JobLink(JobLink const&) = delete;
    JobLink& operator=(JobLink const&) = delete;
    // Lets go of the job: an unfinished one is stopped where it stands.
    ~JobLink();

    // Runs the job to its next report, marked as running meanwhile.
    void resume();
    // Kind 1 while the job runs: its handle stays valid.
    void requireDeletable() const;

protected:
    // The job, or kind 1 once the tracker has ended it.
    wn::Computation& computation() const;

private:
    friend class TrackerJobs;
    std::shared_ptr<wn::Computation> job; // empty once the tracker ended it
    TrackerJobs* owner; // null once the tracker has gone
    RunningJob running;
};

// Held by a tracker handle as its last member, so that it goes first: it ends every job still linked
// while the tracker they refer to exists.
class TrackerJobs {
public:
    TrackerJobs() = default;
    TrackerJobs(TrackerJobs const&) = delete;
    TrackerJobs& operator=(TrackerJobs const&) = delete;
    ~TrackerJobs();

    // Kind 1 while one of the jobs runs: the tracker's handle stays valid.
    void requireNoneRunning() const;

private:
    friend class JobLink;
    std::unordered_set<JobLink*> links;
};

template <class Job>
class JobHandle : public JobLink {
public:
    JobHandle(std::shared_ptr<Job> job, TrackerJobs& owner) : JobLink(std::move(job), owner) {}

    Job& job() const { return static_cast<Job&>(computation()); }
};

} // namespace wn::c::detail

struct wn_TrackerComputation : wn::c::detail::JobHandle<wn::TrackerComputation> {
    using JobHandle::JobHandle;
};

struct wn_RefineComputation : wn::c::detail::JobHandle<wn::RefineComputation> {
    using JobHandle::JobHandle;
};

namespace wn::c::detail {
WN_C_HANDLE_NAME(wn_TrackerComputation);
WN_C_HANDLE_NAME(wn_RefineComputation);
} // namespace wn::c::detail
