// The face-tracker effect object.
#include "mienwatch/MienWatchPlugin.h"

#include "buildinfo/BuildInfo.h"
#include "uiStrings/UIStrings.h"
#include "utils/AEVersion.h"

namespace mienwatch {

namespace texts = uiStrings::UIStrings::MienWatch::Plugin;

MienWatchPlugin::MienWatchPlugin()
    : name_(texts::name), description_(texts::description),
      version_(utils::toAEVersion(buildinfo::PluginVersion::development())), matchName_(texts::matchName)
{}

std::string MienWatchPlugin::about() const
{
    const buildinfo::PluginVersion& version = buildinfo::PluginVersion::development();
    return texts::about(version.major, version.minor, version.patch, buildinfo::buildTime());
}

} // namespace mienwatch
