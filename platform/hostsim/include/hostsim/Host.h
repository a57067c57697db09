// The simulated host: owns the broker, call log, ledger, project, preferences and script engine,
// offers every suite, and drives a plug-in's entry points the way the real host does.
//
// Typical use in a test:
//     hostsim::Host host;
//     auto plugin = hostsim::Plugin::load(path);             // or pass entry functions directly
//     host.startGeneral(plugin.generalEntry());               // AEGPMainWN
//     auto& comp = host.project().addComp("Comp", 640, 360, {1, 30});
//     auto& layer = host.project().addLayer(comp, "Clip");
//     auto& type = host.registerEffect("Test", plugin.effectEntry("TestEffectMain"));
//     auto& fx = host.applyEffect(layer, type);               // global, params and sequence setup
//     host.run(PF_Cmd_USER_CHANGED_PARAM, &fx, ...);
//     host.closeProject();
//     EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
#pragma once

#include "hostsim/CallLog.h"
#include "hostsim/Ledger.h"
#include "hostsim/Preferences.h"
#include "hostsim/Project.h"
#include "hostsim/ScriptEngine.h"
#include "hostsim/SuiteBroker.h"
#include "hostsim/Suites.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hostsim {

struct HostInternals;

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The host that answers suite calls (the newest live one; one at a time).
    static Host& current();

    Ledger& ledger() { return ledger_; }
    CallLog& log() { return log_; }
    SuiteBroker& broker() { return broker_; }
    HostSuites& suites() { return suites_; }
    Project& project() { return project_; }
    ScriptEngine& scripts() { return scripts_; }
    Preferences& preferences() { return preferences_; }
    SPBasicSuite* basicSuite() { return broker_.basicSuite(); }

    // Settings of the records the host fills.
    A_long applId = HOSTSDK_FOURCC('F', 'X', 'T', 'C');
    AEGP_PluginID pluginId = 7;
    // The processors the generic iteration of the utility callbacks (`iterate_generic`) counts: a count
    // of -1 runs its callback once per processor.
    std::atomic<A_long> processors{4};
    // What the world suite's `get_pixel_format` answers for every world instead of the format of the
    // world's depth (none: the depth's), e.g. a format the plug-in does not read.
    std::optional<PF_PixelFormat> pixelFormatAnswer;

    // --- General plug-in --------------------------------------------------------------------------
    // Calls the general entry point once with the basic suite and the plug-in id.
    A_Err startGeneral(AEGP_PluginInitFuncPtr entry);
    // Runs every registered idle hook once.
    void tick();
    // Idle ticks until `done` holds, with a short pause after each so the plug-in's threads get on;
    // false when it still does not hold after `limit` ticks (the limit only stops a run that hangs:
    // nothing is timed).
    bool tickUntil(const std::function<bool()>& done, int limit = 400000);
    // Runs the death hooks (in registration order), as the host does when it quits.
    void shutdown();
    // The references the death hooks were registered with, in registration order.
    std::vector<void*> deathHookRefcons() const;
    std::vector<std::string> debugLog; // "subsystem|event|info" per AEGP_WriteToDebugLog
    // A copy of debugLog, taken under the lock it is written with: the plug-in logs from its own threads.
    std::vector<std::string> debugLogNow();
    std::vector<std::string> osConsole; // per AEGP_WriteToOSConsole
    std::vector<std::string> undoGroups; // names of started undo groups, in order
    int openUndoGroups = 0;
    // When set, every User Changed Param runs inside an undo step of the host's own (a change in the
    // host's controls is one step for the user), so revertLastUndoGroup undoes the whole command. Off
    // by default: tests that count the plug-in's undo groups see only those.
    bool userChangesAreUndoSteps = false;
    // Undoes the last closed outermost undo group: every stream, arbitrary values and their keyframes
    // included, returns to its state when the group opened, and layers made inside it are removed.
    // False when there is none.
    bool revertLastUndoGroup();

    // --- Host commands ----------------------------------------------------------------------------
    // A command of the command suite (also run by scripts through app.executeCommand): 2004 empties
    // the selection of every composition; 21 deletes the keyframes selected in the active item's
    // composition, which leave the selection. Other numbers change nothing.
    static constexpr A_long deselectAllCommand = 2004, deleteCommand = 21;
    void doCommand(A_long command);

    // --- Effects ----------------------------------------------------------------------------------
    EffectType& registerEffect(const std::string& name, PF_EffectMainFunc entry);
    // A type with these parameters (after the input layer) and no entry point, for tests of host
    // callbacks without a plug-in: add instances with addInstance().
    EffectType& declareEffect(const std::string& name, const std::vector<PF_ParamDef>& params);
    // Global Setup and Params Setup of a type, each once (parameter 0, the input layer, comes first).
    void setUpType(EffectType& type);
    // An instance with one stream per declared parameter and no command sent (arbitrary values null).
    EffectInstance& addInstance(Layer& layer, EffectType& type, const std::string& userName = "");
    // Applies an effect: Global Setup and Params Setup on first use of the type, parameter streams
    // from the definitions (arbitrary values by New), then Sequence Setup.
    EffectInstance& applyEffect(Layer& layer, EffectType& type, const std::string& userName = "");
    // Which of the two instances of a duplicate the host sets up again first.
    enum class ResetupOrder { SourceFirst, CopyFirst };
    // Duplicates an instance: arbitrary values by Copy, sequence data flattened, copied, and both
    // instances set up again from it (Sequence Resetup), in `order`. The copy goes last on the layer.
    EffectInstance& duplicateEffect(EffectInstance& instance, ResetupOrder order = ResetupOrder::SourceFirst);
    // Moves an instance to `index` among its layer's effects (0 on top), as a drag in the effect list
    // does: the others keep their order, references to every instance stay valid and no command is sent.
    void moveEffect(EffectInstance& instance, std::size_t index);
    // Sequence Setdown and Dispose of the instance's arbitrary values; the instance is removed.
    void removeEffect(EffectInstance& instance);
    // Removes every effect of the layer (as removeEffect), then the layer (AEGP_DeleteLayer does this).
    void deleteLayer(Layer& layer);
    // Removes every effect, drops the undo history and runs Global Setdown for every set-up type,
    // which disposes the default values of its arbitrary parameters first.
    void closeProject();

    // Sends one command to an effect the way the host does. With `params` null, commands that take
    // a parameter array get one holding the stream values at the command's time; parameters the
    // plug-in marks as changed are written back. `instance` may be null for type-level commands
    // (then `type` is used). `layerTime` overrides the layer's current time.
    PF_Err run(PF_Cmd cmd, EffectInstance* instance, PF_ParamDef** params = nullptr, PF_LayerDef* output = nullptr,
               void* extra = nullptr, std::optional<A_Time> layerTime = std::nullopt, EffectType* type = nullptr);
    PF_OutData lastOutData() const;
    std::string lastReturnMessage() const;
    // Every message a command ended with, in order: the host shows each to the user, also those of
    // commands sent from idle time (a panel's click runs in a generic call), which later commands of
    // the same tick would hide from lastReturnMessage.
    std::vector<std::string> shownMessages() const;
    // Bytes of the flat sequence data the last Get Flattened Sequence Data command handed over.
    std::string lastFlattenedSequenceData() const;

    // Arbitrary-data callbacks (command 22) for a parameter of an instance. Each throws
    // std::runtime_error when the effect answers an error code or no value.
    PF_ArbitraryH arbNew(EffectInstance& instance, int paramIndex);
    PF_ArbitraryH arbCopy(EffectInstance& instance, int paramIndex, PF_ArbitraryH source);
    void arbDispose(EffectInstance& instance, int paramIndex, PF_ArbitraryH value);
    std::string arbFlatten(EffectInstance& instance, int paramIndex, PF_ArbitraryH value);
    PF_ArbitraryH arbUnflatten(EffectInstance& instance, int paramIndex, const std::string& flat);
    PF_ArbitraryH arbInterpolate(EffectInstance& instance, int paramIndex, PF_ArbitraryH left, PF_ArbitraryH right,
                                 double t);
    PF_ArbCompareResult arbCompare(EffectInstance& instance, int paramIndex, PF_ArbitraryH a, PF_ArbitraryH b);
    // Gives an arbitrary parameter's stream a static value of the effect's making (the host keeps it
    // and disposes the one it replaces), as AEGP_SetStreamValue does.
    void setArbitraryValue(EffectInstance& instance, int paramIndex, PF_ArbitraryH value);
    // Arbitrary values the host keeps (streams, keyframes, undo history, readers); 0 after closeProject.
    std::size_t arbitraryValuesKept() const;

    // Smart PreRender then Smart Render on a thread of their own.
    struct RenderResult {
        PF_Err preRenderErr = 0;
        PF_Err renderErr = 0;
        std::thread::id thread;
        std::unique_ptr<World> output;
        std::vector<A_long> checkedOutFrames; // layer frames of the pixels the effect checked out
    };
    RenderResult smartRender(EffectInstance& instance, std::optional<A_Time> layerTime = std::nullopt);
    // A render that keeps running while the test goes on, as the host's renders overlap the commands
    // it sends on the main thread. Wait for it (or let it go out of scope) before the host goes. The
    // render gets a copy of the instance's sequence data as it is when the render starts.
    class RenderJob {
    public:
        // Returns once Smart PreRender is done and Smart Render is being sent (or the render ended).
        void waitUntilRendering();
        RenderResult wait();
        RenderJob(RenderJob&&) = default;
        ~RenderJob();

    private:
        friend class Host;
        RenderJob() = default;
        std::shared_ptr<std::promise<void>> rendering_;
        std::shared_future<void> renderingFuture_;
        std::future<RenderResult> result_;
    };
    RenderJob startSmartRender(EffectInstance& instance, std::optional<A_Time> layerTime = std::nullopt);

    // Custom-UI events (command 15). The layer-to-comp and source-to-frame maps are affine.
    struct Affine {
        double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0; // (x, y) -> (a x + b y + tx, c x + d y + ty)
    };
    struct EventSetup {
        PF_EventType type = PF_Event_DRAW;
        PF_Point screenPoint{0, 0};
        PF_Rect currentFrame{0, 0, 640, 360};
        Affine layerToComp;
        Affine sourceToFrame;
        PF_WindowType window = PF_Window_COMP;
        bool withoutContext = false; // a null context handle
        A_long inFlags = 0;          // PF_EI_DONT_DRAW
        // Of the type's part of the event: click, drag, adjust cursor or key down (the point and the
        // modifiers of every other type go into the click part).
        PF_Modifiers modifiers = 0;
        bool lastTime = false; // a drag that ends its gesture
        A_long keyCode = 0;

        // The default event of another type.
        static EventSetup ofType(PF_EventType type)
        {
            EventSetup setup;
            setup.type = type;
            return setup;
        }
    };
    PF_Err event(EffectInstance& instance, const EventSetup& setup);
    // The event record of `event`, without sending it: context, window and conversion callbacks.
    PF_EventExtra makeEventExtra(const EventSetup& setup);
    const PF_EventExtra& lastEvent() const { return lastEvent_; }

    // A mouse gesture as the host sends it: a click at `click.screenPoint`, then, only when the
    // plug-in set send_drag in its answer to the click, one drag event per point of `drags`, the last
    // with last_time (the button goes up there). For each event the application's current event
    // (platform/appkit) is the button's: down (1 left, 3 right) at the click, dragged (6, 7) while
    // dragging, up (2, 4) at the last drag. The steps stop at the first event that fails.
    enum class MouseButton { Left, Right };
    struct Gesture {
        EventSetup click; // its type is set to click and to drag by the gesture
        std::vector<PF_Point> drags;
        MouseButton button = MouseButton::Left;
    };
    struct GestureStep {
        PF_Err err = PF_Err_NONE;
        PF_EventExtra answer{}; // the record as the plug-in left it
    };
    std::vector<GestureStep> gesture(EffectInstance& instance, const Gesture& gesture);

    // --- Drawbot ------------------------------------------------------------------------------------
    // An image as NewImageFromBuffer made it: its size, row bytes, pixel layout and a copy of its
    // height x rowBytes bytes, taken when it was made.
    struct DrawbotImage {
        int width = 0, height = 0, rowBytes = 0;
        DRAWBOT_PixelLayout layout = 0;
        std::vector<std::uint8_t> pixels;
    };
    // One DrawImage: the image drawn, where its top-left corner went in the window, and its alpha.
    struct DrawnImage {
        std::shared_ptr<const DrawbotImage> image;
        float originX = 0, originY = 0;
        float alpha = 0;
    };
    // Every image drawn since the host was made, in order.
    std::vector<DrawnImage> drawnImages() const;

    // --- Application suite ------------------------------------------------------------------------------
    // Interface colours by id (others answer mid grey), the mouse in the event's window, redraw
    // requests, and progress-dialog updates; set cancelProgress to have updates answer the cancel code.
    std::map<A_short, PF_App_Color> appColors;
    PF_Point mouse{0, 0};
    int invalidations = 0;
    std::vector<std::pair<A_long, A_long>> progressUpdates;
    bool cancelProgress = false;

    // --- Saving and reopening -----------------------------------------------------------------------
    // Writes the project as JSON: items, layers and their streams, and every effect instance with its
    // parameter streams (arbitrary values flattened by the effect) and its flattened sequence data
    // (Sequence Flatten runs first, Sequence Resetup after). Throws std::runtime_error when the file
    // can't be written.
    void saveProject(const std::string& path);
    // Reads a saved project into this (empty) host. The effect types must be registered under their
    // saved names; arbitrary values are unflattened by the effect and every instance gets Sequence
    // Resetup. Meant for a fresh host in a new process (see NewRun.h).
    void loadProject(const std::string& path);

    // --- Helpers for tests without a plug-in --------------------------------------------------------
    PF_Handle newHandle(A_HandleSize size);
    AEGP_MemHandle newMemHandle(const std::string& bytes);
    PF_InData makeInData(EffectInstance* instance, EffectType* type, std::optional<A_Time> layerTime);

    HostInternals& internals() { return *internals_; }

private:
    void offerSuites();
    void applyChangedParams(EffectInstance& instance, PF_ParamDef** params, const std::vector<PF_Handle>& given);
    RenderResult renderOnThisThread(EffectInstance& instance, std::optional<A_Time> layerTime, PF_Handle sequenceData,
                                    const std::function<void()>& rendering);
    PF_Err arbitraryCall(EffectType& type, EffectInstance* instance, PF_ArbParamsExtra& extra, const char* what);
    void dropUndoHistory();
    void disposeDefaultValues(EffectType& type);

    CallLog log_;
    Ledger ledger_;
    SuiteBroker broker_{log_, ledger_};
    HostSuites suites_;
    Project project_;
    ScriptEngine scripts_;
    Preferences preferences_;
    std::unique_ptr<HostInternals> internals_;
    mutable std::mutex lastMutex_; // commands end on render threads too
    PF_OutData lastOut_{};
    std::vector<std::string> shownMessages_;
    std::string lastFlattened_;
    PF_EventExtra lastEvent_{};
};

} // namespace hostsim
