// The rigid-tracker effect object's identity.
#include "SolidWatchPlugin.h"

#include "buildinfo/BuildInfo.h"
#include "framework/utils/AEVersion.h"
#include "uiStrings/UIStrings.h"

namespace solidwatch {

namespace texts = uiStrings::UIStrings::SolidWatch::Plugin;

// Name, description and match name come from the UI strings; the version is the build's release
// plug-in version in the host's version form.
SolidWatchPlugin::SolidWatchPlugin()
    : WithIdentity({std::string(texts::name), std::string(texts::description), std::string(texts::matchName),
                    utils::toAEVersion(buildinfo::PluginVersion::release())})
{}

} // namespace solidwatch
