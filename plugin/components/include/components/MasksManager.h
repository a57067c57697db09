// The 2-D mask group of the rigid tracker effect's controls: a layer choice and the channel of that
// layer that masks the tracked frames. One process-wide object holds the channel popup's options.
#pragma once

#include "framework/EcwElements.h"
#include "framework/Popup.h"

#include <string>

namespace components {

class MasksManager {
public:
    // The channel of the mask layer that counts; the ordinals are the popup's option ids.
    enum class Channel {
        RED = 0,
        GREEN = 1,
        BLUE = 2,
        ALPHA = 3,
        LUMINANCE = 4,
        HUE = 5,
        LIGHTNESS = 6,
        SATURATION = 7
    };

    // Made on first use, never changed afterwards.
    static const MasksManager& get();

    // Names the group topic "2D Mask" and adds the "Layer" choice (none by default) and the "Channel"
    // popup (not animatable, Alpha by default).
    void layout(framework::EcwTopic& topic) const;

    // One group of the eight channels, Red to Saturation.
    const framework::PopupLayout& channelLayout() const { return channelLayout_; }
    framework::PopupOptionID defaultOption() const { return defaultOption_; }

private:
    MasksManager();

    framework::PopupOptionID defaultOption_;
    framework::PopupLayout channelLayout_;
};

// "RED", "GREEN", ...: the text of a channel in an option's text form.
std::string toString(MasksManager::Channel channel);

} // namespace components
