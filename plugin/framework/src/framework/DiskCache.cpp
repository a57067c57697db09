// Disk-cache preferences.
#include "framework/DiskCache.h"

#include "ae/SuitesProvider.h"
#include "ae/aegp/HostCall.h"
#include "ae/aegp/Settings.h"
#include "framework/AegpGlobals.h"

#include "utils/Lifetime.h"

#include <string>

namespace framework {
namespace {

// The preferences section that both keys are read from.
constexpr const char* section = "Disk Cache Controls";

// Runs `read` on fresh preferences under a temporary lifetime, terminated on every way out.
template <class Read>
auto withSettings(Read&& read)
{
    // Each call makes its own lifetime and suites, so cacheDir reads its two keys under two
    // separate scopes.
    return ae::aegp::withTemporaryLifetime([&read](const utils::Lifetime& lifetime) {
        const ae::SuitesProvider suites(aegpPicaBasicP(), lifetime);
        return read(ae::aegp::Settings(suites));
    });
}

} // namespace

bool DiskCache::enabled()
{
    // A missing key reads as 0, which counts as disabled.
    return withSettings(
        [](const ae::aegp::Settings& settings) { return settings.getLong(section, "Enabled 2", 0) != 0; });
}

std::optional<path::Path> DiskCache::cacheDir()
{
    // A disabled cache gives none without the folder being read.
    if (!enabled()) {
        return std::nullopt;
    }
    const std::string folder =
        withSettings([](const ae::aegp::Settings& settings) { return settings.getString(section, "Folder 7", ""); });
    // A missing key reads as the empty default and, like an empty stored folder, gives none.
    if (folder.empty()) {
        return std::nullopt;
    }
    return path::toPath(folder);
}

} // namespace framework
