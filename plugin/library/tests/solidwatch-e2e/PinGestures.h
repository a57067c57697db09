// Pins placed as the user places them in the composition window: a left click on the box where a
// point shows under the effect's current pose, drag steps to where the clip shows that point, and the
// release there. The window shows the composition at 400 %, so whole screen pixels are quarter layer
// pixels.
#pragma once

#include "BoxClip.h"
#include "TrackHost.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <vector>

namespace e2e {

inline constexpr double windowZoom = 4.0;

// A custom-UI event of the composition window showing the whole composition at `zoom`.
hostsim::Host::EventSetup windowEvent(PF_EventType type, double zoom = windowZoom);

// The screen point of a point in the tracker's image coordinates.
PF_Point screenPoint(const glm::vec2& trackerPoint);

// Points of the box's faces, inset from the corners, that are seen both under `current` and under the
// clip's true pose at the frame (clip world), each at least `spacing` layer pixels from the others.
std::vector<glm::vec3> pinnablePoints(const BoxClip& clip, const glm::mat4& current, int frame, float spacing);

// Pins the object point: a click where it shows under `current` (clip world), drag steps of at most
// `stepPixels` screen pixels to its true projection at the frame, and the release there. Every event
// must succeed and the click must start a drag.
void pinToTruth(TrackHost& run, hostsim::EffectInstance& fx, const BoxClip& clip, const glm::mat4& current,
                const glm::vec3& objectPoint, int frame);

} // namespace e2e
