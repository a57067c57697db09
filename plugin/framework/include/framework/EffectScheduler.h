// At most one background job per effect instance. The job's id lives in the instance's scheduler map
// (the map under "EffectScheduler" in its resetable extra data); the running jobs live in the process-
// wide jobsStorage. A scheduler is a light view: two made over one map share everything.
// Main thread only.
#pragma once

#include "framework/IdleManager.h"
#include "framework/Job.h"
#include "framework/Task.h"

#include "utils/Dynamic.h"
#include "utils/Exceptions.h"
#include "utils/HashCode.h"
#include "utils/Lifetime.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace framework {

struct JobID {
    std::int32_t id = 0;

    friend bool operator==(const JobID&, const JobID&) = default;
    std::int32_t hashCode() const { return id; }
    // "JobID(id=5)".
    std::string toString() const;
};

// The running jobs by id.
using JobsStorage = std::unordered_map<JobID, Job, utils::HashCodeHasher>;
JobsStorage& jobsStorage();
// When `lifetime` ends (the host's death hook, while the host is still there), every job ends at once
// as a cancelled job does at its next step: a started block runs its ending then, and a job that never
// started never starts its block. Nothing is left for the end of the process, when the host is gone.
void dropJobsWhenEnded(const utils::Lifetime& lifetime);

// A second job for a busy instance.
class ConflictingSchedulingException : public utils::Exception {
public:
    ConflictingSchedulingException() : utils::Exception("Can't schedule more than one computation.") {}
};

// The suspending function a job runs, with the job's lifetime. The block object is kept for the whole
// job, so a lambda's captures outlive the coroutine it starts.
using JobBlock = std::function<Task<>(const utils::Lifetime&)>;

class EffectScheduler {
public:
    struct Companion {
        // The scheduler map's key in the resetable extra data: the text primitive "EffectScheduler".
        static utils::Dynamic::Primitive effectSchedulerKey();
        // The id's key in the scheduler map: the text primitive "jobID".
        static utils::Dynamic::Primitive jobIDKey();
    };

    // The live job recorded in an instance's resetable extra data, or none (no scheduler map, no id, a
    // finished job, or entries of the wrong kind). Changes nothing.
    static std::optional<JobID> liveJobIn(const utils::Dynamic::Map& resetableExtra);
    // Removes the instance's scheduler map: the instance no longer answers for the job recorded there.
    static void forgetJobIn(const utils::Dynamic::Map& resetableExtra);

    // A view over the instance's scheduler map; jobs post their steps to `manager`.
    explicit EffectScheduler(utils::Dynamic::Map schedulerMap, IdleManager& manager = idleManager());

    // The id of the instance's live job. Without one, "jobID" is set to an empty value (and so exists
    // afterwards). A "jobID" that is not a primitive fails with "Can't cast to Primitive.".
    std::optional<JobID> currentJobID() const;
    // Fails with ConflictingSchedulingException when the instance has a live job.
    void checkIfBusy() const;
    // Cancels the live job, if any; it notices at its next suspension point.
    void cancelCurrent() const;
    // Starts a job that runs `block`; its first step runs in the manager's next idle call. A failure
    // that leaves the block or the end of its lifetime, a cancellation included, is logged at Error on
    // "io.corvane.framework.EffectScheduler". A busy instance fails and its job is left alone.
    void schedule(JobBlock block) const;

private:
    utils::Dynamic::Map schedulerMap_;
    IdleManager* manager_;
};

} // namespace framework
