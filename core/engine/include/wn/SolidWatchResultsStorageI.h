// Stores of tracking results: per-frame model matrices and, for the full store, the focal-length
// mode with its static and per-frame zoom focal lengths. A host may keep them (its adapter) or the
// tracker keeps them in memory and inside its state text.
#pragma once

#include "wn/FocalLengthMode.h"

#include <glm/mat4x4.hpp>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace wn {

namespace detail {
inline constexpr int LOWEST_FRAME = std::numeric_limits<int>::min();
inline constexpr int HIGHEST_FRAME = std::numeric_limits<int>::max();

// The bodies of removeTrackDataBefore and removeTrackDataAfter over the inclusive range form. At the
// ends of the frame numbers frame - 1 or frame + 1 does not exist, and nothing lies beyond: nothing
// is removed.
template <class Store>
void removeTrackDataBelow(Store& store, int frame)
{
    if (frame != LOWEST_FRAME) {
        store.removeTrackData(LOWEST_FRAME, frame - 1);
    }
}

template <class Store>
void removeTrackDataAbove(Store& store, int frame)
{
    if (frame != HIGHEST_FRAME) {
        store.removeTrackData(frame + 1, HIGHEST_FRAME);
    }
}
} // namespace detail

class MultiviewSolidWatchResultsStorageI {
public:
    virtual ~MultiviewSolidWatchResultsStorageI() = default;

    virtual std::string serialize() const = 0;
    virtual bool deserialize(std::string const& text) = 0;
    virtual std::vector<int> trackframes() const = 0;
    virtual bool hasTrackframes() const = 0;
    virtual std::pair<int, int> trackframesRange() const = 0;
    virtual void setDefaultModelMat(glm::mat4 const& model) = 0;
    virtual void setModelMatAt(int frame, glm::mat4 const& model) = 0;
    virtual glm::mat4 modelMatAt(int frame) const = 0;
    virtual void removeTrackData(int frame) = 0;
    // From `from` to `to`, both included; nothing when to < from.
    virtual void removeTrackData(int from, int to) = 0;
    virtual void removeTrackDataBefore(int frame) { detail::removeTrackDataBelow(*this, frame); }
    virtual void removeTrackDataAfter(int frame) { detail::removeTrackDataAbove(*this, frame); }
    virtual void removeAllTrackData() { removeTrackData(detail::LOWEST_FRAME, detail::HIGHEST_FRAME); }
    virtual void reset() { removeAllTrackData(); }
};

class SolidWatchResultsStorageI {
public:
    virtual ~SolidWatchResultsStorageI() = default;

    // The store's own state for the tracker state text; a store kept by the host may answer "" and
    // must then accept "" back.
    virtual std::string serialize() const = 0;
    virtual bool deserialize(std::string const& text) = 0;
    virtual std::vector<int> trackframes() const = 0;
    virtual bool hasTrackframes() const = 0;
    // First and last tracked frame; ask hasTrackframes first.
    virtual std::pair<int, int> trackframesRange() const = 0;
    virtual void setDefaultModelMat(glm::mat4 const& model) = 0;
    virtual glm::mat4 getDefaultModelMat() const = 0;
    virtual void setModelMatAt(int frame, glm::mat4 const& model) = 0;
    virtual glm::mat4 modelMatAt(int frame) const = 0;
    virtual FocalLengthMode focalLengthMode() const = 0;
    virtual void setCameraFocalLengthMode() = 0;
    virtual void setStaticFocalLengthMode(float focalLength) = 0;
    virtual void setZoomFocalLengthMode(float defaultFocalLength) = 0;
    virtual void setDefaultZoomFocalLength(float focalLength) = 0;
    virtual float getDefaultZoomFocalLength() const = 0;
    virtual void setZoomFocalLengthAt(int frame, float focalLength) = 0;
    virtual float zoomFocalLengthAt(int frame) const = 0;
    virtual void setStaticFocalLength(float focalLength) = 0;
    virtual float staticFocalLength() const = 0;
    virtual void removeTrackData(int frame) = 0;
    // From `from` to `to`, both included; nothing when to < from.
    virtual void removeTrackData(int from, int to) = 0;
    virtual void removeTrackDataBefore(int frame) { detail::removeTrackDataBelow(*this, frame); }
    virtual void removeTrackDataAfter(int frame) { detail::removeTrackDataAbove(*this, frame); }
    virtual void removeAllTrackData() { removeTrackData(detail::LOWEST_FRAME, detail::HIGHEST_FRAME); }
    virtual void reset() = 0;
};

} // namespace wn
