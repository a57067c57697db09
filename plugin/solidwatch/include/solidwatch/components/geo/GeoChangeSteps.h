// What each change of the geometry source does to the tracker, inside the one edit the change runs:
// plain steps over the tracker and the values the handler read before the edit, so the same steps
// run on the core tracker and on any other.
#pragma once

#include "corvane/wn/SolidWatch.h"
#include "utils/Frame.h"
#include "utils/Scale.h"

namespace solidwatch::components::geo {

// A new scale; on a keyframe its pins follow the rescaled model again. No pose is solved.
void applyScaleChange(corvane::wn::MutableTracker& tracker, utils::Scale scale, utils::Frame frame);

// Another source (the model file at the slider's scale, or a primitive at scale 1): the pins go and
// the default pose centres the new geometry at `frame`. Keyframes and tracked poses stay.
void applySourceSwitch(corvane::wn::MutableTracker& tracker, utils::Scale scale, utils::Frame frame);

// A newly chosen model file: as a source switch, the pins removed before the scale is set.
void applyNewFile(corvane::wn::MutableTracker& tracker, utils::Scale scale, utils::Frame frame);

// A new size of the same topology: `frame` becomes a keyframe with the pose it shows and its pins
// fixed where they are drawn, unless it is one; then the keyframe's pose (and, with `estimate`, its
// focal length) is solved from its enabled pins.
void applySizeChange(corvane::wn::MutableTracker& tracker, utils::Frame frame, bool estimate);

// A new topology: `frame` becomes a keyframe as for a size change (with the zoom lens keeping the
// focal length it uses there), then every pin of the frame is picked again at its image position,
// keeping its enabled flag; a pin whose position misses the new geometry is dropped. No pose is solved.
void applyTopologyChange(corvane::wn::MutableTracker& tracker, utils::Frame frame);

} // namespace solidwatch::components::geo
