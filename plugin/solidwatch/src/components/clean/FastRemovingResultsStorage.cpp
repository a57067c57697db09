// Range removal in one host operation.
#include "solidwatch/components/clean/FastRemovingResultsStorage.h"

#include "components/ResultsManager.h"
#include "components/camera/CameraManager.h"
#include "components/exports/ExportSurfacePoint.h"
#include "components/exports/ExportTrack.h"
#include "components/utils/RemoveKeyframes.h"
#include "params/SolidWatchParams.h"
#include "utils/Attention.h"
#include "utils/Exceptions.h"

namespace solidwatch::components::clean {
namespace {

// The parameters a range removal clears, in order: the six results, the track export's hidden streams,
// the surface points' hidden streams in use, and the zoom focal length with a zoom lens only.
std::vector<params::ParamId> rangeParameters(framework::effect::PFEffect& effect)
{
    std::vector<params::ParamId> ids = ::components::ResultsManager::streamsToRemove();
    for (const std::vector<params::ParamId>& more :
         {::components::exports::ExportTrack::streamsToRemove(),
          ::components::exports::ExportSurfacePoint::streamsToRemove(effect)}) {
        ids.insert(ids.end(), more.begin(), more.end());
    }
    if (::components::camera::CameraManager::get().isZoom(effect)) {
        ids.push_back(params::SolidWatchParams::CameraManager::FocalLength::get().zoom);
    }
    return ids;
}

} // namespace

FastRemovingResultsStorage::FastRemovingResultsStorage(framework::effect::PFEffect& effect)
    : effect_(&effect), storage_(effect),
      view_(framework::effect::requireEffect(framework::effect::sublimate(effect), effect.lifetime()))
{}

template <class Removal>
void FastRemovingResultsStorage::remove(Removal&& removal)
{
    if (removalFailure_) {
        return;
    }
    try {
        removal();
    } catch (...) {
        removalFailure_ = std::current_exception();
        throw;
    }
}

void FastRemovingResultsStorage::removeTrackData(utils::Frame frame)
{
    remove([&] { storage_.removeTrackData(frame); });
}

void FastRemovingResultsStorage::removeTrackData(utils::Frame from, utils::Frame to)
{
    // The host operation is the one the idle-time export clean-up uses; here it runs inside the panel
    // command, whose undo group holds it.
    remove([&] {
        ::components::utils::removeKeyframes(::utils::attention, *view_, ae::LayerFrame{from}, ae::LayerFrame{to},
                                             rangeParameters(*effect_));
    });
}

void FastRemovingResultsStorage::rethrowRemovalFailure() const
{
    if (removalFailure_) {
        std::rethrow_exception(removalFailure_);
    }
}

} // namespace solidwatch::components::clean
