// The function tables the simulated host offers, one per suite it answers. Tests may blank a slot
// (set it to null) to see how the plug-in copes with a host that lacks a function.
#pragma once

#include "hostsdk/HostSDK.h"

namespace hostsim {

struct HostSuites {
    PF_HandleSuite1 handle{};
    PF_WorldTransformSuite1 worldTransform{};
    PF_FillMatteSuite2 fillMatte{};
    PF_Iterate8Suite1 iterate8{};
    PF_iterate16Suite1 iterate16{};
    PF_iterateFloatSuite1 iterateFloat{};
    PF_EffectCustomUISuite2 customUI{};
    DRAWBOT_DrawbotSuite1 drawbot{};
    DRAWBOT_SupplierSuite1 supplier{};
    DRAWBOT_SurfaceSuite1Struct surface{};
    DRAWBOT_PathSuite1 path{};
    PF_ParamUtilsSuite3 paramUtils{};
    PFAppSuite6 app{};
    PF_ColorCallbacksSuite1 colorCallbacks{};
    PF_AdvAppSuite2 advApp{};
    PF_WorldSuite2 pfWorld{};
    PF_PathDataSuite1 pathData{};
    PF_PathQuerySuite1 pathQuery{};
    PF_MaskSuite1 mask{};
    AEGP_ItemSuite9 item{};
    AEGP_CompSuite11 comp{};
    AEGP_ProjSuite6 proj{};
    AEGP_EffectSuite4 effect{};
    AEGP_StreamSuite5 stream{};
    AEGP_DynamicStreamSuite4 dynamicStream{};
    AEGP_MemorySuite1 memory{};
    AEGP_CollectionSuite2 collection{};
    AEGP_LayerSuite8 layer{};
    AEGP_RenderSuite5 render{};
    AEGP_LayerRenderOptionsSuite2 layerRenderOptions{};
    AEGP_KeyframeSuite4 keyframe{};
    AEGP_CameraSuite2 camera{};
    AEGP_WorldSuite3 world{};
    AEGP_PersistentDataSuite4 persistentData{};
    AEGP_RegisterSuite5 registerSuite{};
    AEGP_UtilitySuite6 utility{};
    AEGP_PFInterfaceSuite1 pfInterface{};
    AEGP_CommandSuite1 command{};
};

} // namespace hostsim
