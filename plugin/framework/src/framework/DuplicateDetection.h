// Telling a duplicate from its source when both are set up again, in the same run, from the same flat
// data. The source keeps its job id and instance token; the duplicate forgets the job and gets a token
// of its own, so no work or object of the source reaches it. The source is the instance whose live
// record holds the token or the job; while the source is flat, the instance set up again from the very
// handle the source's record was flattened into, whatever the order the host sets the two up in.
// Main thread only: a call from another thread is refused with an illegal-state error.
#pragma once

#include "framework/EcwPluginData.h"

#include "hostsdk/Effect.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace framework {

// A record that became live, and one released.
void noteLiveRecord(const std::shared_ptr<EcwPluginData>& record);
void forgetLiveRecord(const EcwPluginData* record);

// `record` was flattened into `flat`.
void noteFlattened(const EcwPluginData& record, PF_Handle flat);
// `flat` was disposed of without an instance set up again from it: its record's holder is gone, and
// data set up later with its token is a copy. Answers the token of the record flattened into that very
// handle, if it held one: a copy of its bytes elsewhere is not that record.
std::optional<std::int64_t> forgetFlattened(PF_Handle flat);

// The token of the record flattened into `flat` while that handle is still the instance's flat data
// (neither set up again nor disposed of); none for any other handle, a copy of its bytes or no handle
// among them.
std::optional<std::int64_t> tokenFlattenedInto(PF_Handle flat);

// Re-setup of `record`, decoded from `flat` in this run: a duplicate is detached from its source.
void detachDuplicateFromSource(const EcwPluginData& record, PF_Handle flat);

} // namespace framework
