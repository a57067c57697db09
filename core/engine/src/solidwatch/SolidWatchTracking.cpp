// Tracking and refinement of the rigid tracker: the objects of one run are made per call, over the
// tracker as it is at that moment; the jobs make them at their first resume.
#include "wn/Exceptions.h"
#include "wn/detail/SolidWatchImpl.h"
#include "wn/detail/SolidWatchProvider.h"
#include "wn/detail/tracker/ProviderRun.h"

namespace wn::detail {
namespace {

// Runs `operation` on a driver over the tracker; the driver, the provider and the image provider
// are released in that order when it returns or throws.
template <class Operation>
bool withDriver(SolidWatchImpl& tracker, std::optional<boost::filesystem::path> const& analysisFile,
                Operation&& operation)
{
    // A geometry without points cannot be tracked; refused before anything runs, like no geometry.
    if (tracker.geo().pointsCount() == 0) {
        throw exceptions::AbsentGeoException("the operation requires geo");
    }
    return tracker::runOnDriver<SolidWatchProvider>(tracker, tracker.imageInput(), analysisFile,
                                                    std::forward<Operation>(operation));
}

} // namespace

bool SolidWatchImpl::track(int frame, bool forward, std::optional<boost::filesystem::path> const& analysisFile,
                           TrackerProgressCallback const& callback)
{
    return withDriver(*this, analysisFile,
                      [&](tracker::Tracker& driver) { return driver.track(frame, forward, callback); });
}

bool SolidWatchImpl::trackFrame(int frame, bool forward, std::optional<boost::filesystem::path> const& analysisFile)
{
    return withDriver(*this, analysisFile, [&](tracker::Tracker& driver) { return driver.trackFrame(frame, forward); });
}

bool SolidWatchImpl::refine(int frame, std::optional<boost::filesystem::path> const& analysisFile,
                            RefineProgressCallback const& callback)
{
    return withDriver(*this, analysisFile, [&](tracker::Tracker& driver) { return driver.refine(frame, callback); });
}

bool SolidWatchImpl::refineAll(std::optional<boost::filesystem::path> const& analysisFile,
                               RefineProgressCallback const& callback)
{
    return withDriver(*this, analysisFile, [&](tracker::Tracker& driver) { return driver.refineAll(callback); });
}

std::shared_ptr<wn::TrackerComputation>
SolidWatchImpl::trackAsync(int frame, bool forward, std::optional<boost::filesystem::path> const& analysisFile)
{
    return tracker::trackJob(*this, frame, forward, analysisFile);
}

std::shared_ptr<wn::RefineComputation>
SolidWatchImpl::refineAsync(int frame, std::optional<boost::filesystem::path> const& analysisFile)
{
    return tracker::refineJob(*this, frame, analysisFile);
}

std::shared_ptr<wn::RefineComputation>
SolidWatchImpl::refineAllAsync(std::optional<boost::filesystem::path> const& analysisFile)
{
    return tracker::refineAllJob(*this, analysisFile);
}

} // namespace wn::detail
