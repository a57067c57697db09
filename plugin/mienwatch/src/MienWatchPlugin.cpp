// The face-tracker effect object.
#include "mienwatch/MienWatchPlugin.h"

#include "buildinfo/BuildInfo.h"
#include "framework/utils/AEVersion.h"
#include "uiStrings/UIStrings.h"

namespace mienwatch {

namespace texts = uiStrings::UIStrings::MienWatch::Plugin;

// The name, description and match name come from the UI strings; the version is the development
// build version converted to the host's form.
MienWatchPlugin::MienWatchPlugin()
    : WithIdentity({std::string(texts::name), std::string(texts::description), std::string(texts::matchName),
                    utils::toAEVersion(buildinfo::PluginVersion::development())})
{}

std::string MienWatchPlugin::about() const
{
    const buildinfo::PluginVersion& version = buildinfo::PluginVersion::development();
    // The about text uses the same development version as the identity, so its numbers agree with
    // version(); the build time is appended.
    return texts::about(version.major, version.minor, version.patch, buildinfo::buildTime());
}

} // namespace mienwatch
