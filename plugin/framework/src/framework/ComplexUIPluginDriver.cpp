// The panel-driven driver: the "Open Toolbar" button, the panel's state on custom-UI events, panel
// events run inside their effect, and the shared GL resources' jobs at Global Setup and Setdown.
#include "framework/ComplexUIPluginDriver.h"

#include "framework/AegpGlobals.h"
#include "framework/EcwElements.h"
#include "framework/PanelEffects.h"
#include "framework/effect/AEGPEffect.h"
#include "framework/effect/PFEffect.h"
#include "framework/render/GLResourcesJobs.h"
#include "framework/render/RenderingWorker.h"
#include "framework/tessary/Tessary.h"
#include "framework/utils/EventRecord.h"

#include "ae/HostErrors.h"
#include "ae/NativeScope.h"
#include "ae/SuitesProvider.h"
#include "ae/aegp/Comp.h"
#include "ae/aegp/Effect.h"
#include "ae/aegp/HostCall.h"
#include "ae/aegp/Item.h"
#include "ae/aegp/Layer.h"
#include "ae/aegp/Script.h"
#include "appkit/AppKit.h"
#include "utils/Exceptions.h"
#include "utils/StableReference.h"

#include <future>
#include <optional>
#include <variant>

namespace framework {
namespace {

// The host's interface colours the panel is drawn with.
constexpr std::int32_t backgroundColorId = 1000;
constexpr std::int32_t disabledColorId = 23;
constexpr std::int32_t highlightedColorId = 5;
constexpr std::int32_t hotColorId = 55;
// What the text and the disabled buttons' background add to the background in each channel.
constexpr float mainLift = 106.0f;
constexpr float disabledBackgroundLift = 7.0f;

// The same amount is added to each channel, with no clamp. On getColor's 0–255 scale, a background
// channel of 200 lifted by mainLift gives 306.
RGB lifted(const RGB& color, float amount)
{
    return RGB{color.r + amount, color.g + amount, color.b + amount};
}

// The script that has the host's extension panel open; the trailing blank is part of the text.
constexpr const char* openPanelScript = "function openPanel() {\n"
                                        "   if (typeof(xLib) === \"undefined\") {\n"
                                        "       xLib = new ExternalObject(\"lib:PlugPlugExternalObject\");\n"
                                        "   }\n"
                                        "   var evt = new CSXSEvent();\n"
                                        "   evt.type = 'io.corvane.StartPanel';\n"
                                        "   evt.dispatch(); \n"
                                        "}\n"
                                        "openPanel();\n";

// The element's handler called with the message's event, which must be of the element's kind.
void runHandler(const CepElement& element, const CepEvent& event, effect::PFEffect& effect)
{
    // The element is cast by its kind tag. std::get throws std::bad_variant_access when the event
    // is not that kind's alternative. A missing handler does nothing, and any other kind raises
    // IllegalStateException.
    switch (element.kind) {
    case CepKind::Button: {
        const auto& button = static_cast<const CepButton&>(element);
        const auto& click = std::get<CepButtonEvent>(event);
        if (button.onClick) {
            button.onClick(click, effect);
        }
        return;
    }
    case CepKind::Checkbox: {
        const auto& checkbox = static_cast<const CepCheckbox&>(element);
        const auto& change = std::get<CepCheckboxEvent>(event);
        if (checkbox.onChange) {
            checkbox.onChange(change, effect);
        }
        return;
    }
    default:
        throw utils::IllegalStateException("No handler for " + element.id.toString());
    }
}

} // namespace

// --- The wrapper ------------------------------------------------------------------------------------

void ComplexUIPluginDriver::PluginWrapper::ecwLayout(EcwContainer& root)
{
    // The "Open Toolbar" button is laid out before the plug-in's own elements, under the
    // companion's id. Changing it runs the open-panel script.
    button(root, companion().openControlPanelId, [](EcwButton& openToolbar) {
        openToolbar.setup([](EcwButtonSetupProps& props) {
            props.label = "Open Toolbar";
            props.onChange = [](effect::PFEffect&) { companion().openControlPanel(); };
        });
    });
    plugin_->ecwLayout(root);
}

void ComplexUIPluginDriver::PluginWrapper::event(effect::PFEffect& effect, PF_EventExtra& extra)
{
    // The plug-in sees every event first. Only idle and close-context events are then answered by
    // the driver and marked handled.
    plugin_->event(effect, extra);
    const Companion& panel = companion();
    switch (extra.e_type) {
    case PF_Event_IDLE:
        panel.logger.debug("updating panel UI");
        // On idle, the driver is recovered from the effect's global data, and find raises if it is
        // not panel-driven. The panel is then sent this effect's current state.
        panel.updatePanel(effect, *find(effect.inData(), effect.lifetime())->complexPlugin());
        ::utils::markHandled(extra);
        return;
    case PF_Event_CLOSE_CONTEXT:
        panel.logger.debug("clear panel UI");
        // Closing the context tells the panel that no effect is shown.
        tessary::Tessary::companion().send(NoEffectStateMessage());
        ::utils::markHandled(extra);
        return;
    default:
        return;
    }
}

// --- The companion ----------------------------------------------------------------------------------

const ComplexUIPluginDriver::Companion& ComplexUIPluginDriver::companion()
{
    // One companion for the process, built on first use.
    static const Companion made;
    return made;
}

void ComplexUIPluginDriver::Companion::updatePanel(effect::PFEffect& effect, ComplexUIPlugin& plugin) const
{
    // Records the effect under its id text, so a later panel message can find this instance even
    // after it moves. It then reads four interface colours, builds a fresh panel tree from the
    // plug-in, and sends all of it as the current state.
    std::string effectId = effect.id().toString();
    notePanelEffect(effectId, effect::keptIdentity(effect));
    const PFAppSuite6& app = effect.suites().pfAppSuite6();
    const RGB background = getColor(app, backgroundColorId);
    const RGB disabled = getColor(app, disabledColorId);
    const RGB highlighted = getColor(app, highlightedColorId);
    const RGB hot = getColor(app, hotColorId);
    // Order: text (background + 106), disabled, highlighted, hot, background, disabled buttons'
    // background (background + 7).
    Colorscheme colorscheme{lifted(background, mainLift), disabled, highlighted, hot, background,
                            lifted(background, disabledBackgroundLift)};
    auto root = std::make_unique<CepRoot>();
    plugin.cepPanel(*root, effect);
    tessary::Tessary::companion().send(
        CurrentEffectStateMessage(std::move(effectId), colorscheme, std::move(root)));
}

RGB ComplexUIPluginDriver::Companion::getColor(const PFAppSuite6& appSuite, std::int32_t id) const
{
    // The colour record lives in scratch memory that is released when `scratch` leaves scope. A
    // host error raises through checkPFErr.
    ae::NativeScope scratch;
    auto* color = scratch.allocate<PF_App_Color>();
    ae::checkPFErr(AE_SUITE_CALL(appSuite, PF_AppGetColor)(static_cast<PF_App_ColorType>(id), color));
    // The host's 16-bit channels are rescaled to 0–255: 65535 gives 255.0 and 32768 about 127.5.
    const auto channel = [](A_u_short value) { return static_cast<float>(value) * 255.0f / 65535.0f; };
    return RGB{channel(color->red), channel(color->green), channel(color->blue)};
}

void ComplexUIPluginDriver::Companion::openControlPanel() const
{
    // The lifetime is terminated on both the success and the failure path, so the suites acquired
    // under it are released before any script error is rethrown.
    utils::LifetimeDefinition scriptLifetime;
    try {
        const ae::SuitesProvider suites(aegpPicaBasicP(), scriptLifetime.lifetime());
        // The plug-in id is read from the shared atomic, so it must have been stored before the
        // button is used.
        ae::aegp::executeScript(suites, aegpPluginIdAtomic.load(), openPanelScript);
    } catch (...) {
        scriptLifetime.terminate();
        throw;
    }
    scriptLifetime.terminate();
}

void ComplexUIPluginDriver::Companion::onCompletelyGeneral(const ae::InData& inData, const ae::OutData& outData,
                                                          ae::Params& params, const utils::Lifetime& lifetime,
                                                          const EventMessage& message) const
{
    // The panel tree is rebuilt for this call and the named element is looked up in it. Its
    // handler runs with an effect made from the call's data, and updatePanel runs after the
    // handler, so the panel shows the handler's changes.
    const std::shared_ptr<ComplexUIPluginDriver> driver = find(inData, lifetime);
    effect::PFEffect effect(inData, outData, params, driver->paramInfoStorage(), lifetime);
    CepRoot root;
    driver->complexPlugin()->cepPanel(root, effect);
    const CepElement* element = findElement(message.paramId, static_cast<const CepElement&>(root));
    // A message naming no element of the freshly built tree raises IllegalStateException with the
    // id.
    if (!element) {
        throw utils::IllegalStateException("No such CEP element: " + message.paramId.toString());
    }
    runHandler(*element, message.event, effect);
    updatePanel(effect, *driver->complexPlugin());
}

void ComplexUIPluginDriver::Companion::onReceivePanelMessage(const ae::aegp::Effect& effect,
                                                             const EventMessage& message) const
{
    // The handler's changes form one undo step labelled "Command". callGeneric supplies this
    // instance's in-data, out-data and parameters.
    ae::aegp::undo(effect.suites(), "Command", [&] {
        effect.callGeneric([&](const ae::InData& inData, const ae::OutData& outData, ae::Params& params,
                               const utils::Lifetime& lifetime) {
            onCompletelyGeneral(inData, outData, params, lifetime, message);
        });
    });
}

void ComplexUIPluginDriver::Companion::onPanelMessage(const EventMessage& message,
                                                      const utils::Lifetime& lifetime) const
{
    const ae::SuitesProvider suites(aegpPicaBasicP(), lifetime);
    const AEGP_PluginID pluginId = aegpPluginIdAtomic.load();
    const std::shared_ptr<ae::aegp::Item> active = ae::aegp::Item::getActive(suites, pluginId, lifetime);
    // Messages arrive only for the active composition; with no active item, or a non-composition,
    // the message is dropped.
    if (!active || !active->isComp()) {
        return;
    }
    // The instance whose state the panel showed, wherever it has moved: none once it is gone.
    if (const std::optional<effect::AEGPEffectConstructorArgs> shown = panelEffect(message.effectId)) {
        // A recorded instance is acted on only when its composition is the active one and
        // getEffect still finds it. Either way, the layer scan below is skipped.
        if (shown->id.layerID.compItemID == active->id()) {
            if (const auto found = effect::getEffect(*shown, lifetime)) {
                onReceivePanelMessage(*(*found)->hostEffect(), message);
            }
        }
        return;
    }
    // For an id never recorded, every effect of every layer of the active composition is compared
    // by id text, and each match receives the message.
    const std::shared_ptr<ae::aegp::Comp> comp = active->toComp();
    const std::int32_t layers = comp->numLayers();
    for (std::int32_t l = 0; l < layers; ++l) {
        const std::shared_ptr<ae::aegp::Layer> layer = comp->getLayerByIndex(l);
        const std::int32_t effects = layer->numEffects();
        for (std::int32_t e = 0; e < effects; ++e) {
            const std::shared_ptr<ae::aegp::Effect> effect = layer->getEffect(e);
            if (effect->id().toString() == message.effectId) {
                onReceivePanelMessage(*effect, message);
            }
        }
    }
}

// --- The driver -------------------------------------------------------------------------------------

void ComplexUIPluginDriver::globalSetup(const ae::InData& inData, const ae::OutData& outData,
                                        const utils::Lifetime& lifetime)
{
    // The base setup runs on every thread; only the GL set-up below is limited to the main thread.
    EcwPluginDriver::globalSetup(inData, outData, lifetime);
    // Only the host's main thread sets the shared GL resources up; the worker reports a failing job.
    if (!appkit::isMainThread()) {
        return;
    }
    // The set-up job is only posted; its result is not waited for here.
    postGLResourcesSetUp();
}

void ComplexUIPluginDriver::globalSetdown(const ae::InData& inData, const ae::OutData& outData,
                                          const utils::Lifetime& lifetime)
{
    // Posted whatever this thread could see of the context: the worker alone reads its holder, and a
    // set-up still queued has made it by the time the tear-down runs.
    std::future<void> tornDown = postGLResourcesTearDown();
    // Recorded panel effects are forgotten before the base setdown, so no later message resolves a
    // stale instance.
    forgetPanelEffects();
    EcwPluginDriver::globalSetdown(inData, outData, lifetime);
    // The host may unload the plug-in or quit right after Global Setdown: no GL job may still be
    // running then. A failed job was reported by the worker.
    try {
        // Blocks until the tear-down job has finished. JobFailedException is ignored, and any
        // other exception propagates out of Global Setdown.
        tornDown.get();
    } catch (const JobFailedException&) {
    }
}

void ComplexUIPluginDriver::subscribe(IdleRequired, const EventMessage& message, const utils::Lifetime& lifetime)
{
    // A panel message delivered at idle is handed to the companion with the caller's lifetime.
    companion().onPanelMessage(message, lifetime);
}

std::shared_ptr<ComplexUIPluginDriver> ComplexUIPluginDriver::find(const ae::InData& inData,
                                                                   const utils::Lifetime& lifetime)
{
    // The global data handle holds one pointer-sized cell with a stable reference. It is locked,
    // read and unlocked, and the reference is then resolved. Each missing step raises
    // NullReferenceException with its own message.
    const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
    const PF_HandleSuite1& handles = suites.pfHandleSuite1();
    PF_Handle global = inData.globalData.getValue();
    if (!global) {
        throw utils::NullReferenceException("The effect has no global data.");
    }
    auto* cell = static_cast<void* const*>(AE_SUITE_CALL(handles, host_lock_handle)(global));
    if (!cell) {
        throw utils::NullReferenceException("The effect's global data can't be locked.");
    }
    const void* reference = *cell;
    // Unlocked before the reference is resolved, so a failure in the lookup or cast cannot leave
    // the handle locked.
    AE_SUITE_CALL(handles, host_unlock_handle)(global);
    // dynamic_pointer_cast yields null when the stored driver is some other EcwPluginDriver.
    auto driver = std::dynamic_pointer_cast<ComplexUIPluginDriver>(utils::findStableReference<EcwPluginDriver>(reference));
    if (!driver) {
        throw utils::NullReferenceException("The effect's global data holds no panel-driven driver.");
    }
    return driver;
}

} // namespace framework
