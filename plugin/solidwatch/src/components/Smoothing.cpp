/*
 * Declares the Smoothing topic, collapsed at first, with four sliders, one per smoothing
 * coefficient of the rigid tracker: depth, XY translations, rotations and focal length. Each
 * slider's change runs an edit through the process-wide provider, which restores the tracker,
 * calls the matching setter with the slider's current value and writes the state back. The sliders
 * hold one value for the whole layer, from 0 to 1 in hundredths, starting at 0.
 */
#include "solidwatch/components/Smoothing.h"

#include "solidwatch/state/SolidWatchProvider.h"

#include "corvane/wn/SolidWatch.h"
#include "framework/effect/PFEffect.h"
#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"

#include <string_view>

namespace solidwatch::components {
namespace {

namespace texts = uiStrings::UIStrings::SolidWatch::Smoothing;
using Ids = params::SolidWatchParams::Smoothing;
using Setter = void (corvane::wn::MutableSolidWatch::*)(float);

// Binds a slider's parameter id and label to the tracker setter its change calls; `id` is a
// reference, so it must point at ids that outlive every copy, as those of Ids::get() do.
struct Coefficient {
    const params::ParamId& id;
    std::string_view name;
    Setter set;
};

// The slider's value, as the tracker takes it (a 32-bit float), into its coefficient of the saved
// tracker. The edit hands a tracker of any kind; the smoothing setters are the rigid tracker's.
void setCoefficient(framework::effect::PFEffect& effect, const params::ParamId& id, Setter set)
{
    state::SolidWatchProvider::get()->mutateTracker(effect, [&](corvane::wn::MutableTracker& tracker) {
        // The reference cast throws std::bad_cast for a tracker of another kind instead of
        // yielding null.
        auto& solidWatch = dynamic_cast<corvane::wn::MutableSolidWatch&>(tracker);
        (solidWatch.*set)(static_cast<float>(effect.paramArray().get(id).toSlider()->value()));
    });
}

} // namespace

void Smoothing::layout(framework::EcwTopic& topic)
{
    topic.setup([](framework::EcwTopicSetupProps& props) {
        props.name = texts::name;
        props.startCollapsed = true;
    });
    const Ids& ids = Ids::get();
    // Each handler captures its Coefficient by value, so the array may end with this call; only
    // the id reference inside must stay valid.
    const Coefficient coefficients[] = {
        {ids.depth, texts::depth, &corvane::wn::MutableSolidWatch::setSmoothingDepth},
        {ids.xyTranslations, texts::xyTranslations, &corvane::wn::MutableSolidWatch::setSmoothingXYTranslations},
        {ids.rotations, texts::rotations, &corvane::wn::MutableSolidWatch::setSmoothingRotations},
        {ids.focalLength, texts::focalLength, &corvane::wn::MutableSolidWatch::setSmoothingFocalLength},
    };
    for (const Coefficient& coefficient : coefficients) {
        framework::slider(topic, coefficient.id, [coefficient](framework::EcwSlider& slider) {
            slider.setup([coefficient](framework::EcwSliderSetupProps& props) {
                props.name = coefficient.name;
                props.sliderMin = 0.0;
                props.sliderMax = 1.0;
                props.defaultValue = 0.0;
                props.precision = framework::Precision::HUNDREDTHS;
                props.timeVarying = false;
                props.onChange = [coefficient](framework::effect::PFEffect& effect) {
                    setCoefficient(effect, coefficient.id, coefficient.set);
                };
            });
        });
    }
}

} // namespace solidwatch::components
