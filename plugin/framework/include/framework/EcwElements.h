// The Effect Controls of an effect as a tree of plain declarations. Each element carries its
// parameter id, setup properties that fix how its host parameter is declared, and an optional UI
// updater run at every Update Params UI. Elements have no behaviour of their own: declaration, index
// storage, UI update and change routing dispatch on the concrete kind through visitElement.
#pragma once

#include "framework/Popup.h"

#include "ae/arbitrary/Arbitrary.h"
#include "params/ParamId.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace framework {

namespace effect {
class PFEffect;
}

class EcwRoot;
class EcwTopic;
class EcwButton;
class EcwCheckbox;
class EcwColorPicker;
class EcwAngle;
class EcwSlider;
class EcwPopup;
class EcwArbitrary;
class EcwLayer;
class EcwAELayerParam;
class EcwAEAnchorParam;
class EcwAEEventsReceiver;

// Every kind of element, one alternative each: the one list a new kind is added to. An overload set
// given to visitElement that misses a kind does not compile.
using EcwElementKind =
    std::variant<const EcwRoot*, const EcwTopic*, const EcwButton*, const EcwCheckbox*, const EcwColorPicker*,
                 const EcwAngle*, const EcwSlider*, const EcwPopup*, const EcwArbitrary*, const EcwLayer*,
                 const EcwAELayerParam*, const EcwAEAnchorParam*, const EcwAEEventsReceiver*>;

enum class EcwVisibility {
    VISIBLE = 0,
    NO_ECW = 1, // a parameter without an Effect Controls row
    INVISIBLE = 2,
};

// A float slider's display precision; the ordinal is the host's number of decimals.
enum class Precision { INTEGER = 0, TENTHS = 1, HUNDREDTHS = 2, THOUSANDTH = 3, TEN_THOUSANDTHS = 4 };

enum class LayerDefault {
    NONE = 0, // no layer chosen
    SELF = 1, // the effect's own layer
};

// Run when the host reports a change of the parameter (a click, for a button). Empty: none.
using OnChange = std::function<void(effect::PFEffect&)>;

struct EcwSetupProps {
    EcwVisibility visibility = EcwVisibility::VISIBLE;
    std::string name; // the host parameter name, the row label
    OnChange onChange;
    bool timeVarying = true; // false: not animatable
    bool disabled = false; // the parameter starts disabled
    bool valueUpdatable = false; // supervised, drawn as a standard control; UI updates may write its value
    bool noUIUpdate = false; // left out of Update Params UI
    bool startCollapsed = false; // topics only
};

struct EcwTopicSetupProps : EcwSetupProps {};

struct EcwButtonSetupProps : EcwSetupProps {
    std::string label; // text on the button
};

struct EcwCheckboxSetupProps : EcwSetupProps {
    std::string label; // text beside the box
    bool defaultValue = false;
};

// Components from 0 to 1; opaque white by default.
struct EcwColorPickerSetupProps : EcwSetupProps {
    double red = 1.0;
    double green = 1.0;
    double blue = 1.0;
    double alpha = 1.0;
};

struct EcwAngleSetupProps : EcwSetupProps {
    double defaultValue = 0.0; // degrees
};

// NaN marks an unset valid bound or default; the slider builder fills them from the slider range.
struct EcwSliderSetupProps : EcwSetupProps {
    double sliderMin = 0.0;
    double sliderMax = 100.0;
    double validMin = std::numeric_limits<double>::quiet_NaN();
    double validMax = std::numeric_limits<double>::quiet_NaN();
    double defaultValue = std::numeric_limits<double>::quiet_NaN();
    Precision precision = Precision::HUNDREDTHS;
    bool percent = false; // show the value as a percentage
    bool wantPhase = false; // the host's want-phase slider flag
};

struct EcwPopupSetupProps : EcwSetupProps {
    std::optional<PopupLayout> layout; // required
    std::optional<PopupOptionID> defaultOption; // none: the first option of the first group
};

struct EcwLayerSetupProps : EcwSetupProps {
    LayerDefault layerDefault = LayerDefault::NONE;
};

// A fresh, empty record per element at every Update Params UI; an absent field leaves the host's
// current setting as it is.
struct EcwUIProps {
    std::optional<std::string> name;
    std::optional<bool> disabled;
    std::optional<bool> hidden; // hides or shows the parameter's stream
};

