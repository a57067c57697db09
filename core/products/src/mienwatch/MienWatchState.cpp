// The face tracker's project state text (class version 1): the processor's state, keyframes, pins, the
// results store's text, then the settings, in one routine for writing and reading.
#include "wn/detail/MienWatchImpl.h"

#include "wn/Exceptions.h"
#include "wn/detail/ArchiveFields.h"
#include "wn/detail/PinsSerialization.h"
#include "wn/detail/TrackerCamera.h"
#include "wn/geo/FaceIdSetSerialization.h"
#include "wn/utils/ReadRefusal.h"
#include "wn/utils/Serialization.h"
#include "wn/utils/StoreSerialization.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/optional.hpp>
#include <boost/serialization/optional.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

namespace wn::detail {

namespace {
constexpr std::size_t FIXED_DOFS_COUNT = 6;
} // namespace

struct MienWatchState {
    template <class Archive>
    static void serialize(Archive& archive, MienWatchImpl& tracker, unsigned version)
    {
        constexpr bool loading = Archive::is_loading::value;
        if (loading && version == 0) {
            throw exceptions::SerializationException(version, "earlier versions are not supported");
        }
        // Boost of this release no longer refuses a class version newer than the program's; the format
        // does, as Boost's archive error.
        if (loading && version > MienWatchImpl::STATE_VERSION) {
            throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version);
        }
        std::string faceGeoState;
        if constexpr (!loading) {
            faceGeoState = tracker.faceGeoProcessor_.serialize();
        }
        serializeText(archive, faceGeoState);
        if (loading) {
            // The processor's own reason goes with the refusal, which would otherwise name none.
            const utils::RefusalRecorder processorRefusal;
            if (!tracker.faceGeoProcessor_.deserialize(faceGeoState)) {
                throw exceptions::SerializationException(
                    version, "face geometry deserialization failed: " + processorRefusal.reason());
            }
        }
        archive& tracker.keyframes_;
        archive& tracker.pins_;
        utils::serialize(archive, version, *tracker.resultsStorage_, "results storage deserialization failed");
        if (loading) {
            requireStoredFocalLengthsProject(tracker.core().storedFocalLengthsProject(), version);
        }
        archive& tracker.usePatchModel_;
        // The weight of the previous solution is never kept.
        archive& tracker.patchModelSolverParameters_.regularization;
        archive& tracker.patchModelSolverParameters_.overlapWeight;
        archive& tracker.patchModelSolverParameters_.pinWeight;
        archive& tracker.patchModelSolverParameters_.rayPointWeight;
        archive& tracker.blinkingLocked_;
        archive& tracker.neckMovementLocked_;
        archive& tracker.rigidity_;
        archive& tracker.blinkingRigidity_;
        archive& tracker.neckMovementRigidity_;
        if (loading) {
            face_ranges::requireStoredPatchParameters(tracker.patchModelSolverParameters_, version);
            face_ranges::requireStoredRigidities(
                {tracker.rigidity_, tracker.blinkingRigidity_, tracker.neckMovementRigidity_}, version);
        }
        // Boost's own optional form (class version 1), not the engine's optional record.
        boost::optional<bool> trackFocalLength;
        if (tracker.trackFocalLength_) {
            trackFocalLength = *tracker.trackFocalLength_;
        }
        archive& trackFocalLength;
        tracker.trackFocalLength_ = trackFocalLength ? std::optional<bool>(*trackFocalLength) : std::nullopt;
        archive& tracker.backFaceCulling_;
        // Only the four coefficients the rigid part uses are kept.
        archive& tracker.smoothing_.depth;
        archive& tracker.smoothing_.xyTranslations;
        archive& tracker.smoothing_.rotations;
        archive& tracker.smoothing_.focalLength;
        std::vector<bool> fixedDofs = tracker.fixedDofs_;
        serializeBoolList(archive, fixedDofs);
        if (loading && fixedDofs.size() != FIXED_DOFS_COUNT) {
            throw exceptions::SerializationException(version, "fixed degrees of freedom must be six flags");
        }
        tracker.fixedDofs_ = std::move(fixedDofs);
        archive& tracker.ignoredFaces_;
        archive& tracker.ignoreSurfaceMask_;
        archive& tracker.automaticFarAndNear_;
    }
};

template <class Archive>
void serialize(Archive& archive, MienWatchImpl& tracker, unsigned version)
{
    MienWatchState::serialize(archive, tracker, version);
}

} // namespace wn::detail

BOOST_CLASS_VERSION(wn::detail::MienWatchImpl, wn::detail::MienWatchImpl::STATE_VERSION)
BOOST_CLASS_TRACKING(wn::detail::MienWatchImpl, boost::serialization::track_never)

namespace wn::detail {

std::string MienWatchImpl::serialize() const
{
    return utils::serializeToString(*this);
}

bool MienWatchImpl::deserialize(std::string const& text)
{
    resetToNew();
    const bool read = utils::deserializeFromString(text, *this);
    if (!read) {
        onDeserializationFailed();
    }
    return read;
}

void MienWatchImpl::onDeserializationFailed()
{
    resetToNew();
    keyframes_.clear();
    pins_.clear();
    resultsStorage_->reset();
    faceGeoProcessor_.reset();
}

} // namespace wn::detail
