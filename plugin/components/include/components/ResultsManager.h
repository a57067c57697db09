// The tracked pose of every frame as keyframes of six effect parameters ("Position X/Y/Z" and
// "Rotation X/Y/Z" of the "Results" topic) in the host's axes and degrees, with six hidden, static
// twins holding the default pose where a parameter has no keyframe. The host project is the only
// store: this object keeps no state of its own.
#pragma once

#include "components/TrackerProvider.h"

#include "ae/Time.h"
#include "framework/EcwElements.h"
#include "framework/effect/Effect.h"
#include "log/Logger.h"
#include "math/Mat4F.h"
#include "params/ParamId.h"
#include "utils/Frame.h"
#include "utils/LinkedHashMap.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace framework::effect {
class PFEffect;
}

namespace components {

class ResultsManager {
public:
    // Poses by frame, written in the map's order.
    using ModelMats = utils::LinkedHashMap<utils::Frame, math::Mat4F>;

    // The process-wide object, made on first use.
    static ResultsManager& get();

    // Fills the "Results" topic; the six visible parameters report the user's edits to `onChange`
    // with `provider`.
    std::function<void(framework::EcwTopic&)> layout(std::shared_ptr<TrackerProvider> provider) const;

    // One keyframer batch per stream, all committed together at the end.
    void setModelMats(framework::effect::Effect& effect, const ModelMats& modelMats) const;
    // The stream's value at `time`, or its twin's default when the stream has no keyframe.
    float getAtOrDefault(framework::effect::Effect& effect, const params::ParamId& stream, const ae::Time& time,
                         const params::ParamId& twin) const;
    float getDefault(framework::effect::Effect& effect, const params::ParamId& twin) const;
    void setDefault(framework::effect::Effect& effect, const params::ParamId& twin, float value) const;
    // Every frame keyed on any visible stream, once, in order of first appearance (rotations X, Y, Z,
    // then positions X, Y, Z, each ascending).
    std::vector<utils::Frame> trackframes(framework::effect::Effect& effect) const;
    // Deletes the keyframes of frames from..to (both included) on the six visible streams.
    void remove(framework::effect::Effect& effect, ae::LayerFrame from, ae::LayerFrame to) const;
    // Rewrites the rotation keys of every tracked frame as the angles nearest to the previous frame's.
    void unbreakRotations(framework::effect::Effect& effect) const;
    // The six visible streams: rotations X, Y, Z, then positions X, Y, Z.
    static std::vector<params::ParamId> streamsToRemove();

    // A pose as the values of the six streams, in the order of streamsToRemove, and back.
    static std::array<float, 6> toHostValues(const math::Mat4F& model);
    static math::Mat4F fromHostValues(const std::array<float, 6>& values);

    // The user edited a result: the pins of a keyframe at the current frame follow the pose again and
    // the exports of the current frame are brought in line.
    void onChange(framework::effect::PFEffect& effect, TrackerProvider& provider) const;

private:
    ResultsManager() = default;

    logging::Logger logger_ = logging::Logger::withTag("io.corvane.components.ResultsManager");
};

} // namespace components