struct EcwButtonUIProps : EcwUIProps {
    std::optional<std::string> label;
};

struct EcwSliderUIProps : EcwUIProps {
    std::optional<double> value;
};

struct EcwAngleUIProps : EcwUIProps {
    std::optional<double> value; // degrees
};

struct EcwPopupUIProps : EcwUIProps {
    // The option to select and the layout its position is looked up in.
    struct ValueUpdate {
        PopupLayout layout;
        PopupOptionID optionID;

        friend bool operator==(const ValueUpdate&, const ValueUpdate&) = default;
        std::string toString() const
        {
            return utils::RecordText("ValueUpdate").field("layout", layout).field("optionID", optionID).str();
        }
    };

    std::optional<ValueUpdate> value;
    std::optional<PopupLayout> layout; // new options
};

class EcwElement {
public:
    virtual ~EcwElement() = default;
    EcwElement(const EcwElement&) = delete;
    EcwElement& operator=(const EcwElement&) = delete;

    const params::ParamId paramId;

    // The element as its concrete kind.
    virtual EcwElementKind kind() const = 0;

protected:
    explicit EcwElement(params::ParamId id) : paramId(std::move(id)) {}
};

class EcwContainer : public EcwElement {
public:
    std::vector<std::shared_ptr<EcwElement>> children;

protected:
    explicit EcwContainer(params::ParamId id) : EcwElement(std::move(id)) {}
};

// Setup properties created with their defaults, and an optional UI updater.
template <class Setup, class UI>
class EcwConfigurable {
public:
    using SetupProps = Setup;
    using UIProps = UI;
    // Fills the UI properties at Update Params UI. Empty: none.
    using UIUpdater = std::function<void(UI&, effect::PFEffect&)>;

    Setup setupProps;
    UIUpdater uiUpdater;

    // Applies `block` to the setup properties.
    template <class F>
    void setup(F&& block)
    {
        block(setupProps);
    }
    void ui(UIUpdater updater) { uiUpdater = std::move(updater); }
};

// The root: the input layer, the anchor, the effect's layout, the events receiver.
class EcwRoot final : public EcwContainer {
public:
    EcwElementKind kind() const override { return this; }
    EcwRoot() : EcwContainer(params::ParamId::Companion::ecwRoot()) {}
};

// A host group: start, children, end.
class EcwTopic final : public EcwContainer, public EcwConfigurable<EcwTopicSetupProps, EcwUIProps> {
public:
    EcwElementKind kind() const override { return this; }
    explicit EcwTopic(params::ParamId id) : EcwContainer(std::move(id)) {}
};

class EcwButton final : public EcwElement, public EcwConfigurable<EcwButtonSetupProps, EcwButtonUIProps> {
public:
    EcwElementKind kind() const override { return this; }
    explicit EcwButton(params::ParamId id) : EcwElement(std::move(id)) {}
};

class EcwCheckbox final : public EcwElement, public EcwConfigurable<EcwCheckboxSetupProps, EcwUIProps> {
public:
    EcwElementKind kind() const override { return this; }
    explicit EcwCheckbox(params::ParamId id) : EcwElement(std::move(id)) {}
};

class EcwColorPicker final : public EcwElement, public EcwConfigurable<EcwColorPickerSetupProps, EcwUIProps> {
public:
    EcwElementKind kind() const override { return this; }
    explicit EcwColorPicker(params::ParamId id) : EcwElement(std::move(id)) {}
};

class EcwAngle final : public EcwElement, public EcwConfigurable<EcwAngleSetupProps, EcwAngleUIProps> {
public:
    EcwElementKind kind() const override { return this; }
    explicit EcwAngle(params::ParamId id) : EcwElement(std::move(id)) {}
};

class EcwSlider final : public EcwElement, public EcwConfigurable<EcwSliderSetupProps, EcwSliderUIProps> {
public:
    EcwElementKind kind() const override { return this; }
    explicit EcwSlider(params::ParamId id) : EcwElement(std::move(id)) {}
};

class EcwPopup final : public EcwElement, public EcwConfigurable<EcwPopupSetupProps, EcwPopupUIProps> {
public:
    EcwElementKind kind() const override { return this; }
    explicit EcwPopup(params::ParamId id) : EcwElement(std::move(id)) {}
};

