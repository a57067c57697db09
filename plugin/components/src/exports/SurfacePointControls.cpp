// The "Surface Point" controls: the export's settings, the pair of buttons that starts and cancels
// point picking, and the 100 hidden slots that linked nulls read.
#include "components/exports/ExportSurfacePoint.h"

#include "SurfacePointSlots.h"

#include "components/EventContext.h"
#include "components/PositionSlider.h"
#include "components/exports/SelectPointContext.h"

#include "params/EffectParameters.h"
#include "uiStrings/UIStrings.h"

namespace components::exports {
namespace {

namespace texts = uiStrings::UIStrings::SolidWatch::Export::SurfacePoint;
using Ids = params::ExportParameters::SurfacePoint;
using ButtonIds = params::ExportParameters::SurfacePoint::ExportButton;

// True while the effect's event context equals the pick context, which startSelection sets and
// finishSelection resets. The two buttons' ui callbacks use it so that exactly one of them shows
// at a time.
bool picking(framework::effect::PFEffect& effect)
{
    return eventContext(effect) == SELECT_POINT_CONTEXT;
}

// Never shown, disabled, keyed: what a slot's parameter is declared with.
void hidden(framework::EcwSetupProps& props, std::string_view name)
{
    props.name = name;
    props.visibility = framework::EcwVisibility::INVISIBLE;
    props.disabled = true;
}

} // namespace

// Builds the topic in a fixed order: name, link checkbox, mode popup, orientation popup, the two
// pick buttons, then maxLinkedPoints hidden slots. The returned lambda captures this, so this
// ExportSurfacePoint must outlive every use of the layout.
std::function<void(framework::EcwTopic&)> ExportSurfacePoint::layout() const
{
    return [this](framework::EcwTopic& topic) {
        topic.setup([](framework::EcwTopicSetupProps& props) { props.name = texts::name; });
        framework::checkbox(topic, Ids::get().linked, [](framework::EcwCheckbox& link) {
            link.setup([](framework::EcwCheckboxSetupProps& props) {
                props.name = texts::link;
                // Linking is on by default; onSurfacePointSelected reads this checkbox to choose
                // between a linked and a copied export layer.
                props.defaultValue = true;
                props.timeVarying = false;
            });
        });
        framework::popup(topic, Ids::get().mode, [this](framework::EcwPopup& mode) {
            mode.setup([this](framework::EcwPopupSetupProps& props) {
                props.name = texts::Mode::name;
                props.layout = modePopupLayout;
                props.timeVarying = false;
            });
        });
        framework::popup(topic, Ids::get().orientation, [this](framework::EcwPopup& orientation) {
            orientation.setup([this](framework::EcwPopupSetupProps& props) {
                props.name = texts::Orientation::name;
                props.layout = orientationPopupLayout;
                props.timeVarying = false;
            });
            orientation.ui([this](framework::EcwUIProps& props, framework::effect::PFEffect& effect) {
                // Orientation is hidden whenever the mode popup holds anything other than MODE_3D;
                // getDimensionMode throws if the popup's option is not a DimensionMode.
                props.hidden = getDimensionMode(effect) != DimensionMode::MODE_3D;
            });
        });
        framework::button(topic, ButtonIds::get().exportDefault, [this](framework::EcwButton& button) {
            button.setup([this](framework::EcwButtonSetupProps& props) {
                props.label = texts::exportNull;
                // Pressing Export Null enters pick mode. startSelection also clears the stored
                // mouse position and forces a rerender.
                props.onChange = [this](framework::effect::PFEffect& effect) { startSelection(effect); };
            });
            button.ui([](framework::EcwButtonUIProps& props, framework::effect::PFEffect& effect) {
                props.hidden = picking(effect);
            });
        });
        framework::button(topic, ButtonIds::get().exportSelection, [this](framework::EcwButton& button) {
            button.setup([this](framework::EcwButtonSetupProps& props) {
                props.label = texts::choosePoint;
                // Choose Point only leaves pick mode: finishSelection resets the event context and
                // swaps the buttons back. It records no point itself.
                props.onChange = [this](framework::effect::PFEffect& effect) { finishSelection(effect); };
            });
            button.ui([](framework::EcwButtonUIProps& props, framework::effect::PFEffect& effect) {
                props.hidden = !picking(effect);
            });
        });
        // Every slot is declared with its six 3-D parameters whatever the mode popup holds, so the
        // parameter count never depends on the chosen mode.
        for (std::int32_t n = 0; n < maxLinkedPoints; ++n) {
            surfacePointLayout(topic, n);
        }
    };
}

void ExportSurfacePoint::surfacePointLayout(framework::EcwContainer& container, std::int32_t n) const
{
    // The loops below index the ids in slotChildren3D order: three rotations at 0..2, then three
    // positions at 3..5.
    const std::vector<params::ParamId> ids = slotIds(n, DimensionMode::MODE_3D);
    for (std::size_t i = 0; i < 3; ++i) {
        // Rotations are declared as angle parameters, each named after its slotChildren3D entry.
        framework::angle(container, ids[i], [name = slotChildren3D[i]](framework::EcwAngle& angle) {
            angle.setup([name](framework::EcwAngleSetupProps& props) { hidden(props, name); });
        });
    }
    for (std::size_t i = 3; i < 6; ++i) {
        // Positions at indices 3 to 5 go through positionSlider rather than a plain slider.
        positionSlider(container, ids[i], [name = slotChildren3D[i]](framework::EcwSlider& slider) {
            slider.setup([name](framework::EcwSliderSetupProps& props) { hidden(props, name); });
        });
    }
}

} // namespace components::exports
