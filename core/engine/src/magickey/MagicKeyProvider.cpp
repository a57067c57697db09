// The rigid tracker's answers to keyframe detection.
#include "wn/detail/MagicKeyProvider.h"

#include "wn/Exceptions.h"
#include "wn/detail/SolidWatchImpl.h"
#include "wn/math/ImagePreprocessing.h"

#include <opencv2/core.hpp>

#include <cstdint>

namespace wn::detail {

// A frame that is already a keyframe has its model matrix replaced and then `updateImgPoses` run
// for it. Any other frame becomes a new keyframe with the given matrix.
void MagicKeyProvider::setDetectionData(int frame, glm::mat4 const& model)
{
    if (tracker->isKeyAt(frame)) {
        tracker->updateModelMat(frame, model);
        tracker->updateImgPoses(frame);
    } else {
        tracker->setKeyframe(frame, model);
    }
}

glm::mat4 MagicKeyProvider::globalTransformationMatAt(int frame) const
{
    return tracker->modelMat(frame);
}

// The frame is ignored: the tracker answers with its single geometry for every frame.
geo::Geo const& MagicKeyProvider::transformedGeoAt(int)
{
    return tracker->geo();
}

// A missing image, one with abnormal values, or one failing the range check is refused. `image` is
// written only when the load is accepted.
bool MagicKeyProvider::loadLinearRgbImageAt(int frame, cv::Mat_<cv::Vec3f>& image)
{
    std::optional<cv::Mat_<cv::Vec3f>> loaded = tracker->imageInput().loadLinearRgbImageAt(frame);
    // The range test lets NaN through; detection must not see it either.
    if (!loaded || math::containsAbnormalValues(*loaded) || !cv::checkRange(*loaded)) {
        return false;
    }
    image = std::move(*loaded);
    return true;
}

glm::mat4 MagicKeyProvider::cameraViewMatAt(int frame) const
{
    return tracker->cameraInput().view(frame);
}

glm::mat4 MagicKeyProvider::cameraProjMatAt(int frame) const
{
    return tracker->cameraInput().projection(frame);
}

std::pair<glm::vec3, glm::vec3> MagicKeyProvider::transformedGeoBBox()
{
    return tracker->boundingBox();
}

std::vector<int> MagicKeyProvider::allKeyFrames() const
{
    return tracker->keyframes();
}

// Masks are never offered to detection, and the output matrix is left untouched.
bool MagicKeyProvider::load2dMaskAt(int, cv::Mat_<std::uint8_t>&)
{
    return false;
}

std::optional<utils::Hash> MagicKeyProvider::imageInputHash(int frame) const
{
    return tracker->imageInput().imageHash(frame);
}

// Every frame reports the same geometry hash, matching the single geometry returned by
// `transformedGeoAt`.
std::optional<utils::Hash> MagicKeyProvider::singleGeometryHashAt(int) const
{
    return tracker->geoInput().geoHash();
}

// Like `imageFormatOf`: origin at zero, extent taken from the camera's image size.
math::AABBoxI MagicKeyProvider::imageFormat() const
{
    const auto [width, height] = tracker->cameraInput().imageSize();
    return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

// The tracker's address is the owner id. Ids are therefore distinct only among trackers alive at
// the same time, since a freed address can be reused.
utils::OwnerId MagicKeyProvider::ownerId() const
{
    return static_cast<utils::OwnerId>(reinterpret_cast<std::uintptr_t>(tracker));
}

// Warnings are not displayed but raised, so a detection warning ends the current call with a
// `DetectionException`.
void MagicKeyProvider::showWarningMessage(std::string const& text)
{
    throw exceptions::DetectionException(text);
}

} // namespace wn::detail
