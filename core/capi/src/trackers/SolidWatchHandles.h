// The library objects behind the rigid tracker's handles.
#pragma once

#include "corvane/wn.h"
#include "frame/Handles.h"
#include "inputs/InputAdapters.h"
#include "trackers/JobHandles.h"

#include "wn/SolidWatch.h"

#include <memory>

// Members are destroyed in reverse: the jobs still linked first, then the tracker they referred to, the
// caches and the store it used, and the inputs it referred to.
struct wn_SolidWatch {
    wn_SolidWatch(wn::c::detail::TrackerInputs::Structs const& structs,
                  std::shared_ptr<wn::SolidWatchResultsStorageI> storage,
                  std::shared_ptr<wn::CacheI<wn::ByteVector>> detectionCache,
                  std::shared_ptr<wn::CacheI<wn::ByteVector>> edgeCache)
        : inputs(structs), storage(std::move(storage)), detectionCache(std::move(detectionCache)),
          edgeCache(std::move(edgeCache)), tracker(inputs.geo, inputs.camera, inputs.image, inputs.mask, this->storage,
                                                   this->detectionCache, this->edgeCache)
    {}

    wn::c::detail::TrackerInputs inputs;
    std::shared_ptr<wn::SolidWatchResultsStorageI> storage;
    std::shared_ptr<wn::CacheI<wn::ByteVector>> detectionCache;
    std::shared_ptr<wn::CacheI<wn::ByteVector>> edgeCache;
    wn::SolidWatch tracker;
    wn::c::detail::TrackerJobs jobs;
};

// Shared with every tracker made over it; the store ends with its last holder.
struct wn_SolidWatchCopiedStorage {
    std::shared_ptr<wn::SolidWatchResultsStorageI> storage;
};

namespace wn::c::detail {
WN_C_HANDLE_NAME(wn_SolidWatch);
WN_C_HANDLE_NAME(wn_SolidWatchCopiedStorage);
} // namespace wn::c::detail
