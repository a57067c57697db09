// One job per effect instance: the job body, the process-wide job table and the instance's job id.
#include "framework/EffectScheduler.h"

#include "framework/PrintFailure.h"
#include "framework/RandomId.h"

#include "log/Logger.h"
#include "utils/RecordText.h"

#include <exception>
#include <utility>
#include <vector>

namespace framework {
namespace {

struct SchedulerGlobals {
    SchedulerGlobals() { jobs.reserve(8); }
    JobsStorage jobs;
    logging::Logger logger = logging::Logger::withTag("io.corvane.framework.EffectScheduler");
};

SchedulerGlobals& globals()
{
    static SchedulerGlobals instance;
    return instance;
}

// Logs a failure of a job. A failing log sink must not keep the job from ending, so its own failure
// goes to standard error.
void logJobFailure(const std::exception_ptr& failure) noexcept
{
    try {
        globals().logger.error(failure);
    } catch (...) {
        printFailure("A job failed and its failure could not be logged", failure);
    }
}

// Runs the block in a lifetime of its own, ends the lifetime whatever happens, logs every failure and
// leaves the job table.
Job jobBody(JobID id, JobBlock block)
{
    utils::LifetimeDefinition definition;
    std::exception_ptr blockFailure;
    try {
        // A job cancelled before its first step does not start its block.
        co_await ensureActive();
        co_await block(definition.lifetime());
    } catch (...) {
        blockFailure = std::current_exception();
    }
    std::exception_ptr endFailure;
    try {
        definition.terminate();
    } catch (...) {
        endFailure = std::current_exception();
    }
    if (blockFailure) {
        logJobFailure(blockFailure);
    }
    if (endFailure) {
        logJobFailure(endFailure);
    }
    co_await detail::OwnFrame{};
    jobsStorage().erase(id);
}

} // namespace

std::string JobID::toString() const
{
    return utils::RecordText("JobID").field("id", id).str();
}

JobsStorage& jobsStorage()
{
    return globals().jobs;
}

void dropJobsWhenEnded(const utils::Lifetime& lifetime)
{
    lifetime.defer([] {
        // Each job ends now as a cancelled job does at its next step: a started block runs its ending
        // while the host is still there, one that never started does not start. Each leaves the table
        // as it ends, so the ids are taken first.
        std::vector<JobID> ids;
        for (const auto& entry : jobsStorage()) {
            ids.push_back(entry.first);
        }
        for (const JobID id : ids) {
            if (const auto found = jobsStorage().find(id); found != jobsStorage().end()) {
                found->second.endNow();
            }
        }
        // What is left waits on nothing this hook can run: it is dropped, out of the table first, since
        // a block ended by the drop may look the table up.
        JobsStorage dropped = std::move(jobsStorage());
        jobsStorage().clear();
    });
}

utils::Dynamic::Primitive EffectScheduler::Companion::effectSchedulerKey()
{
    return utils::Dynamic::Primitive::key("EffectScheduler");
}

utils::Dynamic::Primitive EffectScheduler::Companion::jobIDKey()
{
    return utils::Dynamic::Primitive::key("jobID");
}

std::optional<JobID> EffectScheduler::liveJobIn(const utils::Dynamic::Map& resetableExtra)
{
    const std::optional<utils::Dynamic> schedulerMap = resetableExtra.get(Companion::effectSchedulerKey());
    if (!schedulerMap || schedulerMap->kind() != utils::Dynamic::Kind::Map) {
        return std::nullopt;
    }
    const std::optional<utils::Dynamic> stored = schedulerMap->toMap().get(Companion::jobIDKey());
    if (!stored || stored->kind() != utils::Dynamic::Kind::Primitive) {
        return std::nullopt;
    }
    const JobID id{stored->toPrimitive().intValue()};
    return jobsStorage().contains(id) ? std::optional<JobID>(id) : std::nullopt;
}

void EffectScheduler::forgetJobIn(const utils::Dynamic::Map& resetableExtra)
{
    resetableExtra.remove(Companion::effectSchedulerKey());
}

EffectScheduler::EffectScheduler(utils::Dynamic::Map schedulerMap, IdleManager& manager)
    : schedulerMap_(std::move(schedulerMap)), manager_(&manager)
{}

std::optional<JobID> EffectScheduler::currentJobID() const
{
    const utils::Dynamic::Primitive key = Companion::jobIDKey();
    if (const std::optional<utils::Dynamic> stored = schedulerMap_.get(key)) {
        const JobID id{stored->toPrimitive().intValue()};
        if (jobsStorage().contains(id)) {
            return id;
        }
    }
    schedulerMap_.put(key, std::nullopt);
    return std::nullopt;
}

void EffectScheduler::checkIfBusy() const
{
    if (currentJobID()) {
        throw ConflictingSchedulingException();
    }
}

void EffectScheduler::cancelCurrent() const
{
    if (const std::optional<JobID> id = currentJobID()) {
        jobsStorage().at(*id).cancel();
    }
}

void EffectScheduler::schedule(JobBlock block) const
{
    checkIfBusy();
    JobsStorage& jobs = jobsStorage();
    // An id already in the table is drawn again: two instances never share one job id.
    JobID id{randomInt32()};
    while (jobs.contains(id)) {
        id = JobID{randomInt32()};
    }
    Job& job = jobs.emplace(id, jobBody(id, std::move(block))).first->second;
    try {
        job.start(IdleDispatcher(*manager_));
    } catch (...) {
        jobs.erase(id); // never dispatched, so never resumed: its frame goes with it
        throw;
    }
    schedulerMap_.put(Companion::jobIDKey(), utils::Dynamic::Primitive::ofInt(id.id));
}

} // namespace framework
