/* The general-plug-in interface: project objects, streams, keyframes, rendering, utilities and hooks.
   Slots named ...ReservedN are entries this interface keeps for functions the plug-in never calls. */
#ifndef HOSTSDK_GENERAL_H
#define HOSTSDK_GENERAL_H

#include "hostsdk/Effect.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef A_long AEGP_PluginID;
typedef struct _AEGP_ProjectH* AEGP_ProjectH;
typedef struct _AEGP_ItemH* AEGP_ItemH;
typedef struct _AEGP_CompH* AEGP_CompH;
typedef struct _AEGP_LayerH* AEGP_LayerH;
typedef struct _AEGP_EffectRefH* AEGP_EffectRefH;
typedef struct _AEGP_StreamRefH* AEGP_StreamRefH;
typedef struct _AEGP_MemHandle* AEGP_MemHandle;
typedef struct _AEGP_Collection2H* AEGP_Collection2H;
typedef struct _AEGP_AddKeyframesInfoH* AEGP_AddKeyframesInfoH;
typedef struct _AEGP_LayerRenderOptionsH* AEGP_LayerRenderOptionsH;
typedef struct _AEGP_FrameReceiptH* AEGP_FrameReceiptH;
typedef struct _AEGP_WorldH* AEGP_WorldH;
typedef struct _AEGP_PersistentBlobH* AEGP_PersistentBlobH;
typedef struct _AEGP_GlobalRefcon* AEGP_GlobalRefcon;
typedef void* AEGP_IdleRefcon;
typedef void* AEGP_DeathRefcon;
typedef void* AEGP_CancelRefcon;

typedef A_short AEGP_ItemType;
enum {
    AEGP_ItemType_NONE = 0,
    AEGP_ItemType_FOLDER = 1,
    AEGP_ItemType_COMP = 2,
    AEGP_ItemType_SOLID = 3,
    AEGP_ItemType_FOOTAGE = 4
};
typedef A_short AEGP_LTimeMode;
enum { AEGP_LTimeMode_LayerTime = 0, AEGP_LTimeMode_CompTime = 1 };
typedef A_long AEGP_ObjectType;
enum {
    AEGP_ObjectType_AV = 0,
    AEGP_ObjectType_LIGHT = 1,
    AEGP_ObjectType_CAMERA = 2,
    AEGP_ObjectType_TEXT = 3,
    AEGP_ObjectType_VECTOR = 4
};
typedef A_long AEGP_LayerFlags;
enum {
    AEGP_LayerFlag_NONE = 0,
    AEGP_LayerFlag_VIDEO_ACTIVE = 0x1,
    AEGP_LayerFlag_AUDIO_ACTIVE = 0x2,
    AEGP_LayerFlag_ADJUSTMENT_LAYER = 0x200,
    AEGP_LayerFlag_LAYER_IS_3D = 0x800,
    AEGP_LayerFlag_LOOK_AT_POI = 0x2000
};
typedef A_long AEGP_LayerIDVal;
typedef A_long AEGP_LayerStream;
/* Built-in layer streams by number. */
enum {
    AEGP_LayerStream_ANCHORPOINT = 0,
    AEGP_LayerStream_POSITION = 1,
    AEGP_LayerStream_SCALE = 2,
    AEGP_LayerStream_ROTATION = 3,
    AEGP_LayerStream_ROTATE_Z = 3,
    AEGP_LayerStream_OPACITY = 4,
    AEGP_LayerStream_AUDIO = 5,
    AEGP_LayerStream_MARKER = 6,
    AEGP_LayerStream_TIME_REMAP = 7,
    AEGP_LayerStream_ROTATE_X = 8,
    AEGP_LayerStream_ROTATE_Y = 9,
    AEGP_LayerStream_ORIENTATION = 10,
    AEGP_LayerStream_ZOOM = 11,
    AEGP_LayerStream_DEPTH_OF_FIELD = 12,
    AEGP_LayerStream_FOCUS_DISTANCE = 13,
    AEGP_LayerStream_APERTURE = 14,
    AEGP_LayerStream_BLUR_LEVEL = 15
};

typedef A_long AEGP_FilmSizeUnits;
enum {
    AEGP_FilmSizeUnits_NONE = 0,
    AEGP_FilmSizeUnits_HORIZONTAL = 1,
    AEGP_FilmSizeUnits_VERTICAL = 2,
    AEGP_FilmSizeUnits_DIAGONAL = 3
};
typedef A_long AEGP_WorldType;
enum { AEGP_WorldType_NONE = 0, AEGP_WorldType_8 = 1, AEGP_WorldType_16 = 2, AEGP_WorldType_32 = 3 };
typedef A_long AEGP_DynStreamFlags;
enum { AEGP_DynStreamFlag_ACTIVE_EYEBALL = 1, AEGP_DynStreamFlag_HIDDEN = 2, AEGP_DynStreamFlag_DISABLED = 4 };
typedef A_long AEGP_PersistentType;
enum { AEGP_PersistentType_MACHINE_SPECIFIC = 0, AEGP_PersistentType_MACHINE_INDEPENDENT = 1 };
typedef A_long AEGP_KeyframeIndex;
typedef A_long AEGP_EffectIndex;
typedef A_long AEGP_MemFlag;
enum { AEGP_MemFlag_NONE = 0, AEGP_MemFlag_CLEAR = 1 };
typedef A_long AEGP_MaskIDVal;

/* Stream values: a union of every value kind, 32 bytes. */
typedef struct AEGP_ColorVal {
    A_FpLong alphaF, redF, greenF, blueF;
} AEGP_ColorVal;
typedef struct AEGP_TwoDVal {
    A_FpLong x, y;
} AEGP_TwoDVal;
typedef struct AEGP_ThreeDVal {
    A_FpLong x, y, z;
} AEGP_ThreeDVal;
typedef A_FpLong AEGP_OneDVal;
typedef PF_Handle AEGP_ArbBlockVal;
typedef union AEGP_StreamVal2 {
    A_FpLong four_d[4];
    AEGP_ThreeDVal three_d;
    AEGP_TwoDVal two_d;
    AEGP_OneDVal one_d;
    AEGP_ColorVal color;
    AEGP_ArbBlockVal arbH;
    AEGP_LayerIDVal layer_id;
    AEGP_MaskIDVal mask_id;
} AEGP_StreamVal2;
typedef struct AEGP_StreamValue2 {
    AEGP_StreamRefH streamH;
    AEGP_StreamVal2 val;
} AEGP_StreamValue2;
HOSTSDK_ASSERT(sizeof(AEGP_StreamValue2) == 40, "AEGP_StreamValue2 is 40 bytes");
HOSTSDK_ASSERT(HOSTSDK_ALIGNOF(AEGP_StreamValue2) == 8, "AEGP_StreamValue2 is 8-byte aligned");

