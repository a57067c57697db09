/*
 * Sets up the feedback button with its label and click handler; a click opens the feedback address
 * in the browser, filled in with the OS family and the host's and plug-in's major, minor and patch
 * numbers.
 */
#include "solidwatch/components/tools/Feedback.h"

#include "buildinfo/BuildInfo.h"
#include "framework/AegpGlobals.h"
#include "framework/utils/MacUtils.h"
#include "uiStrings/UIStrings.h"

namespace solidwatch::components {
namespace {

namespace feedbackTexts = uiStrings::UIStrings::SolidWatch::Feedback;

} // namespace

void Feedback::layout(framework::EcwButton& button)
{
    button.setup([](framework::EcwButtonSetupProps& props) {
        props.label = feedbackTexts::label;
        props.onChange = &Feedback::onClick;
    });
}

void Feedback::onClick(framework::effect::PFEffect&)
{
    // The clicked effect goes unused: the versions come from the running host and the release
    // build info.
    const framework::AEVersion host = framework::aeVersion();
    const buildinfo::PluginVersion& plugin = buildinfo::PluginVersion::release();
    ::utils::Browser::open(feedbackTexts::url(feedbackTexts::runningOsFamily(), host.major, host.minor, host.patch,
                                              plugin.major, plugin.minor, plugin.patch));
}

} // namespace solidwatch::components
