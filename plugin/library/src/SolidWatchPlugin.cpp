// The rigid-tracker effect object's identity.
#include "SolidWatchPlugin.h"

#include "buildinfo/BuildInfo.h"
#include "uiStrings/UIStrings.h"
#include "utils/AEVersion.h"

namespace solidwatch {

namespace texts = uiStrings::UIStrings::SolidWatch::Plugin;

SolidWatchPlugin::SolidWatchPlugin()
    : WithIdentity({std::string(texts::name), std::string(texts::description), std::string(texts::matchName),
                    utils::toAEVersion(buildinfo::PluginVersion::release())})
{}

} // namespace solidwatch
