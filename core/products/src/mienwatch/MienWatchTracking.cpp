// Tracking and refinement of the face tracker: the objects of one run are made per call over the
// tracker as it is at that moment; the jobs make them at their first resume.
#include "wn/detail/MienWatchImpl.h"
#include "wn/detail/MienWatchProvider.h"
#include "wn/detail/tracker/ProviderRun.h"

namespace wn::detail {

namespace {

template <class Operation>
bool withDriver(MienWatchImpl& tracker, std::optional<boost::filesystem::path> const& analysisFile,
                Operation&& operation)
{
    // The bool result is whatever the operation returns on the driver built for this tracker and
    // its image input.
    return tracker::runOnDriver<MienWatchProvider>(tracker, tracker.imageInput(), analysisFile,
                                                   std::forward<Operation>(operation));
}

} // namespace

bool MienWatchImpl::track(int frame, bool forward, std::optional<boost::filesystem::path> const& analysisFile,
                          TrackerProgressCallback const& callback)
{
    // Captures by reference. The driver and the captured arguments are used only while this call
    // runs.
    return withDriver(*this, analysisFile,
                      [&](tracker::Tracker& driver) { return driver.track(frame, forward, callback); });
}

bool MienWatchImpl::trackFrame(int frame, bool forward, std::optional<boost::filesystem::path> const& analysisFile)
{
    // Tracks a single frame in the given direction and returns the driver's result.
    return withDriver(*this, analysisFile, [&](tracker::Tracker& driver) { return driver.trackFrame(frame, forward); });
}

bool MienWatchImpl::refine(int frame, std::optional<boost::filesystem::path> const& analysisFile,
                           RefineProgressCallback const& callback)
{
    return withDriver(*this, analysisFile, [&](tracker::Tracker& driver) { return driver.refine(frame, callback); });
}

bool MienWatchImpl::refineAll(std::optional<boost::filesystem::path> const& analysisFile,
                              RefineProgressCallback const& callback)
{
    // Refines over all keyframes at once, with progress reported through the callback.
    return withDriver(*this, analysisFile, [&](tracker::Tracker& driver) { return driver.refineAll(callback); });
}

std::shared_ptr<wn::TrackerComputation>
MienWatchImpl::trackAsync(int frame, bool forward, std::optional<boost::filesystem::path> const& analysisFile)
{
    // Returns a job at once; the tracking itself only happens as the job is resumed.
    return tracker::trackJob(*this, frame, forward, analysisFile);
}

std::shared_ptr<wn::RefineComputation>
MienWatchImpl::refineAsync(int frame, std::optional<boost::filesystem::path> const& analysisFile)
{
    // Same as refine(), but as a job that does its work only when resumed.
    return tracker::refineJob(*this, frame, analysisFile);
}

std::shared_ptr<wn::RefineComputation>
MienWatchImpl::refineAllAsync(std::optional<boost::filesystem::path> const& analysisFile)
{
    return tracker::refineAllJob(*this, analysisFile);
}

} // namespace wn::detail
