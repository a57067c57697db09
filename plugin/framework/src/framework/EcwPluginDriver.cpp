// The effect driver: global commands, parameter declaration, user and interface commands, rendering
// and the instance's sequence data.
#include "framework/EcwPluginDriver.h"

#include "framework/SequenceData.h"
#include "framework/ecw/ParamsSetup.h"
#include "framework/ecw/Tree.h"
#include "framework/ecw/UpdateUI.h"
#include "framework/effect/PFEffect.h"

#include "ae/HostErrors.h"
#include "ae/NativeScope.h"
#include "ae/aegp/Effect.h"
#include "ae/aegp/HostCall.h"
#include "ae/arbitrary/HandleArbitrary.h"
#include "utils/Exceptions.h"
#include "utils/StableReference.h"

#include <exception>
#include <functional>
#include <mutex>
#include <random>
#include <unordered_map>

namespace framework {
namespace {

// This is room for the single pointer-sized stable reference that globalSetup writes into the
// handle.
constexpr std::size_t globalDataBytes = 8;

// One key is drawn per driver, from a 64-bit Mersenne generator seeded once from random_device.
// The mutex keeps drivers built on different threads from using the generator's state at the same
// time. The unsigned draw is cast to signed, so keys may be negative.
std::int64_t drawSessionKey()
{
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    return static_cast<std::int64_t>(generator());
}

// Kinds whose host parameter a UI update may change.
bool isUpdatable(const EcwElement& element)
{
    // The trait is decided per kind at compile time.
    return visitElement(element, []<class T>(const T&) { return EcwUIUpdatable<T>; });
}

// The elements of the tree in pre-order, each id once (a later duplicate replaces the earlier one in
// its place), that take part in Update Params UI.
std::vector<std::shared_ptr<EcwElement>> collectUIElements(const std::shared_ptr<EcwRoot>& root)
{
    std::vector<std::shared_ptr<EcwElement>> all;
    // This is a std::function rather than a plain lambda because the walk calls itself for each
    // container's children.
    const std::function<void(const std::shared_ptr<EcwElement>&)> walk = [&](const std::shared_ptr<EcwElement>& e) {
        all.push_back(e);
        if (const auto* container = dynamic_cast<const EcwContainer*>(e.get())) {
            for (const auto& child : container->children) {
                walk(child);
            }
        }
    };
    walk(root);
    std::vector<std::shared_ptr<EcwElement>> unique;
    std::unordered_map<params::ParamId, std::size_t> positions;
    for (const auto& element : all) {
        // Each id keeps the slot of its first appearance but holds its last element. Example:
        // pre-order A, B, A′ with A and A′ sharing an id gives [A′, B].
        const auto [at, inserted] = positions.emplace(element->paramId, unique.size());
        if (inserted) {
            unique.push_back(element);
        } else {
            unique[at->second] = element;
        }
    }
    std::vector<std::shared_ptr<EcwElement>> kept;
    for (const auto& element : unique) {
        const EcwSetupProps* props = setupPropsOf(*element);
        // Filtering happens after deduplication. If the later duplicate is not updatable, or sets
        // noUIUpdate, the id drops out even when the earlier element would have qualified.
        if (isUpdatable(*element) && props && !props->noUIUpdate) {
            kept.push_back(element);
        }
    }
    return kept;
}

// The setup properties of the kinds that handle a user change; null for the others.
const EcwSetupProps* changeHandlingProps(const EcwElement& element)
{
    // Kinds outside EcwValueParameter answer null, which userChangedParam reports as an illegal
    // state.
    return visitElement(element, []<class T>(const T& e) -> const EcwSetupProps* {
        if constexpr (EcwValueParameter<T>) {
            return &e.setupProps;
        } else {
            return nullptr;
        }
    });
}

template <class T>
T& required(T* record)
{
    // A null host pointer becomes a NullReferenceException before any dereference.
    if (!record) {
        throw utils::NullReferenceException();
    }
    return *record;
}

// Ends the render's local lifetime and then its scratch one, the scratch one even when the first fails.
// The render's own failure stays the one reported; without one, the first failure of the two ends is.
void endRenderLifetimes(utils::LifetimeDefinition& local, utils::LifetimeDefinition& scratch,
                        std::exception_ptr failure)
{
    // The local lifetime ends before the scratch one. Example: the render succeeds, local throws X
    // and scratch throws Y, so X is rethrown. If the render itself threw R, R is rethrown whatever
    // the ends do.
    for (utils::LifetimeDefinition* definition : {&local, &scratch}) {
        try {
            definition->terminate();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Sequence data changed by a main-thread command reaches render threads through a fresh copy.
void publishRenderCopy(const ae::InData& inData)
{
    // This is called after main-thread commands that may have changed the record's maps; render
    // threads see such changes only through the snapshot made here.
    ecwPluginData(inData)->publishRenderCopy();
}

} // namespace

std::uint32_t packVersion(const ae::Version& version)
{
    // Bit layout: build in bits 0–8, stage from bit 9, bug in bits 11–14, minor in bits 15–18,
    // major's low three bits in 19–21, and major's next four bits in 26–29. Example: major 1,
    // minor 2, bug 3, stage 0, build 4 gives 0x80000 + 0x10000 + 0x1800 + 4 = 0x91804.
    const auto major = static_cast<std::uint32_t>(version.major);
    return ((major >> 3 & 0xF) << 26) | ((major & 7) << 19) |
        ((static_cast<std::uint32_t>(version.minor) & 0xF) << 15) |
        ((static_cast<std::uint32_t>(version.bug) & 0xF) << 11) | (static_cast<std::uint32_t>(version.stage) << 9) |
        (static_cast<std::uint32_t>(version.build) & 0x1FF);
}

void copyWorld(const ae::SuitesProvider& suites, PF_ProgPtr effectRef, PF_EffectWorld* source,
               PF_EffectWorld* destination)
{
    // Null rectangles pass the whole source to the suite's copy; a host error is thrown by
    // checkPFErr.
    ae::checkPFErr(
        AE_SUITE_CALL(suites.pfWorldTransformSuite1(), copy)(effectRef, source, destination, nullptr, nullptr));
}

// The layout tree is built once from the plugin's ecwLayout. The UI element list and the parameter
// info are derived from that tree, so all three stay fixed for the driver's life. The session key
// is drawn once here and passed to every sequence setup and resetup.
EcwPluginDriver::EcwPluginDriver(std::shared_ptr<EcwPlugin> plugin)
    : plugin_(std::move(plugin)), logger_(logging::Logger::withTag("io.corvane.framework.EcwPluginDriver")),
      sessionKey_(drawSessionKey()), root_(ecw::buildRoot([this](EcwContainer& root) { plugin_->ecwLayout(root); })),
      uiElements_(collectUIElements(root_)),
      paramInfoStorage_(std::make_shared<const ecw::EcwParamInfoStorage>(ecw::collectContext(*root_))),
      pluginName_(plugin_->name())
{}

void EcwPluginDriver::about(const ae::InData&, const ae::OutData& outData, const utils::Lifetime&)
{
    outData.returnMessage.setValue(plugin_->about());
}

void EcwPluginDriver::globalSetup(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime)
{
    const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
    const PF_HandleSuite1& handles = suites.pfHandleSuite1();
    PF_Handle global = AE_SUITE_CALL(handles, host_new_handle)(globalDataBytes);
    if (!global) {
        throw utils::NullReferenceException();
    }
    // shared_from_this needs the driver to be owned by a shared pointer already. The stable
    // reference keeps the driver reachable from the global handle until globalSetdown disposes of
    // it.
    void* reference = utils::newStableReference(shared_from_this());
    auto* cell = static_cast<void**>(AE_SUITE_CALL(handles, host_lock_handle)(global));
    // If the lock fails, the reference and the handle are both disposed of before throwing, so
    // nothing is left behind.
    if (!cell) {
        utils::disposeStableReference(reference);
        AE_SUITE_CALL(handles, host_dispose_handle)(global);
        throw utils::NullReferenceException();
    }
    *cell = reference;
    AE_SUITE_CALL(handles, host_unlock_handle)(global);
    outData.globalData.setValue(global);
    outData.myVersion.setValue(packVersion(plugin_->version()));
    outData.outFlags.setValue(driverOutFlags);
    outData.outFlags2.setValue(driverOutFlags2);
}

void EcwPluginDriver::globalSetdown(const ae::InData& inData, const ae::OutData& outData,
                                    const utils::Lifetime& lifetime)
{
    const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
    const PF_HandleSuite1& handles = suites.pfHandleSuite1();
    // Setdown undoes globalSetup in reverse: dispose of the reference, clear the cell, unlock,
    // dispose of the handle, then null the global data on both sides.
    PF_Handle global = inData.globalData.getValue();
    if (!global) {
        throw utils::NullReferenceException();
    }
    auto* cell = static_cast<void**>(AE_SUITE_CALL(handles, host_lock_handle)(global));
    // A null cell, or a cell whose reference is already cleared, is unlocked if it was locked and
    // then reported. The handle itself is kept.
    if (!cell || !*cell) {
        if (cell) {
            AE_SUITE_CALL(handles, host_unlock_handle)(global);
        }
        throw utils::NullReferenceException();
    }
    utils::disposeStableReference(*cell);
    *cell = nullptr;
    AE_SUITE_CALL(handles, host_unlock_handle)(global);
    AE_SUITE_CALL(handles, host_dispose_handle)(global);
    inData.globalData.setValue(nullptr);
    outData.globalData.setValue(nullptr);
}

void EcwPluginDriver::paramsSetup(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime&)
{
    ecw::setupParameters(*root_, inData);
    // The parameter count comes from the info collected at construction, not from what
    // setupParameters registered.
    outData.numParams.setValue(paramInfoStorage_->count);
    ae::NativeScope scratch;
    // The custom UI info lives in scratch native memory that outlasts the register_ui call below;
    // a host error from that call is thrown.
    auto* info = scratch.allocate<PF_CustomUIInfo>();
    info->events = PF_CustomEFlag_COMP | PF_CustomEFlag_EFFECT | PF_CustomEFlag_PREVIEW;
    info->comp_ui_width = 1000;
    info->comp_ui_height = 1000;
    info->comp_ui_alignment = 2;
    ae::checkPFErr(AE_SUITE_CALL(inData.inter(), register_ui)(inData.effectRef(), info));
}

void EcwPluginDriver::event(const ae::InData& inData, const ae::OutData& outData, ae::Params& params, const ae::Output&,
                            PF_EventExtra* extra, const utils::Lifetime& lifetime)
{
    effect::PFEffect effect(inData, outData, params, paramInfoStorage_, lifetime);
    // If the plugin throws, no new render snapshot is published for this event.
    plugin_->event(effect, required(extra));
    publishRenderCopy(inData);
}

void EcwPluginDriver::userChangedParam(const ae::InData& inData, const ae::OutData& outData, ae::Params& params,
                                       const ae::Output&, PF_UserChangedParamExtra* extra,
                                       const utils::Lifetime& lifetime)
{
    // The host's parameter index is mapped back to its id through the table built at construction;
    // an index not in the table throws.
    const auto entry = paramInfoStorage_->byIndex.find(required(extra).param_index);
    if (entry == paramInfoStorage_->byIndex.end()) {
        throw utils::NullReferenceException();
    }
    const params::ParamId& id = entry->second.paramId;
    logger_.debug([&] { return "User changed param: " + id.toString() + "."; });
    effect::PFEffect effect(inData, outData, params, paramInfoStorage_, lifetime);
    const EcwElement* element = ecw::findElement(id, static_cast<const EcwElement&>(*root_));
    if (!element) {
        throw utils::IllegalStateException("No such ECW element: " + id.toString());
    }
    const EcwSetupProps* props = changeHandlingProps(*element);
    if (!props) {
        throw utils::IllegalStateException("Can't handle event for element " + id.toString() +
                                           " because of it's type.");
    }
    // An element without an onChange handler does nothing, but a fresh snapshot is still
    // published.
    if (props->onChange) {
        props->onChange(effect);
    }
    publishRenderCopy(inData);
}

void EcwPluginDriver::updateParamsUI(const ae::InData& inData, const ae::OutData& outData, ae::Params& params,
                                     const ae::Output&, const utils::Lifetime&)
{
    // Only the deduplicated, updatable elements collected at construction take part.
    ecw::updateUI(inData, outData, params, uiElements_, paramInfoStorage_);
    publishRenderCopy(inData);
}

void EcwPluginDriver::completelyGeneral(const ae::InData& inData, const ae::OutData& outData, ae::Params& params,
                                        void* extra, const utils::Lifetime& lifetime)
{
    // Only a block this plug-in issued runs: a null or foreign record is a missing block, never read.
    const auto block = utils::findStableReference<ae::aegp::Effect::GenericBlock>(extra);
    if (!block) {
        throw utils::NullReferenceException();
    }
    (*block)(inData, outData, params, lifetime);
    // Flat data (the host flattened the instance and has not set it up again yet) holds no record whose
    // maps the block could have changed; asking it for its token is no failure to show the user.
    if (const std::shared_ptr<EcwPluginData> record = liveEcwPluginData(inData)) {
        record->publishRenderCopy();
    }
}

void EcwPluginDriver::arbitrary(const ae::InData& inData, const ae::OutData&, ae::Params&, const ae::Output&,
                                PF_ArbParamsExtra* extra, const utils::Lifetime& lifetime)
{
    // A null extra throws here before the arbitrary handler sees it.
    ae::arbitrary::handleArbitrary(inData, &required(extra), lifetime);
}

void EcwPluginDriver::smartPreRender(const ae::InData& inData, const ae::OutData&, const ae::PreRenderExtra& extra,
                                     const utils::Lifetime&)
{
    PF_PreRenderExtra& record = required(extra.record());
    // The host's request is copied and then changed, so the record's own input request stays as
    // the host gave it.
    PF_RenderRequest request = required(record.input).output_request;
    request.field = 0;
    request.preserve_rgb_of_zero_alpha = 1;
    PF_CheckoutResult result{};
    ae::checkPFErr(AE_SUITE_CALL(required(record.cb), checkout_layer)(
        inData.effectRef(), 0, 0, &request, inData.currentTime(), inData.timeStep(), inData.timeScale(), &result));
    PF_PreRenderOutput& output = required(record.output);
    // The result rectangles of the checked-out input become the effect's own, so the output covers
    // exactly the input's area.
    output.result_rect = result.result_rect;
    output.max_result_rect = result.max_result_rect;
}

void EcwPluginDriver::smartRender(const ae::InData& inData, const ae::OutData& outData,
                                  const ae::SmartRenderExtra& extra, const utils::Lifetime& lifetime)
{
    const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
    // The record is only checked for null; the callbacks are read through extra.cb().
    required(extra.record());
    PF_SmartRenderCallbacks& cb = extra.cb();
    PF_EffectWorld* input = nullptr;
    ae::checkPFErr(AE_SUITE_CALL(cb, checkout_layer_pixels)(inData.effectRef(), 0, &input));
    // Given back when the command ends, whatever the outcome; the host keeps pixels nobody returns.
    lifetime.defer([&cb, effectRef = inData.effectRef()] {
        ae::checkPFErr(AE_SUITE_CALL(cb, checkin_layer_pixels)(effectRef, 0));
    });
    // The null check comes after the deferred check-in is registered, so pixels that were checked
    // out are given back even when this throws.
    required(input);
    PF_EffectWorld* output = nullptr;
    ae::checkPFErr(AE_SUITE_CALL(cb, checkout_output)(inData.effectRef(), &output));
    required(output);
    logger_.debug([&] {
        return "output dimensions " + std::to_string(output->width) + "x" + std::to_string(output->height) + ". Loc " +
            std::to_string(output->origin_x) + "x" + std::to_string(output->origin_y);
    });
    // The local lifetime carries the parameters and the effect, and the scratch lifetime carries
    // the overlay world. Any failure is caught, so both lifetimes are ended before it propagates.
    utils::LifetimeDefinition local;
    utils::LifetimeDefinition scratch;
    std::exception_ptr failure;
    try {
        ae::CallbackParams params(inData, local.lifetime());
        effect::PFEffect effect(inData, outData, params, paramInfoStorage_, local.lifetime(),
                                effect::PFEffect::Purpose::Render);
        PF_EffectWorld* overlay = plugin_->drawOverlay(scratch.lifetime(), effect);
        // With no overlay, the input is copied straight to the output.
        if (!overlay) {
            copyWorld(suites, inData.effectRef(), input, output);
        } else {
            // With an overlay, the overlay fills the output first, and then the whole input is
            // composited over it at opacity 255, placed at the output's origin.
            copyWorld(suites, inData.effectRef(), overlay, output);
            // The source rectangle is the input's full area in its own coordinates: origin (10,
            // 20) with size 100×50 gives {10, 20, 110, 70}.
            PF_Rect source{input->origin_x, input->origin_y, input->origin_x + input->width,
                           input->origin_y + input->height};
            ae::checkPFErr(AE_SUITE_CALL(suites.pfWorldTransformSuite1(), composite_rect)(
                inData.effectRef(), &source, 255, input, output->origin_x, output->origin_y, 0, 1, output));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    endRenderLifetimes(local, scratch, failure);
}

void EcwPluginDriver::sequenceSetup(const ae::InData& inData, const ae::OutData& outData,
                                    const utils::Lifetime& lifetime)
{
    // Only setup and resetup receive the driver's session key; flatten, getFlattenedData and
    // setdown work from the host data alone.
    framework::sequenceSetup(sessionKey_, inData, outData, lifetime);
}

void EcwPluginDriver::sequenceResetup(const ae::InData& inData, const ae::OutData& outData,
                                      const utils::Lifetime& lifetime)
{
    framework::sequenceResetup(sessionKey_, inData, outData, lifetime);
}

void EcwPluginDriver::sequenceFlatten(const ae::InData& inData, const ae::OutData& outData,
                                      const utils::Lifetime& lifetime)
{
    framework::sequenceFlatten(inData, outData, lifetime);
}

void EcwPluginDriver::getFlattenedData(const ae::InData& inData, const ae::OutData& outData,
                                       const utils::Lifetime& lifetime)
{
    framework::getFlattenedData(inData, outData, lifetime);
}

void EcwPluginDriver::sequenceSetdown(const ae::InData& inData, const ae::OutData& outData,
                                      const utils::Lifetime& lifetime)
{
    framework::sequenceSetdown(inData, outData, lifetime);
}

} // namespace framework
