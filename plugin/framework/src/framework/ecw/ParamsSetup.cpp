// The walk that declares an effect's host parameters, and the definition fillers of each kind.
#include "framework/ecw/ParamsSetup.h"

#include "framework/HostNumbers.h"

#include "ae/HostErrors.h"
#include "ae/NativeParam.h"
#include "ae/SuitesProvider.h"
#include "ae/Version.h"
#include "ae/aegp/HostCall.h"
#include "ae/arbitrary/Handlers.h"
#include "utils/Exceptions.h"
#include "utils/TextHash.h"

#include <cstring>

namespace framework {
namespace {

// The host keeps 32 bytes of name; the last two always stay zero.
constexpr std::size_t nameBytes = 30;
// Width of a button label in UTF-16 code units.
constexpr std::size_t literalWidth = 18;
// Every arbitrary-data parameter of the plug-in asks for this much room.
constexpr A_short arbitraryUiSize = 100;

// The anchor gets both hiding flags, the same pair that INVISIBLE visibility maps to.
constexpr std::int32_t anchorUIFlags = PF_PUI_INVISIBLE | PF_PUI_NO_ECW_UI;
// PF_PUI_CONTROL asks the host for custom UI events on this parameter even though it is hidden.
constexpr std::int32_t eventsReceiverUIFlags = PF_PUI_INVISIBLE | PF_PUI_CONTROL;

// Maps visibility to UI flags. VISIBLE adds nothing, NO_ECW drops only the effect-controls UI, and
// INVISIBLE adds both hiding flags.
std::int32_t visibilityUIFlags(EcwVisibility visibility)
{
    switch (visibility) {
    case EcwVisibility::VISIBLE:
        return 0;
    case EcwVisibility::NO_ECW:
        return PF_PUI_NO_ECW_UI;
    case EcwVisibility::INVISIBLE:
        return PF_PUI_INVISIBLE | PF_PUI_NO_ECW_UI;
    }
    // Only a value outside the three enumerators falls out of the switch to here.
    utils::invalidEnum();
}

// The raw index of a popup's default: the given option, else the first option of the first group.
std::int32_t popupDefaultRawIndex(const EcwPopup& element)
{
    const EcwPopupSetupProps& props = element.setupProps;
    const std::string which = element.paramId.toString();
    // A popup cannot be declared without a layout, since both the default and the host's option
    // string come from it.
    if (!props.layout) {
        throw utils::IllegalStateException("Popup " + which + " has no layout.");
    }
    PopupOptionID defaultId;
    // An explicitly given default option takes precedence over the fallback.
    if (props.defaultOption) {
        defaultId = *props.defaultOption;
    } else if (!props.layout->groups.empty() && !props.layout->groups.front().options.empty()) {
        defaultId = props.layout->groups.front().options.front().id;
    } else {
        // This fails when there are no groups or the first group is empty, even if later groups
        // hold options.
        throw utils::IllegalStateException("Popup " + which + " has no default option: its first group is empty.");
    }
    // The default option must exist in the layout. Otherwise this fails and names the missing
    // option.
    const std::optional<std::int32_t> index = rawIndexOf(*props.layout, defaultId);
    if (!index) {
        throw utils::IllegalStateException("Popup " + which + " has no option " + defaultId.toString() + ".");
    }
    return *index;
}

std::int32_t diskIdOf(const EcwElement& element)
{
    // The disk id depends only on the parameter id, not on the element's position in the tree.
    return element.paramId.hashCode();
}

} // namespace

std::int32_t declarationFlags(const EcwSetupProps& props)
{
    std::int32_t flags = 0;
    // A parameter that is not time-varying is declared as one that cannot be animated.
    if (!props.timeVarying) {
        flags |= PF_ParamFlag_CANNOT_TIME_VARY;
    }
    // SUPERVISE makes the host report changes to the plug-in. Either a change handler or updatable
    // values needs it. For example, with onChange set and timeVarying false, the result is
    // CANNOT_TIME_VARY | SUPERVISE.
    if (props.onChange || props.valueUpdatable) {
        flags |= PF_ParamFlag_SUPERVISE;
    }
    return flags;
}

std::int32_t declarationUIFlags(const EcwSetupProps& props)
{
    // Starts from the visibility bits and ORs in the rest. For example, INVISIBLE and disabled
    // give INVISIBLE | NO_ECW_UI | DISABLED.
    std::int32_t flags = visibilityUIFlags(props.visibility);
    if (props.valueUpdatable) {
        flags |= PF_PUI_STD_CONTROL_ONLY;
    }
    if (props.disabled) {
        flags |= PF_PUI_DISABLED;
    }
    return flags;
}

void addParam(const ae::InData& inData, std::string_view name, std::int32_t flags, std::int32_t diskId,
              const ParamFiller& filler)
{
    // The host's add_param callback comes from the interaction callbacks in InData. Without it, no
    // parameter can be declared.
    const auto add = inData.inter().add_param;
    if (!add) {
        throw utils::NullReferenceException("The host gave no add_param callback.");
    }
    PF_ParamDef def;
    // Zeroing the whole definition leaves every field the filler does not set at 0. It also keeps
    // the name NUL-terminated, because at most 30 of its bytes are written.
    std::memset(&def, 0, sizeof def);
    def.flags = flags;
    // Cut back to a whole character, so the host never gets a broken UTF-8 sequence.
    const std::string_view kept = ae::utf8Prefix(name, nameBytes);
    std::memcpy(def.name, kept.data(), kept.size());
    // The disk id stays attached to the parameter so saved projects can match values to it.
    def.uu.id = diskId;
    // The filler runs after the common fields, so its assignments take precedence; for example,
    // startTopic replaces flags.
    filler(def);
    // An index of -1 appends the parameter after those already declared, so declaration order is
    // the walk order.
    ae::checkPFErr(add(inData.effectRef(), -1, &def));
}

void addArbitraryParam(const ae::InData& inData, std::string_view name,
                       std::shared_ptr<ae::arbitrary::ArbitraryParamHandlerBase> handler, std::int32_t uiFlags,
                       std::int32_t flags, std::int32_t diskId)
{
    // The suites are obtained inside a temporary lifetime and released when this call ends.
    ae::aegp::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
        const PF_HandleSuite1& handles = suites.pfHandleSuite1();
        // The default value is a new host handle that wraps a fresh reference made by the handler.
        const PF_Handle dephault =
            ae::arbitrary::newValueHandleFrom(handles, [&handler] { return handler->newReference(); });
        // The handler reference travels to the host as refconPV.
        void* refcon = ae::arbitrary::handlerReference(handler);
        try {
            addParam(inData, name, flags, diskId, [&](PF_ParamDef& def) {
                def.param_type = PF_Param_ARBITRARY_DATA;
                def.u.arb_d.value = nullptr;
                def.u.arb_d.pad = 0;
                def.u.arb_d.dephault = dephault;
                def.u.arb_d.refconPV = refcon;
                def.ui_width = arbitraryUiSize;
                def.ui_height = arbitraryUiSize;
                def.ui_flags = uiFlags;
            });
        } catch (...) {
            // Refused: nobody else will ever give these back. The host's refusal is what is reported.
            try {
                // The value reference is read out of the handle, so it must be disposed before the
                // handle is freed. Errors from that disposal are swallowed so the host's refusal
                // is the exception rethrown.
                handler->disposeReference(ae::arbitrary::valueHandleReference(handles, dephault));
            } catch (...) {}
            handles.host_dispose_handle(dephault);
            // The handler reference is released last, after both the value and its handle.
            utils::disposeStableReference(refcon);
            throw;
        }
    });
}

