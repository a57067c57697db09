#include "solidwatch/components/tools/ResetDetector.h"

#include "buildinfo/BuildInfo.h"
#include "components/ResultsManager.h"
#include "components/exports/Exports.h"
#include "framework/AegpGlobals.h"
#include "framework/utils/MacUtils.h"
#include "uiStrings/UIStrings.h"

#include <limits>

namespace solidwatch::components {
namespace {

namespace feedbackTexts = uiStrings::UIStrings::SolidWatch::Feedback;

constexpr ae::LayerFrame firstFrame{utils::Frame{std::numeric_limits<std::int32_t>::min()}};
constexpr ae::LayerFrame lastFrame{utils::Frame{std::numeric_limits<std::int32_t>::max()}};

} // namespace

void ResetDetector::layout(framework::EcwSlider& slider)
{
    slider.setup([](framework::EcwSliderSetupProps& props) {
        props.visibility = framework::EcwVisibility::INVISIBLE;
        props.timeVarying = false;
        props.sliderMin = 0;
        props.sliderMax = 42;
        props.defaultValue = 0;
        props.onChange = &ResetDetector::onReset;
    });
}

void ResetDetector::onReset(framework::effect::PFEffect& effect)
{
    ::components::ResultsManager::get().remove(effect, firstFrame, lastFrame);
    ::components::exports::ExportResults::remove(::utils::attention, effect, firstFrame, lastFrame);
}

void Feedback::layout(framework::EcwButton& button)
{
    button.setup([](framework::EcwButtonSetupProps& props) {
        props.label = feedbackTexts::label;
        props.onChange = &Feedback::onClick;
    });
}

void Feedback::onClick(framework::effect::PFEffect&)
{
    const framework::AEVersion host = framework::aeVersion();
    const buildinfo::PluginVersion& plugin = buildinfo::PluginVersion::release();
    ::utils::Browser::open(feedbackTexts::url(feedbackTexts::runningOsFamily(), host.major, host.minor, host.patch,
                                              plugin.major, plugin.minor, plugin.patch));
}

} // namespace solidwatch::components
