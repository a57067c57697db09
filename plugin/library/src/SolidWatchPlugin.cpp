// The rigid-tracker effect object's identity.
#include "SolidWatchPlugin.h"

#include "buildinfo/BuildInfo.h"
#include "uiStrings/UIStrings.h"
#include "utils/AEVersion.h"

namespace solidwatch {

namespace texts = uiStrings::UIStrings::SolidWatch::Plugin;

SolidWatchPlugin::SolidWatchPlugin()
    : name_(texts::name), description_(texts::description),
      version_(utils::toAEVersion(buildinfo::PluginVersion::release())), matchName_(texts::matchName)
{}

} // namespace solidwatch