ParamFiller addNoDataParam(std::int32_t uiFlags)
{
    return [uiFlags](PF_ParamDef& def) {
        // A parameter with no value, used here for the hidden events receiver.
        def.param_type = PF_Param_NO_DATA;
        def.ui_flags = uiFlags;
    };
}

ParamFiller startTopic(bool collapsed)
{
    return [collapsed](PF_ParamDef& def) {
        def.param_type = PF_Param_GROUP_START;
        // START_COLLAPSED replaces the flags rather than adding to them. Topics are declared with
        // flags 0, so nothing else is lost.
        if (collapsed) {
            def.flags = PF_ParamFlag_START_COLLAPSED;
        }
    };
}

ParamFiller endTopic()
{
    // Closes the group opened by the last startTopic. Ends must pair with starts in the same
    // order.
    return [](PF_ParamDef& def) { def.param_type = PF_Param_GROUP_END; };
}

ParamFiller addButton(std::string label, std::int32_t uiFlags)
{
    // The label is padded or cut by prepareLiteral when the filler is built. The lambda owns that
    // string, so namesptr stays valid while addParam calls the host.
    return [text = prepareLiteral(label), uiFlags](PF_ParamDef& def) {
        def.param_type = PF_Param_BUTTON;
        def.ui_flags = uiFlags;
        def.u.button_d.u.namesptr = text.c_str();
    };
}

