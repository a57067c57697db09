// Links between tracker handles and their job handles. One process-wide lock guards every link, so a
// job handle and its tracker handle may be deleted on different threads.
#include "trackers/JobHandles.h"

#include <mutex>
#include <vector>

namespace wn::c::detail {

namespace {

std::mutex& linksMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

JobLink::JobLink(std::shared_ptr<wn::Computation> job, TrackerJobs& owner) : job(std::move(job)), owner(&owner)
{
    const std::lock_guard lock(linksMutex());
    owner.links.insert(this);
}

JobLink::~JobLink()
{
    {
        const std::lock_guard lock(linksMutex());
        if (owner != nullptr)
            owner->links.erase(this);
    }
    // Outside the lock: ending the job may call the host back.
    job.reset();
}

void JobLink::resume()
{
    running.resume([this] { computation().resume(); });
}

void JobLink::requireDeletable() const
{
    running.requireStopped("A job can't be deleted while it runs; delete it after its resume has returned.");
}

wn::Computation& JobLink::computation() const
{
    if (!job)
        throw std::logic_error("The tracker that made this job has been deleted; the job can only be deleted.");
    return *job;
}

void TrackerJobs::requireNoneRunning() const
{
    const std::lock_guard lock(linksMutex());
    for (JobLink const* link : links)
        link->running.requireStopped(
            "A tracker can't be deleted while one of its jobs runs; delete it after the job's resume has returned.");
}

TrackerJobs::~TrackerJobs()
{
    std::vector<std::shared_ptr<wn::Computation>> ended;
    {
        const std::lock_guard lock(linksMutex());
        for (JobLink* link : links) {
            ended.push_back(std::move(link->job));
            link->owner = nullptr;
        }
        links.clear();
    }
    // Each job, dropped here while its tracker still exists, is stopped where it stands.
    ended.clear();
}

} // namespace wn::c::detail
