// The simulated project: items in project order, compositions with layers (index 0 on top), layer
// streams, cameras, effect types and their instances with one stream per parameter.
#pragma once

#include "hostsim/Stream.h"
#include "hostsim/World.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct PF_ProgressInfo;

namespace hostsim {

// Values of kinds no plug-in reads, chosen by the stand-in: item types of folders and footage, the
// object types of ordinary and light layers, collection entries of layers and the opacity stream.
inline constexpr AEGP_ItemType folderItem = 1, footageItem = 4;
inline constexpr AEGP_ObjectType avLayer = 0, lightLayer = 1;
inline constexpr AEGP_CollectionItemType layerEntry = 1;
inline constexpr AEGP_LayerStream opacityStream = 4;

struct Comp;
struct Layer;
struct EffectType;
struct EffectInstance;

// The host's effect reference: which effect type, and which instance when there is one.
struct EffectToken {
    EffectType* type = nullptr;
    EffectInstance* instance = nullptr;
};

struct Item {
    A_long id = 0;
    AEGP_ItemType type = footageItem;
    std::string name;
    A_long width = 0, height = 0;
    A_Ratio pixelAspect{1, 1};
    A_Time currentTime{0, 1};
    std::unique_ptr<Comp> comp; // set for compositions
};

struct Comp {
    Item* item = nullptr;
    A_Time frameDuration{1, 30}; // kept unreduced, as given
    std::vector<std::unique_ptr<Layer>> layers;
    std::vector<AEGP_CollectionItemV2> selection;
    A_long nextLayerId = 1;
};

// One declared parameter of an effect type, as the plug-in handed it to add_param.
struct ParamDefinition {
    PF_ParamDef def{};
    std::string name;
    std::shared_ptr<std::string> text; // copy of the popup, button or check-box text the def points to
};

struct EffectType {
    std::string name;
    PF_EffectMainFunc entry = nullptr;
    EffectToken token;
    PF_Handle globalData = nullptr;
    bool globalSetupDone = false;
    bool paramsSetupDone = false;
    PF_OutFlags outFlags = 0;
    PF_OutFlags2 outFlags2 = 0;
    A_u_long version = 0;
    A_long numParams = 0; // the parameter count Params Setup reported
    std::vector<ParamDefinition> params;
};

struct EffectInstance {
    EffectType* type = nullptr;
    Layer* layer = nullptr;
    std::string userName; // the instance name shown to the user
    EffectToken token;
    PF_Handle sequenceData = nullptr;
    std::vector<Stream> params; // one per parameter definition
    // Per-instance copies changed by PF_UpdateParamUI. Their change flags start clear (the disk id that
    // shares their storage stays in the type's definition), and their popup, button and check-box
    // texts are the instance's own, which the effect may rewrite in place.
    std::vector<PF_ParamDef> paramUi;
    std::vector<std::shared_ptr<std::string>> paramTexts;
    bool removed = false; // kept allocated for stale references, which the host then refuses
    PF_ProgPtr ref() { return reinterpret_cast<PF_ProgPtr>(&token); }
};

struct Layer {
    A_long id = 0;
    std::string name, sourceName;
    AEGP_ObjectType objectType = avLayer;
    bool isNull = false; // made by the create-null call
    AEGP_LayerFlags flags = AEGP_LayerFlag_VIDEO_ACTIVE;
    A_Time inPoint{0, 1};
    A_Time duration{10, 1};
    A_Time offset{0, 1}; // comp time of layer time 0
    A_long width = 0, height = 0;
    Comp* comp = nullptr;
    // The project item the layer shows (a footage item of the project); none by default, which the
    // host answers as a null item. Tests that set one keep width and height equal to its size.
    Item* source = nullptr;
    std::map<AEGP_LayerStream, Stream> streams;
    AEGP_FilmSizeUnits filmUnits = AEGP_FilmSizeUnits_HORIZONTAL;
    double filmSize = 36.0;
    FrameSource frames;
    A_long contentVersion = 0; // bump when the frames change, so parameter states differ
    AEGP_WorldType depth = AEGP_WorldType_8;
    std::vector<std::unique_ptr<EffectInstance>> effects;
};

class Project {
public:
    Project();

    Item& addFootage(const std::string& name, A_long width, A_long height);
    Item& addFolder(const std::string& name);
    // A composition item; frame duration is kept exactly as given (e.g. 1001/30000).
    Comp& addComp(const std::string& name, A_long width, A_long height, A_Time frameDuration,
                  A_Ratio pixelAspect = {1, 1});
    // Adds a layer on top (index 0) unless `atBottom`.
    Layer& addLayer(Comp& comp, const std::string& name, AEGP_ObjectType type = avLayer, bool atBottom = false);
    Layer& addCamera(Comp& comp, const std::string& name, double zoom = 1000.0);
    // A camera as the create-camera call makes one: a 50 mm lens on 36 mm film, turned towards its
    // point of interest at the composition's centre, and standing that zoom in front of it.
    Layer& createCamera(Comp& comp, const std::string& name);
    // Takes a layer out of its composition; it stays allocated (see removed layers) until the project goes.
    void removeLayer(Layer& layer);

    std::vector<std::unique_ptr<Item>>& items() { return items_; }
    Item* findItem(A_long id);
    // The live layer of that name in the composition of that name (the first from the top), or null.
    // Frame sources are callbacks and are not saved: a reopened project's layers get theirs through this.
    Layer* findLayer(const std::string& compName, const std::string& layerName);
    // The objects behind handles the host handed out, or null for anything else. A removed layer is
    // still found (stale handles read it), but it is no longer live.
    Item* itemOf(const void* handle);
    Comp* compOf(const void* handle);
    Layer* layerOf(const void* handle);
    static bool isLive(const Layer& layer);
    Item* activeItem = nullptr;
    bool open = true; // a closed project answers no project at index 0

    // Converts a time between the layer's time base and its composition's; std::invalid_argument when
    // the result has no 32-bit time.
    static A_Time layerToComp(const Layer& layer, const A_Time& layerTime);
    static A_Time compToLayer(const Layer& layer, const A_Time& compTime);
    // The same moment of the composition in another layer's time base; none when it has no 32-bit time.
    static std::optional<A_Time> layerToLayer(const Layer& from, const Layer& to, const A_Time& fromTime);
    // Layer time now: the composition's current time in the layer's time base.
    static A_Time layerCurrentTime(const Layer& layer);
    // The layer frame of a layer time (floor of time / frame duration); nothing for a composition with
    // a zero frame duration, a time with a zero scale or a frame beyond 32 bits.
    static std::optional<A_long> layerFrame(const Layer& layer, const A_Time& layerTime);

private:
    std::vector<std::unique_ptr<Item>> items_;
    std::vector<std::unique_ptr<Layer>> removed_;
    A_long nextItemId_ = 1;
};

int effectIndex(const EffectInstance& instance);
int layerIndex(const Layer& layer);

} // namespace hostsim
