// What the host answers when things go wrong: handles given back or never handed out, null
// out-pointers, failures inside the host itself, times without a frame. Always an error code; never a
// crash, a read of freed memory or an exception reaching the caller.
#include "hostsim/Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using hostsim::Host;

// The declared effect's parameters are 0, its own layer; 1, a float slider; and 2, a layer chooser
// that defaults to the effect's own layer.
class HostFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An 8 × 4 composition at a frame duration of {1, 24}.
        comp = &host.project().addComp("Comp", 8, 4, {1, 24});
        layer = &host.project().addLayer(*comp, "Clip");
        PF_ParamDef slider{};
        slider.param_type = PF_Param_FLOAT_SLIDER;
        PF_ParamDef chooser{};
        chooser.param_type = PF_Param_LAYER;
        chooser.u.ld.dephault = PF_LayerDefault_MYSELF;
        fx = &host.addInstance(*layer, host.declareEffect("Declared", {slider, chooser}));
    }
    // Handles are the host's own object addresses reinterpreted; the suites accept these as issued
    // handles.
    AEGP_LayerH layerH() { return reinterpret_cast<AEGP_LayerH>(layer); }
    AEGP_CompH compH() { return reinterpret_cast<AEGP_CompH>(comp); }
    AEGP_ItemH itemH() { return reinterpret_cast<AEGP_ItemH>(comp->item); }
    // Returns a fresh rotation stream that the caller must dispose. It uses `EXPECT` because
    // gtest's `ASSERT` macros can only appear in functions returning void.
    AEGP_StreamRefH rotation()
    {
        AEGP_StreamRefH stream = nullptr;
        EXPECT_EQ(s.stream.AEGP_GetNewLayerStream(host.pluginId, layerH(), AEGP_LayerStream_ROTATION, &stream),
                  A_Err_NONE);
        return stream;
    }

    Host host;
    // `s` is initialized from `host`, so `host` must stay declared before it; members are built in
    // declaration order.
    hostsim::HostSuites& s = host.suites();
    hostsim::Comp* comp = nullptr;
    hostsim::Layer* layer = nullptr;
    hostsim::EffectInstance* fx = nullptr;
};

