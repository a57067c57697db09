// Where a new analysis file goes: the host's own disk-cache folder for this host version and computer.
#include "solidwatch/components/analysis/AnalysisManager.h"

#include "solidwatch/components/analysis/RandomSource.h"

#include "AnalysisInternals.h"

#include "appkit/AppKit.h"
#include "corvane/wn.h"
#include "framework/AegpGlobals.h"
#include "framework/DiskCache.h"
#include "utils/Exceptions.h"

#include <cstdint>
#include <string>

namespace solidwatch::components::analysis {

// Builds the new file's path in three steps. First the host version folder: for a non-beta host
// 24.1.2 it is <cache>/Adobe/After Effects/24.1.2 when that folder exists, else
// <cache>/Adobe/After Effects/24.1. Then the computer's "Disk Cache - <name>.noindex" folder. Then
// a random "wn-<number>.precalc" name.
path::Path AnalysisManager::generateNewPrecalcPath()
{
    // The number is drawn before any check, so a failure further down still uses up one draw.
    const std::int32_t number = drawRandomInt32();
    const framework::AEVersion version = framework::aeVersion();
    const std::optional<path::Path> cacheDir = framework::DiskCache::cacheDir();
    if (!cacheDir) {
        throw utils::NullReferenceException("The host's disk cache has no folder.");
    }
    const path::Path app = *cacheDir / "Adobe" / (version.beta ? "After Effects (Beta)" : "After Effects");
    const std::string majorMinor = std::to_string(version.major) + "." + std::to_string(version.minor);
    const path::Path full = app / (majorMinor + "." + std::to_string(version.patch));
    // The folder with the patch number is used only when it already exists; the two-part folder is
    // used otherwise, even when it is missing too.
    const path::Path versionFolder = path::FileSystem::exists(full) ? full : app / majorMinor;

    const logging::Logger& logger = analysisLogger();
    if (!path::FileSystem::exists(versionFolder)) {
        // A missing version folder is only logged; the path is still built under it.
        logger.warn([&] { return "cache directory " + versionFolder.text() + " doesn't exist"; });
    }
    const std::optional<std::string> computer = appkit::localizedHostName();
    if (!computer) {
        throw utils::NullReferenceException("The computer's name is not available.");
    }
    const path::Path folder = versionFolder / ("Disk Cache - " + *computer + ".noindex");
    if (!path::FileSystem::exists(folder)) {
        logger.debug([&] { return "precalc directory " + folder.text() + " doesn't exist. Trying to create"; });
        // Not checked: a folder that can't be made shows as the core failing to open the file.
        wn_utils_createDirectory(folder.text().c_str());
    }
    // The signed draw is printed as unsigned, so a draw of -1 gives wn-4294967295.precalc and the
    // name never has a minus sign.
    return folder / ("wn-" + std::to_string(static_cast<std::uint32_t>(number)) + ".precalc");
}

} // namespace solidwatch::components::analysis
