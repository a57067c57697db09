// The rigid tracker's state text.
#include "wn/detail/SolidWatchImpl.h"
#include "wn/detail/SolidWatchStateSerialization.h"
#include "wn/utils/Serialization.h"

#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

namespace wn::detail {

// References to the tracker's private members let serializeSolidWatchState read and write them in
// place. An instance must not outlive the tracker it was built over.
struct SolidWatchImpl::StateFields {
    SolidWatchImpl& owner;
    std::set<int>& keyframes;
    AnimatedPinsStorage& pins;
    std::shared_ptr<SolidWatchResultsStorageI>& resultsStorage;
    GeoProcessor& geoProcessor;
    std::optional<bool>& trackFocalLength;
    bool& backFaceCulling;
    bool& automaticFarAndNear;
    ot::tracking::SmoothingCoeffs& smoothing;
    geo::FaceIdSet& ignoredFaces;
    bool& ignoreSurfaceMask;
    std::vector<bool>& fixedDofs;

    explicit StateFields(SolidWatchImpl& tracker)
        : owner(tracker), keyframes(tracker.keyframes_), pins(tracker.pins_), resultsStorage(tracker.resultsStorage_),
          geoProcessor(tracker.geoProcessor_), trackFocalLength(tracker.trackFocalLength_),
          backFaceCulling(tracker.backFaceCulling_), automaticFarAndNear(tracker.automaticFarAndNear_),
          smoothing(tracker.smoothing_), ignoredFaces(tracker.ignoredFaces_),
          ignoreSurfaceMask(tracker.ignoreSurfaceMask_), fixedDofs(tracker.fixedDofs_)
    {}

    // This gives the serializer access to the tracker's private MagicKey rebuild.
    void rebuildMagicKey() { owner.rebuildMagicKey(); }
    // The TrackerOperations version is called explicitly, so no override of the name is used.
    bool storedFocalLengthsProject() const { return owner.TrackerOperations::storedFocalLengthsProject(); }
};

// Boost finds this free function by argument lookup in the tracker's namespace. version is the
// value stored in the archive, so an older text is read with its own layout.
template <class Archive>
void serialize(Archive& archive, SolidWatchImpl& tracker, unsigned version)
{
    SolidWatchImpl::StateFields fields(tracker);
    serializeSolidWatchState(archive, fields, version);
}

} // namespace wn::detail

// The version is written with every text. track_never stops the archive from recording the
// tracker's address, so the tracker is written in full each time and never as a reference.
BOOST_CLASS_VERSION(wn::detail::SolidWatchImpl, wn::detail::SOLIDWATCH_STATE_VERSION)
BOOST_CLASS_TRACKING(wn::detail::SolidWatchImpl, boost::serialization::track_never)

namespace wn::detail {

std::string SolidWatchImpl::serialize()
{
    return utils::serializeToString(*this);
}

bool SolidWatchImpl::deserialize(std::string const& text)
{
    resetToNew();
    if (utils::deserializeFromString(text, *this)) {
        return true;
    }
    // A second reset is needed because the failed read may have left part of its fields in place.
    // resultsStorage_ is reset explicitly because resetToNew keeps the same storage.
    resetToNew();
    resultsStorage_->reset();
    return false;
}

} // namespace wn::detail
