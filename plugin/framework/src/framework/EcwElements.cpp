// Element builders and the kind-independent reads of an element.
#include "framework/EcwElements.h"

#include "log/ExceptionText.h"

#include <cmath>
#include <typeinfo>

namespace framework {
namespace {

// Makes the element, runs the block on it, then appends it.
template <class T, class... Args>
T& append(EcwContainer& container, const std::function<void(T&)>& block, Args&&... args)
{
    // The element is constructed from the forwarded arguments: the parameter id, and for an
    // arbitrary element also its handler. The shared pointer that owns it is what the container
    // stores, so the reference answered below stays valid after the move.
    auto element = std::make_shared<T>(std::forward<Args>(args)...);
    // An empty block is allowed; the element is then appended as constructed.
    if (block) {
        block(*element);
    }
    // The reference is taken before the move, since after it `element` is an empty shared pointer.
    T& result = *element;
    // The block runs before the element is appended, so a block that throws leaves the container
    // without the element.
    container.children.push_back(std::move(element));
    return result;
}

// The unset valid bounds and default come from the slider range, never from the valid range.
void completeSliderDefaults(EcwSliderSetupProps& props)
{
    // NaN marks a value the block left unset. For example, a slider range of 0 to 100 with nothing
    // else set gets valid bounds 0 to 100 and a default of 50.
    if (std::isnan(props.validMin)) {
        props.validMin = props.sliderMin;
    }
    if (std::isnan(props.validMax)) {
        props.validMax = props.sliderMax;
    }
    if (std::isnan(props.defaultValue)) {
        props.defaultValue = (props.sliderMin + props.sliderMax) * 0.5;
    }
}

} // namespace

const EcwSetupProps* setupPropsOf(const EcwElement& element)
{
    // The choice is made per kind at compile time: kinds with a `setupProps` member answer its
    // address, the others answer null.
    return visitElement(element, []<class T>(const T& e) -> const EcwSetupProps* {
        if constexpr (requires { e.setupProps; }) {
            return &e.setupProps;
        } else {
            return nullptr;
        }
    });
}

std::string describe(const EcwElement& element)
{
    // The element is polymorphic, so typeid here names its dynamic kind and not EcwElement.
    return logging::typeName(typeid(element));
}

EcwButton& button(EcwContainer& container, params::ParamId id, const std::function<void(EcwButton&)>& block)
{
    return append(container, block, std::move(id));
}

EcwCheckbox& checkbox(EcwContainer& container, params::ParamId id, const std::function<void(EcwCheckbox&)>& block)
{
    return append(container, block, std::move(id));
}

EcwColorPicker& colorPicker(EcwContainer& container, params::ParamId id,
                            const std::function<void(EcwColorPicker&)>& block)
{
    return append(container, block, std::move(id));
}

EcwAngle& angle(EcwContainer& container, params::ParamId id, const std::function<void(EcwAngle&)>& block)
{
    return append(container, block, std::move(id));
}

EcwSlider& slider(EcwContainer& container, params::ParamId id, const std::function<void(EcwSlider&)>& block)
{
    // The defaults are completed after the caller's block, even when the block is empty. Only what
    // the block left unset is then filled, from the slider range the block may itself have set.
    return append<EcwSlider>(
        container,
        [&block](EcwSlider& element) {
            if (block) {
                block(element);
            }
            completeSliderDefaults(element.setupProps);
        },
        std::move(id));
}

EcwPopup& popup(EcwContainer& container, params::ParamId id, const std::function<void(EcwPopup&)>& block)
{
    return append(container, block, std::move(id));
}

EcwTopic& topic(EcwContainer& container, params::ParamId id, const std::function<void(EcwTopic&)>& block)
{
    return append(container, block, std::move(id));
}

EcwLayer& layer(EcwContainer& container, params::ParamId id, const std::function<void(EcwLayer&)>& block)
{
    return append(container, block, std::move(id));
}

EcwArbitrary& arbitrary(EcwContainer& container, params::ParamId id,
                        std::shared_ptr<ae::arbitrary::ArbitraryParamHandlerBase> handler,
                        const std::function<void(EcwArbitrary&)>& block)
{
    // The handler follows the id into the element's constructor.
    return append(container, block, std::move(id), std::move(handler));
}

} // namespace framework
