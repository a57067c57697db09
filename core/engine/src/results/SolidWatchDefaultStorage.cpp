// The tracker's own results store: focal-length modes over the model-matrix store, its text, and
// copies of any store.
#include "wn/detail/SolidWatchDefaultStorage.h"

#include "wn/math/AnimatedValueSerialization.h"
#include "wn/utils/Serialization.h"
#include "wn/utils/StoreSerialization.h"

#include <boost/serialization/tracking.hpp>

// The storage is never tracked by address, so each write stores its full content and no object ids
// appear in the text.
BOOST_CLASS_TRACKING(wn::detail::SolidWatchDefaultStorage, boost::serialization::track_never)

namespace wn::detail {

// Mode, static focal length, zoom focal lengths, then the model matrices as a nested text.
template <class Archive>
void SolidWatchDefaultStorage::serialize(Archive& archive, unsigned version)
{
    // The order of these fields is the text format, so reading must consume them in the same
    // order.
    archive& mode;
    archive& staticFocalLength_;
    archive& zoomFocalLengths;
    // The nested matrices report their own failure message when they cannot be read.
    utils::serialize(archive, version, modelMats, "model matrices deserialization failed");
}

std::string SolidWatchDefaultStorage::serialize() const
{
    return utils::serializeToString(*this);
}

// Empty text is accepted without changing the store. A failed parse resets the store because the
// fields are read straight into this object and may be partly overwritten.
bool SolidWatchDefaultStorage::deserialize(std::string const& text)
{
    if (text.empty()) {
        return true;
    }
    if (!utils::deserializeFromString(text, *this)) {
        reset();
        return false;
    }
    return true;
}

// Camera mode keeps neither a static focal length nor any zoom keys.
void SolidWatchDefaultStorage::setCameraFocalLengthMode()
{
    mode = FocalLengthMode::CAMERA_FOCAL_LENGTH;
    staticFocalLength_ = 0.0f;
    zoomFocalLengths.keys.clear();
}

void SolidWatchDefaultStorage::setStaticFocalLengthMode(float focalLength)
{
    mode = FocalLengthMode::STATIC_FOCAL_LENGTH;
    staticFocalLength_ = focalLength;
    zoomFocalLengths.keys.clear();
}

// Switching in from another mode drops stale zoom keys. Staying in zoom mode keeps the keys and
// changes only the default.
void SolidWatchDefaultStorage::setZoomFocalLengthMode(float defaultFocalLength)
{
    if (mode != FocalLengthMode::ZOOM_FOCAL_LENGTH) {
        zoomFocalLengths.keys.clear();
    }
    mode = FocalLengthMode::ZOOM_FOCAL_LENGTH;
    staticFocalLength_ = 0.0f;
    zoomFocalLengths.defaultValue = defaultFocalLength;
}

// Zoom keys are removed only in zoom mode; the other modes' setters have already cleared them.
void SolidWatchDefaultStorage::removeTrackData(int frame)
{
    modelMats.removeTrackData(frame);
    if (mode == FocalLengthMode::ZOOM_FOCAL_LENGTH) {
        zoomFocalLengths.keys.erase(frame);
    }
}

void SolidWatchDefaultStorage::removeTrackData(int from, int to)
{
    modelMats.removeTrackData(from, to);
    if (mode == FocalLengthMode::ZOOM_FOCAL_LENGTH) {
        zoomFocalLengths.removeFrames(from, to);
    }
}

// Restores camera mode with a zero static length, an empty zoom curve and reset matrices.
void SolidWatchDefaultStorage::reset()
{
    mode = FocalLengthMode::CAMERA_FOCAL_LENGTH;
    staticFocalLength_ = 0.0f;
    zoomFocalLengths = math::AnimatedValue<float>();
    modelMats.reset();
}

// Copies through the interface only: the default matrix, each trackframe's matrix, then the mode.
// Zoom lengths are read only at trackframes, so zoom keys on other frames are not carried over.
// Setting the mode after the matrices is harmless because the mode setters leave the matrices
// alone.
std::shared_ptr<SolidWatchDefaultStorage> copyToDefaultStorage(SolidWatchResultsStorageI const& store)
{
    auto copy = std::make_shared<SolidWatchDefaultStorage>();
    copy->setDefaultModelMat(store.getDefaultModelMat());
    for (int frame : store.trackframes()) {
        copy->setModelMatAt(frame, store.modelMatAt(frame));
    }
    switch (store.focalLengthMode()) {
    case FocalLengthMode::CAMERA_FOCAL_LENGTH:
        copy->setCameraFocalLengthMode();
        break;
    case FocalLengthMode::STATIC_FOCAL_LENGTH:
        copy->setStaticFocalLengthMode(store.staticFocalLength());
        break;
    case FocalLengthMode::ZOOM_FOCAL_LENGTH:
        copy->setZoomFocalLengthMode(store.getDefaultZoomFocalLength());
        for (int frame : store.trackframes()) {
            copy->setZoomFocalLengthAt(frame, store.zoomFocalLengthAt(frame));
        }
        break;
    }
    return copy;
}

} // namespace wn::detail

namespace wn {

// Hands the copy back as the interface type.
std::shared_ptr<SolidWatchResultsStorageI> copyToSolidWatchDefaultStorage(SolidWatchResultsStorageI const& store)
{
    return detail::copyToDefaultStorage(store);
}

} // namespace wn
