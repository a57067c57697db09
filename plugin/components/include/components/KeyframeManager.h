// The user's keyframes of a tracking effect. The tracker state owns them; the host project mirrors
// them as the keyframe times of the hidden arbitrary-data parameter "Keyframe" (their values mean
// nothing), and the panel toolbar offers a group to move to the previous or next keyframe and to set
// or delete the keyframe of the current frame. Stateless; main thread, inside host commands.
#pragma once

#include "components/TrackerProvider.h"

#include "framework/EcwElements.h"
#include "framework/cep/Toolbar.h"
#include "framework/effect/Effect.h"
#include "utils/Frame.h"

#include <memory>
#include <vector>

namespace framework::effect {
class PFEffect;
}

namespace components {

class KeyframeManager {
public:
    // The process-wide object, made on first use.
    static const KeyframeManager& get();

    // Makes the keyframes of the "Keyframe" stream fall on exactly these frames (a repeated frame counts
    // once): keys on other frames are deleted, missing frames get a key in one committed batch, and the
    // effect becomes the composition's selection. A key between two frames counts as the earlier one.
    // A host failure is raised; what was deleted or added before it stays.
    void setKeyframes(framework::effect::Effect& effect, const std::vector<utils::Frame>& frames) const;

    // Appends the "Keyframe" parameter: no Effect Controls row, disabled, time-varying.
    void layout(framework::EcwContainer& container) const;
    // Adds the toolbar group: previous, toggle, next. `keyframes` ascending; the states are fixed now
    // from `keyframes` and `currentFrame`, and the buttons' handlers keep `provider`.
    void layout(framework::StyledCepContainer& toolbar, const std::vector<utils::Frame>& keyframes,
                utils::Frame currentFrame, std::shared_ptr<TrackerProvider> provider) const;

    // Move the composition's time to the tracker's previous or next keyframe; without keyframes they
    // leave the time as it is.
    void onGotoPrevKeyClick(TrackerProvider& provider, framework::effect::PFEffect& effect) const;
    void onGotoNextKeyClick(TrackerProvider& provider, framework::effect::PFEffect& effect) const;
    // One tracker edit: deletes the keyframe of the current frame, or sets one there with the pose (and,
    // with a zoom lens, the focal length) the frame shows now and brings the exports in line.
    void toggleKeyframe(TrackerProvider& provider, framework::effect::PFEffect& effect) const;
    // Makes `frame` a keyframe that keeps what the frame shows now: its pose, its pins and, in the zoom
    // mode, its focal length as the keyframe's zoom focal length.
    static void setKeyframeAsShown(utils::Frame frame, corvane::wn::MutableTracker& tracker);

private:
    KeyframeManager() = default;

    void gotoKeyframe(TrackerProvider& provider, framework::effect::PFEffect& effect, bool forward) const;
};

} // namespace components
