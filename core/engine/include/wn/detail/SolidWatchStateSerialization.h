// The rigid tracker's record in its state text (class version 7), written and read by one routine so
// that writer and reader agree on the field order by construction. The tracker declares the class
// version and calls the routine from its own serialize. Include only where archives are written or
// read.
#pragma once

#include "wn/Exceptions.h"
#include "wn/SolidWatchResultsStorageI.h"
#include "wn/detail/AnimatedPinsStorage.h"
#include "wn/detail/ArchiveFields.h"
#include "wn/detail/GeometryScale.h"
#include "wn/detail/OptionalSerialization.h"
#include "wn/detail/PinsSerialization.h"
#include "wn/detail/TrackerCamera.h"
#include "wn/geo/FaceIdSet.h"
#include "wn/geo/FaceIdSetSerialization.h"
#include "wn/utils/StoreSerialization.h"

#include <boost/serialization/set.hpp>

#include <concepts>
#include <optional>
#include <set>
#include <vector>

namespace wn::detail {

inline constexpr unsigned SOLIDWATCH_STATE_VERSION = 7;
inline constexpr std::size_t FIXED_DOFS_COUNT = 6;

// What the routine reads and writes of a tracker: its members under these names, rebuildMagicKey(),
// which binds a new magic key to the tracker, and storedFocalLengthsProject(), whether the focal
// lengths of the results store project with the tracker's camera.
template <class Tracker>
concept SolidWatchState = requires(Tracker& tracker, float value)
{
    {
        tracker.keyframes
        } -> std::same_as<std::set<int>&>;
    {
        tracker.pins
        } -> std::same_as<AnimatedPinsStorage&>;
    {
        *tracker.resultsStorage
        } -> std::convertible_to<SolidWatchResultsStorageI&>;
    {
        tracker.geoProcessor.getScale()
        } -> std::convertible_to<float>;
    tracker.geoProcessor.setScale(value);
    tracker.rebuildMagicKey();
    {
        tracker.storedFocalLengthsProject()
        } -> std::convertible_to<bool>;
    {
        tracker.trackFocalLength
        } -> std::same_as<std::optional<bool>&>;
    {
        tracker.backFaceCulling
        } -> std::same_as<bool&>;
    {
        tracker.automaticFarAndNear
        } -> std::same_as<bool&>;
    {
        tracker.smoothing.depth
        } -> std::same_as<float&>;
    {
        tracker.smoothing.xyTranslations
        } -> std::same_as<float&>;
    {
        tracker.smoothing.rotations
        } -> std::same_as<float&>;
    {
        tracker.smoothing.focalLength
        } -> std::same_as<float&>;
    {
        tracker.ignoredFaces
        } -> std::same_as<geo::FaceIdSet&>;
    {
        tracker.ignoreSurfaceMask
        } -> std::same_as<bool&>;
    {
        tracker.fixedDofs
        } -> std::same_as<std::vector<bool>&>;
};

namespace state {
// What a text of an older version leaves at its defaults, from the first missing field on.
enum class Missing { smoothing, ignoredFaces, ignoreSurfaceMask, fixedDofs };

template <SolidWatchState Tracker>
void setDefaultsFrom(Tracker& tracker, Missing first)
{
    switch (first) {
    case Missing::smoothing:
        tracker.smoothing = {};
        [[fallthrough]];
    case Missing::ignoredFaces:
        tracker.ignoredFaces.clear();
        [[fallthrough]];
    case Missing::ignoreSurfaceMask:
        tracker.ignoreSurfaceMask = false;
        [[fallthrough]];
    case Missing::fixedDofs:
        tracker.fixedDofs = std::vector<bool>(FIXED_DOFS_COUNT, false);
    }
}
} // namespace state

// Fields in order: keyframes, pins, the results store's text, scale, track focal length, back-face
// culling, automatic far and near (since version 3); four smoothing coefficients (4); ignored faces
// (5); ignore surface mask (6); fixed degrees of freedom (7). A results store whose focal lengths do not
// project, or a scale that is zero, subnormal or not finite, is refused. A usable scale is read whatever
// geometry the host has now: the text may have been written before that geometry came or while there
// was none, and the tracker takes it as it takes a geometry that arrives after its scale (GeoProcessor):
// every call that needs the scaled geometry fails until a scale that fits it is set. Between scale and
// track focal length the magic key is rebuilt, after a read scale has reached the geometry processor.
// Texts of versions up to 2 are refused; one above 7 is read as 7.
template <class Archive, SolidWatchState Tracker>
void serializeSolidWatchState(Archive& archive, Tracker& tracker, unsigned version)
{
    constexpr bool loading = Archive::is_loading::value;
    if (loading && version <= 2) {
        throw exceptions::SerializationException(version, "earlier versions are not supported");
    }
    archive& tracker.keyframes;
    archive& tracker.pins;
    utils::serialize(archive, version, *tracker.resultsStorage, "results storage deserialization failed");
    if (loading) {
        requireStoredFocalLengthsProject(tracker.storedFocalLengthsProject(), version);
    }
    float scale = tracker.geoProcessor.getScale();
    archive& scale;
    if (loading) {
        requireStoredScale(scale, version);
        tracker.geoProcessor.setScale(scale);
    }
    tracker.rebuildMagicKey();
    archive& tracker.trackFocalLength;
    archive& tracker.backFaceCulling;
    archive& tracker.automaticFarAndNear;

    if (loading && version == 3) {
        return state::setDefaultsFrom(tracker, state::Missing::smoothing);
    }
    archive& tracker.smoothing.depth;
    archive& tracker.smoothing.xyTranslations;
    archive& tracker.smoothing.rotations;
    archive& tracker.smoothing.focalLength;

    if (loading && version == 4) {
        return state::setDefaultsFrom(tracker, state::Missing::ignoredFaces);
    }
    archive& tracker.ignoredFaces;

    if (loading && version == 5) {
        return state::setDefaultsFrom(tracker, state::Missing::ignoreSurfaceMask);
    }
    archive& tracker.ignoreSurfaceMask;

    if (loading && version == 6) {
        return state::setDefaultsFrom(tracker, state::Missing::fixedDofs);
    }
    std::vector<bool> fixedDofs = tracker.fixedDofs;
    serializeBoolList(archive, fixedDofs);
    if (loading && fixedDofs.size() != FIXED_DOFS_COUNT) {
        throw exceptions::SerializationException(version, "fixed degrees of freedom must be six flags");
    }
    tracker.fixedDofs = std::move(fixedDofs);
}

} // namespace wn::detail
