// A stand-in for the rigid tracker in state-text tests and benchmarks: the members the tracker's
// record routine reads and writes, under the names it expects, and a log of magic-key rebuilds.
#pragma once

#include "wn/detail/SolidWatchDefaultStorage.h"
#include "wn/detail/SolidWatchStateSerialization.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace enginetest {

struct StandInGeoProcessor {
    float scale = 1.0f;
    float getScale() const { return scale; }
    void setScale(float value) { scale = value; }
};

// Seven coefficients, as the tracker's smoothing record has.
struct StandInSmoothing {
    float depth = 0.0f;
    float xyTranslations = 0.0f;
    float rotations = 0.0f;
    float focalLength = 0.0f;
    float faceArgs = 0.0f;
    float boneRotations = 0.0f;
    float boneTranslations = 0.0f;
};

struct StandInTracker {
    std::set<int> keyframes;
    wn::detail::AnimatedPinsStorage pins;
    std::shared_ptr<wn::SolidWatchResultsStorageI> resultsStorage =
        std::make_shared<wn::detail::SolidWatchDefaultStorage>();
    StandInGeoProcessor geoProcessor;
    std::optional<bool> trackFocalLength;
    bool backFaceCulling = true;
    bool automaticFarAndNear = false;
    StandInSmoothing smoothing;
    wn::geo::FaceIdSet ignoredFaces;
    bool ignoreSurfaceMask = false;
    std::vector<bool> fixedDofs = std::vector<bool>(6, false);

    // What the tracker looked like at each rebuild of its magic key.
    struct Rebuild {
        float scale;
        std::optional<bool> trackFocalLength;
    };
    std::vector<Rebuild> rebuilds;
    void rebuildMagicKey() { rebuilds.push_back({geoProcessor.scale, trackFocalLength}); }

    // What the tracker's camera answers of the store's focal lengths.
    bool focalLengthsProject = true;
    bool storedFocalLengthsProject() const { return focalLengthsProject; }
};

template <class Archive>
void serialize(Archive& archive, StandInTracker& tracker, unsigned version)
{
    wn::detail::serializeSolidWatchState(archive, tracker, version);
}

} // namespace enginetest

BOOST_CLASS_VERSION(enginetest::StandInTracker, 7)
BOOST_CLASS_TRACKING(enginetest::StandInTracker, boost::serialization::track_never)
