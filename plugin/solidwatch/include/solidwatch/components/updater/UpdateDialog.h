// The update dialog as a script of the host's script engine. Its buttons reach the plug-in through the
// external-object library beside the plug-in's module file, carrying the effect as a handle number.
#pragma once

#include "path/Path.h"
#include "utils/ObjectHandles.h"

#include <string>
#include <string_view>

namespace solidwatch::components::updater {

// "SolidWatchUpdater.bundle" in the folder of the plug-in's module file; a module path without a
// folder is a null reference.
path::Path updaterLibraryPath();

// The dialog's script: the library path and the texts as script string literals, the release notes
// rendered as plain text, the effect handle as a decimal number.
std::string updateDialogScript(std::string_view libraryPath, std::string_view releaseNotes,
                               utils::ObjectHandle effectHandle);

} // namespace solidwatch::components::updater