class EcwArbitrary final : public EcwElement, public EcwConfigurable<EcwSetupProps, EcwUIProps> {
public:
    EcwElementKind kind() const override { return this; }
    EcwArbitrary(params::ParamId id, std::shared_ptr<ae::arbitrary::ArbitraryParamHandlerBase> handler)
        : EcwElement(std::move(id)), handler(std::move(handler))
    {}

    const std::shared_ptr<ae::arbitrary::ArbitraryParamHandlerBase> handler;
};

class EcwLayer final : public EcwElement {
public:
    EcwElementKind kind() const override { return this; }
    explicit EcwLayer(params::ParamId id) : EcwElement(std::move(id)) {}

    EcwLayerSetupProps setupProps;

    template <class F>
    void setup(F&& block)
    {
        block(setupProps);
    }
};

// The host's input layer, parameter 0 of every effect.
class EcwAELayerParam final : public EcwElement {
public:
    EcwElementKind kind() const override { return this; }
    EcwAELayerParam() : EcwElement(params::ParamId::Companion::ecwAeLayer()) {}
};

// The hidden anchor parameter, through whose stream an effect command finds its effect.
class EcwAEAnchorParam final : public EcwElement {
public:
    EcwElementKind kind() const override { return this; }
    EcwAEAnchorParam() : EcwElement(params::ParamId::Companion::ecwAeAnchor()) {}
};

// The hidden parameter that receives custom-UI events.
class EcwAEEventsReceiver final : public EcwElement {
public:
    EcwElementKind kind() const override { return this; }
    EcwAEEventsReceiver() : EcwElement(params::ParamId::Companion::ecwAeEventsReceiver()) {}
};

// Kinds with a UI updater: their host parameter takes part in Update Params UI.
template <class T>
concept EcwUIUpdatable = requires(const T& element)
{
    element.uiUpdater;
};

// Kinds whose host parameter holds a value the user changes: the UI-updatable kinds but topics.
template <class T>
concept EcwValueParameter = EcwUIUpdatable<T> && !std::is_base_of_v<EcwContainer, T>;

namespace detail {
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
} // namespace detail

// Calls the one of `handlers` that takes the element's concrete kind (as a const reference) and returns
// its result.
template <class... F>
decltype(auto) visitElement(const EcwElement& element, F&&... handlers)
{
    detail::Overloaded<std::decay_t<F>...> overloads{std::forward<F>(handlers)...};
    return std::visit([&overloads](const auto* kind) -> decltype(auto) { return overloads(*kind); }, element.kind());
}

// The setup properties every kind but the root and the fixed parameters has; null for those.
const EcwSetupProps* setupPropsOf(const EcwElement& element);
// A readable name of the element's class, e.g. "framework::EcwSlider".
std::string describe(const EcwElement& element);

// Builders: each makes the element with default setup properties, runs `block` on it and only then
// appends it to the container's children, so elements appear in the order their builders return.
EcwButton& button(EcwContainer& container, params::ParamId id, const std::function<void(EcwButton&)>& block = {});
EcwCheckbox& checkbox(EcwContainer& container, params::ParamId id, const std::function<void(EcwCheckbox&)>& block = {});
EcwColorPicker& colorPicker(EcwContainer& container, params::ParamId id,
                            const std::function<void(EcwColorPicker&)>& block = {});
EcwAngle& angle(EcwContainer& container, params::ParamId id, const std::function<void(EcwAngle&)>& block = {});
// After the block: an unset valid minimum becomes sliderMin, an unset valid maximum sliderMax, an unset
// default the middle of the slider range.
EcwSlider& slider(EcwContainer& container, params::ParamId id, const std::function<void(EcwSlider&)>& block = {});
EcwPopup& popup(EcwContainer& container, params::ParamId id, const std::function<void(EcwPopup&)>& block = {});
// The block appends the group's children to the topic.
EcwTopic& topic(EcwContainer& container, params::ParamId id, const std::function<void(EcwTopic&)>& block = {});
EcwLayer& layer(EcwContainer& container, params::ParamId id, const std::function<void(EcwLayer&)>& block = {});
EcwArbitrary& arbitrary(EcwContainer& container, params::ParamId id,
                        std::shared_ptr<ae::arbitrary::ArbitraryParamHandlerBase> handler,
                        const std::function<void(EcwArbitrary&)>& block = {});

} // namespace framework
