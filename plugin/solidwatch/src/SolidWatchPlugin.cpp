// The rigid tracker effect object: identity, about text and failure translation.
#include "solidwatch/SolidWatchPlugin.h"

#include "solidwatch/draw/RenderTimeOverlay.h"
#include "solidwatch/events/EventRouting.h"

#include "buildinfo/BuildInfo.h"
#include "corvane/wn/Errors.h"
#include "framework/utils/AEVersion.h"
#include "uiStrings/UIStrings.h"
#include "utils/Exceptions.h"

#include <typeinfo>

namespace solidwatch {

namespace texts = uiStrings::UIStrings::SolidWatch::Plugin;

// The name, description and match name come from the plugin's UI strings; the host-side version is
// derived from the release version.
SolidWatchPlugin::SolidWatchPlugin()
    : WithIdentity({std::string(texts::name), std::string(texts::description), std::string(texts::matchName),
                    utils::toAEVersion(buildinfo::PluginVersion::release())})
{}

std::string SolidWatchPlugin::about() const
{
    const buildinfo::PluginVersion& version = buildinfo::PluginVersion::release();
    // The about text carries the release's major, minor and patch numbers and the build time.
    return texts::about(version.major, version.minor, version.patch, buildinfo::buildTime());
}

void SolidWatchPlugin::event(framework::effect::PFEffect& effect, PF_EventExtra& extra)
{
    // Every composition-window event goes through the routing stages; nothing is kept here between
    // events.
    events::routeEvent(effect, extra);
}

PF_EffectWorld* SolidWatchPlugin::drawOverlay(const utils::Lifetime& scratch, framework::effect::PFEffect& effect)
{
    // `scratch` is handed on unchanged.
    return draw::drawOverlayImpl(scratch, effect);
}

std::exception_ptr SolidWatchPlugin::processException(std::exception_ptr failure)
{
    // A null failure passes through as it is.
    if (!failure) {
        return failure;
    }
    try {
        // The failure is rethrown only to inspect its type. Only an AbsentGeoException whose
        // dynamic type is exactly that class becomes a utils::Exception with the user-facing
        // absent-geometry text; the catch-all swallows the rethrow of any other kind so nothing
        // escapes.
        std::rethrow_exception(failure);
    } catch (const corvane::wn::AbsentGeoException& absent) {
        // Only the exact kind: a subclass keeps its own message.
        if (typeid(absent) == typeid(corvane::wn::AbsentGeoException)) {
            return std::make_exception_ptr(
                utils::Exception(std::string(uiStrings::UIStrings::Exceptions::absentGeo)));
        }
    } catch (...) {
    }
    // Every failure not replaced above is returned unchanged.
    return failure;
}

} // namespace solidwatch
