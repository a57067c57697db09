// The results-store adapter: one host call per operation.
#include "inputs/ResultsStorage.h"

#include "frame/Conversions.h"
#include "inputs/HostCallbacks.h"

namespace wn::c::detail {

namespace {

using Host = wn_SolidWatchResultsStorage;

} // namespace

// Members start in declaration order, host first, so storage passes nonNull before storage->data
// is read; the user data pointer is copied here once and never read from the struct again.
SolidWatchResultsStorage::SolidWatchResultsStorage(Host const* storage, char const* argument)
    : host(nonNull(storage, argument)), data(storage->data), argument(argument)
{
    // Every callback the operations use passes requireCallback here, once each, at creation; call
    // passes the one it uses again at each operation, since the struct is read through its address
    // and not copied.
    requireCallback(host->trackframes, argument, "trackframes");
    requireCallback(host->hasTrackframes, argument, "hasTrackframes");
    requireCallback(host->trackframesRange, argument, "trackframesRange");
    requireCallback(host->setDefaultModelMat, argument, "setDefaultModelMat");
    requireCallback(host->getDefaultModelMat, argument, "getDefaultModelMat");
    requireCallback(host->setModelMatAt, argument, "setModelMatAt");
    requireCallback(host->modelMatAt, argument, "modelMatAt");
    requireCallback(host->focalLengthMode, argument, "focalLengthMode");
    requireCallback(host->setCameraFocalLengthMode, argument, "setCameraFocalLengthMode");
    requireCallback(host->setStaticFocalLengthMode, argument, "setStaticFocalLengthMode");
    requireCallback(host->setZoomFocalLengthMode, argument, "setZoomFocalLengthMode");
    requireCallback(host->setDefaultZoomFocalLength, argument, "setDefaultZoomFocalLength");
    requireCallback(host->getDefaultZoomFocalLength, argument, "getDefaultZoomFocalLength");
    requireCallback(host->setZoomFocalLengthAt, argument, "setZoomFocalLengthAt");
    requireCallback(host->zoomFocalLengthAt, argument, "zoomFocalLengthAt");
    requireCallback(host->setStaticFocalLength, argument, "setStaticFocalLength");
    requireCallback(host->staticFocalLength, argument, "staticFocalLength");
    requireCallback(host->removeTrackData, argument, "removeTrackData");
    requireCallback(host->removeTrackDataRange, argument, "removeTrackDataRange");
}

// R and Params come from the callback field's own type and Args from the call site, so each
// argument converts to the callback's parameter type; for setModelMatAt, frame and the converted
// matrix become the callback's second and third arguments after data.
template <class R, class... Params, class... Args>
R SolidWatchResultsStorage::call(R (*Host::*field)(void*, Params...), char const* name, Args... args) const
{
    // The callback pointer is read through host now, not cached, and the user data always goes
    // first.
    return requireCallback(host->*field, argument, name)(data, args...);
}

template <class R, class... Params, class... Args>
R SolidWatchResultsStorage::callFinite(R (*Host::*field)(void*, Params...), char const* name, Args... args) const
{
    // The answer still comes from call, so its callback passes the same check; the value
    // requireFiniteAnswer returns is the one this adapter returns.
    return requireFiniteAnswer(call(field, name, args...), argument, name);
}

std::vector<int> SolidWatchResultsStorage::trackframes() const
{
    wn_vector_wn_frame_t* frames = call(&Host::trackframes, "trackframes");
    // A null answer is read as no track frames and gives an empty vector.
    if (frames == nullptr)
        return {};
    // The items are moved out of the handle takeHandle returns, not copied.
    return std::move(takeHandle(frames)->items);
}

bool SolidWatchResultsStorage::hasTrackframes() const
{
    // Any non-zero answer counts as true, so 2 or -1 both mean there are track frames.
    return call(&Host::hasTrackframes, "hasTrackframes") != 0;
}

std::pair<int, int> SolidWatchResultsStorage::trackframesRange() const
{
    const wn_frameRange range = call(&Host::trackframesRange, "trackframesRange");
    // first and last pass through in that order, unchecked, so an empty or reversed range is
    // whatever the host sends.
    return {range.first, range.last};
}

void SolidWatchResultsStorage::setDefaultModelMat(glm::mat4 const& model)
{
    call(&Host::setDefaultModelMat, "setDefaultModelMat", convert(model));
}

glm::mat4 SolidWatchResultsStorage::getDefaultModelMat() const
{
    // The finite check looks at the host's matrix before convert turns it into a glm::mat4.
    return convert(callFinite(&Host::getDefaultModelMat, "getDefaultModelMat"));
}

void SolidWatchResultsStorage::setModelMatAt(int frame, glm::mat4 const& model)
{
    call(&Host::setModelMatAt, "setModelMatAt", frame, convert(model));
}

glm::mat4 SolidWatchResultsStorage::modelMatAt(int frame) const
{
    return convert(callFinite(&Host::modelMatAt, "modelMatAt", frame));
}

FocalLengthMode SolidWatchResultsStorage::focalLengthMode() const
{
    return toFocalLengthMode(call(&Host::focalLengthMode, "focalLengthMode"));
}

void SolidWatchResultsStorage::setCameraFocalLengthMode()
{
    call(&Host::setCameraFocalLengthMode, "setCameraFocalLengthMode");
}

void SolidWatchResultsStorage::setStaticFocalLengthMode(float focalLength)
{
    call(&Host::setStaticFocalLengthMode, "setStaticFocalLengthMode", focalLength);
}

void SolidWatchResultsStorage::setZoomFocalLengthMode(float defaultFocalLength)
{
    call(&Host::setZoomFocalLengthMode, "setZoomFocalLengthMode", defaultFocalLength);
}

void SolidWatchResultsStorage::setDefaultZoomFocalLength(float focalLength)
{
    call(&Host::setDefaultZoomFocalLength, "setDefaultZoomFocalLength", focalLength);
}

float SolidWatchResultsStorage::getDefaultZoomFocalLength() const
{
    return callFinite(&Host::getDefaultZoomFocalLength, "getDefaultZoomFocalLength");
}

void SolidWatchResultsStorage::setZoomFocalLengthAt(int frame, float focalLength)
{
    call(&Host::setZoomFocalLengthAt, "setZoomFocalLengthAt", frame, focalLength);
}

float SolidWatchResultsStorage::zoomFocalLengthAt(int frame) const
{
    return callFinite(&Host::zoomFocalLengthAt, "zoomFocalLengthAt", frame);
}

void SolidWatchResultsStorage::setStaticFocalLength(float focalLength)
{
    call(&Host::setStaticFocalLength, "setStaticFocalLength", focalLength);
}

float SolidWatchResultsStorage::staticFocalLength() const
{
    return callFinite(&Host::staticFocalLength, "staticFocalLength");
}

void SolidWatchResultsStorage::removeTrackData(int frame)
{
    call(&Host::removeTrackData, "removeTrackData", frame);
}

void SolidWatchResultsStorage::removeTrackData(int from, int to)
{
    // The two-argument overload goes to the separate removeTrackDataRange callback, with from and
    // to unchanged.
    call(&Host::removeTrackDataRange, "removeTrackDataRange", from, to);
}

std::shared_ptr<SolidWatchResultsStorageI> wrapOrNull(Host const* host, char const* argument)
{
    // For null no adapter is made, so the constructor's callback checks run only for a struct that
    // exists.
    if (host == nullptr)
        return nullptr;
    return std::make_shared<SolidWatchResultsStorage>(host, argument);
}

} // namespace wn::c::detail
