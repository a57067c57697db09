// A core-side copy of a plug-in results storage, on which a tracker can work away from the host's
// storage.
#pragma once

#include "corvane/wn.h"
#include "corvane/wn/ResultsStorage.h"
#include "utils/Lifetime.h"

#include <memory>

namespace corvane::wn {

class SolidWatchCopiedResultsStorage {
public:
    // Copies the storage's default and tracked matrices, its mode and the focal lengths the mode uses,
    // now; the copy is deleted when `lifetime` terminates.
    SolidWatchCopiedResultsStorage(const std::shared_ptr<ResultsStorage>& storage, const utils::Lifetime& lifetime);

    const utils::Allocated<wn_SolidWatchCopiedStorage*>& handle() const { return handle_; }

private:
    utils::Allocated<wn_SolidWatchCopiedStorage*> handle_;
};

} // namespace corvane::wn
