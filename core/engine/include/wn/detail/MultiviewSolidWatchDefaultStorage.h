// The in-memory store of model matrices: keyed frames with interpolation between them and a
// default matrix where no frame has one.
#pragma once

#include "wn/SolidWatchResultsStorageI.h"
#include "wn/math/AnimatedValue.h"

namespace wn::detail {

class MultiviewSolidWatchDefaultStorage : public MultiviewSolidWatchResultsStorageI {
public:
    using ModelMats = math::AnimatedValue<glm::mat4, math::TransformInterpolator>;

    MultiviewSolidWatchDefaultStorage() : modelMats(glm::mat4(1.0f)) {}

    // A complete archive of the animated matrices.
    std::string serialize() const override;
    // Parses what serialize wrote; on failure (an empty text too) resets and answers false.
    bool deserialize(std::string const& text) override;
    std::vector<int> trackframes() const override { return modelMats.frames(); }
    bool hasTrackframes() const override { return !modelMats.keys.empty(); }
    // (1, 0), the empty range, when no frame is tracked.
    std::pair<int, int> trackframesRange() const override;
    void setDefaultModelMat(glm::mat4 const& model) override { modelMats.defaultValue = model; }
    glm::mat4 getDefaultModelMat() const { return modelMats.defaultValue; }
    void setModelMatAt(int frame, glm::mat4 const& model) override { modelMats.keys[frame] = model; }
    glm::mat4 modelMatAt(int frame) const override { return modelMats.value(frame); }
    void removeTrackData(int frame) override { modelMats.keys.erase(frame); }
    void removeTrackData(int from, int to) override { modelMats.removeFrames(from, to); }
    // No keys, identity default.
    void reset() override { modelMats = ModelMats(glm::mat4(1.0f)); }

private:
    ModelMats modelMats;
};

} // namespace wn::detail
