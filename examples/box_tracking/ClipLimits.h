// What a run of the example holds in memory, and the clips it refuses up front for want of it, rather
// than failing in the allocator after minutes of work.
#pragma once

#include "BoxTracking.h"

namespace box_tracking {

// About the bytes a run with these options holds at its peak: the frames being rendered and tracked,
// the background they are cut from, the clip analysis's buffers when there is one, and what is kept
// per frame.
double neededBytes(Options const& options);

// The machine's memory, swap left out.
double physicalMemoryBytes();

// Throws std::invalid_argument when a run with these options needs more than `availableBytes`: naming
// the frame size (--width and --height) when the shortest clip of that size, two frames, does not fit,
// else the length (--frames); with the largest that fits and the memory the run would need.
void checkClipFits(Options const& options, double availableBytes);

} // namespace box_tracking
