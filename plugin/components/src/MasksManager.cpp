// The 2-D mask controls and the channel popup's options.
#include "components/MasksManager.h"

#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"
#include "utils/Exceptions.h"

namespace components {

namespace {

namespace Texts = uiStrings::UIStrings::SolidWatch::Masks;

framework::PopupOption optionOf(MasksManager::Channel channel, std::string_view text)
{
    return framework::PopupOption::fromObject(channel, std::string(text));
}

} // namespace

// The default option id is ALPHA's ordinal cast to int32. The options are listed in display order,
// from RED through SATURATION.
MasksManager::MasksManager() : defaultOption_{static_cast<std::int32_t>(Channel::ALPHA)}
{
    framework::PopupGroup group;
    group.options = {
        optionOf(Channel::RED, Texts::Channel::red),
        optionOf(Channel::GREEN, Texts::Channel::green),
        optionOf(Channel::BLUE, Texts::Channel::blue),
        // Built on the kept default id, which is ALPHA's ordinal as well.
        framework::PopupOption{defaultOption_, framework::PopupObject(Channel::ALPHA),
                               std::string(Texts::Channel::alpha)},
        optionOf(Channel::LUMINANCE, Texts::Channel::luminance),
        optionOf(Channel::HUE, Texts::Channel::hue),
        optionOf(Channel::LIGHTNESS, Texts::Channel::lightness),
        optionOf(Channel::SATURATION, Texts::Channel::saturation),
    };
    channelLayout_.groups.push_back(std::move(group));
}

// Built once on the first call by a function-local static and shared afterwards. layout copies
// channelLayout_ into the popup props each time it runs.
const MasksManager& MasksManager::get()
{
    static const MasksManager instance;
    return instance;
}

void MasksManager::layout(framework::EcwTopic& topic) const
{
    const auto& ids = params::SolidWatchParams::Masks::get();
    topic.setup([](framework::EcwTopicSetupProps& props) { props.name = std::string(Texts::group); });
    // The layer parameter starts with no layer (LayerDefault::NONE), so no mask source is set
    // until one is chosen.
    framework::layer(topic, ids.layer, [](framework::EcwLayer& layer) {
        layer.setup([](framework::EcwLayerSetupProps& props) {
            props.name = std::string(Texts::layer);
            props.layerDefault = framework::LayerDefault::NONE;
        });
    });
    // Capturing this relies on the manager outliving the setup callbacks, which the static
    // instance from get() does.
    framework::popup(topic, ids.channel, [this](framework::EcwPopup& popup) {
        popup.setup([this](framework::EcwPopupSetupProps& props) {
            props.name = std::string(Texts::Channel::name);
            // The channel choice is not time-varying: one value holds for the whole layer.
            props.timeVarying = false;
            props.layout = channelLayout_;
            props.defaultOption = defaultOption_;
        });
    });
}

// Each enumerator maps to its own upper-case name. A value outside the enum, such as one cast from
// an unknown integer, falls out of the switch and throws.
std::string toString(MasksManager::Channel channel)
{
    switch (channel) {
    case MasksManager::Channel::RED:
        return "RED";
    case MasksManager::Channel::GREEN:
        return "GREEN";
    case MasksManager::Channel::BLUE:
        return "BLUE";
    case MasksManager::Channel::ALPHA:
        return "ALPHA";
    case MasksManager::Channel::LUMINANCE:
        return "LUMINANCE";
    case MasksManager::Channel::HUE:
        return "HUE";
    case MasksManager::Channel::LIGHTNESS:
        return "LIGHTNESS";
    case MasksManager::Channel::SATURATION:
        return "SATURATION";
    }
    throw utils::IllegalStateException("Invalid enum.");
}

} // namespace components