/* Collection entries. */
typedef A_char AEGP_CollectionItemType;
enum {
    AEGP_CollectionItemType_NONE = 0,
    AEGP_CollectionItemType_LAYER = 1,
    AEGP_CollectionItemType_MASK = 2,
    AEGP_CollectionItemType_EFFECT = 3,
    AEGP_CollectionItemType_STREAM = 4,
    AEGP_CollectionItemType_KEYFRAME = 5
};
typedef struct AEGP_LayerCollectionItem {
    AEGP_LayerH layerH;
} AEGP_LayerCollectionItem;
typedef struct AEGP_EffectCollectionItem {
    AEGP_LayerH layerH;
    AEGP_EffectIndex index;
} AEGP_EffectCollectionItem;
typedef struct AEGP_KeyframeCollectionItem {
    AEGP_LayerH layerH;
    AEGP_KeyframeIndex index;
} AEGP_KeyframeCollectionItem;
typedef struct AEGP_CollectionItemV2 {
    AEGP_CollectionItemType type;
    union {
        AEGP_LayerCollectionItem layer;
        AEGP_EffectCollectionItem effect;
        AEGP_KeyframeCollectionItem keyframe;
    } u;
    AEGP_StreamRefH stream_refH;
} AEGP_CollectionItemV2;

typedef A_Err (*AEGP_IdleHook)(AEGP_GlobalRefcon plugin_refconP, AEGP_IdleRefcon refconP, A_long* max_sleepPL);
typedef A_Err (*AEGP_DeathHook)(AEGP_GlobalRefcon plugin_refconP, AEGP_DeathRefcon refconP);
typedef A_Err (*AEGP_RenderCancelFunc)(AEGP_CancelRefcon refcon, A_Boolean* cancelPB);
/* The general entry point of a plug-in. */
typedef A_Err (*AEGP_PluginInitFuncPtr)(SPBasicSuite* pica_basicP, A_long major_versionL, A_long minor_versionL,
                                        AEGP_PluginID aegp_plugin_id, AEGP_GlobalRefcon* global_refconP);

#define AEGP_ITEM_SUITE9_FUNCTIONS(X)                                                                                  \
    X(A_Err, AEGP_GetFirstProjItem, (AEGP_ProjectH projectH, AEGP_ItemH * itemPH))                                     \
    X(A_Err, AEGP_GetNextProjItem, (AEGP_ProjectH projectH, AEGP_ItemH itemH, AEGP_ItemH * next_itemPH))               \
    X(A_Err, AEGP_GetActiveItem, (AEGP_ItemH * itemPH))                                                                \
    X(A_Err, AEGP_IsItemSelected, (AEGP_ItemH itemH, A_Boolean * selectedPB))                                          \
    X(A_Err, AEGP_SelectItem, (AEGP_ItemH itemH, A_Boolean selectB, A_Boolean deselect_othersB))                       \
    X(A_Err, AEGP_GetItemType, (AEGP_ItemH itemH, AEGP_ItemType * item_typeP))                                         \
    X(A_Err, AEGP_GetTypeName, (AEGP_ItemType item_type, A_char * nameZ))                                              \
    X(A_Err, AEGP_GetItemName, (AEGP_PluginID pluginID, AEGP_ItemH itemH, AEGP_MemHandle * unicode_namePH))            \
    X(A_Err, AEGP_SetItemName, (AEGP_ItemH itemH, const A_UTF16Char* nameZ))                                           \
    X(A_Err, AEGP_GetItemID, (AEGP_ItemH itemH, A_long * item_idPL))                                                   \
    X(A_Err, AEGP_GetItemFlags, (AEGP_ItemH itemH, A_long * item_flagsP))                                              \
    X(A_Err, AEGP_SetItemUseProxy, (AEGP_ItemH itemH, A_Boolean use_proxyB))                                           \
    X(A_Err, AEGP_GetItemParentFolder, (AEGP_ItemH itemH, AEGP_ItemH * parent_folder_itemPH))                          \
    X(A_Err, AEGP_SetItemParentFolder, (AEGP_ItemH itemH, AEGP_ItemH parent_folder_itemH))                             \
    X(A_Err, AEGP_GetItemDuration, (AEGP_ItemH itemH, A_Time * durationPT))                                            \
    X(A_Err, AEGP_GetItemCurrentTime, (AEGP_ItemH itemH, A_Time * curr_timePT))                                        \
    X(A_Err, AEGP_GetItemDimensions, (AEGP_ItemH itemH, A_long * widthPL, A_long * heightPL))                          \
    X(A_Err, AEGP_GetItemPixelAspectRatio, (AEGP_ItemH itemH, A_Ratio * pix_aspect_ratioPRt))                          \
    X(A_Err, AEGP_DeleteItem, (AEGP_ItemH itemH))                                                                      \
    X(A_Err, AEGP_SetItemCurrentTime, (AEGP_ItemH itemH, const A_Time* new_timePT))
