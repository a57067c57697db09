// Core-side copies of results storages.
#include "corvane/wn/CopiedResultsStorage.h"

#include "CheckedHandle.h"

namespace corvane::wn {

namespace {

// The callback table lives only for the copy call, whether the copy succeeds or fails.
wn_SolidWatchCopiedStorage* copyOf(const std::shared_ptr<ResultsStorage>& storage)
{
    return utils::withTemporaryLifetime([&storage](const utils::Lifetime& call) {
        const wn_SolidWatchResultsStorage* callbacks = toWnResultsStorage(storage, call);
        return detail::requiredHandle(wn_copyToSolidWatchDefaultStorage(callbacks), wn_SolidWatchCopiedStorage_delete);
    });
}

} // namespace

SolidWatchCopiedResultsStorage::SolidWatchCopiedResultsStorage(const std::shared_ptr<ResultsStorage>& storage,
                                                               const utils::Lifetime& lifetime)
    : handle_(lifetime.allocate([&storage] { return copyOf(storage); },
                                detail::deletedAndChecked(wn_SolidWatchCopiedStorage_delete)))
{}

} // namespace corvane::wn
