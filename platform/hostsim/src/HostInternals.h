// Objects the simulated host hands out, each behind the opaque handle type the plug-in sees.
#pragma once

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

// A relocatable block: the handle is the address of `pointer`.
struct HandleBlock {
    void* pointer = nullptr;
    std::vector<unsigned char> bytes;
    int locks = 0;
};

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
    StreamRef* stream = nullptr;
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

struct Hook {
    void* function;
    void* refcon;
};

// What an undo group can go back to.
struct UndoSnapshot {
    std::string name;
    std::map<const Stream*, Stream> streams;
    std::map<const Comp*, std::set<const Layer*>> layers;
};
UndoSnapshot takeSnapshot(Project& project, const std::string& name);

struct HostInternals {
    std::mutex mutex; // guards the containers below against render threads
    std::list<EffectType> effectTypes;
    std::vector<std::unique_ptr<EffectInstance>> removedEffects;
    std::map<const void*, std::unique_ptr<HandleBlock>> handles; // PF handles and memory handles
    std::list<StreamRef> streamRefs;
    std::list<EffectRef> effectRefs;
    std::list<Collection> collections;
    std::list<KeyframeBatch> batches;
    std::list<RenderOptions> renderOptions;
    std::list<FrameReceipt> receipts;
    std::vector<Hook> idleHooks, deathHooks;
    int drawbotObjects = 0;
    std::optional<UndoSnapshot> openUndo, lastUndo;
    int persistentBlob = 0;
    // Smart render state of the render in progress.
    EffectInstance* renderInstance = nullptr;
    A_Time renderTime{0, 1};
    std::map<A_long, std::unique_ptr<World>> renderCheckouts; // by checkout id
    std::map<A_long, A_long> renderCheckoutFrames;
    std::unique_ptr<World> renderOutput;
    std::vector<A_long> renderFrames;
    std::map<const PF_ParamDef*, std::unique_ptr<World>> layerCheckouts; // pixels of checked-out layer parameters
    std::map<const void*, std::unique_ptr<World>> pfWorlds; // effect worlds by pixel address
    // Custom-UI event in progress.
    Host::EventSetup eventSetup;
    PF_Context eventContext{};
    int drawRef = 0, surfaceRef = 0, supplierRef = 0;

    HandleBlock* block(const void* handle)
    {
        auto it = handles.find(handle);
        return it == handles.end() ? nullptr : it->second.get();
    }
    StreamRef* stream(AEGP_StreamRefH h) { return reinterpret_cast<StreamRef*>(h); }

    // Keeps a new object the host hands out in `objects` and counts it in the ledger under `kind`.
    template <class T>
    T& keep(std::list<T>& objects, const char* kind, T object)
    {
        std::lock_guard lock(mutex);
        T& kept = objects.emplace_back(std::move(object));
        Host::current().ledger().add(kind, &kept);
        return kept;
    }
    // Takes back an object that `keep` handed out; false when none of `kind` is out at that address.
    template <class T>
    bool drop(std::list<T>& objects, const char* kind, const void* handle)
    {
        std::lock_guard lock(mutex);
        if (!Host::current().ledger().remove(kind, handle))
            return false;
        objects.remove_if([&](const T& object) { return &object == handle; });
        return true;
    }
};

// The effect type and instance behind an effect reference.
inline EffectToken* tokenOf(PF_ProgPtr ref)
{
    return reinterpret_cast<EffectToken*>(ref);
}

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
void installOtherSuites(HostSuites& suites);
void installAppSuites(HostSuites& suites);
void installPixelSuites(HostSuites& suites);

// Renders a layer's frame at a layer time into a new world (the layer's depth when `type` is NONE);
// null, with a line on stderr, when the layer's frame source fails.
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
