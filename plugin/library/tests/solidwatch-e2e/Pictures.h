// Pictures of the track kept in the build folder for a person to look at: a rendered frame, and the
// panel page as a browser shows it.
#pragma once

#include "TrackHost.h"

#include "hostsim/World.h"

#include <glm/vec2.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// Writes the part of an 8-bit world around the points (their bounds and a margin) as "<name>.png" in the
// build folder, enlarged pixel for pixel so that one-pixel lines over the clip's busy texture read at
// the picture's size. Returns its path.
std::filesystem::path keepFrame(hostsim::World& world, const std::vector<glm::vec2>& around, const std::string& name);

// Opens the panel page in a headless browser at the port the plug-in published, sends the effect idle
// events until the page shows the effect with its button `shownId`, and writes the page's screenshot as
// "<name>.png" in the build folder. Returns its path; fails the test when the page never shows it.
std::filesystem::path keepPanelScreenshot(TrackHost& run, hostsim::EffectInstance& fx, const std::string& shownId,
                                          const std::string& name);

} // namespace e2e
