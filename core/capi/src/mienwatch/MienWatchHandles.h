// The library object behind the face tracker's handle.
#pragma once

#include "corvane/wn.h"
#include "frame/Handles.h"
#include "inputs/InputAdapters.h"
#include "trackers/JobHandles.h"

#include "wn/MienWatch.h"

#include <boost/filesystem/path.hpp>

#include <memory>

// Members are destroyed in reverse: the jobs still linked first, then the tracker they referred to, the
// store it used and the inputs it referred to.
struct wn_MienWatch {
    wn_MienWatch(wn::c::detail::TrackerInputs::Structs const& structs, boost::filesystem::path const& faceDataPath,
                 std::shared_ptr<wn::SolidWatchResultsStorageI> storage)
        : inputs(structs), storage(std::move(storage)),
          tracker(inputs.geo, inputs.camera, inputs.image, inputs.mask, faceDataPath, this->storage)
    {}

    wn::c::detail::TrackerInputs inputs;
    std::shared_ptr<wn::SolidWatchResultsStorageI> storage;
    wn::MienWatch tracker;
    wn::c::detail::TrackerJobs jobs;
};

namespace wn::c::detail {
WN_C_HANDLE_NAME(wn_MienWatch);
} // namespace wn::c::detail
