// The pin tool of the composition window: a left click picks the pin under the mouse or adds one
// where the model is, and starts a drag; each drag step moves the pin and solves the frame's pose
// from the pins; the release commits the drag into the effect's saved state and brings the linked
// exports in step. A right click removes the pin under the mouse. Pins are picked, added and moved
// only on keyframes: the clicked frame becomes one first.
//
// The drag works on a container restored from "State" at the click, kept in the instance's record
// (StudmarkProperties) between host commands; its inputs are bound afresh for every step. Main thread,
// inside the effect's event commands.
#pragma once

#include "components/TrackerProvider.h"

#include "ae/InData.h"
#include "corvane/wn/SolidWatch.h"
#include "hostsdk/Effect.h"
#include "utils/Frame.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace framework::effect {
class PFEffect;
}

namespace components::studmark {

class Studmark {
public:
    explicit Studmark(std::shared_ptr<TrackerProvider> provider) : provider_(std::move(provider)) {}

    // Without geometry nothing happens. Left button: picks or adds a pin and starts its drag (the
    // event is handled only then). Right button: removes the pin under the mouse in one tracker edit
    // and marks the event handled, whether a pin was hit or not.
    void onClick(framework::effect::PFEffect& effect, PF_EventExtra& event) const;
    // The change of the right-click edit: removes the pin under the mouse from every frame, if any.
    static void removePin(framework::effect::PFEffect& effect, const PF_EventExtra& event,
                          corvane::wn::MutableTracker& tracker);
    // The index of the first pin of the frame whose screen point lies closer than `tolerance`
    // (screen pixels) to the event's mouse; disabled pins count. None when no pin is that close.
    static std::optional<std::uint64_t> getPinIndexByCoords(corvane::wn::Tracker& tracker, ::utils::Frame frame,
                                                            const ae::InData& inData, const PF_EventExtra& event,
                                                            double tolerance);
    // Makes the frame a keyframe with the pose it has (its focal length as the zoom focal length in
    // the zoom mode) and fixes its pins there; a keyframe is left as it is.
    static void setKeyframeIfNot(::utils::Frame frame, corvane::wn::MutableTracker& tracker);
    // A drag event but the last: moves the dragged pin to the mouse and solves the frame's pose,
    // unless the mouse moved less than a screen pixel since the previous step.
    void trackerStudmarkMovePin(framework::effect::PFEffect& effect, PF_EventExtra& event) const;
    // The last drag event: springs the pins back, commits the tracker into "State", synchronises the
    // exports (the whole clip when a fixed focal length is being estimated) and ends the drag.
    void trackerStudmarkReleasePin(framework::effect::PFEffect& effect, PF_EventExtra& event) const;

private:
    void pickOrAdd(framework::effect::PFEffect& effect, PF_EventExtra& event) const;
    corvane::wn::MutableTracker& bind(TrackerContainer& container, framework::effect::PFEffect& effect,
                                      const ::utils::Lifetime& lifetime) const;

    std::shared_ptr<TrackerProvider> provider_;
};

} // namespace components::studmark
