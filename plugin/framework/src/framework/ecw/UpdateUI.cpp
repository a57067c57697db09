// The Update Params UI pass and the rewrites of a copied host parameter definition.
#include "framework/ecw/UpdateUI.h"

#include "framework/AegpGlobals.h"
#include "framework/HostNumbers.h"
#include "framework/SequenceData.h"
#include "framework/ecw/ParamsSetup.h"
#include "framework/effect/PFEffect.h"

#include "ae/HostErrors.h"
#include "ae/NativeParam.h"
#include "ae/aegp/ParamStream.h"
#include "utils/Exceptions.h"

#include <cstring>
#include <functional>
#include <type_traits>

namespace framework::ecw {
namespace {

// Byte limits for a parameter name, a button label and a popup's items string.
constexpr std::size_t nameBytes = 30;
constexpr std::size_t labelBytes = 18;
constexpr std::size_t itemsBytes = 1023;

// Writes at most `maxBytes` of `text` and a zero byte into a buffer the host definition points to.
void writeInPlace(const char* buffer, std::string_view text, std::size_t maxBytes)
{
    if (buffer == nullptr) {
        throw utils::NullReferenceException();
    }
    const std::string_view kept = ae::utf8Prefix(text, maxBytes);
    char* target = const_cast<char*>(buffer); // the host's text, rewritten in place by design
    std::memcpy(target, kept.data(), kept.size());
    // The terminator goes at kept.size(), which can equal maxBytes, so the buffer needs maxBytes +
    // 1 bytes.
    target[kept.size()] = '\0';
}

template <class UI>
using KindStep = std::function<void(const UI&, PF_ParamDef&)>;

// Fixes the order of one element's update: the element's updater fills `ui`, then disabled, name
// and the kind step are written into a copy of the host record, the copy is sent with
// PF_UpdateParamUI, and hidden is set last through the AEGP stream. std::type_identity_t stops
// deduction from the arguments, so UI always comes from Element::UIProps.
template <class Element, class UI = typename Element::UIProps>
void updateParamUIImpl(const Element& element, std::type_identity_t<UI> ui, const ae::InData& inData,
                       ae::Params& params, const EcwParamInfoStorage& storage, effect::PFEffect& effect,
                       const std::type_identity_t<KindStep<UI>>& step)
{
    // The updater fills the default-constructed `ui`. A field it leaves empty means that property
    // is left as it is.
    if (element.uiUpdater) {
        element.uiUpdater(ui, effect);
    }
    const auto entry = storage.byParamId.find(element.paramId);
    // An element missing from the storage has no host index, so the pass throws.
    if (entry == storage.byParamId.end()) {
        throw utils::NullReferenceException();
    }
    const std::int32_t index = entry->second.index;
    // The record is copied. Edits reach the host only through the PF_UpdateParamUI call below.
    PF_ParamDef copy = params.get(index);
    if (ui.disabled) {
        setUIFlag(copy, *ui.disabled);
    }
    if (ui.name) {
        setName(copy, *ui.name);
    }
    if (step) {
        step(ui, copy);
    }
    ae::aegp::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
        ae::checkPFErr(AE_SUITE_CALL(suites.pfParamUtilsSuite3(), PF_UpdateParamUI)(inData.effectRef(), index, &copy));
    });
    // Hidden has no field in the definition, so it is set on the parameter's AEGP stream. That
    // needs AEGP suites and the host effect, which is located through the anchor's index.
    if (ui.hidden) {
        ae::aegp::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
            const ae::SuitesProvider suites(aegpPicaBasicP(), lifetime);
            const auto anchor = storage.byParamId.find(params::ParamId::Companion::ecwAeAnchor());
            if (anchor == storage.byParamId.end()) {
                throw utils::NullReferenceException();
            }
            const auto hostEffect = ae::aegp::getEffect(suites, aegpPluginIdAtomic.load(), inData.effectRef(),
                                                        anchor->second.index, lifetime);
            hostEffect->getParamStream(index, lifetime)->setHidden(*ui.hidden);
        });
    }
}

// Marks a value written by the pass; the flag shares its storage with the disk id of the declaration.
void markChanged(PF_ParamDef& def)
{
    def.uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
}