TEST_F(HostFailures, HandlesGivenBackOrNeverHandedOutAreRefused)
{
    // A local whose address the host never issued.
    int unrelated = 0;
    // Each kind of handle is first obtained with success and then given back, so every later call
    // uses a handle that was once valid.
    AEGP_StreamRefH stream = rotation();
    ASSERT_EQ(s.stream.AEGP_DisposeStream(stream), A_Err_NONE);
    AEGP_EffectRefH effect = nullptr;
    ASSERT_EQ(s.pfInterface.AEGP_GetNewEffectForEffect(host.pluginId, fx->ref(), &effect), A_Err_NONE);
    ASSERT_EQ(s.effect.AEGP_DisposeEffect(effect), A_Err_NONE);
    AEGP_Collection2H collection = nullptr;
    ASSERT_EQ(s.collection.AEGP_NewCollection(host.pluginId, &collection), A_Err_NONE);
    ASSERT_EQ(s.collection.AEGP_DisposeCollection(collection), A_Err_NONE);
    AEGP_LayerRenderOptionsH options = nullptr;
    AEGP_FrameReceiptH receipt = nullptr;
    AEGP_WorldH world = nullptr;
    ASSERT_EQ(s.layerRenderOptions.AEGP_NewFromLayer(host.pluginId, layerH(), &options), A_Err_NONE);
    ASSERT_EQ(s.render.AEGP_RenderAndCheckoutLayerFrame(options, nullptr, nullptr, &receipt), A_Err_NONE);
    // The world comes from the receipt before the checkin; the checkin makes the world stale too.
    ASSERT_EQ(s.render.AEGP_GetReceiptWorld(receipt, &world), A_Err_NONE);
    ASSERT_EQ(s.render.AEGP_CheckinFrame(receipt), A_Err_NONE);
    ASSERT_EQ(s.layerRenderOptions.AEGP_Dispose(options), A_Err_NONE);
    // The PF handle functions return pointers rather than error codes, so this handle is checked
    // through a lock further down.
    PF_Handle handle = s.handle.host_new_handle(8);
    s.handle.host_dispose_handle(handle);
    AEGP_MemHandle memory = host.newMemHandle("text");
    ASSERT_EQ(s.memory.AEGP_FreeMemHandle(memory), A_Err_NONE);

    A_long n = 0;
    AEGP_StreamValue2 value{};
    const A_Time zero{0, 24};
    A_long width = 0, height = 0;
    void* address = nullptr;
    // The lambdas capture by reference, so they see the handles after disposal. The list covers a
    // second dispose and two addresses the host never issued; every one must answer
    // `A_Err_PARAMETER`.
    const std::pair<const char*, std::function<A_Err()>> stale[] = {
        {"stream", [&] { return s.keyframe.AEGP_GetStreamNumKFs(stream, &n); }},
        {"stream value",
         [&] {
             return s.stream.AEGP_GetNewStreamValue(host.pluginId, stream, AEGP_LTimeMode_LayerTime, &zero, 0, &value);
         }},
        {"stream twice", [&] { return s.stream.AEGP_DisposeStream(stream); }},
        {"effect", [&] { return s.effect.AEGP_EffectCallGeneric(host.pluginId, effect, &zero, 17, nullptr); }},
        {"collection", [&] { return s.collection.AEGP_GetCollectionNumItems(collection, nullptr); }},
        {"render options", [&] { return s.layerRenderOptions.AEGP_SetTime(options, zero); }},
        {"receipt", [&] { return s.render.AEGP_CheckinFrame(receipt); }},
        {"world of a checked-in frame", [&] { return s.world.AEGP_GetSize(world, &width, &height); }},
        {"memory handle", [&] { return s.memory.AEGP_LockMemHandle(memory, &address); }},
        {"an address never handed out",
         [&] { return s.keyframe.AEGP_GetStreamNumKFs(reinterpret_cast<AEGP_StreamRefH>(&unrelated), &n); }},
        {"a layer never handed out",
         [&] { return s.layer.AEGP_GetLayerID(reinterpret_cast<AEGP_LayerH>(&unrelated), &n); }},
    };
    for (const auto& [what, call] : stale)
        EXPECT_EQ(call(), A_Err_PARAMETER) << what;
    EXPECT_EQ(s.handle.host_lock_handle(handle), nullptr) << "a disposed PF handle locks to nothing";
    // The dereference reads the host's cell for the handle, which the host still keeps after the
    // dispose.
    EXPECT_EQ(*handle, nullptr) << "its cell no longer points at bytes";
    // The refused calls hand nothing out, so the ledger is back to zero.
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST_F(HostFailures, NullOutPointersAnswerTheBadParameterError)
{
    // A keyframe at time 0 makes index 0 exist, so the keyframe calls below fail only on their
    // null argument.
    layer->streams[AEGP_LayerStream_ROTATION].insertKey({0, 24});
    AEGP_StreamRefH stream = rotation();
    AEGP_StreamRefH param = nullptr;
    AEGP_EffectRefH effect = nullptr;
    ASSERT_EQ(s.pfInterface.AEGP_GetNewEffectForEffect(host.pluginId, fx->ref(), &effect), A_Err_NONE);
    // Index 1 is the slider, which gives `AEGP_GetStreamIndexInParent` a parameter stream to look
    // at.
    ASSERT_EQ(s.stream.AEGP_GetNewEffectStreamByIndex(host.pluginId, effect, 1, &param), A_Err_NONE);
    AEGP_MemHandle memory = host.newMemHandle("text");
    AEGP_LayerRenderOptionsH options = nullptr;
    ASSERT_EQ(s.layerRenderOptions.AEGP_NewFromLayer(host.pluginId, layerH(), &options), A_Err_NONE);
    const A_Time t{0, 24};
    A_long n = 0;
    AEGP_AddKeyframesInfoH batch = nullptr;
    // An open batch, so that `AEGP_AddKeyframes` gets a live handle and only its null out-pointer
    // is wrong.
    ASSERT_EQ(s.keyframe.AEGP_StartAddKeyframes(stream, &batch), A_Err_NONE);
    // Each call gets live handles except for the null out-pointer or time it is tested on; the
    // AEGP family answers `A_Err_PARAMETER`.
    const std::pair<const char*, std::function<A_Err()>> aegp[] = {
        {"AEGP_GetStreamIndexInParent", [&] { return s.dynamicStream.AEGP_GetStreamIndexInParent(param, nullptr); }},
        {"AEGP_LockMemHandle", [&] { return s.memory.AEGP_LockMemHandle(memory, nullptr); }},
        {"AEGP_InsertKeyframe",
         [&] { return s.keyframe.AEGP_InsertKeyframe(stream, AEGP_LTimeMode_LayerTime, &t, nullptr); }},
        {"AEGP_InsertKeyframe time",
         [&] { return s.keyframe.AEGP_InsertKeyframe(stream, AEGP_LTimeMode_LayerTime, nullptr, &n); }},
        {"AEGP_GetKeyframeTime", [&] { return s.keyframe.AEGP_GetKeyframeTime(stream, 0, 0, nullptr); }},
        {"AEGP_AddKeyframes", [&] { return s.keyframe.AEGP_AddKeyframes(batch, 0, &t, nullptr); }},
        {"AEGP_SetKeyframeValue", [&] { return s.keyframe.AEGP_SetKeyframeValue(stream, 0, nullptr); }},
        {"AEGP_GetNewStreamValue",
         [&] { return s.stream.AEGP_GetNewStreamValue(host.pluginId, stream, 0, &t, 0, nullptr); }},
        {"AEGP_SetStreamValue", [&] { return s.stream.AEGP_SetStreamValue(host.pluginId, stream, nullptr); }},
        {"AEGP_DisposeStreamValue", [&] { return s.stream.AEGP_DisposeStreamValue(nullptr); }},
        {"AEGP_GetItemDimensions", [&] { return s.item.AEGP_GetItemDimensions(itemH(), &n, nullptr); }},
        {"AEGP_SetItemCurrentTime", [&] { return s.item.AEGP_SetItemCurrentTime(itemH(), nullptr); }},
        {"AEGP_ConvertLayerToCompTime",
         [&] { return s.layer.AEGP_ConvertLayerToCompTime(layerH(), nullptr, nullptr); }},
        {"AEGP_GetLayerName", [&] { return s.layer.AEGP_GetLayerName(host.pluginId, layerH(), nullptr, nullptr); }},
        {"AEGP_GetCameraFilmSize", [&] { return s.camera.AEGP_GetCameraFilmSize(layerH(), nullptr, nullptr); }},
        {"AEGP_CreateNullInComp", [&] { return s.comp.AEGP_CreateNullInComp(nullptr, compH(), &t, nullptr); }},
        {"AEGP_RenderAndCheckoutLayerFrame",
         [&] { return s.render.AEGP_RenderAndCheckoutLayerFrame(options, nullptr, nullptr, nullptr); }},
        {"AEGP_GetLong",
         [&] {
             AEGP_PersistentBlobH blob = nullptr;
             // The blob lookup's result is not checked; `AEGP_GetLong` is called with null
             // section, key and result pointers.
             s.persistentData.AEGP_GetApplicationBlob(AEGP_PersistentType_MACHINE_SPECIFIC, &blob);
             return s.persistentData.AEGP_GetLong(blob, nullptr, nullptr, 0, nullptr);
         }},
    };
    for (const auto& [name, call] : aegp)
        EXPECT_EQ(call(), A_Err_PARAMETER) << name;

    // In-data for the instance, with no separate type and no time.
    PF_InData in = host.makeInData(fx, nullptr, std::nullopt);
    // The PF family answers the same mistake with `PF_Err_BAD_CALLBACK_PARAM`.
    const std::pair<const char*, std::function<PF_Err()>> pf[] = {
        {"checkout_param", [&] { return in.inter.checkout_param(in.effect_ref, 1, 0, 1, 24, nullptr); }},
        {"get_pixel_format", [&] { return s.pfWorld.get_pixel_format(nullptr, nullptr); }},
        {"Luminance", [&] { return s.colorCallbacks.Luminance(nullptr, nullptr, &n); }},
        {"PF_GetMouse", [&] { return s.app.PF_GetMouse(nullptr, nullptr); }},
        {"PF_GetCurrentState",
         [&] { return s.paramUtils.PF_GetCurrentState(fx->ref(), 0, nullptr, nullptr, nullptr); }},
    };
    for (const auto& [name, call] : pf)
        EXPECT_EQ(call(), PF_Err_BAD_CALLBACK_PARAM) << name;

    // The batch, options, memory, both streams and the effect are all given back, so the ledger
    // check shows that the refused calls handed nothing out.
    s.keyframe.AEGP_EndAddKeyframes(0, batch);
    s.layerRenderOptions.AEGP_Dispose(options);
    s.memory.AEGP_FreeMemHandle(memory);
    s.stream.AEGP_DisposeStream(param);
    s.stream.AEGP_DisposeStream(stream);
    s.effect.AEGP_DisposeEffect(effect);
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST_F(HostFailures, AFailureInsideTheHostAnswersTheFamilysCode)
{
    A_long id = 0;
    PF_App_Color color{};
    DRAWBOT_PenRef pen = nullptr;
    const DRAWBOT_ColorRGBA black{0, 0, 0, 1};
    PF_FixedPoint point{};
    const void* suite = nullptr;
    PF_InData in = host.makeInData(fx, nullptr, std::nullopt);
    PF_ParamDef def{};
    // An event record from a default setup supplies `layer_to_comp` and a live context.
    const PF_EventExtra event = host.makeEventExtra({});
    // When the host throws inside a function, the answer depends on the family: AEGP calls give
    // `A_Err_GENERIC`, PF callbacks give `PF_Err_INTERNAL_STRUCT_DAMAGED`, and suite and drawing
    // calls give `kSPBadParameterError`. `host_new_handle` answers null, which its lambda maps to
    // 0. `host_unlock_handle` has no result; it only has to return.
    const struct {
        const char* function;
        std::function<std::int32_t()> call;
        std::int32_t expected;
    } families[] = {
        {"AEGP_GetItemID", [&] { return s.item.AEGP_GetItemID(itemH(), &id); }, A_Err_GENERIC},
        {"PF_AppGetColor", [&] { return s.app.PF_AppGetColor(1, &color); }, PF_Err_INTERNAL_STRUCT_DAMAGED},
        {"NewPen", [&] { return s.supplier.NewPen(nullptr, &black, 1, &pen); }, kSPBadParameterError},
        {"checkout_param", [&] { return in.inter.checkout_param(in.effect_ref, 1, 0, 1, 24, &def); },
         PF_Err_INTERNAL_STRUCT_DAMAGED},
        {"layer_to_comp", [&] { return event.cbs.layer_to_comp(event.cbs.refcon, event.contextH, 0, 24, &point); },
         PF_Err_INTERNAL_STRUCT_DAMAGED},
        {"AcquireSuite", [&] { return host.basicSuite()->AcquireSuite("PF Handle Suite", 2, &suite); },
         kSPBadParameterError},
        {"host_new_handle", [&] { return static_cast<std::int32_t>(s.handle.host_new_handle(8) == nullptr ? 0 : -1); },
         0},
        {"host_unlock_handle",
         [&] {
             s.handle.host_unlock_handle(nullptr);
             return 0;
         },
         0},
    };
    for (const auto& f : families) {
        // `throwOn` makes the host throw inside the named function.
        host.log().throwOn(f.function);
        EXPECT_EQ(f.call(), f.expected) << f.function;
    }
    // Each injected throw is logged once, one for each entry of the table.
    EXPECT_EQ(host.log().hostFailures().size(), std::size(families));
    EXPECT_EQ(host.ledger().outstanding(), 0u) << "a failed call hands out nothing: " << host.ledger().report();
}

// No fixture here, because the host is destroyed partway through.
TEST(HostFailure, FunctionsCalledWithNoLiveHostAnswerAnError)
{
    auto host = std::make_unique<Host>();
    auto& comp = host->project().addComp("Comp", 8, 4, {1, 24});
    const auto item = reinterpret_cast<AEGP_ItemH>(comp.item);
    // The two function pointers and a copy of the basic suite are plain values taken while the
    // host is alive, and they outlive it.
    const auto getId = host->suites().item.AEGP_GetItemID;
    const auto newHandle = host->suites().handle.host_new_handle;
    SPBasicSuite basic = *host->basicSuite();
    host.reset();
    A_long id = 0;
    // With no live host, an AEGP call answers generic, the handle call answers null, and a suite
    // lookup finds nothing.
    EXPECT_EQ(getId(item, &id), A_Err_GENERIC);
    EXPECT_EQ(newHandle(8), nullptr);
    const void* suite = nullptr;
    EXPECT_EQ(basic.AcquireSuite("PF Handle Suite", 2, &suite), kSPSuiteNotFoundError);
}

TEST_F(HostFailures, TimesWithoutAFrameAreRefusedWithAnErrorCode)
{
    // A frame duration of zero length.
    comp->frameDuration = {0, 24}; // no frame has a number
    AEGP_LayerRenderOptionsH options = nullptr;
    AEGP_FrameReceiptH receipt = nullptr;
    ASSERT_EQ(s.layerRenderOptions.AEGP_NewFromLayer(host.pluginId, layerH(), &options), A_Err_NONE);
    // The render fails, and the receipt stays null, so nothing is handed out.
    EXPECT_EQ(s.render.AEGP_RenderAndCheckoutLayerFrame(options, nullptr, nullptr, &receipt), A_Err_GENERIC);
    EXPECT_EQ(receipt, nullptr);
    s.layerRenderOptions.AEGP_Dispose(options);

    // Parameter 2 is the layer chooser, which defaults to the effect's own layer; its checkout
    // needs a frame that can't be rendered.
    PF_InData in = host.makeInData(fx, nullptr, A_Time{0, 24});
    PF_ParamDef pixels{};
    EXPECT_EQ(in.inter.checkout_param(in.effect_ref, 2, 0, 0, 24, &pixels), PF_Err_INTERNAL_STRUCT_DAMAGED)
        << "a layer parameter whose frame can't be rendered";
    // Unlike the callbacks, `makeInData` reports a zero scale by throwing.
    EXPECT_THROW(host.makeInData(fx, nullptr, A_Time{3, 0}), std::invalid_argument) << "a time with a zero scale";
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST_F(HostFailures, TheGenericIterationRunsOncePerProcessorAtOnce)
{
    struct Calls {
        std::mutex mutex;
        std::vector<std::array<A_long, 3>> seen;
    } calls;
    // The fixture leaves `host.processors` unchanged; the checks below expect four calls at that
    // setting.
    PF_InData in = host.makeInData(fx, nullptr, std::nullopt);
    ASSERT_NE(in.utils, nullptr);
    // Calls run at the same time, so the log is written under the lock. The call on thread 2
    // cancels.
    auto callback = [](void* refcon, A_long thread, A_long iteration, A_long iterations) -> PF_Err {
        auto* c = static_cast<Calls*>(refcon);
        std::lock_guard lock(c->mutex);
        c->seen.push_back({thread, iteration, iterations});
        return thread == 2 ? PF_Interrupt_CANCEL : PF_Err_NONE;
    };
    // An iteration count of -1 means one call per processor.
    EXPECT_EQ(in.utils->iterate_generic(-1, &calls, callback), PF_Interrupt_CANCEL) << "a call's error comes back";
    // Calls finish in any order. After sorting, entry `i` is {`i`, `i`, 4}: each call's thread
    // index equals its iteration index, and each sees a total of 4.
    std::sort(calls.seen.begin(), calls.seen.end());
    ASSERT_EQ(calls.seen.size(), 4u);
    for (A_long i = 0; i < 4; ++i)
        EXPECT_EQ(calls.seen[i], (std::array<A_long, 3>{i, i, 4}));
    // A count of -2 is refused, and so is a null callback.
    EXPECT_EQ(in.utils->iterate_generic(-2, &calls, callback), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(in.utils->iterate_generic(1, &calls, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

// The processor count is the host's setting; every call runs on a thread of its own, all of them at
// once (each waits for the others), and the iteration returns only after the last one ended.
TEST_F(HostFailures, TheGenericIterationFollowsTheSetProcessorCountAndWaitsForEveryCall)
{
    struct Calls {
        std::mutex mutex;
        std::condition_variable allIn;
        A_long arrived = 0;
        A_long finished = 0;
        std::set<std::thread::id> threads;
    } calls;
    // Each call waits until every iteration has arrived. If the calls ran one after another, the
    // first would wait out the 20 seconds and answer `PF_Err_INTERNAL_STRUCT_DAMAGED`, which fails
    // the `ASSERT`.
    auto callback = [](void* refcon, A_long, A_long, A_long iterations) -> PF_Err {
        auto* c = static_cast<Calls*>(refcon);
        std::unique_lock lock(c->mutex);
        c->threads.insert(std::this_thread::get_id());
        ++c->arrived;
        c->allIn.notify_all();
        const bool together =
            c->allIn.wait_for(lock, std::chrono::seconds(20), [&] { return c->arrived == iterations; });
        ++c->finished;
        return together ? PF_Err_NONE : PF_Err_INTERNAL_STRUCT_DAMAGED;
    };
    for (const A_long processors : {1, 3, 7}) {
        host.processors = processors;
        // `calls` is shared across rounds, so its counters and thread set are cleared each time.
        calls.arrived = calls.finished = 0;
        calls.threads.clear();
        // The in-data is built after the processor count is set.
        PF_InData in = host.makeInData(fx, nullptr, std::nullopt);
        ASSERT_EQ(in.utils->iterate_generic(-1, &calls, callback), PF_Err_NONE) << processors;
        EXPECT_EQ(calls.finished, processors) << "returns after the last call";
        EXPECT_EQ(calls.threads.size(), static_cast<std::size_t>(processors));
        EXPECT_EQ(calls.threads.count(std::this_thread::get_id()), 0u) << "never on the caller's thread";
    }
    host.processors = 2;
    PF_InData in = host.makeInData(fx, nullptr, std::nullopt);
    // `failOn` makes `iterate_generic` answer the injected code; the callback never runs.
    host.log().failOn("iterate_generic", PF_Err_OUT_OF_MEMORY);
    calls.finished = 0;
    EXPECT_EQ(in.utils->iterate_generic(-1, &calls, callback), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(calls.finished, 0) << "an injected code answers before any call";
    const auto recorded = host.log().calls("iterate_generic");
    ASSERT_FALSE(recorded.empty());
    // The first logged argument is the iteration count as text.
    EXPECT_EQ(recorded.back().args.at(0), "-1");
}

// Command 17, sent by the general plug-in's generic call, carries the utility callbacks like every
// other command.
TEST_F(HostFailures, TheGenericEffectCallCarriesTheUtilityCallbacks)
{
    // These are static because the entry is a captureless lambda that has to reach them without a
    // capture.
    static PF_UtilCallbacks* seen = nullptr;
    static PF_Cmd seenCommand = 0;
    hostsim::EffectType& type = host.registerEffect(
        "Generic", [](PF_Cmd cmd, PF_InData* in, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*) -> PF_Err {
            // Only `PF_Cmd_COMPLETELY_GENERAL` is recorded; other commands to this entry pass
            // through.
            if (cmd == PF_Cmd_COMPLETELY_GENERAL) {
                seen = in->utils;
                seenCommand = cmd;
            }
            return PF_Err_NONE;
        });
    // Unlike a declared type, an applied registered type has an entry that receives commands.
    hostsim::EffectInstance& generic = host.applyEffect(*layer, type);
    AEGP_EffectRefH effect = nullptr;
    ASSERT_EQ(s.pfInterface.AEGP_GetNewEffectForEffect(host.pluginId, generic.ref(), &effect), A_Err_NONE);
    const A_Time t{0, 24};
    ASSERT_EQ(s.effect.AEGP_EffectCallGeneric(host.pluginId, effect, &t, PF_Cmd_COMPLETELY_GENERAL, nullptr),
              A_Err_NONE);
    EXPECT_EQ(seenCommand, PF_Cmd_COMPLETELY_GENERAL);
    ASSERT_NE(seen, nullptr);
    EXPECT_NE(seen->iterate_generic, nullptr);
    EXPECT_EQ(s.effect.AEGP_DisposeEffect(effect), A_Err_NONE);
    // The effect reference is disposed before the project closes.
    host.closeProject();
}

// A test can have the world suite answer a pixel format none of the three depths has.
TEST_F(HostFailures, ThePixelFormatAnswerCanBeOverridden)
{
    // A 16-bit world answers `PF_PixelFormat_ARGB64` when no override is set.
    hostsim::World world(2, 2, AEGP_WorldType_16);
    PF_PixelFormat format = 0;
    ASSERT_EQ(s.pfWorld.get_pixel_format(&world.layerDef(), &format), PF_Err_NONE);
    EXPECT_EQ(format, PF_PixelFormat_ARGB64);
    // `pixelFormatAnswer` is an optional; setting it overrides the computed format, and resetting
    // it brings the computed one back.
    host.pixelFormatAnswer = PF_PixelFormat_BGRA32;
    ASSERT_EQ(s.pfWorld.get_pixel_format(&world.layerDef(), &format), PF_Err_NONE);
    EXPECT_EQ(format, PF_PixelFormat_BGRA32);
    host.pixelFormatAnswer.reset();
    ASSERT_EQ(s.pfWorld.get_pixel_format(&world.layerDef(), &format), PF_Err_NONE);
    EXPECT_EQ(format, PF_PixelFormat_ARGB64);
}

TEST_F(HostFailures, CustomUiRegistrationIsRecordedWordForWord)
{
    PF_InData in = host.makeInData(fx, nullptr, std::nullopt);
    // Eleven words, of which the first four are set and the rest are zero.
    A_long info[11] = {13, 1000, 1000, 2};
    ASSERT_EQ(in.inter.register_ui(in.effect_ref, info), PF_Err_NONE);
    const auto calls = host.log().calls("register_ui");
    ASSERT_EQ(calls.size(), 1u);
    // The first logged argument is the effect reference's text, which isn't fixed, so it is
    // compared with itself; the eleven words follow in order.
    EXPECT_EQ(
        calls[0].args,
        (std::vector<std::string>{calls[0].args[0], "13", "1000", "1000", "2", "0", "0", "0", "0", "0", "0", "0"}));
    // A null info array is refused.
    EXPECT_EQ(in.inter.register_ui(in.effect_ref, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

} // namespace
