// Moving the host's current time to a frame of an effect's layer, or to the next or previous frame of
// a list of keyframes.
#pragma once

#include "ae/Time.h"
#include "framework/effect/Effect.h"
#include "utils/Exceptions.h"
#include "utils/Frame.h"

#include <vector>

namespace utils {

// A list that must have elements had none.
class NoSuchElementException : public Exception {
public:
    using Exception::Exception;
};

// Sets the current time of the layer's composition to the start of `frame`.
void switchToFrame(framework::effect::Effect& effect, ae::LayerFrame frame);

// Forward: the first keyframe of the list after the current layer frame, else the last one.
// Backward: from the back, the first keyframe before the current frame, else the first one.
// An empty list fails with NoSuchElementException "List is empty." before the time changes.
void switchToNextKeyframe(framework::effect::Effect& effect, bool forward, const std::vector<Frame>& keyframes);

} // namespace utils
