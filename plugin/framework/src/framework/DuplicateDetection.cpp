// The live records and the flattened handles that tell a duplicate from its source.
#include "framework/DuplicateDetection.h"

#include "framework/EffectScheduler.h"
#include "framework/InstanceObjects.h"
#include "framework/MainThreadOnly.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace framework {
namespace {

std::vector<std::weak_ptr<EcwPluginData>>& liveRecords()
{
    requireMainThread("The live records of the instances");
    static std::vector<std::weak_ptr<EcwPluginData>> records;
    return records;
}

// A flat instance that holds a token or a job, and the handle its record was flattened into; the
// handle is null once it was disposed of instead of being set up again.
struct FlatHolder {
    std::optional<std::int64_t> token;
    std::optional<JobID> job;
    PF_Handle flat;
};

std::vector<FlatHolder>& flatHolders()
{
    requireMainThread("The flattened holders of tokens and jobs");
    static std::vector<FlatHolder> holders;
    return holders;
}

// Whether what the record holds is a flat holder's and `flat` is not the handle that holder's record
// was flattened into. The holder set up again from its own handle is flat no more.
bool copiesAFlatHolder(const std::optional<std::int64_t>& token, const std::optional<JobID>& job, PF_Handle flat)
{
    std::vector<FlatHolder>& holders = flatHolders();
    const auto found = std::find_if(holders.begin(), holders.end(), [&](const FlatHolder& holder) {
        return (token && holder.token == token) || (job && holder.job == job);
    });
    if (found == holders.end()) {
        return false;
    }
    if (found->flat == flat) {
        holders.erase(found);
        return false;
    }
    return true;
}

} // namespace

void noteLiveRecord(const std::shared_ptr<EcwPluginData>& record)
{
    forgetLiveRecord(nullptr); // prunes the records that ended
    liveRecords().push_back(record);
}

void forgetLiveRecord(const EcwPluginData* record)
{
    std::erase_if(liveRecords(), [record](const std::weak_ptr<EcwPluginData>& live) {
        const std::shared_ptr<EcwPluginData> kept = live.lock();
        return !kept || kept.get() == record;
    });
}

void noteFlattened(const EcwPluginData& record, PF_Handle flat)
{
    const std::optional<std::int64_t> token = instanceToken(record.resetableExtra);
    const std::optional<JobID> job = EffectScheduler::liveJobIn(record.resetableExtra);
    if (token || job) {
        flatHolders().push_back(FlatHolder{token, job, flat});
    }
}

std::optional<std::int64_t> forgetFlattened(PF_Handle flat)
{
    std::optional<std::int64_t> token;
    for (FlatHolder& holder : flatHolders()) {
        if (flat && holder.flat == flat) {
            holder.flat = nullptr;
            token = holder.token;
        }
    }
    return token;
}

std::optional<std::int64_t> tokenFlattenedInto(PF_Handle flat)
{
    if (!flat) {
        return std::nullopt;
    }
    // The latest first: the host may hand out the address of a handle disposed of earlier again.
    const std::vector<FlatHolder>& holders = flatHolders();
    const auto found = std::find_if(holders.rbegin(), holders.rend(),
                                    [flat](const FlatHolder& holder) { return holder.flat == flat; });
    return found == holders.rend() ? std::nullopt : found->token;
}

void detachDuplicateFromSource(const EcwPluginData& record, PF_Handle flat)
{
    const std::optional<std::int64_t> token = instanceToken(record.resetableExtra);
    const std::optional<JobID> job = EffectScheduler::liveJobIn(record.resetableExtra);
    // A copy of a flat holder's data holds none of what the holder holds.
    const bool copy = (token || job) && copiesAFlatHolder(token, job, flat);
    bool tokenTaken = copy && token;
    bool jobTaken = copy && job;
    for (const std::weak_ptr<EcwPluginData>& live : liveRecords()) {
        const std::shared_ptr<EcwPluginData> other = live.lock();
        if (!other || other.get() == &record) {
            continue;
        }
        jobTaken = jobTaken || (job && EffectScheduler::liveJobIn(other->resetableExtra) == job);
        tokenTaken = tokenTaken || (token && instanceToken(other->resetableExtra) == token);
    }
    if (jobTaken) {
        EffectScheduler::forgetJobIn(record.resetableExtra);
    }
    if (tokenTaken) {
        renewToken(record.resetableExtra);
    }
}

} // namespace framework
