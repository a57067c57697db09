/*
 * Sets up a hidden slider that is not time-varying; whenever its value changes, the stored results
 * and the export results are removed over the whole layer-frame range.
 */
#include "solidwatch/components/tools/ResetDetector.h"

#include "components/ResultsManager.h"
#include "components/exports/Exports.h"

#include <limits>

namespace solidwatch::components {
namespace {

// The bounds are the ends of the int32 range, so the removal covers any frame a layer frame can
// hold.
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

} // namespace solidwatch::components
