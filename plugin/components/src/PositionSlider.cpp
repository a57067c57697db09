// Positions are unbounded: the framework narrows the widest doubles to the host's infinities.
#include "components/PositionSlider.h"

#include <limits>

namespace components {

framework::EcwSlider& positionSlider(framework::EcwContainer& container, params::ParamId id,
                                     const std::function<void(framework::EcwSlider&)>& block)
{
    return framework::slider(container, std::move(id), [&block](framework::EcwSlider& slider) {
        slider.setup([](framework::EcwSliderSetupProps& props) {
            props.sliderMin = -100000.0;
            props.sliderMax = 100000.0;
            props.validMin = std::numeric_limits<double>::lowest();
            props.validMax = std::numeric_limits<double>::max();
        });
        if (block) {
            block(slider);
        }
    });
}

} // namespace components