typedef struct AEGP_ItemSuite9 {
    AEGP_ITEM_SUITE9_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_ItemSuite9;

#define AEGP_COMP_SUITE11_FUNCTIONS(X)                                                                                 \
    X(A_Err, AEGP_GetCompFromItem, (AEGP_ItemH itemH, AEGP_CompH * compPH))                                            \
    X(A_Err, AEGP_GetItemFromComp, (AEGP_CompH compH, AEGP_ItemH * itemPH))                                            \
    X(A_Err, AEGP_GetCompDownsampleFactor, (AEGP_CompH compH, A_long * dsfPL))                                         \
    X(A_Err, AEGP_GetCompBGColor, (AEGP_CompH compH, AEGP_ColorVal * bg_colorP))                                       \
    X(A_Err, AEGP_GetCompFlags, (AEGP_CompH compH, A_long * comp_flagsP))                                              \
    X(A_Err, AEGP_GetCompFramerate, (AEGP_CompH compH, A_FpLong * fpsPF))                                              \
    X(A_Err, AEGP_GetCompFrameDuration, (AEGP_CompH compH, A_Time * timeP))                                            \
    X(A_Err, AEGP_GetCompWorkAreaStart, (AEGP_CompH compH, A_Time * startPT))                                          \
    X(A_Err, AEGP_GetCompWorkAreaDuration, (AEGP_CompH compH, A_Time * durationPT))                                    \
    X(A_Err, AEGP_CreateNullInComp,                                                                                    \
      (const A_UTF16Char* nameZ, AEGP_CompH compH, const A_Time* durationPT, AEGP_LayerH* new_null_solidPH))           \
    X(A_Err, AEGP_CreateCameraInComp,                                                                                  \
      (const A_UTF16Char* nameZ, A_FloatPoint center_point, AEGP_CompH compH, AEGP_LayerH* new_cameraPH))              \
    X(A_Err, AEGP_GetNewCollectionFromCompSelection,                                                                   \
      (AEGP_PluginID plugin_id, AEGP_CompH compH, AEGP_Collection2H * collectionPH))                                   \
    X(A_Err, AEGP_SetSelection, (AEGP_CompH compH, AEGP_Collection2H collectionH))                                     \
    X(A_Err, AEGP_GetMostRecentlyUsedComp, (AEGP_CompH * compPH))
typedef struct AEGP_CompSuite11 {
    AEGP_COMP_SUITE11_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_CompSuite11;

#define AEGP_PROJ_SUITE6_FUNCTIONS(X)                                                                                  \
    X(A_Err, AEGP_GetNumProjects, (A_long * num_projPL))                                                               \
    X(A_Err, AEGP_GetProjectByIndex, (A_long proj_indexL, AEGP_ProjectH * projPH))                                     \
    X(A_Err, AEGP_GetProjectName, (AEGP_ProjectH projH, A_char * nameZ))                                               \
    X(A_Err, AEGP_GetProjectPath, (AEGP_ProjectH projH, AEGP_MemHandle * unicode_pathPH))
typedef struct AEGP_ProjSuite6 {
    AEGP_PROJ_SUITE6_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_ProjSuite6;

#define AEGP_LAYER_SUITE8_FUNCTIONS(X)                                                                                 \
    X(A_Err, AEGP_GetCompNumLayers, (AEGP_CompH compH, A_long * num_layersPL))                                         \
    X(A_Err, AEGP_GetCompLayerByIndex, (AEGP_CompH compH, A_long layer_indexL, AEGP_LayerH * layerPH))                 \
    X(A_Err, AEGP_GetActiveLayer, (AEGP_LayerH * layerPH))                                                             \
    X(A_Err, AEGP_GetLayerIndex, (AEGP_LayerH layerH, A_long * layer_indexPL))                                         \
    X(A_Err, AEGP_GetLayerSourceItem, (AEGP_LayerH layerH, AEGP_ItemH * source_itemPH))                                \
    X(A_Err, AEGP_GetLayerSourceItemID, (AEGP_LayerH layerH, A_long * source_item_idPL))                               \
    X(A_Err, AEGP_GetLayerParentComp, (AEGP_LayerH layerH, AEGP_CompH * compPH))                                       \
    X(A_Err, AEGP_GetLayerName,                                                                                        \
      (AEGP_PluginID pluginID, AEGP_LayerH layerH, AEGP_MemHandle * layer_namePH, AEGP_MemHandle * source_namePH))     \
    X(A_Err, AEGP_GetLayerQuality, (AEGP_LayerH layerH, A_long * qualityP))                                            \
    X(A_Err, AEGP_SetLayerQuality, (AEGP_LayerH layerH, A_long quality))                                               \
    X(A_Err, AEGP_GetLayerFlags, (AEGP_LayerH layerH, AEGP_LayerFlags * layer_flagsP))                                 \
    X(A_Err, AEGP_SetLayerFlag, (AEGP_LayerH layerH, AEGP_LayerFlags single_flag, A_Boolean valueB))                   \
    X(A_Err, AEGP_IsLayerVideoReallyOn, (AEGP_LayerH layerH, A_Boolean * onPB))                                        \
    X(A_Err, AEGP_IsLayerAudioReallyOn, (AEGP_LayerH layerH, A_Boolean * onPB))                                        \
    X(A_Err, AEGP_GetLayerCurrentTime, (AEGP_LayerH layerH, AEGP_LTimeMode time_mode, A_Time * curr_timePT))           \
    X(A_Err, AEGP_GetLayerInPoint, (AEGP_LayerH layerH, AEGP_LTimeMode time_mode, A_Time * in_pointPT))                \
    X(A_Err, AEGP_GetLayerDuration, (AEGP_LayerH layerH, AEGP_LTimeMode time_mode, A_Time * durationPT))               \
    X(A_Err, AEGP_SetLayerInPointAndDuration,                                                                          \
      (AEGP_LayerH layerH, AEGP_LTimeMode time_mode, const A_Time* in_pointPT, const A_Time* durationPT))              \
    X(A_Err, AEGP_GetLayerOffset, (AEGP_LayerH layerH, A_Time * offsetPT))                                             \
    X(A_Err, AEGP_SetLayerOffset, (AEGP_LayerH layerH, const A_Time* offsetPT))                                        \
    X(A_Err, AEGP_GetLayerStretch, (AEGP_LayerH layerH, A_Ratio * stretchPRt))                                         \
    X(A_Err, AEGP_SetLayerStretch, (AEGP_LayerH layerH, const A_Ratio* stretchPRt))                                    \
    X(A_Err, AEGP_GetLayerTransferMode, (AEGP_LayerH layerH, void* transfer_modeP))                                    \
    X(A_Err, AEGP_SetLayerTransferMode, (AEGP_LayerH layerH, const void* transfer_modeP))                              \
    X(A_Err, AEGP_IsAddLayerValid, (AEGP_ItemH item_to_addH, AEGP_CompH into_compH, A_Boolean * validPB))              \
    X(A_Err, AEGP_AddLayer, (AEGP_ItemH item_to_addH, AEGP_CompH into_compH, AEGP_LayerH * added_layerPH))             \
    X(A_Err, AEGP_ReorderLayer, (AEGP_LayerH layerH, A_long layer_indexL))                                             \
    X(A_Err, AEGP_GetLayerMaskedBounds,                                                                                \
      (AEGP_LayerH layerH, AEGP_LTimeMode time_mode, const A_Time* timePT, A_FloatPoint* boundsPR))                    \
    X(A_Err, AEGP_GetLayerObjectType, (AEGP_LayerH layerH, AEGP_ObjectType * object_type))                             \
    X(A_Err, AEGP_IsLayer3D, (AEGP_LayerH layerH, A_Boolean * is_3DPB))                                                \
    X(A_Err, AEGP_IsLayer2D, (AEGP_LayerH layerH, A_Boolean * is_2DPB))                                                \
    X(A_Err, AEGP_IsVideoActive,                                                                                       \
      (AEGP_LayerH layerH, AEGP_LTimeMode time_mode, const A_Time* comp_timePT, A_Boolean* is_activePB))               \
    X(A_Err, AEGP_IsLayerUsedAsTrackMatte,                                                                             \
      (AEGP_LayerH layerH, A_Boolean fill_must_be_activeB, A_Boolean * is_track_mattePB))                              \
    X(A_Err, AEGP_DoesLayerHaveTrackMatte, (AEGP_LayerH layerH, A_Boolean * has_track_mattePB))                        \
    X(A_Err, AEGP_ConvertCompToLayerTime, (AEGP_LayerH layerH, const A_Time* comp_timeP, A_Time* layer_timeP))         \
    X(A_Err, AEGP_ConvertLayerToCompTime, (AEGP_LayerH layerH, const A_Time* layer_timeP, A_Time* comp_timeP))         \
    X(A_Err, AEGP_GetLayerDancingRandValue, (AEGP_LayerH layerH, const A_Time* comp_timePT, A_long* rand_valuePL))     \
    X(A_Err, AEGP_GetLayerID, (AEGP_LayerH layerH, AEGP_LayerIDVal * id_valP))                                         \
    X(A_Err, AEGP_GetLayerFromLayerID, (AEGP_CompH parent_compH, AEGP_LayerIDVal id, AEGP_LayerH * layerPH))           \
    X(A_Err, AEGP_GetLayerParent, (AEGP_LayerH layerH, AEGP_LayerH * parent_layerPH))                                  \
    X(A_Err, AEGP_DeleteLayer, (AEGP_LayerH layerH))
typedef struct AEGP_LayerSuite8 {
    AEGP_LAYER_SUITE8_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_LayerSuite8;
HOSTSDK_ASSERT_SLOT(AEGP_LayerSuite8, AEGP_ConvertLayerToCompTime, 35);

#define AEGP_EFFECT_SUITE4_FUNCTIONS(X)                                                                                \
    X(A_Err, AEGP_GetLayerNumEffects, (AEGP_LayerH layerH, A_long * num_effectsPL))                                    \
    X(A_Err, AEGP_GetLayerEffectByIndex,                                                                               \
      (AEGP_PluginID aegp_plugin_id, AEGP_LayerH layerH, AEGP_EffectIndex layer_effect_indexL,                         \
       AEGP_EffectRefH * effectPH))                                                                                    \
    X(A_Err, AEGP_GetInstalledKeyFromLayerEffect, (AEGP_EffectRefH effect_refH, A_long * installed_keyP))              \
    X(A_Err, AEGP_GetEffectParamUnionByIndex,                                                                          \
      (AEGP_PluginID aegp_plugin_id, AEGP_EffectRefH effect_refH, PF_ParamIndex param_index,                           \
       PF_ParamType * param_typeP, PF_ParamDefUnion * uP0))                                                            \
    X(A_Err, AEGP_GetEffectFlags, (AEGP_EffectRefH effect_refH, A_long * effect_flagsP))                               \
    X(A_Err, AEGP_SetEffectFlags, (AEGP_EffectRefH effect_refH, A_long mask, A_long effect_flags))                     \
    X(A_Err, AEGP_ReorderEffect, (AEGP_EffectRefH effect_refH, A_long effect_indexL))                                  \
    X(A_Err, AEGP_EffectCallGeneric,                                                                                   \
      (AEGP_PluginID aegp_plugin_id, AEGP_EffectRefH effectH, const A_Time* timePT, PF_Cmd effect_cmd,                 \
       void* effect_extraPV))                                                                                          \
    X(A_Err, AEGP_DisposeEffect, (AEGP_EffectRefH effectH))                                                            \
    X(A_Err, AEGP_ApplyEffect,                                                                                         \
      (AEGP_PluginID aegp_plugin_id, AEGP_LayerH layerH, A_long installed_effect_key, AEGP_EffectRefH * effect_refPH)) \
    X(A_Err, AEGP_DeleteLayerEffect, (AEGP_EffectRefH effect_refH))
typedef struct AEGP_EffectSuite4 {
    AEGP_EFFECT_SUITE4_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_EffectSuite4;

#define AEGP_STREAM_SUITE5_FUNCTIONS(X)                                                                                \
    X(A_Err, AEGP_IsStreamLegal, (AEGP_LayerH layerH, AEGP_LayerStream which_stream, A_Boolean * is_legalP))           \
    X(A_Err, AEGP_CanVaryOverTime, (AEGP_StreamRefH streamH, A_Boolean * can_varyPB))                                  \
    X(A_Err, AEGP_GetValidInterpolations, (AEGP_StreamRefH streamH, A_long * valid_interpP))                           \
    X(A_Err, AEGP_GetNewLayerStream,                                                                                   \
      (AEGP_PluginID aegp_plugin_id, AEGP_LayerH layerH, AEGP_LayerStream which_stream, AEGP_StreamRefH * streamPH))   \
    X(A_Err, AEGP_GetEffectNumParamStreams, (AEGP_EffectRefH effect_refH, A_long * num_paramsPL))                      \
    X(A_Err, AEGP_GetNewEffectStreamByIndex,                                                                           \
      (AEGP_PluginID aegp_plugin_id, AEGP_EffectRefH effect_refH, PF_ParamIndex param_index,                           \
       AEGP_StreamRefH * streamPH))                                                                                    \
    X(A_Err, AEGP_GetNewMaskStream,                                                                                    \
      (AEGP_PluginID aegp_plugin_id, void* mask_refH, A_long which_stream, AEGP_StreamRefH* mask_streamPH))            \
    X(A_Err, AEGP_DisposeStream, (AEGP_StreamRefH streamH))                                                            \
    X(A_Err, AEGP_GetStreamName,                                                                                       \
      (AEGP_PluginID pluginID, AEGP_StreamRefH streamH, A_Boolean force_englishB, AEGP_MemHandle * utf_stream_namePH)) \
    X(A_Err, AEGP_GetStreamUnitsText, (AEGP_StreamRefH streamH, A_Boolean force_englishB, A_char * unitsZ))            \
    X(A_Err, AEGP_GetStreamProperties, (AEGP_StreamRefH streamH, A_long * flagsP, A_FpLong * minP0, A_FpLong * maxP0)) \
    X(A_Err, AEGP_IsStreamTimevarying, (AEGP_StreamRefH streamH, A_Boolean * is_timevaryPB))                           \
    X(A_Err, AEGP_GetStreamType, (AEGP_StreamRefH streamH, A_long * stream_typeP))                                     \
    X(A_Err, AEGP_GetNewStreamValue,                                                                                   \
      (AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH, AEGP_LTimeMode time_mode, const A_Time* timePT,          \
       A_Boolean pre_expressionB, AEGP_StreamValue2* valueP))                                                          \
    X(A_Err, AEGP_DisposeStreamValue, (AEGP_StreamValue2 * valueP))                                                    \
    X(A_Err, AEGP_SetStreamValue, (AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH, AEGP_StreamValue2 * valueP)) \
    X(A_Err, AEGP_GetLayerStreamValue,                                                                                 \
      (AEGP_LayerH layerH, AEGP_LayerStream which_stream, AEGP_LTimeMode time_mode, const A_Time* timePT,              \
       A_Boolean pre_expressionB, AEGP_StreamVal2* stream_valP, A_long* stream_typeP0))                                \
    X(A_Err, AEGP_GetExpressionState, (AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH, A_Boolean * enabledPB))  \
    X(A_Err, AEGP_SetExpressionState, (AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH, A_Boolean enabledB))     \
    X(A_Err, AEGP_GetExpression, (AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH, AEGP_MemHandle * unicodeHZ))  \
    X(A_Err, AEGP_SetExpression,                                                                                       \
      (AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH, const A_UTF16Char* expressionP))                         \
    X(A_Err, AEGP_DuplicateStreamRef,                                                                                  \
      (AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH, AEGP_StreamRefH * dup_streamPH))
typedef struct AEGP_StreamSuite5 {
    AEGP_STREAM_SUITE5_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_StreamSuite5;

#define AEGP_DYNAMIC_STREAM_SUITE4_FUNCTIONS(X)                                                                        \
    X(A_Err, AEGP_GetNewStreamRefForLayer,                                                                             \
      (AEGP_PluginID aegp_plugin_id, AEGP_LayerH layerH, AEGP_StreamRefH * streamPH))                                  \
    X(A_Err, AEGP_GetNewStreamRefForMask, (AEGP_PluginID aegp_plugin_id, void* maskH, AEGP_StreamRefH* streamPH))      \
    X(A_Err, AEGP_GetStreamDepth, (AEGP_StreamRefH streamH, A_long * depthPL))                                         \
    X(A_Err, AEGP_GetStreamGroupingType, (AEGP_StreamRefH streamH, A_long * group_typeP))                              \
    X(A_Err, AEGP_GetNumStreamsInGroup, (AEGP_StreamRefH streamH, A_long * num_streamsPL))                             \
    X(A_Err, AEGP_GetDynamicStreamFlags, (AEGP_StreamRefH streamH, AEGP_DynStreamFlags * flagsP))                      \
    X(A_Err, AEGP_SetDynamicStreamFlag,                                                                                \
      (AEGP_StreamRefH streamH, AEGP_DynStreamFlags one_flag, A_Boolean undoableB, A_Boolean setB))                    \
    X(A_Err, AEGP_GetNewStreamRefByIndex,                                                                              \
      (AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH parent_groupH, A_long indexL, AEGP_StreamRefH * streamPH))        \
    X(A_Err, AEGP_GetNewStreamRefByMatchname,                                                                          \
      (AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH parent_groupH, const A_char* utf8_match_nameZ,                    \
       AEGP_StreamRefH* streamPH))                                                                                     \
    X(A_Err, AEGP_DeleteStream, (AEGP_StreamRefH streamH))                                                             \
    X(A_Err, AEGP_ReorderStream, (AEGP_StreamRefH streamH, A_long new_indexL))                                         \
    X(A_Err, AEGP_DuplicateStream, (AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH, A_long * new_indexPL))      \
    X(A_Err, AEGP_SetStreamName, (AEGP_StreamRefH streamH, const A_UTF16Char* nameP))                                  \
    X(A_Err, AEGP_CanAddStream, (AEGP_StreamRefH group_streamH, const A_char* utf8_match_nameZ, A_Boolean* can_addPB)) \
    X(A_Err, AEGP_AddStream,                                                                                           \
      (AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH indexed_group_streamH, const A_char* utf8_match_nameZ,            \
       AEGP_StreamRefH* streamPH0))                                                                                    \
    X(A_Err, AEGP_GetMatchName, (AEGP_StreamRefH streamH, A_char * utf8_match_nameZ))                                  \
    X(A_Err, AEGP_GetNewParentStreamRef,                                                                               \
      (AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH, AEGP_StreamRefH * parent_streamPH))                      \
    X(A_Err, AEGP_GetStreamIsModified, (AEGP_StreamRefH streamH, A_Boolean * modifiedPB))                              \
    X(A_Err, AEGP_GetStreamIndexInParent, (AEGP_StreamRefH streamH, A_long * indexPL))
typedef struct AEGP_DynamicStreamSuite4 {
    AEGP_DYNAMIC_STREAM_SUITE4_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_DynamicStreamSuite4;

#define AEGP_MEMORY_SUITE1_FUNCTIONS(X)                                                                                \
    X(A_Err, AEGP_NewMemHandle,                                                                                        \
      (AEGP_PluginID plugin_id, const A_char* whatZ, A_HandleSize size, AEGP_MemFlag flags, AEGP_MemHandle* memPH))    \
    X(A_Err, AEGP_FreeMemHandle, (AEGP_MemHandle memH))                                                                \
    X(A_Err, AEGP_LockMemHandle, (AEGP_MemHandle memH, void** ptr_to_ptr))                                             \
    X(A_Err, AEGP_UnlockMemHandle, (AEGP_MemHandle memH))                                                              \
    X(A_Err, AEGP_GetMemHandleSize, (AEGP_MemHandle memH, A_HandleSize * sizeP))                                       \
    X(A_Err, AEGP_ResizeMemHandle, (const A_char* whatZ, A_HandleSize new_size, AEGP_MemHandle memH))                  \
    X(A_Err, AEGP_SetMemReportingOn, (A_Boolean turn_OnB))                                                             \
    X(A_Err, AEGP_GetMemStats, (AEGP_PluginID plugin_id, A_long * countPL, A_long * sizePL))
typedef struct AEGP_MemorySuite1 {
    AEGP_MEMORY_SUITE1_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_MemorySuite1;

#define AEGP_COLLECTION_SUITE2_FUNCTIONS(X)                                                                            \
    X(A_Err, AEGP_NewCollection, (AEGP_PluginID plugin_id, AEGP_Collection2H * collectionPH))                          \
    X(A_Err, AEGP_DisposeCollection, (AEGP_Collection2H collectionH))                                                  \
    X(A_Err, AEGP_GetCollectionNumItems, (AEGP_Collection2H collectionH, A_u_long * num_itemsPL))                      \
    X(A_Err, AEGP_GetCollectionItemByIndex,                                                                            \
      (AEGP_Collection2H collectionH, A_u_long indexL, AEGP_CollectionItemV2 * collection_itemP))                      \
    X(A_Err, AEGP_CollectionPushBack, (AEGP_Collection2H collectionH, const AEGP_CollectionItemV2* collection_itemP))  \
    X(A_Err, AEGP_CollectionErase, (AEGP_Collection2H collectionH, A_u_long index_firstL, A_u_long index_lastL))
typedef struct AEGP_CollectionSuite2 {
    AEGP_COLLECTION_SUITE2_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_CollectionSuite2;

#define AEGP_RENDER_SUITE5_FUNCTIONS(X)                                                                                \
    X(A_Err, AEGP_RenderReserved0, (void))                                                                             \
    X(A_Err, AEGP_RenderAndCheckoutLayerFrame,                                                                         \
      (AEGP_LayerRenderOptionsH optionsH, AEGP_RenderCancelFunc cancel_functionP0,                                     \
       AEGP_CancelRefcon cancel_function_refconP0, AEGP_FrameReceiptH * receiptPH))                                    \
    X(A_Err, AEGP_RenderReserved2, (void))                                                                             \
    X(A_Err, AEGP_RenderReserved3, (void))                                                                             \
    X(A_Err, AEGP_CheckinFrame, (AEGP_FrameReceiptH receiptH))                                                         \
    X(A_Err, AEGP_GetReceiptWorld, (AEGP_FrameReceiptH receiptH, AEGP_WorldH * worldPH))                               \
    X(A_Err, AEGP_GetRenderedRegion, (AEGP_FrameReceiptH receiptH, A_LRect * regionP))
typedef struct AEGP_RenderSuite5 {
    AEGP_RENDER_SUITE5_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_RenderSuite5;
HOSTSDK_ASSERT_SLOT(AEGP_RenderSuite5, AEGP_RenderAndCheckoutLayerFrame, 1);
HOSTSDK_ASSERT_SLOT(AEGP_RenderSuite5, AEGP_CheckinFrame, 4);
HOSTSDK_ASSERT_SLOT(AEGP_RenderSuite5, AEGP_GetReceiptWorld, 5);

#define AEGP_LAYER_RENDER_OPTIONS_SUITE2_FUNCTIONS(X)                                                                  \
    X(A_Err, AEGP_NewFromLayer, (AEGP_PluginID plugin_id, AEGP_LayerH layerH, AEGP_LayerRenderOptionsH * optionsPH))   \
    X(A_Err, AEGP_NewFromUpstreamOfEffect,                                                                             \
      (AEGP_PluginID plugin_id, AEGP_EffectRefH effect_refH, AEGP_LayerRenderOptionsH * optionsPH))                    \
    X(A_Err, AEGP_NewFromDownstreamOfEffect,                                                                           \
      (AEGP_PluginID plugin_id, AEGP_EffectRefH effect_refH, AEGP_LayerRenderOptionsH * optionsPH))                    \
    X(A_Err, AEGP_Duplicate,                                                                                           \
      (AEGP_PluginID plugin_id, AEGP_LayerRenderOptionsH optionsH, AEGP_LayerRenderOptionsH * copyPH))                 \
    X(A_Err, AEGP_Dispose, (AEGP_LayerRenderOptionsH optionsH))                                                        \
    X(A_Err, AEGP_SetTime, (AEGP_LayerRenderOptionsH optionsH, A_Time time))                                           \
    X(A_Err, AEGP_GetTime, (AEGP_LayerRenderOptionsH optionsH, A_Time * timeP))                                        \
    X(A_Err, AEGP_SetTimeStep, (AEGP_LayerRenderOptionsH optionsH, A_Time time_step))                                  \
    X(A_Err, AEGP_GetTimeStep, (AEGP_LayerRenderOptionsH optionsH, A_Time * timePT))                                   \
    X(A_Err, AEGP_SetWorldType, (AEGP_LayerRenderOptionsH optionsH, AEGP_WorldType type))                              \
    X(A_Err, AEGP_GetWorldType, (AEGP_LayerRenderOptionsH optionsH, AEGP_WorldType * typeP))                           \
    X(A_Err, AEGP_SetDownsampleFactor, (AEGP_LayerRenderOptionsH optionsH, A_short x, A_short y))                      \
    X(A_Err, AEGP_GetDownsampleFactor, (AEGP_LayerRenderOptionsH optionsH, A_short * xP, A_short * yP))                \
    X(A_Err, AEGP_SetMatteMode, (AEGP_LayerRenderOptionsH optionsH, A_long mode))                                      \
    X(A_Err, AEGP_GetMatteMode, (AEGP_LayerRenderOptionsH optionsH, A_long * modeP))
typedef struct AEGP_LayerRenderOptionsSuite2 {
    AEGP_LAYER_RENDER_OPTIONS_SUITE2_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_LayerRenderOptionsSuite2;
HOSTSDK_ASSERT_SLOT(AEGP_LayerRenderOptionsSuite2, AEGP_NewFromLayer, 0);
HOSTSDK_ASSERT_SLOT(AEGP_LayerRenderOptionsSuite2, AEGP_Dispose, 4);
HOSTSDK_ASSERT_SLOT(AEGP_LayerRenderOptionsSuite2, AEGP_SetTime, 5);
HOSTSDK_ASSERT_SLOT(AEGP_LayerRenderOptionsSuite2, AEGP_SetDownsampleFactor, 11);

#define AEGP_KEYFRAME_SUITE4_FUNCTIONS(X)                                                                              \
    X(A_Err, AEGP_GetStreamNumKFs, (AEGP_StreamRefH streamH, A_long * num_kfsPL))                                      \
    X(A_Err, AEGP_GetKeyframeTime,                                                                                     \
      (AEGP_StreamRefH streamH, AEGP_KeyframeIndex key_index, AEGP_LTimeMode time_mode, A_Time * timePT))              \
    X(A_Err, AEGP_InsertKeyframe,                                                                                      \
      (AEGP_StreamRefH streamH, AEGP_LTimeMode time_mode, const A_Time* timePT, AEGP_KeyframeIndex* key_indexP))       \
    X(A_Err, AEGP_DeleteKeyframe, (AEGP_StreamRefH streamH, AEGP_KeyframeIndex key_index))                             \
    X(A_Err, AEGP_GetNewKeyframeValue,                                                                                 \
      (AEGP_PluginID plugin_id, AEGP_StreamRefH streamH, AEGP_KeyframeIndex key_index, AEGP_StreamValue2 * valueP))    \
    X(A_Err, AEGP_SetKeyframeValue,                                                                                    \
      (AEGP_StreamRefH streamH, AEGP_KeyframeIndex key_index, const AEGP_StreamValue2* valueP))                        \
    X(A_Err, AEGP_GetStreamValueDimensionality, (AEGP_StreamRefH streamH, A_short * value_dimPS))                      \
    X(A_Err, AEGP_GetStreamTemporalDimensionality, (AEGP_StreamRefH streamH, A_short * temporal_dimPS))                \
    X(A_Err, AEGP_GetKeyframeFlags, (AEGP_StreamRefH streamH, AEGP_KeyframeIndex key_index, A_long * flagsP))          \
    X(A_Err, AEGP_SetKeyframeFlag,                                                                                     \
      (AEGP_StreamRefH streamH, AEGP_KeyframeIndex key_index, A_long flag, A_Boolean valueB))                          \
    X(A_Err, AEGP_StartAddKeyframes, (AEGP_StreamRefH streamH, AEGP_AddKeyframesInfoH * akPH))                         \
    X(A_Err, AEGP_AddKeyframes,                                                                                        \
      (AEGP_AddKeyframesInfoH akH, AEGP_LTimeMode time_mode, const A_Time* timePT, A_long* key_indexPL))               \
    X(A_Err, AEGP_SetAddKeyframe, (AEGP_AddKeyframesInfoH akH, A_long key_indexL, const AEGP_StreamValue2* valueP))    \
    X(A_Err, AEGP_EndAddKeyframes, (A_Boolean addB, AEGP_AddKeyframesInfoH akH))
typedef struct AEGP_KeyframeSuite4 {
    AEGP_KEYFRAME_SUITE4_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_KeyframeSuite4;

#define AEGP_CAMERA_SUITE2_FUNCTIONS(X)                                                                                \
    X(A_Err, AEGP_GetCamera, (PF_InData * in_dataP, const A_Time* comp_timeP, AEGP_LayerH* camera_layerPH))            \
    X(A_Err, AEGP_GetCameraType, (AEGP_LayerH aegp_layerH, A_long * camera_typeP))                                     \
    X(A_Err, AEGP_GetDefaultCameraDistanceToImagePlane, (AEGP_CompH compH, A_FpLong * dist_to_planePF))                \
    X(A_Err, AEGP_GetCameraFilmSize,                                                                                   \
      (AEGP_LayerH camera_layerH, AEGP_FilmSizeUnits * film_size_unitsP, A_FpLong * film_sizePF0))                     \
    X(A_Err, AEGP_SetCameraFilmSize,                                                                                   \
      (AEGP_LayerH camera_layerH, AEGP_FilmSizeUnits film_size_units, A_FpLong * film_sizePF0))
typedef struct AEGP_CameraSuite2 {
    AEGP_CAMERA_SUITE2_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_CameraSuite2;

#define AEGP_WORLD_SUITE3_FUNCTIONS(X)                                                                                 \
    X(A_Err, AEGP_New,                                                                                                 \
      (AEGP_PluginID plugin_id, AEGP_WorldType type, A_long widthL, A_long heightL, AEGP_WorldH * worldPH))            \
    X(A_Err, AEGP_WorldDispose, (AEGP_WorldH worldH))                                                                  \
    X(A_Err, AEGP_GetType, (AEGP_WorldH worldH, AEGP_WorldType * typeP))                                               \
    X(A_Err, AEGP_GetSize, (AEGP_WorldH worldH, A_long * widthPL, A_long * heightPL))                                  \
    X(A_Err, AEGP_GetRowBytes, (AEGP_WorldH worldH, A_u_long * row_bytesPL))                                           \
    X(A_Err, AEGP_GetBaseAddr8, (AEGP_WorldH worldH, PF_Pixel8 * *base_addrP))                                         \
    X(A_Err, AEGP_GetBaseAddr16, (AEGP_WorldH worldH, PF_Pixel16 * *base_addrP))                                       \
    X(A_Err, AEGP_GetBaseAddr32, (AEGP_WorldH worldH, PF_PixelFloat * *base_addrP))                                    \
    X(A_Err, AEGP_FillOutPFEffectWorld, (AEGP_WorldH worldH, PF_EffectWorld * pf_worldP))
typedef struct AEGP_WorldSuite3 {
    AEGP_WORLD_SUITE3_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_WorldSuite3;
HOSTSDK_ASSERT_SLOT(AEGP_WorldSuite3, AEGP_GetType, 2);
HOSTSDK_ASSERT_SLOT(AEGP_WorldSuite3, AEGP_GetSize, 3);
HOSTSDK_ASSERT_SLOT(AEGP_WorldSuite3, AEGP_GetRowBytes, 4);
HOSTSDK_ASSERT_SLOT(AEGP_WorldSuite3, AEGP_GetBaseAddr8, 5);
HOSTSDK_ASSERT_SLOT(AEGP_WorldSuite3, AEGP_GetBaseAddr16, 6);
HOSTSDK_ASSERT_SLOT(AEGP_WorldSuite3, AEGP_GetBaseAddr32, 7);

#define AEGP_PERSISTENT_DATA_SUITE4_FUNCTIONS(X)                                                                       \
    X(A_Err, AEGP_GetApplicationBlob, (AEGP_PersistentType blob_type, AEGP_PersistentBlobH * blobPH))                  \
    X(A_Err, AEGP_CountSections, (AEGP_PersistentBlobH blobH, A_long * num_sectionPL))                                 \
    X(A_Err, AEGP_GetSectionKeyByIndex,                                                                                \
      (AEGP_PersistentBlobH blobH, A_long section_index, A_long max_section_size, A_char * section_keyZ))              \
    X(A_Err, AEGP_DoesKeyExist,                                                                                        \
      (AEGP_PersistentBlobH blobH, const A_char* section_keyZ, const A_char* value_keyZ, A_Boolean* existsPB))         \
    X(A_Err, AEGP_CountKeysInSection, (AEGP_PersistentBlobH blobH, const A_char* section_keyZ, A_long* num_keysPL))    \
    X(A_Err, AEGP_GetValueKeyByIndex,                                                                                  \
      (AEGP_PersistentBlobH blobH, const A_char* section_keyZ, A_long key_index, A_long max_key_size,                  \
       A_char* value_keyZ))                                                                                            \
    X(A_Err, AEGP_GetDataHandle,                                                                                       \
      (AEGP_PluginID plugin_id, AEGP_PersistentBlobH blobH, const A_char* section_keyZ, const A_char* value_keyZ,      \
       AEGP_MemHandle defaultH0, AEGP_MemHandle* valuePH))                                                             \
    X(A_Err, AEGP_GetData,                                                                                             \
      (AEGP_PersistentBlobH blobH, const A_char* section_keyZ, const A_char* value_keyZ, A_u_long data_sizeLu,         \
       const void* defaultPV0, void* bufPV))                                                                           \
    X(A_Err, AEGP_SetDataHandle,                                                                                       \
      (AEGP_PersistentBlobH blobH, const A_char* section_keyZ, const A_char* value_keyZ, AEGP_MemHandle valueH))       \
    X(A_Err, AEGP_SetData,                                                                                             \
      (AEGP_PersistentBlobH blobH, const A_char* section_keyZ, const A_char* value_keyZ, A_u_long data_sizeLu,         \
       const void* dataPV))                                                                                            \
    X(A_Err, AEGP_DeleteEntry, (AEGP_PersistentBlobH blobH, const A_char* section_keyZ, const A_char* value_keyZ))     \
    X(A_Err, AEGP_GetString,                                                                                           \
      (AEGP_PersistentBlobH blobH, const A_char* section_keyZ, const A_char* value_keyZ, const A_char* defaultZ0,      \
       A_u_long buf_sizeLu, A_char* bufZ, A_u_long* actual_buf_sizeLu0))                                               \
    X(A_Err, AEGP_SetString,                                                                                           \
      (AEGP_PersistentBlobH blobH, const A_char* section_keyZ, const A_char* value_keyZ, const A_char* valueZ))        \
    X(A_Err, AEGP_GetLong,                                                                                             \
      (AEGP_PersistentBlobH blobH, const A_char* section_keyZ, const A_char* value_keyZ, A_long defaultL,              \
       A_long* valuePL))                                                                                               \
    X(A_Err, AEGP_SetLong,                                                                                             \
      (AEGP_PersistentBlobH blobH, const A_char* section_keyZ, const A_char* value_keyZ, A_long valueL))               \
    X(A_Err, AEGP_GetFpLong,                                                                                           \
      (AEGP_PersistentBlobH blobH, const A_char* section_keyZ, const A_char* value_keyZ, A_FpLong defaultF,            \
       A_FpLong* valuePF))                                                                                             \
    X(A_Err, AEGP_SetFpLong,                                                                                           \
      (AEGP_PersistentBlobH blobH, const A_char* section_keyZ, const A_char* value_keyZ, A_FpLong valueF))
typedef struct AEGP_PersistentDataSuite4 {
    AEGP_PERSISTENT_DATA_SUITE4_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_PersistentDataSuite4;

#define AEGP_REGISTER_SUITE5_FUNCTIONS(X)                                                                              \
    X(A_Err, AEGP_RegisterCommandHook,                                                                                 \
      (AEGP_PluginID aegp_plugin_id, A_long hook_priority, A_long command, void* command_hook_func, void* refconP))    \
    X(A_Err, AEGP_RegisterUpdateMenuHook, (AEGP_PluginID aegp_plugin_id, void* update_menu_hook_func, void* refconP))  \
    X(A_Err, AEGP_RegisterDeathHook,                                                                                   \
      (AEGP_PluginID aegp_plugin_id, AEGP_DeathHook death_hook_func, AEGP_DeathRefcon refconP))                        \
    X(A_Err, AEGP_RegisterVersionHook, (AEGP_PluginID aegp_plugin_id, void* version_hook_func, void* refconP))         \
    X(A_Err, AEGP_RegisterAboutStringHook,                                                                             \
      (AEGP_PluginID aegp_plugin_id, void* about_string_hook_func, void* refconP))                                     \
    X(A_Err, AEGP_RegisterAboutHook, (AEGP_PluginID aegp_plugin_id, void* about_hook_func, void* refconP))             \
    X(A_Err, AEGP_RegisterArtisan, (void))                                                                             \
    X(A_Err, AEGP_RegisterIO, (void))                                                                                  \
    X(A_Err, AEGP_RegisterIdleHook,                                                                                    \
      (AEGP_PluginID aegp_plugin_id, AEGP_IdleHook idle_hook_func, AEGP_IdleRefcon refconP))
typedef struct AEGP_RegisterSuite5 {
    AEGP_REGISTER_SUITE5_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_RegisterSuite5;

#define AEGP_UTILITY_SUITE6_FUNCTIONS(X)                                                                               \
    X(A_Err, AEGP_ReportInfo, (AEGP_PluginID aegp_plugin_id, const A_char* info_stringZ))                              \
    X(A_Err, AEGP_ReportInfoUnicode, (AEGP_PluginID aegp_plugin_id, const A_UTF16Char* info_stringP))                  \
    X(A_Err, AEGP_GetDriverPluginInitFuncVersion, (A_short * major_versionPS, A_short * minor_versionPS))              \
    X(A_Err, AEGP_GetDriverImplementationVersion, (A_short * major_versionPS, A_short * minor_versionPS))              \
    X(A_Err, AEGP_StartQuietErrors, (void* err_stateP))                                                                \
    X(A_Err, AEGP_EndQuietErrors, (A_Boolean report_quieted_errorsB, void* err_stateP))                                \
    X(A_Err, AEGP_GetLastErrorMessage, (A_long buffer_size, A_char * error_string, A_Err * error_num))                 \
    X(A_Err, AEGP_StartUndoGroup, (const A_char* undo_nameZ))                                                          \
    X(A_Err, AEGP_EndUndoGroup, (void))                                                                                \
    X(A_Err, AEGP_GetMainHWND, (void* main_hwnd))                                                                      \
    X(A_Err, AEGP_ShowHideAllFloaters, (A_Boolean include_tool_palB))                                                  \
    X(A_Err, AEGP_ExecuteScript,                                                                                       \
      (AEGP_PluginID plugin_id, const A_char* scriptZ, const A_Boolean platform_encodingB, AEGP_MemHandle* resultPH0,  \
       AEGP_MemHandle* error_stringPH0))                                                                               \
    X(A_Err, AEGP_HostIsActivated, (A_Boolean * is_activatedPB))                                                       \
    X(A_Err, AEGP_GetPluginPlatformRef, (AEGP_PluginID plug_id, void** plat_refPPV))                                   \
    X(A_Err, AEGP_UpdateFontList, (void))                                                                              \
    X(A_Err, AEGP_GetPluginPaths, (AEGP_PluginID aegp_plugin_id, A_long path_type, AEGP_MemHandle * unicode_pathPH))   \
    X(A_Err, AEGP_WriteToOSConsole, (const A_char* textZ))                                                             \
    X(A_Err, AEGP_WriteToDebugLog, (const A_char* subsystemZ, const A_char* eventTypeZ, const A_char* infoZ))
typedef struct AEGP_UtilitySuite6 {
    AEGP_UTILITY_SUITE6_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_UtilitySuite6;

#define AEGP_PF_INTERFACE_SUITE1_FUNCTIONS(X)                                                                          \
    X(A_Err, AEGP_GetEffectLayer, (PF_ProgPtr effect_ref, AEGP_LayerH * layerPH))                                      \
    X(A_Err, AEGP_GetNewEffectForEffect,                                                                               \
      (AEGP_PluginID aegp_plugin_id, PF_ProgPtr effect_ref, AEGP_EffectRefH * effectPH))                               \
    X(A_Err, AEGP_ConvertEffectToCompTime,                                                                             \
      (PF_ProgPtr effect_ref, A_long what_timeL, A_u_long time_scaleLu, A_Time * comp_timePT))                         \
    X(A_Err, AEGP_GetEffectCamera, (PF_ProgPtr effect_ref, const A_Time* comp_timePT, AEGP_LayerH* camera_layerPH))
typedef struct AEGP_PFInterfaceSuite1 {
    AEGP_PF_INTERFACE_SUITE1_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_PFInterfaceSuite1;

#define AEGP_COMMAND_SUITE1_FUNCTIONS(X)                                                                               \
    X(A_Err, AEGP_GetUniqueCommand, (A_long * unique_commandP))                                                        \
    X(A_Err, AEGP_InsertMenuCommand, (A_long command, const A_char* nameZ, A_long menu_id, A_long after_item))         \
    X(A_Err, AEGP_RemoveMenuCommand, (A_long command))                                                                 \
    X(A_Err, AEGP_SetMenuCommandName, (A_long command, const A_char* nameZ))                                           \
    X(A_Err, AEGP_EnableCommand, (A_long command))                                                                     \
    X(A_Err, AEGP_DisableCommand, (A_long command))                                                                    \
    X(A_Err, AEGP_CheckMarkMenuCommand, (A_long command, A_Boolean checkB))                                            \
    X(A_Err, AEGP_DoCommand, (A_long command))
typedef struct AEGP_CommandSuite1 {
    AEGP_COMMAND_SUITE1_FUNCTIONS(HOSTSDK_SLOT)
} AEGP_CommandSuite1;

#ifdef __cplusplus
}
#endif

#endif
