// The results store a tracker keeps in memory, and inside its state text, when the host supplies
// none.
#pragma once

#include "wn/SolidWatchResultsStorageI.h"
#include "wn/detail/MultiviewSolidWatchDefaultStorage.h"
#include "wn/math/AnimatedValue.h"

#include <memory>

namespace boost::serialization {
class access;
}

namespace wn::detail {

class SolidWatchDefaultStorage : public SolidWatchResultsStorageI {
public:
    SolidWatchDefaultStorage() = default;

    std::string serialize() const override;
    // "" changes nothing and succeeds; a text that cannot be read resets the store and fails.
    bool deserialize(std::string const& text) override;
    std::vector<int> trackframes() const override { return modelMats.trackframes(); }
    bool hasTrackframes() const override { return modelMats.hasTrackframes(); }
    std::pair<int, int> trackframesRange() const override { return modelMats.trackframesRange(); }
    void setDefaultModelMat(glm::mat4 const& model) override { modelMats.setDefaultModelMat(model); }
    glm::mat4 getDefaultModelMat() const override { return modelMats.getDefaultModelMat(); }
    void setModelMatAt(int frame, glm::mat4 const& model) override { modelMats.setModelMatAt(frame, model); }
    glm::mat4 modelMatAt(int frame) const override { return modelMats.modelMatAt(frame); }
    FocalLengthMode focalLengthMode() const override { return mode; }
    void setCameraFocalLengthMode() override;
    void setStaticFocalLengthMode(float focalLength) override;
    // Keeps the zoom keys when the mode already was ZOOM.
    void setZoomFocalLengthMode(float defaultFocalLength) override;
    void setDefaultZoomFocalLength(float focalLength) override { zoomFocalLengths.defaultValue = focalLength; }
    float getDefaultZoomFocalLength() const override { return zoomFocalLengths.defaultValue; }
    void setZoomFocalLengthAt(int frame, float focalLength) override { zoomFocalLengths.keys[frame] = focalLength; }
    float zoomFocalLengthAt(int frame) const override { return zoomFocalLengths.value(frame); }
    void setStaticFocalLength(float focalLength) override { staticFocalLength_ = focalLength; }
    float staticFocalLength() const override { return staticFocalLength_; }
    // The zoom key goes too in ZOOM mode.
    void removeTrackData(int frame) override;
    void removeTrackData(int from, int to) override;
    void reset() override;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned version);

    FocalLengthMode mode = FocalLengthMode::CAMERA_FOCAL_LENGTH;
    float staticFocalLength_ = 0.0f;
    math::AnimatedValue<float> zoomFocalLengths;
    MultiviewSolidWatchDefaultStorage modelMats;
};

// A new in-memory store holding what `store` answers: the default matrix, the matrix of every
// tracked frame and the focal-length mode with its values (zoom values at the tracked frames).
std::shared_ptr<SolidWatchDefaultStorage> copyToDefaultStorage(SolidWatchResultsStorageI const& store);

} // namespace wn::detail

namespace wn {
// The same copy, seen through the store interface.
std::shared_ptr<SolidWatchResultsStorageI> copyToSolidWatchDefaultStorage(SolidWatchResultsStorageI const& store);
} // namespace wn
