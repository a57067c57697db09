// Items, compositions, the project, layers, cameras and collections.
#include "../HostInternals.h"
#include "../SuiteCommon.h"
#include "../Text.h"

#include <algorithm>

namespace hostsim {
namespace {
using namespace detail;

// Answers AEGP project, item, composition, layer, camera and collection calls from the host's one
// Project model. Handles for items, compositions, layers and the project are the model objects'
// own addresses, cast to the AEGP handle types. Each call maps a handle back to its object through
// the project's itemOf, compOf or layerOf lookup. Collections are different: they are entries in
// the internals' collection table, counted in the ledger. Most getters share one shape: record the
// call, look the object up, then hand the object, the out pointer and a lambda that produces the
// value to answerAbout or answer. Only project index 0 exists.
HostInternals& in()
{
    return host().internals();
}
Project& project()
{
    return host().project();
}
// These helpers are plain pointer casts, so a null model pointer gives a null handle.
AEGP_ItemH itemH(Item* i)
{
    return reinterpret_cast<AEGP_ItemH>(i);
}
AEGP_CompH compH(Comp* c)
{
    return reinterpret_cast<AEGP_CompH>(c);
}
AEGP_LayerH layerH(Layer* l)
{
    return reinterpret_cast<AEGP_LayerH>(l);
}
// The project handle is the Project object's address, and callers' project handles are checked by
// comparing against it.
AEGP_ProjectH theProject()
{
    return reinterpret_cast<AEGP_ProjectH>(&project());
}

// Each collection is a new ledger-counted entry, and AEGP_DisposeCollection removes it.
AEGP_Collection2H newCollection(Collection collection = {})
{
    return in().collections.add<AEGP_Collection2H>(host().ledger(), std::move(collection));
}

// Only comp-time mode converts the time; any other mode returns the layer time unchanged.
A_Time inMode(const Layer& l, AEGP_LTimeMode mode, const A_Time& layerTime)
{
    return mode == AEGP_LTimeMode_CompTime ? Project::layerToComp(l, layerTime) : layerTime;
}

} // namespace

// Fills the project, item, composition, layer, camera and collection tables.
void installProjectSuites(HostSuites& s)
{
    s.proj.AEGP_GetProjectByIndex = guard<AegpCodes>([](A_long index, AEGP_ProjectH* p) -> A_Err {
        auto o = record("AEGP_GetProjectByIndex", index, p);
        // Any index other than 0 is a parameter error. With no open project, index 0 yields a null
        // handle rather than an error.
        if (!o.code && index != 0)
            return A_Err_PARAMETER;
        return answer(o, p, [&] { return project().open ? theProject() : AEGP_ProjectH{}; });
    });

    s.item.AEGP_GetFirstProjItem = guard<AegpCodes>([](AEGP_ProjectH p, AEGP_ItemH* first) -> A_Err {
        auto o = record("AEGP_GetFirstProjItem", p, first);
        if (!o.code && p != theProject())
            return A_Err_PARAMETER;
        auto& items = project().items();
        // An empty project yields a null first item, not an error.
        return answer(o, first, [&] { return items.empty() ? AEGP_ItemH{} : itemH(items.front().get()); });
    });
    s.item.AEGP_GetNextProjItem = guard<AegpCodes>([](AEGP_ProjectH p, AEGP_ItemH current, AEGP_ItemH* next) -> A_Err {
        auto o = record("AEGP_GetNextProjItem", p, current, next);
        auto& items = project().items();
        // The current item is found by a linear search. An unknown handle is a parameter error,
        // and the last item's successor is a null handle.
        auto it = std::find_if(items.begin(), items.end(), [&](auto& i) { return itemH(i.get()) == current; });
        if (!o.code && (it == items.end() || p != theProject()))
            return A_Err_PARAMETER;
        return answer(o, next, [&] { return it + 1 == items.end() ? AEGP_ItemH{} : itemH((it + 1)->get()); });
    });
    s.item.AEGP_GetActiveItem = guard<AegpCodes>([](AEGP_ItemH* active) -> A_Err {
        // A null active item becomes a null handle.
        return answer(record("AEGP_GetActiveItem", active), active, [&] { return itemH(project().activeItem); });
    });
    s.item.AEGP_GetItemType = guard<AegpCodes>([](AEGP_ItemH h, AEGP_ItemType* t) -> A_Err {
        auto o = record("AEGP_GetItemType", h, t);
        Item* item = project().itemOf(h);
        return answerAbout(o, item, t, [&] { return item->type; });
    });
    s.item.AEGP_GetItemID = guard<AegpCodes>([](AEGP_ItemH h, A_long* id) -> A_Err {
        auto o = record("AEGP_GetItemID", h, id);
        Item* item = project().itemOf(h);
        return answerAbout(o, item, id, [&] { return item->id; });
    });
    s.item.AEGP_GetItemDimensions = guard<AegpCodes>([](AEGP_ItemH h, A_long* w, A_long* hh) -> A_Err {
        auto o = record("AEGP_GetItemDimensions", h, w, hh);
        if (o.code)
            return o.code;
        Item* item = project().itemOf(h);
        // Both out pointers are required; the width and height come straight from the item.
        if (!item || !w || !hh)
            return A_Err_PARAMETER;
        *w = item->width;
        *hh = item->height;
        return A_Err_NONE;
    });
    s.item.AEGP_GetItemPixelAspectRatio = guard<AegpCodes>([](AEGP_ItemH h, A_Ratio* r) -> A_Err {
        auto o = record("AEGP_GetItemPixelAspectRatio", h, r);
        Item* item = project().itemOf(h);
        return answerAbout(o, item, r, [&] { return item->pixelAspect; });
    });
    s.item.AEGP_GetItemCurrentTime = guard<AegpCodes>([](AEGP_ItemH h, A_Time* t) -> A_Err {
        auto o = record("AEGP_GetItemCurrentTime", h, t);
        Item* item = project().itemOf(h);
        return answerAbout(o, item, t, [&] { return item->currentTime; });
    });
    s.item.AEGP_SetItemCurrentTime = guard<AegpCodes>([](AEGP_ItemH h, const A_Time* t) -> A_Err {
        auto o = record("AEGP_SetItemCurrentTime", h, t);
        if (o.code)
            return o.code;
        Item* item = project().itemOf(h);
        if (!item || !t)
            return A_Err_PARAMETER;
        // The new time is stored as given, with no check against the item's duration.
        item->currentTime = *t;
        return A_Err_NONE;
    });

    s.comp.AEGP_GetCompFromItem = guard<AegpCodes>([](AEGP_ItemH h, AEGP_CompH* c) -> A_Err {
        auto o = record("AEGP_GetCompFromItem", h, c);
        Item* item = project().itemOf(h);
        // An item that is not a composition has no comp, so the handle returned is null.
        return answerAbout(o, item, c, [&] { return compH(item->comp.get()); });
    });
    s.comp.AEGP_GetItemFromComp = guard<AegpCodes>([](AEGP_CompH c, AEGP_ItemH* h) -> A_Err {
        auto o = record("AEGP_GetItemFromComp", c, h);
        Comp* comp = project().compOf(c);
        return answerAbout(o, comp, h, [&] { return itemH(comp->item); });
    });
    s.comp.AEGP_GetCompFrameDuration = guard<AegpCodes>([](AEGP_CompH c, A_Time* t) -> A_Err {
        auto o = record("AEGP_GetCompFrameDuration", c, t);
        Comp* comp = project().compOf(c);
        return answerAbout(o, comp, t, [&] { return comp->frameDuration; });
    });
    s.comp.AEGP_CreateNullInComp =
        guard<AegpCodes>([](const A_UTF16Char* name, AEGP_CompH c, const A_Time* duration, AEGP_LayerH* l) -> A_Err {
            auto o = record("AEGP_CreateNullInComp", name, c, duration);
            if (o.code)
                return o.code;
            Comp* comp = project().compOf(c);
            if (!comp || !name || !duration || !l)
                return A_Err_PARAMETER;
            return answer(o, l, [&] {
                // The name is converted from UTF-16. The layer is added to the comp through the
                // project model and then marked as a null layer.
                Layer& layer = project().addLayer(*comp, fromUtf16(name));
                layer.isNull = true;
                // A zero duration asks for the composition's, which every new layer already has.
                if (duration->value != 0)
                    layer.duration = *duration;
                return layerH(&layer);
            });
        });
    s.comp.AEGP_CreateCameraInComp =
        guard<AegpCodes>([](const A_UTF16Char* name, A_FloatPoint center, AEGP_CompH c, AEGP_LayerH* l) -> A_Err {
            auto o = record("AEGP_CreateCameraInComp", name, center, c);
            if (o.code)
                return o.code;
            Comp* comp = project().compOf(c);
            if (!comp || !name || !l)
                return A_Err_PARAMETER;
            // The camera layer is created by the project model in the given comp under the
            // converted name.
            return answer(o, l, [&] { return layerH(&project().createCamera(*comp, fromUtf16(name))); });
        });
    s.comp.AEGP_GetNewCollectionFromCompSelection =
        guard<AegpCodes>([](AEGP_PluginID pid, AEGP_CompH c, AEGP_Collection2H* h) -> A_Err {
            auto o = record("AEGP_GetNewCollectionFromCompSelection", pid, c, h);
            Comp* comp = project().compOf(c);
            // The collection is built from a copy of the comp's current selection, so later
            // changes to the selection do not reach it.
            return answerAbout(o, comp, h, [&] { return newCollection(Collection{comp->selection}); });
        });
    s.comp.AEGP_SetSelection = guard<AegpCodes>([](AEGP_CompH c, AEGP_Collection2H h) -> A_Err {
        auto o = record("AEGP_SetSelection", c, h);
        if (o.code)
            return o.code;
        Comp* comp = project().compOf(c);
        Collection* collection = in().collections.find(h);
        if (!comp || !collection)
            return A_Err_PARAMETER;
        // The selection is replaced wholesale by the collection's items. The collection stays
        // registered until it is disposed.
        comp->selection = collection->items;
        return A_Err_NONE;
    });

    s.layer.AEGP_GetCompNumLayers = guard<AegpCodes>([](AEGP_CompH c, A_long* n) -> A_Err {
        auto o = record("AEGP_GetCompNumLayers", c, n);
        Comp* comp = project().compOf(c);
        return answerAbout(o, comp, n, [&] { return A_long(comp->layers.size()); });
    });
    s.layer.AEGP_GetCompLayerByIndex = guard<AegpCodes>([](AEGP_CompH c, A_long index, AEGP_LayerH* l) -> A_Err {
        auto o = record("AEGP_GetCompLayerByIndex", c, index, l);
        Comp* comp = project().compOf(c);
        // The index is zero-based; outside 0..count-1, or with an unknown comp, the call is a
        // parameter error.
        if (!o.code && (!comp || index < 0 || index >= A_long(comp->layers.size())))
            return A_Err_PARAMETER;
        return answer(o, l, [&] { return layerH(comp->layers[index].get()); });
    });
    s.layer.AEGP_GetLayerSourceItem = guard<AegpCodes>([](AEGP_LayerH l, AEGP_ItemH* source) -> A_Err {
        auto o = record("AEGP_GetLayerSourceItem", l, source);
        Layer* layer = project().layerOf(l);
        return answerAbout(o, layer, source, [&] { return itemH(layer->source); });
    });
    s.layer.AEGP_GetLayerParentComp = guard<AegpCodes>([](AEGP_LayerH l, AEGP_CompH* c) -> A_Err {
        auto o = record("AEGP_GetLayerParentComp", l, c);
        Layer* layer = project().layerOf(l);
        return answerAbout(o, layer, c, [&] { return compH(layer->comp); });
    });
    s.layer.AEGP_GetLayerName =
        guard<AegpCodes>([](AEGP_PluginID pid, AEGP_LayerH l, AEGP_MemHandle* name, AEGP_MemHandle* source) -> A_Err {
            auto o = record("AEGP_GetLayerName", pid, l, name, source);
            if (o.code)
                return o.code;
            Layer* layer = project().layerOf(l);
            if (!layer || !name)
                return A_Err_PARAMETER;
            *name = o.nullOut ? nullptr : host().newMemHandle(utf16Bytes(layer->name));
            if (source)
                *source = host().newMemHandle(utf16Bytes(layer->sourceName));
            return A_Err_NONE;
        });
    s.layer.AEGP_SetLayerName = guard<AegpCodes>([](AEGP_LayerH l, const A_UTF16Char* name) -> A_Err {
        auto o = record("AEGP_SetLayerName", l, name);
        if (o.code)
            return o.code;
        Layer* layer = project().layerOf(l);
        if (!layer || !name)
            return A_Err_PARAMETER;
        // The name replaces the old one after conversion from UTF-16.
        layer->name = fromUtf16(name);
        return A_Err_NONE;
    });
    s.layer.AEGP_GetLayerFlags = guard<AegpCodes>([](AEGP_LayerH l, AEGP_LayerFlags* f) -> A_Err {
        auto o = record("AEGP_GetLayerFlags", l, f);
        Layer* layer = project().layerOf(l);
        return answerAbout(o, layer, f, [&] { return layer->flags; });
    });
    s.layer.AEGP_SetLayerFlag = guard<AegpCodes>([](AEGP_LayerH l, AEGP_LayerFlags flag, A_Boolean value) -> A_Err {
        auto o = record("AEGP_SetLayerFlag", l, flag, value);
        if (o.code)
            return o.code;
        Layer* layer = project().layerOf(l);
        if (!layer)
            return A_Err_PARAMETER;
        // Example: flags 0b0101 with flag 0b0010 set gives 0b0111; clearing 0b0010 instead leaves
        // 0b0101 unchanged.
        layer->flags = value ? (layer->flags | flag) : (layer->flags & ~flag);
        return A_Err_NONE;
    });
    s.layer.AEGP_GetLayerCurrentTime = guard<AegpCodes>([](AEGP_LayerH l, AEGP_LTimeMode mode, A_Time* t) -> A_Err {
        auto o = record("AEGP_GetLayerCurrentTime", l, mode, t);
        Layer* layer = project().layerOf(l);
        // The layer's current time comes from the project model and is converted to comp time only
        // in comp-time mode.
        return !o.code && !layer
            ? A_Err_PARAMETER
            : answer(o, t, [&] { return inMode(*layer, mode, Project::layerCurrentTime(*layer)); });
    });
    s.layer.AEGP_GetLayerInPoint = guard<AegpCodes>([](AEGP_LayerH l, AEGP_LTimeMode mode, A_Time* t) -> A_Err {
        auto o = record("AEGP_GetLayerInPoint", l, mode, t);
        Layer* layer = project().layerOf(l);
        // The in point is stored in layer time and goes through the same mode conversion.
        return answerAbout(o, layer, t, [&] { return inMode(*layer, mode, layer->inPoint); });
    });
    s.layer.AEGP_GetLayerDuration = guard<AegpCodes>([](AEGP_LayerH l, AEGP_LTimeMode mode, A_Time* t) -> A_Err {
        auto o = record("AEGP_GetLayerDuration", l, mode, t);
        Layer* layer = project().layerOf(l);
        return answerAbout(o, layer, t, [&] { return layer->duration; });
    });
    s.layer.AEGP_GetLayerObjectType = guard<AegpCodes>([](AEGP_LayerH l, AEGP_ObjectType* t) -> A_Err {
        auto o = record("AEGP_GetLayerObjectType", l, t);
        Layer* layer = project().layerOf(l);
        return answerAbout(o, layer, t, [&] { return layer->objectType; });
    });
    s.layer.AEGP_ConvertLayerToCompTime = guard<AegpCodes>([](AEGP_LayerH l, const A_Time* t, A_Time* c) -> A_Err {
        auto o = record("AEGP_ConvertLayerToCompTime", l, t, c);
        Layer* layer = project().layerOf(l);
        // Both the layer and the time pointer are required before the conversion runs.
        return !o.code && (!layer || !t) ? A_Err_PARAMETER
                                         : answer(o, c, [&] { return Project::layerToComp(*layer, *t); });
    });
    s.layer.AEGP_GetLayerID = guard<AegpCodes>([](AEGP_LayerH l, AEGP_LayerIDVal* id) -> A_Err {
        auto o = record("AEGP_GetLayerID", l, id);
        Layer* layer = project().layerOf(l);
        return answerAbout(o, layer, id, [&] { return layer->id; });
    });
    s.layer.AEGP_GetLayerFromLayerID = guard<AegpCodes>([](AEGP_CompH c, AEGP_LayerIDVal id, AEGP_LayerH* l) -> A_Err {
        auto o = record("AEGP_GetLayerFromLayerID", c, id, l);
        Comp* comp = project().compOf(c);
        // Layers are searched linearly by ID within the given comp. No match, or an unknown comp,
        // is a parameter error unless a recorded error code is returned instead.
        if (comp)
            for (auto& candidate : comp->layers)
                if (candidate->id == id)
                    return answer(o, l, [&] { return layerH(candidate.get()); });
        return o.code ? o.code : A_Err_PARAMETER;
    });
    s.layer.AEGP_DeleteLayer = guard<AegpCodes>([](AEGP_LayerH l) -> A_Err {
        auto o = record("AEGP_DeleteLayer", l);
        if (o.code)
            return o.code;
        Layer* layer = project().layerOf(l);
        // A layer that is still found but is no longer live is refused, so deleting a layer a
        // second time fails.
        if (!layer || !Project::isLive(*layer))
            return A_Err_PARAMETER;
        host().deleteLayer(*layer);
        return A_Err_NONE;
    });

    s.camera.AEGP_GetCameraFilmSize =
        guard<AegpCodes>([](AEGP_LayerH l, AEGP_FilmSizeUnits* units, A_FpLong* size) -> A_Err {
            auto o = record("AEGP_GetCameraFilmSize", l, units, size);
            if (o.code)
                return o.code;
            Layer* layer = project().layerOf(l);
            // Film size applies only to camera layers. The size pointer is optional when getting
            // but required when setting.
            if (!layer || !units || layer->objectType != AEGP_ObjectType_CAMERA)
                return A_Err_PARAMETER;
            *units = layer->filmUnits;
            if (size)
                *size = layer->filmSize;
            return A_Err_NONE;
        });
    s.camera.AEGP_SetCameraFilmSize =
        guard<AegpCodes>([](AEGP_LayerH l, AEGP_FilmSizeUnits units, A_FpLong* size) -> A_Err {
            // The size by value, so the log shows what was set.
            auto o = size ? record("AEGP_SetCameraFilmSize", l, units, *size)
                          : record("AEGP_SetCameraFilmSize", l, units, size);
            if (o.code)
                return o.code;
            Layer* layer = project().layerOf(l);
            if (!layer || !size || layer->objectType != AEGP_ObjectType_CAMERA)
                return A_Err_PARAMETER;
            // Units and size are stored together, and only after every check has passed.
            layer->filmUnits = units;
            layer->filmSize = *size;
            return A_Err_NONE;
        });

    s.collection.AEGP_NewCollection = guard<AegpCodes>([](AEGP_PluginID pid, AEGP_Collection2H* h) -> A_Err {
        return answer(record("AEGP_NewCollection", pid, h), h, [] { return newCollection(); });
    });
    s.collection.AEGP_DisposeCollection = guard<AegpCodes>([](AEGP_Collection2H h) -> A_Err {
        auto o = record("AEGP_DisposeCollection", h);
        if (o.code)
            return o.code;
        // Removing an unknown or already disposed collection gives a parameter error.
        return in().collections.remove(host().ledger(), h) ? A_Err_NONE : A_Err_PARAMETER;
    });
    s.collection.AEGP_GetCollectionNumItems = guard<AegpCodes>([](AEGP_Collection2H h, A_u_long* n) -> A_Err {
        auto o = record("AEGP_GetCollectionNumItems", h, n);
        Collection* collection = in().collections.find(h);
        return answerAbout(o, collection, n, [&] { return A_u_long(collection->items.size()); });
    });
    s.collection.AEGP_GetCollectionItemByIndex =
        guard<AegpCodes>([](AEGP_Collection2H h, A_u_long index, AEGP_CollectionItemV2* item) -> A_Err {
            auto o = record("AEGP_GetCollectionItemByIndex", h, index, item);
            Collection* collection = in().collections.find(h);
            // The index is unsigned, so only the upper bound needs checking.
            if (!o.code && (!collection || index >= collection->items.size()))
                return A_Err_PARAMETER;
            // The item is returned by value, as a copy of the stored entry.
            return answer(o, item, [&] { return collection->items[index]; });
        });
    s.collection.AEGP_CollectionPushBack =
        guard<AegpCodes>([](AEGP_Collection2H h, const AEGP_CollectionItemV2* item) -> A_Err {
            // A keyframe entry is logged with its stream (layer, effect, parameter) and key index.
            const bool keyframe = item && item->type == AEGP_CollectionItemType_KEYFRAME;
            const AEGP_EffectStreamRef* key = keyframe ? &item->u.keyframe.stream_coll.u.effect_stream : nullptr;
            auto o = keyframe ? record("AEGP_CollectionPushBack", h, int(item->type), key->layerH, key->effect_index,
                                       key->param_index, item->u.keyframe.key_index)
                              : record("AEGP_CollectionPushBack", h, item ? int(item->type) : -1,
                                       item ? item->u.effect.layerH : nullptr, item ? item->u.effect.index : -1);
            if (o.code)
                return o.code;
            Collection* collection = in().collections.find(h);
            if (!collection || !item)
                return A_Err_PARAMETER;
            // The item is copied in, so the caller can reuse its struct; duplicate items are kept,
            // not merged.
            collection->items.push_back(*item);
            return A_Err_NONE;
        });
}

} // namespace hostsim
