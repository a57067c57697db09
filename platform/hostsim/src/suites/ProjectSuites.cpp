// Items, compositions, the project, layers, cameras and collections.
#include "../HostInternals.h"
#include "../SuiteCommon.h"
#include "../Text.h"

#include <algorithm>

namespace hostsim {
namespace {
using namespace detail;

HostInternals& in()
{
    return host().internals();
}
Item* item(AEGP_ItemH h)
{
    return reinterpret_cast<Item*>(h);
}
Comp* comp(AEGP_CompH h)
{
    return reinterpret_cast<Comp*>(h);
}
Layer* layer(AEGP_LayerH h)
{
    return reinterpret_cast<Layer*>(h);
}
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
AEGP_ProjectH theProject()
{
    return reinterpret_cast<AEGP_ProjectH>(&host().project());
}

Collection* newCollection()
{
    return &in().keep(in().collections, "collection", Collection{});
}

A_Time inMode(const Layer& l, AEGP_LTimeMode mode, const A_Time& layerTime)
{
    return mode == AEGP_LTimeMode_CompTime ? Project::layerToComp(l, layerTime) : layerTime;
}

} // namespace

void installProjectSuites(HostSuites& s)
{
    HOSTSIM_FILL_STUBS(s.proj, AEGP_PROJ_SUITE6_FUNCTIONS);
    s.proj.AEGP_GetNumProjects = [](A_long* n) -> A_Err {
        return answer(record("AEGP_GetNumProjects", n), n, [&] { return A_long(host().project().open ? 1 : 0); });
    };
    s.proj.AEGP_GetProjectByIndex = [](A_long index, AEGP_ProjectH* p) -> A_Err {
        auto o = record("AEGP_GetProjectByIndex", index, p);
        if (!o.code && index != 0)
            return A_Err_PARAMETER;
        return answer(o, p, [&] { return host().project().open ? theProject() : AEGP_ProjectH{}; });
    };

    HOSTSIM_FILL_STUBS(s.item, AEGP_ITEM_SUITE9_FUNCTIONS);
    s.item.AEGP_GetFirstProjItem = [](AEGP_ProjectH p, AEGP_ItemH* first) -> A_Err {
        auto& items = host().project().items();
        return answer(record("AEGP_GetFirstProjItem", p, first), first,
                      [&] { return items.empty() ? AEGP_ItemH{} : itemH(items.front().get()); });
    };
    s.item.AEGP_GetNextProjItem = [](AEGP_ProjectH p, AEGP_ItemH current, AEGP_ItemH* next) -> A_Err {
        auto o = record("AEGP_GetNextProjItem", p, current, next);
        auto& items = host().project().items();
        auto it = std::find_if(items.begin(), items.end(), [&](auto& i) { return i.get() == item(current); });
        if (!o.code && it == items.end())
            return A_Err_PARAMETER;
        return answer(o, next, [&] { return it + 1 == items.end() ? AEGP_ItemH{} : itemH((it + 1)->get()); });
    };
    s.item.AEGP_GetActiveItem = [](AEGP_ItemH* active) -> A_Err {
        return answer(record("AEGP_GetActiveItem", active), active, [&] { return itemH(host().project().activeItem); });
    };
    s.item.AEGP_GetItemType = [](AEGP_ItemH h, AEGP_ItemType* t) -> A_Err {
        return answer(record("AEGP_GetItemType", h, t), t, [&] { return item(h)->type; });
    };
    s.item.AEGP_GetItemID = [](AEGP_ItemH h, A_long* id) -> A_Err {
        return answer(record("AEGP_GetItemID", h, id), id, [&] { return item(h)->id; });
    };
    s.item.AEGP_GetItemName = [](AEGP_PluginID pid, AEGP_ItemH h, AEGP_MemHandle* name) -> A_Err {
        return answer(record("AEGP_GetItemName", pid, h, name), name,
                      [&] { return host().newMemHandle(utf16Bytes(item(h)->name)); });
    };
    s.item.AEGP_GetItemDimensions = [](AEGP_ItemH h, A_long* w, A_long* hh) -> A_Err {
        auto o = record("AEGP_GetItemDimensions", h, w, hh);
        if (o.code)
            return o.code;
        *w = item(h)->width;
        *hh = item(h)->height;
        return A_Err_NONE;
    };
    s.item.AEGP_GetItemPixelAspectRatio = [](AEGP_ItemH h, A_Ratio* r) -> A_Err {
        return answer(record("AEGP_GetItemPixelAspectRatio", h, r), r, [&] { return item(h)->pixelAspect; });
    };
    s.item.AEGP_GetItemCurrentTime = [](AEGP_ItemH h, A_Time* t) -> A_Err {
        return answer(record("AEGP_GetItemCurrentTime", h, t), t, [&] { return item(h)->currentTime; });
    };
    s.item.AEGP_SetItemCurrentTime = [](AEGP_ItemH h, const A_Time* t) -> A_Err {
        auto o = record("AEGP_SetItemCurrentTime", h, *t);
        if (o.code)
            return o.code;
        item(h)->currentTime = *t;
        return A_Err_NONE;
    };

    HOSTSIM_FILL_STUBS(s.comp, AEGP_COMP_SUITE11_FUNCTIONS);
    s.comp.AEGP_GetCompFromItem = [](AEGP_ItemH h, AEGP_CompH* c) -> A_Err {
        return answer(record("AEGP_GetCompFromItem", h, c), c, [&] { return compH(item(h)->comp.get()); });
    };
    s.comp.AEGP_GetItemFromComp = [](AEGP_CompH c, AEGP_ItemH* h) -> A_Err {
        return answer(record("AEGP_GetItemFromComp", c, h), h, [&] { return itemH(comp(c)->item); });
    };
    s.comp.AEGP_GetCompFrameDuration = [](AEGP_CompH c, A_Time* t) -> A_Err {
        return answer(record("AEGP_GetCompFrameDuration", c, t), t, [&] { return comp(c)->frameDuration; });
    };
    s.comp.AEGP_GetCompFramerate = [](AEGP_CompH c, A_FpLong* fps) -> A_Err {
        const A_Time& fd = comp(c)->frameDuration;
        return answer(record("AEGP_GetCompFramerate", c, fps), fps,
                      [&] { return A_FpLong(double(fd.scale) / fd.value); });
    };
    s.comp.AEGP_CreateNullInComp = [](const A_UTF16Char* name, AEGP_CompH c, const A_Time* duration,
                                      AEGP_LayerH* l) -> A_Err {
        auto o = record("AEGP_CreateNullInComp", name, c, *duration);
        if (o.code)
            return o.code;
        Layer& created = host().project().addLayer(*comp(c), fromUtf16(name));
        return answer(o, l, [&] { return layerH(&created); });
    };
    s.comp.AEGP_CreateCameraInComp = [](const A_UTF16Char* name, A_FloatPoint center, AEGP_CompH c,
                                        AEGP_LayerH* l) -> A_Err {
        auto o = record("AEGP_CreateCameraInComp", name, center, c);
        if (o.code)
            return o.code;
        Layer& created = host().project().addCamera(*comp(c), fromUtf16(name));
        return answer(o, l, [&] { return layerH(&created); });
    };
    s.comp.AEGP_GetNewCollectionFromCompSelection = [](AEGP_PluginID pid, AEGP_CompH c, AEGP_Collection2H* h) -> A_Err {
        auto o = record("AEGP_GetNewCollectionFromCompSelection", pid, c, h);
        return answer(o, h, [&] {
            Collection* created = newCollection();
            created->items = comp(c)->selection;
            return reinterpret_cast<AEGP_Collection2H>(created);
        });
    };
    s.comp.AEGP_SetSelection = [](AEGP_CompH c, AEGP_Collection2H h) -> A_Err {
        auto o = record("AEGP_SetSelection", c, h);
        if (o.code)
            return o.code;
        comp(c)->selection = reinterpret_cast<Collection*>(h)->items;
        return A_Err_NONE;
    };

    HOSTSIM_FILL_STUBS(s.layer, AEGP_LAYER_SUITE8_FUNCTIONS);
    s.layer.AEGP_GetCompNumLayers = [](AEGP_CompH c, A_long* n) -> A_Err {
        return answer(record("AEGP_GetCompNumLayers", c, n), n, [&] { return A_long(comp(c)->layers.size()); });
    };
    s.layer.AEGP_GetCompLayerByIndex = [](AEGP_CompH c, A_long index, AEGP_LayerH* l) -> A_Err {
        auto o = record("AEGP_GetCompLayerByIndex", c, index, l);
        if (!o.code && (index < 0 || index >= A_long(comp(c)->layers.size())))
            return A_Err_PARAMETER;
        return answer(o, l, [&] { return layerH(comp(c)->layers[index].get()); });
    };
    s.layer.AEGP_GetLayerIndex = [](AEGP_LayerH l, A_long* index) -> A_Err {
        return answer(record("AEGP_GetLayerIndex", l, index), index, [&] { return A_long(layerIndex(*layer(l))); });
    };
    s.layer.AEGP_GetLayerParentComp = [](AEGP_LayerH l, AEGP_CompH* c) -> A_Err {
        return answer(record("AEGP_GetLayerParentComp", l, c), c, [&] { return compH(layer(l)->comp); });
    };
    s.layer.AEGP_GetLayerName = [](AEGP_PluginID pid, AEGP_LayerH l, AEGP_MemHandle* name,
                                   AEGP_MemHandle* source) -> A_Err {
        auto o = record("AEGP_GetLayerName", pid, l, name, source);
        if (o.code)
            return o.code;
        *name = o.nullOut ? nullptr : host().newMemHandle(utf16Bytes(layer(l)->name));
        if (source)
            *source = host().newMemHandle(utf16Bytes(layer(l)->sourceName));
        return A_Err_NONE;
    };
    s.layer.AEGP_GetLayerFlags = [](AEGP_LayerH l, AEGP_LayerFlags* f) -> A_Err {
        return answer(record("AEGP_GetLayerFlags", l, f), f, [&] { return layer(l)->flags; });
    };
    s.layer.AEGP_SetLayerFlag = [](AEGP_LayerH l, AEGP_LayerFlags flag, A_Boolean value) -> A_Err {
        auto o = record("AEGP_SetLayerFlag", l, flag, value);
        if (o.code)
            return o.code;
        layer(l)->flags = value ? (layer(l)->flags | flag) : (layer(l)->flags & ~flag);
        return A_Err_NONE;
    };
    s.layer.AEGP_GetLayerCurrentTime = [](AEGP_LayerH l, AEGP_LTimeMode mode, A_Time* t) -> A_Err {
        return answer(record("AEGP_GetLayerCurrentTime", l, mode, t), t,
                      [&] { return inMode(*layer(l), mode, Project::layerCurrentTime(*layer(l))); });
    };
    s.layer.AEGP_GetLayerInPoint = [](AEGP_LayerH l, AEGP_LTimeMode mode, A_Time* t) -> A_Err {
        return answer(record("AEGP_GetLayerInPoint", l, mode, t), t,
                      [&] { return inMode(*layer(l), mode, layer(l)->inPoint); });
    };
    s.layer.AEGP_GetLayerDuration = [](AEGP_LayerH l, AEGP_LTimeMode mode, A_Time* t) -> A_Err {
        return answer(record("AEGP_GetLayerDuration", l, mode, t), t, [&] { return layer(l)->duration; });
    };
    s.layer.AEGP_GetLayerObjectType = [](AEGP_LayerH l, AEGP_ObjectType* t) -> A_Err {
        return answer(record("AEGP_GetLayerObjectType", l, t), t, [&] { return layer(l)->objectType; });
    };
    s.layer.AEGP_IsLayer3D = [](AEGP_LayerH l, A_Boolean* is3d) -> A_Err {
        return answer(record("AEGP_IsLayer3D", l, is3d), is3d,
                      [&] { return A_Boolean((layer(l)->flags & AEGP_LayerFlag_LAYER_IS_3D) != 0); });
    };
    s.layer.AEGP_ConvertCompToLayerTime = [](AEGP_LayerH l, const A_Time* c, A_Time* t) -> A_Err {
        return answer(record("AEGP_ConvertCompToLayerTime", l, *c, t), t,
                      [&] { return Project::compToLayer(*layer(l), *c); });
    };
    s.layer.AEGP_ConvertLayerToCompTime = [](AEGP_LayerH l, const A_Time* t, A_Time* c) -> A_Err {
        return answer(record("AEGP_ConvertLayerToCompTime", l, *t, c), c,
                      [&] { return Project::layerToComp(*layer(l), *t); });
    };
    s.layer.AEGP_GetLayerID = [](AEGP_LayerH l, AEGP_LayerIDVal* id) -> A_Err {
        return answer(record("AEGP_GetLayerID", l, id), id, [&] { return layer(l)->id; });
    };
    s.layer.AEGP_GetLayerFromLayerID = [](AEGP_CompH c, AEGP_LayerIDVal id, AEGP_LayerH* l) -> A_Err {
        auto o = record("AEGP_GetLayerFromLayerID", c, id, l);
        for (auto& candidate : comp(c)->layers)
            if (candidate->id == id)
                return answer(o, l, [&] { return layerH(candidate.get()); });
        return o.code ? o.code : A_Err_PARAMETER;
    };
    s.layer.AEGP_DeleteLayer = [](AEGP_LayerH l) -> A_Err {
        auto o = record("AEGP_DeleteLayer", l);
        if (o.code)
            return o.code;
        host().project().removeLayer(*layer(l));
        return A_Err_NONE;
    };

    HOSTSIM_FILL_STUBS(s.camera, AEGP_CAMERA_SUITE2_FUNCTIONS);
    s.camera.AEGP_GetCameraFilmSize = [](AEGP_LayerH l, AEGP_FilmSizeUnits* units, A_FpLong* size) -> A_Err {
        auto o = record("AEGP_GetCameraFilmSize", l, units, size);
        if (o.code)
            return o.code;
        if (layer(l)->objectType != AEGP_ObjectType_CAMERA)
            return A_Err_PARAMETER;
        *units = layer(l)->filmUnits;
        if (size)
            *size = layer(l)->filmSize;
        return A_Err_NONE;
    };
    s.camera.AEGP_SetCameraFilmSize = [](AEGP_LayerH l, AEGP_FilmSizeUnits units, A_FpLong* size) -> A_Err {
        auto o = record("AEGP_SetCameraFilmSize", l, units, size ? *size : 0.0);
        if (o.code)
            return o.code;
        layer(l)->filmUnits = units;
        if (size)
            layer(l)->filmSize = *size;
        return A_Err_NONE;
    };

    HOSTSIM_FILL_STUBS(s.collection, AEGP_COLLECTION_SUITE2_FUNCTIONS);
    s.collection.AEGP_NewCollection = [](AEGP_PluginID pid, AEGP_Collection2H* h) -> A_Err {
        return answer(record("AEGP_NewCollection", pid, h), h,
                      [] { return reinterpret_cast<AEGP_Collection2H>(newCollection()); });
    };
    s.collection.AEGP_DisposeCollection = [](AEGP_Collection2H h) -> A_Err {
        auto o = record("AEGP_DisposeCollection", h);
        if (o.code)
            return o.code;
        return in().drop(in().collections, "collection", h) ? A_Err_NONE : A_Err_PARAMETER;
    };
    s.collection.AEGP_GetCollectionNumItems = [](AEGP_Collection2H h, A_u_long* n) -> A_Err {
        return answer(record("AEGP_GetCollectionNumItems", h, n), n,
                      [&] { return A_u_long(reinterpret_cast<Collection*>(h)->items.size()); });
    };
    s.collection.AEGP_GetCollectionItemByIndex = [](AEGP_Collection2H h, A_u_long index,
                                                    AEGP_CollectionItemV2* item) -> A_Err {
        auto o = record("AEGP_GetCollectionItemByIndex", h, index, item);
        auto& items = reinterpret_cast<Collection*>(h)->items;
        if (!o.code && index >= items.size())
            return A_Err_PARAMETER;
        return answer(o, item, [&] { return items[index]; });
    };
    s.collection.AEGP_CollectionPushBack = [](AEGP_Collection2H h, const AEGP_CollectionItemV2* item) -> A_Err {
        auto o = record("AEGP_CollectionPushBack", h, int(item->type), item->u.effect.layerH, item->u.effect.index);
        if (o.code)
            return o.code;
        reinterpret_cast<Collection*>(h)->items.push_back(*item);
        return A_Err_NONE;
    };
}

} // namespace hostsim
