// Objects the simulated host hands out, each behind the opaque handle type the plug-in sees.
#pragma once

#include "ArbitraryValues.h"
#include "HandleTables.h"
#include "hostsim/Host.h"

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hostsim {

struct StreamRef {
    Stream* stream = nullptr;
    Layer* layer = nullptr;
    EffectInstance* effect = nullptr; // set for effect parameters and effect groups
    int paramIndex = -1;
    bool effectGroup = false; // the effect's own stream group
};

struct EffectRef {
    EffectInstance* instance = nullptr;
};

struct Collection {
    std::vector<AEGP_CollectionItemV2> items;
};

struct KeyframeBatch {
    StreamRef stream;
    std::vector<std::pair<A_Time, AEGP_StreamVal2>> keys; // in layer time, committed at the end
};

struct RenderOptions {
    Layer* layer = nullptr;
    A_Time time{0, 1};
    AEGP_WorldType type = AEGP_WorldType_NONE;
    A_short downsampleX = 1, downsampleY = 1;
};

struct FrameReceipt {
    std::unique_ptr<World> world;
};

struct DrawbotObject {
    int serial;
    const char* kind; // "pen", "brush", "font", "image" or "path"
    std::shared_ptr<const Host::DrawbotImage> image; // an image's copy of its buffer, else null
};

struct ProgressDialog {
    std::string title;
};

struct Hook {
    void* function;
    void* refcon;
};

// A checked-out parameter: the pixels of a layer parameter, or the arbitrary value it shows.
struct Checkout {
    std::unique_ptr<World> pixels;
    PF_Handle arbitrary = nullptr;
};

// What an undo group can go back to. The arbitrary values of the copied streams are held by the
// snapshot until it is reverted or dropped.
struct UndoSnapshot {
    std::string name;
    std::map<const Stream*, Stream> streams;
    std::map<const Comp*, std::set<const Layer*>> layers;
    // What a group may change of a layer that outlives it.
    struct LayerState {
        std::string name;
        AEGP_LayerFlags flags = 0;
    };
    std::map<const Layer*, LayerState> layerStates;
};

// Registers the scripts whose answers act on the project (removeKeyframes).
void answerHostScripts(Host& host);

struct HostInternals {
    explicit HostInternals(Host& host) : arbitrary(host) {}

    std::mutex mutex; // guards the plain containers below against render threads
    std::list<EffectType> effectTypes;
    std::vector<std::unique_ptr<EffectInstance>> removedEffects;
    std::set<const EffectToken*> tokens; // every effect reference handed to an entry point
    std::vector<Hook> idleHooks, deathHooks;
    std::optional<UndoSnapshot> openUndo, lastUndo;
    int persistentBlob = 0;
    std::multimap<const void*, PF_Handle> streamValueReads; // arbitrary values held by read records
    std::multimap<const PF_ParamDef*, Checkout> checkouts;
    std::map<const void*, std::unique_ptr<World>> pfWorlds; // effect worlds by pixel address
    // Custom-UI event in progress.
    Host::EventSetup eventSetup;
    PF_Context eventContext{};
    bool eventOpen = false; // from makeEventExtra until the end of Host::event's command
    int drawRef = 0, surfaceRef = 0, supplierRef = 0;
    std::vector<Host::DrawnImage> drawnImages; // every DrawImage, in order (guarded by `mutex`)

    HandleBlocks blocks; // PF handles ("pf handle") and memory handles ("memory handle")
    Handles<StreamRef> streams{"stream"};
    Handles<EffectRef> effects{"effect reference"};
    Handles<Collection> collections{"collection"};
    Handles<KeyframeBatch> batches{"keyframe batch"};
    Handles<RenderOptions> renderOptions{"render options"};
    Handles<FrameReceipt> receipts{"frame receipt"};
    Handles<DrawbotObject> drawbotObjects{"drawbot object"};
    Handles<ProgressDialog> progressDialogs{"progress dialog"};
    ArbitraryValues arbitrary;

    // The effect type and instance behind an effect reference the host handed out, or null.
    EffectToken* token(PF_ProgPtr ref)
    {
        std::lock_guard lock(mutex);
        auto it = tokens.find(reinterpret_cast<const EffectToken*>(ref));
        return it == tokens.end() ? nullptr : const_cast<EffectToken*>(*it);
    }
    // The instance behind an effect reference, or null for a type-level or unknown reference and for
    // a removed effect.
    EffectInstance* liveInstance(PF_ProgPtr ref)
    {
        EffectToken* t = token(ref);
        return t && t->instance && !t->instance->removed ? t->instance : nullptr;
    }
    void addToken(EffectToken& t)
    {
        std::lock_guard lock(mutex);
        tokens.insert(&t);
    }
};

// A snapshot of the project's streams and layers; it holds the arbitrary values it copied.
UndoSnapshot takeSnapshot(Project& project, ArbitraryValues& arbitrary, const std::string& name);
// Gives back the holds of a snapshot that will not be reverted.
void releaseSnapshot(UndoSnapshot& snapshot, ArbitraryValues& arbitrary);
// Forgets (and releases) the streams of an effect that is going away.
void forgetEffect(UndoSnapshot& snapshot, const EffectInstance& instance, ArbitraryValues& arbitrary);
// Opens an undo step; the outermost one takes the snapshot that reverting goes back to.
void openUndoStep(Host& host, const std::string& name);
// Closes the innermost open step; closing the outermost makes it the one that revertLastUndoGroup
// undoes. False when no step is open.
bool closeUndoStep(Host& host);

// The sequence data of the render running on this thread: a copy of the instance's, taken when the
// render started, so commands on the main thread never free what a render reads. Null elsewhere.
inline thread_local PF_Handle* renderSequenceData = nullptr;

// Frees a PF handle ("pf handle") or memory handle ("memory handle") on the host's own behalf.
bool disposeBlock(const void* handle, const char* kind);
// The bytes of a PF handle (empty for an unknown handle).
std::string handleBytes(PF_Handle handle);

// Suite installers, one per file of suites.
void installHandleSuites(HostSuites& suites);
void installProjectSuites(HostSuites& suites);
void installStreamSuites(HostSuites& suites);
void installEffectSuites(HostSuites& suites);
void installRenderSuites(HostSuites& suites);
void installUtilitySuites(HostSuites& suites);
void installDrawbotSuites(HostSuites& suites);
void installAppSuites(HostSuites& suites);
void installPixelSuites(HostSuites& suites);

// Renders a layer's frame at a layer time into a new world (the layer's depth when `type` is NONE);
// null, with a line on stderr, when the layer's frame source fails or the time has no frame.
std::unique_ptr<World> renderLayerFrame(Layer& layer, const A_Time& layerTime, AEGP_WorldType type);

// The layer a layer parameter names: its own layer (-1), none (0) or a layer id of the composition.
Layer* layerChoice(EffectInstance& fx, A_long choice);

// Kind of the stream behind a parameter type.
Stream::Kind streamKindOf(PF_ParamType type);
// Writes a stream value into a parameter record of that parameter's type.
void fillParam(PF_ParamDef& def, const AEGP_StreamVal2& value);
// Reads a parameter record's value back into a stream value.
AEGP_StreamVal2 paramValue(const PF_ParamDef& def);

} // namespace hostsim