ParamFiller addCheckbox(std::string label, bool defaultValue, std::int32_t uiFlags)
{
    // Unlike a button label, a checkbox label is kept as given, with no padding or cutting.
    return [text = std::move(label), defaultValue, uiFlags](PF_ParamDef& def) {
        def.param_type = PF_Param_CHECKBOX;
        def.ui_flags = uiFlags;
        def.u.bd.value = defaultValue ? 1 : 0;
        def.u.bd.dephault = ae::toPFBoolean(defaultValue);
        def.u.bd.u.nameptr = text.c_str();
    };
}

ParamFiller addFloatSlider(const EcwSliderSetupProps& props, std::int32_t uiFlags)
{
    return [props, uiFlags](PF_ParamDef& def) {
        def.param_type = PF_Param_FLOAT_SLIDER;
        def.ui_flags = uiFlags;
        PF_FloatSliderDef& fs = def.u.fs_d;
        // The current value keeps double precision, while the bounds and default below are
        // narrowed.
        fs.value = props.defaultValue;
        // Narrowed to single precision and widened again, as the host stores them (DBL_MAX: infinity).
        fs.valid_min = static_cast<float>(props.validMin);
        fs.valid_max = static_cast<float>(props.validMax);
        fs.slider_min = static_cast<float>(props.sliderMin);
        fs.slider_max = static_cast<float>(props.sliderMax);
        fs.dephault = static_cast<float>(props.defaultValue);
        fs.precision = static_cast<A_short>(props.precision);
        // The flag value 1 asks the host to display the value as a percentage.
        fs.display_flags = props.percent ? 1 : 0;
        // The flag value 1 asks the host for the slider's phase.
        fs.fs_flags = props.wantPhase ? 1 : 0;
        fs.curve_tolerance = 0.05f;
    };
}

ParamFiller addColor(double red, double green, double blue, double alpha)
{
    return [red, green, blue, alpha](PF_ParamDef& def) {
        def.param_type = PF_Param_COLOR;
        // PF_Pixel8 stores alpha first, then red, green and blue, so the arguments are reordered
        // to match.
        const PF_Pixel8 pixel{declaredColorByte(alpha), declaredColorByte(red), declaredColorByte(green),
                              declaredColorByte(blue)};
        def.u.cd.value = pixel;
        def.u.cd.dephault = pixel;
    };
}

ParamFiller addAngle(double defaultDegrees, std::int32_t uiFlags)
{
    return [defaultDegrees, uiFlags](PF_ParamDef& def) {
        def.param_type = PF_Param_ANGLE;
        def.ui_flags = uiFlags;
        // Degrees are converted to the host's fixed-point angle. The default is then copied from
        // the value, so the two are equal.
        def.u.ad.value = fixedOfDegrees(defaultDegrees);
        def.u.ad.dephault = def.u.ad.value;
    };
}

ParamFiller addPopup(const PopupLayout& layout, std::int32_t defaultRawIndex, std::int32_t uiFlags)
{
    // The option count and the host's option string are computed once, when the filler is built.
    // The string lives in the lambda, so namesptr stays valid during the host call.
    return [count = optionsWithSeparatorsCount(layout), items = hostOptionsString(layout), defaultRawIndex,
            uiFlags](PF_ParamDef& def) {
        def.param_type = PF_Param_POPUP;
        def.ui_flags = uiFlags;
        def.u.pd.num_choices = static_cast<A_short>(count);
        def.u.pd.value = defaultRawIndex;
        // The default is narrowed to A_short, while value keeps the full 32-bit index.
        def.u.pd.dephault = static_cast<A_short>(defaultRawIndex);
        def.u.pd.u.namesptr = items.c_str();
    };
}

ParamFiller addLayer(LayerDefault layerDefault)
{
    return [layerDefault](PF_ParamDef& def) {
        def.param_type = PF_Param_LAYER;
        // SELF defaults the layer to the effect's own layer. Any other value declares no default
        // layer.
        def.u.ld.dephault = layerDefault == LayerDefault::SELF ? PF_LayerDefault_MYSELF : PF_LayerDefault_NONE;
    };
}