void updateElement(const EcwElement& element, const ae::InData& inData, ae::Params& params,
                   const EcwParamInfoStorage& storage, effect::PFEffect& effect)
{
    // Each element starts from a default-constructed UIProps of its own kind.
    const auto update = [&]<class Element>(const Element& e, const KindStep<typename Element::UIProps>& step) {
        updateParamUIImpl<Element>(e, {}, inData, params, storage, effect, step);
    };
    visitElement(
        element,
        [&](const EcwAngle& e) {
            // The setup flag is captured by value. A value from the updater is written only when
            // the setup declared it updatable.
            update(e, [updatable = e.setupProps.valueUpdatable](const EcwAngleUIProps& ui, PF_ParamDef& def) {
                if (ui.value && updatable) {
                    def.u.ad.value = fixedOfDegrees(*ui.value);
                    markChanged(def);
                }
            });
        },
        [&](const EcwSlider& e) {
            update(e, [updatable = e.setupProps.valueUpdatable](const EcwSliderUIProps& ui, PF_ParamDef& def) {
                if (ui.value && updatable) {
                    def.u.fs_d.value = *ui.value;
                    markChanged(def);
                }
            });
        },
        [&](const EcwPopup& e) {
            update(e, [updatable = e.setupProps.valueUpdatable](const EcwPopupUIProps& ui, PF_ParamDef& def) {
                if (ui.value && updatable) {
                    // The option id is mapped to a raw index within the value's own layout. It is
                    // written before any new layout replaces the options below.
                    def.u.pd.value = requireRawIndexOf(ui.value->layout, ui.value->optionID);
                    markChanged(def);
                }
                if (ui.layout) {
                    // Rewrites both the choice count and the items text.
                    setLayout(def, *ui.layout);
                }
            });
        },
        [&](const EcwButton& e) {
            update(e, [](const EcwButtonUIProps& ui, PF_ParamDef& def) {
                if (ui.label) {
                    // The label is rewritten in the host's names buffer, up to labelBytes bytes.
                    writeInPlace(def.u.button_d.u.namesptr, prepareLiteral(*ui.label), labelBytes);
                }
            });
        },
        [&]<EcwUIUpdatable Element>(const Element& e) { update(e, {}); },
        // Kinds without a UI updater never reach the pass (see the driver's element list).
        []<class Element>(const Element&) requires(!EcwUIUpdatable<Element>) {
            throw utils::IllegalStateException("Impossible branch.");
        });
}

} // namespace

void setUIFlag(PF_ParamDef& def, bool disabled)
{
    // Only the PF_PUI_DISABLED bit changes, and every other flag is kept.
    def.ui_flags = disabled ? (def.ui_flags | PF_PUI_DISABLED) : (def.ui_flags & ~PF_PUI_DISABLED);
}

void setName(PF_ParamDef& def, std::string_view name)
{
    // Zeroing the whole field first leaves the name zero-terminated without an explicit
    // terminator, as long as nameBytes is smaller than the field.
    std::memset(def.name, 0, sizeof def.name);
    const std::string_view kept = ae::utf8Prefix(name, nameBytes);
    std::memcpy(def.name, kept.data(), kept.size());
}

void setLayout(PF_ParamDef& def, const PopupLayout& layout)
{
    // The count includes separators, matching the entries in the items string.
    def.u.pd.num_choices = static_cast<A_short>(optionsWithSeparatorsCount(layout));
    writeInPlace(def.u.pd.u.namesptr, toOptionsString(layout), itemsBytes);
}

void updateUI(const ae::InData& inData, const ae::OutData& outData, ae::Params& params,
              const std::vector<std::shared_ptr<EcwElement>>& elements,
              const std::shared_ptr<const EcwParamInfoStorage>& storage)
{
    utils::LifetimeDefinition pass;
    try {
        effect::PFEffect effect(inData, outData, params, storage, pass.lifetime());
        const auto data = ecwPluginData(inData);
        // The flag suppresses exactly one pass and is cleared by it.
        if (data->doNotUpdateUI) {
            data->doNotUpdateUI = false;
        } else {
            for (const auto& element : elements) {
                updateElement(*element, inData, params, *storage, effect);
            }
        }
    } catch (...) {
        // The pass lifetime is terminated on both paths. The failure is rethrown after that.
        pass.terminate();
        throw;
    }
    pass.terminate();
}

} // namespace framework::ecw
