// The plug-in's build version in the host's terms.
#pragma once

#include "ae/Version.h"
#include "buildinfo/BuildInfo.h"

namespace utils {

// major, minor and patch (as the bug number) kept; the stage text upper-cased without regard to the
// locale: "ALPHA", "BETA" and "RELEASE" name their stages, anything else is DEVELOPMENT; build 0.
ae::Version toAEVersion(const buildinfo::PluginVersion& version);

} // namespace utils