std::string prepareLiteral(std::string_view label)
{
    // An empty label becomes one space, so it too is padded to full width.
    std::u16string units = label.empty() ? std::u16string(u" ") : utils::toUtf16(label);
    // A label of exactly 18 units passes through unchanged. A longer label is cut to its first 18
    // code units.
    if (units.size() >= literalWidth) {
        units.resize(literalWidth);
    } else {
        const std::size_t missing = literalWidth - units.size();
        // Any odd space goes to the left. For example, "OK" has 2 units, so 16 are missing and it
        // gets 8 spaces on each side, while "Apply" has 5 units, so 13 are missing and it gets 7
        // on the left and 6 on the right.
        units = std::u16string((missing + 1) / 2, u' ') + units + std::u16string(missing / 2, u' ');
    }
    return utils::toUtf8(units);
}

namespace ecw {

void ParamsSetupMaster::setup(const std::vector<std::shared_ptr<EcwElement>>& elements)
{
    for (const auto& element : elements) {
        // Elements are declared in vector order, which fixes their host indices because each is
        // appended.
        setup(*element);
    }
}

// Each kind but the input layer and the containers is one parameter.
void ParamsSetupMaster::setup(const EcwElement& element)
{
    // Computed once for every kind, including kinds such as the root that declare nothing with it.
    const std::int32_t diskId = diskIdOf(element);
    visitElement(
        element, [](const EcwAELayerParam&) {}, // the host's own parameter 0
        [&](const EcwAEAnchorParam&) {
            // The anchor stores a string value and is declared with no parameter flags.
            addArbitraryParam(inData_, anchorParamName, std::make_shared<ae::arbitrary::StringArbitraryParamHandler>(),
                              anchorUIFlags, 0, diskId);
        },
        [&](const EcwAEEventsReceiver&) {
            addParam(inData_, "AE Events Receiver", 0, diskId, addNoDataParam(eventsReceiverUIFlags));
        },
        [&](const EcwButton& e) {
            const auto& p = e.setupProps;
            addParam(inData_, p.name, declarationFlags(p), diskId, addButton(p.label, declarationUIFlags(p)));
        },
        [&](const EcwCheckbox& e) {
            const auto& p = e.setupProps;
            addParam(inData_, p.name, declarationFlags(p), diskId,
                     addCheckbox(p.label, p.defaultValue, declarationUIFlags(p)));
        },
        [&](const EcwSlider& e) {
            const auto& p = e.setupProps;
            // Sliders and angles also get COLLAPSE_TWIRLY on top of their declaration flags.
            addParam(inData_, p.name, declarationFlags(p) | PF_ParamFlag_COLLAPSE_TWIRLY, diskId,
                     addFloatSlider(p, declarationUIFlags(p)));
        },
        [&](const EcwColorPicker& e) {
            // Colours are declared plain, whatever their visibility and flags.
            const auto& p = e.setupProps;
            addParam(inData_, p.name, 0, diskId, addColor(p.red, p.green, p.blue, p.alpha));
        },
        [&](const EcwAngle& e) {
            const auto& p = e.setupProps;
            addParam(inData_, p.name, declarationFlags(p) | PF_ParamFlag_COLLAPSE_TWIRLY, diskId,
                     addAngle(p.defaultValue, declarationUIFlags(p)));
        },
        [&](const EcwArbitrary& e) {
            const auto& p = e.setupProps;
            addArbitraryParam(inData_, p.name, e.handler, declarationUIFlags(p), declarationFlags(p), diskId);
        },
        [&](const EcwPopup& e) {
            const auto& p = e.setupProps;
            // The default is resolved first, so a bad popup layout fails before anything is sent
            // to the host.
            const std::int32_t defaultRawIndex = popupDefaultRawIndex(e);
            addParam(inData_, p.name, declarationFlags(p), diskId,
                     addPopup(*p.layout, defaultRawIndex, declarationUIFlags(p)));
        },
        [&](const EcwRoot& e) { setup(e.children); },
        [&](const EcwTopic& e) {
            const auto& p = e.setupProps;
            // A topic is declared as a group start, then its children, then a group end. This is
            // the same bracketing that ParamsContextCollector counts.
            addParam(inData_, p.name, 0, diskId, startTopic(p.startCollapsed));
            setup(e.children);
            // Every group end shares groupEndDiskId and an empty name, whatever its topic.
            addParam(inData_, "", 0, groupEndDiskId, endTopic());
        },
        [&](const EcwLayer& e) {
            // Layers are declared with flags 0, and their setup props supply only a name and a
            // default.
            addParam(inData_, e.setupProps.name, 0, diskId, addLayer(e.setupProps.layerDefault));
        });
}

} // namespace ecw
} // namespace framework
