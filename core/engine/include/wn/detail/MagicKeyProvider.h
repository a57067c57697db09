// The rigid tracker's answers to keyframe detection.
#pragma once

#include "wn/MagicKeyI.h"

namespace wn::detail {

class SolidWatchImpl;

class MagicKeyProvider : public MagicKeyI {
public:
    // Refers to the tracker without owning it.
    explicit MagicKeyProvider(SolidWatchImpl& tracker) : tracker(&tracker) {}

    void setDetectionData(int frame, glm::mat4 const& model) override;
    glm::mat4 globalTransformationMatAt(int frame) const override;
    // The tracker's geometry on every frame.
    geo::Geo const& transformedGeoAt(int frame) override;
    bool loadLinearRgbImageAt(int frame, cv::Mat_<cv::Vec3f>& image) override;
    glm::mat4 cameraViewMatAt(int frame) const override;
    glm::mat4 cameraProjMatAt(int frame) const override;
    std::pair<glm::vec3, glm::vec3> transformedGeoBBox() override;
    std::vector<int> allKeyFrames() const override;
    // No masks.
    bool load2dMaskAt(int frame, cv::Mat_<std::uint8_t>& mask) override;
    geo::FaceIdSet ignorableFaceIds() const override { return {}; }
    std::vector<solvers::Helper> loadHelpersAt(int) override { return {}; }
    std::optional<utils::Hash> imageInputHash(int frame) const override;
    std::optional<utils::Hash> mask2dInputHash(int) const override { return std::nullopt; }
    std::optional<utils::Hash> singleGeometryHashAt(int frame) const override;
    math::AABBoxI imageFormat() const override;
    // The tracker's address.
    utils::OwnerId ownerId() const override;
    // Throws DetectionException with the text.
    void showWarningMessage(std::string const& text) override;

private:
    SolidWatchImpl* tracker;
};

} // namespace wn::detail
