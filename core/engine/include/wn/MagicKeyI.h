// The data source of a tracker's magic key: what keyframe detection would read from and write to the
// tracker that owns the key.
#pragma once

#include "solvers/Helper.h"
#include "wn/geo/FaceIdSet.h"
#include "wn/geo/Geo.h"
#include "wn/math/AABBox.h"
#include "wn/utils/Hash.h"
#include "wn/utils/Storage.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wn {

class MagicKeyI {
public:
    virtual ~MagicKeyI() = default;

    // Poses the frame: a keyframe's pose is replaced, another frame becomes a keyframe.
    virtual void setDetectionData(int frame, glm::mat4 const& model) = 0;
    virtual glm::mat4 globalTransformationMatAt(int frame) const = 0;
    virtual geo::Geo const& transformedGeoAt(int frame) = 0;
    // False, with `image` untouched, when the frame has no usable image.
    virtual bool loadLinearRgbImageAt(int frame, cv::Mat_<cv::Vec3f>& image) = 0;
    virtual glm::mat4 cameraViewMatAt(int frame) const = 0;
    virtual glm::mat4 cameraProjMatAt(int frame) const = 0;
    virtual std::pair<glm::vec3, glm::vec3> transformedGeoBBox() = 0;
    virtual std::vector<int> allKeyFrames() const = 0;
    // False, with `mask` untouched, when the frame has no mask.
    virtual bool load2dMaskAt(int frame, cv::Mat_<std::uint8_t>& mask) = 0;
    virtual geo::FaceIdSet ignorableFaceIds() const = 0;
    virtual std::vector<solvers::Helper> loadHelpersAt(int frame) = 0;
    virtual std::optional<utils::Hash> imageInputHash(int frame) const = 0;
    virtual std::optional<utils::Hash> mask2dInputHash(int frame) const = 0;
    virtual std::optional<utils::Hash> singleGeometryHashAt(int frame) const = 0;
    virtual math::AABBoxI imageFormat() const = 0;
    // The identity under which the owner's per-owner objects are kept.
    virtual utils::OwnerId ownerId() const = 0;
    virtual void showWarningMessage(std::string const& text) = 0;
};

} // namespace wn
