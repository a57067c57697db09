/* The general-plug-in interface: project objects, streams, keyframes, rendering, utilities and hooks. */
#ifndef HOSTSDK_GENERAL_H
#define HOSTSDK_GENERAL_H

#include "hostsdk/Effect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The host hands this id to the plug-in through AEGP_PluginInitFuncPtr, and every suite function
   below that takes a pluginId expects that same value back. */
typedef A_long AEGP_PluginID;
/* Each handle points to its own incomplete struct, so the compiler rejects a layer handle where a
   comp handle is wanted, and a handle's contents are reached only through suite functions. */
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
/* Unlike the plug-in refcon, the idle and death refcons are plain void*, so no type check guards
   what a hook is registered with. */
typedef void* AEGP_IdleRefcon;
typedef void* AEGP_DeathRefcon;

typedef A_short AEGP_ItemType;
/* Compare GetItemType's answer with this value before treating an item as a composition through
   GetCompFromItem. */
enum { AEGP_ItemType_COMP = 2 };
typedef A_short AEGP_LTimeMode;
/* Picks whether a time passed to or returned from a layer or keyframe call counts in the layer's
   own time or in the composition's. */
enum { AEGP_LTimeMode_LayerTime = 0, AEGP_LTimeMode_CompTime = 1 };
typedef A_long AEGP_ObjectType;
/* Compared with what GetLayerObjectType reports. */
enum { AEGP_ObjectType_CAMERA = 2 };
typedef A_long AEGP_LayerFlags;
/* Each flag is a single bit. GetLayerFlags reports them OR-ed into one word, to be tested with &;
   for example, a 3D layer that is also video-active reads 0x801. SetLayerFlag changes one flag per
   call, with a Boolean. */
enum { AEGP_LayerFlag_VIDEO_ACTIVE = 0x1, AEGP_LayerFlag_LAYER_IS_3D = 0x800, AEGP_LayerFlag_LOOK_AT_POI = 0x2000 };
typedef A_long AEGP_LayerIDVal;
typedef A_long AEGP_LayerStream;
/* Built-in layer streams by number. */
enum {
    /* These numbers are fixed by the host and are not consecutive (3 is followed by 8), so they
       must not be renumbered or counted from the first. */
    AEGP_LayerStream_ANCHORPOINT = 0,
    AEGP_LayerStream_POSITION = 1,
    AEGP_LayerStream_SCALE = 2,
    AEGP_LayerStream_ROTATION = 3,
    AEGP_LayerStream_ROTATE_X = 8,
    AEGP_LayerStream_ROTATE_Y = 9,
    AEGP_LayerStream_ORIENTATION = 10,
    AEGP_LayerStream_ZOOM = 11
};

typedef A_long AEGP_FilmSizeUnits;
/* The units value says which film dimension the size measures. SetCameraFilmSize also takes the
   size through a pointer, even though it is an input there. */
enum {
    AEGP_FilmSizeUnits_NONE = 0,
    AEGP_FilmSizeUnits_HORIZONTAL = 1,
    AEGP_FilmSizeUnits_VERTICAL = 2,
    AEGP_FilmSizeUnits_DIAGONAL = 3
};
typedef A_long AEGP_WorldType;
/* The type that WorldSuite3's GetType reports selects the base-address getter: 8 goes with
   GetBaseAddr8 and PF_Pixel8, 16 with PF_Pixel16, and 32 with PF_PixelFloat. */
enum { AEGP_WorldType_NONE = 0, AEGP_WorldType_8 = 1, AEGP_WorldType_16 = 2, AEGP_WorldType_32 = 3 };
typedef A_long AEGP_DynStreamFlags;
/* Passed as the flag argument of SetDynamicStreamFlag. */
enum { AEGP_DynStreamFlag_HIDDEN = 2 };
typedef A_long AEGP_PersistentType;
/* The argument GetApplicationBlob takes. */
enum { AEGP_PersistentType_MACHINE_SPECIFIC = 0 };
typedef A_long AEGP_KeyframeIndex;

/* Stream values: a union of every value kind, 32 bytes. */
typedef struct AEGP_ColorVal {
    /* Four A_FpLong fields, alpha first. This is the widest member of the union below and sets its
       32 bytes; three_d takes only 24. */
    A_FpLong alphaF, redF, greenF, blueF;
} AEGP_ColorVal;
/* The union carries no tag. Which member holds the value depends on the stream it was read from,
   so the caller must know that stream's kind before reading a member. */
typedef union AEGP_StreamVal2 {
    struct {
        A_FpLong x, y, z;
    } three_d;
    struct {
        A_FpLong x, y;
    } two_d;
    A_FpLong one_d;
    AEGP_ColorVal color;
    PF_Handle arbH;
    A_long mask_id;
} AEGP_StreamVal2;
typedef struct AEGP_StreamValue2 {
    AEGP_StreamRefH streamH;
    AEGP_StreamVal2 val;
} AEGP_StreamValue2;
/* 40 is the 8-byte stream handle plus the 32-byte union. A change to A_FpLong, to pointer size or
   to padding stops the build here. */
HOSTSDK_ASSERT(sizeof(AEGP_StreamValue2) == 40, "AEGP_StreamValue2 is 40 bytes");
HOSTSDK_ASSERT(HOSTSDK_ALIGNOF(AEGP_StreamValue2) == 8, "AEGP_StreamValue2 is 8-byte aligned");

/* Collection entries: effects (effect selection) and keyframes (keyframe selection). A keyframe entry
   names its stream (an effect parameter's stream: layer, effect index, parameter index) and the key. */
typedef A_char AEGP_CollectionItemType;
/* The item's type selects the union member: EFFECT means u.effect and KEYFRAME means u.keyframe.
   The other member's bytes carry nothing. */
enum { AEGP_CollectionItemType_EFFECT = 3, AEGP_CollectionItemType_KEYFRAME = 5 };
typedef A_char AEGP_StreamCollectionItemType;
/* The only stream kind declared; a keyframe entry's stream_coll.type must hold it for
   u.effect_stream to apply. */
enum { AEGP_StreamCollectionItemType_EFFECT = 3 };
typedef struct AEGP_EffectStreamRef {
    AEGP_LayerH layerH;
    A_long effect_index;
    A_long param_index;
} AEGP_EffectStreamRef;
typedef struct AEGP_StreamCollectionItem {
    AEGP_StreamCollectionItemType type;
    union {
        AEGP_EffectStreamRef effect_stream;
    } u;
} AEGP_StreamCollectionItem;
typedef struct AEGP_KeyframeCollectionItem {
    AEGP_StreamCollectionItem stream_coll;
    /* Names the key within the stream that stream_coll describes. */
    AEGP_KeyframeIndex key_index;
} AEGP_KeyframeCollectionItem;
typedef struct AEGP_CollectionItemV2 {
    AEGP_CollectionItemType type;
    union {
        struct {
            AEGP_LayerH layerH;
            A_long index;
        } effect;
        AEGP_KeyframeCollectionItem keyframe;
    } u;
    /* Sits outside the union, so it is present whatever the item's type. */
    AEGP_StreamRefH stream_refH;
} AEGP_CollectionItemV2;

/* maxSleep is passed by pointer so the hook can write a value back. */
typedef A_Err (*AEGP_IdleHook)(AEGP_GlobalRefcon pluginRefcon, AEGP_IdleRefcon refcon, A_long* maxSleep);
typedef A_Err (*AEGP_DeathHook)(AEGP_GlobalRefcon pluginRefcon, AEGP_DeathRefcon refcon);
/* The answer comes back through cancel; the function's return value is only an error code. */
typedef A_Err (*AEGP_RenderCancelFunc)(void* refcon, A_Boolean* cancel);
/* The general entry point of a plug-in. */
typedef A_Err (*AEGP_PluginInitFuncPtr)(SPBasicSuite* basic, A_long majorVersion, A_long minorVersion,
                                        AEGP_PluginID pluginId, AEGP_GlobalRefcon* pluginRefcon);

typedef struct AEGP_ItemSuite9 {
    A_Err (*AEGP_GetFirstProjItem)(AEGP_ProjectH project, AEGP_ItemH* first);
    A_Err (*AEGP_GetNextProjItem)(AEGP_ProjectH project, AEGP_ItemH item, AEGP_ItemH* next);
    A_Err (*AEGP_GetActiveItem)(AEGP_ItemH* item);
    /* HOSTSDK_RESERVED(void*, n) stands for n pointer-sized entries. The host reaches functions by
       position, so these counts keep each later function at its index. Here the first three
       functions take entries 0 to 2, two reserved entries take 3 and 4, and AEGP_GetItemType lands
       on 5. */
    HOSTSDK_RESERVED(void*, 2)
    A_Err (*AEGP_GetItemType)(AEGP_ItemH item, AEGP_ItemType* type);
    HOSTSDK_RESERVED(void*, 3)
    A_Err (*AEGP_GetItemID)(AEGP_ItemH item, A_long* id);
    HOSTSDK_RESERVED(void*, 5)
    A_Err (*AEGP_GetItemCurrentTime)(AEGP_ItemH item, A_Time* time);
    A_Err (*AEGP_GetItemDimensions)(AEGP_ItemH item, A_long* width, A_long* height);
    A_Err (*AEGP_GetItemPixelAspectRatio)(AEGP_ItemH item, A_Ratio* ratio);
    HOSTSDK_RESERVED(void*, 1)
    A_Err (*AEGP_SetItemCurrentTime)(AEGP_ItemH item, const A_Time* time);
} AEGP_ItemSuite9;
/* Each slot check fixes a function's index, counted from zero with the reserved entries included.
   For example, GetItemType at 5, plus 3 reserved, puts AEGP_GetItemID at 9. */
HOSTSDK_ASSERT_SLOT(AEGP_ItemSuite9, AEGP_GetItemType, 5);
HOSTSDK_ASSERT_SLOT(AEGP_ItemSuite9, AEGP_GetItemID, 9);
HOSTSDK_ASSERT_SLOT(AEGP_ItemSuite9, AEGP_GetItemCurrentTime, 15);
HOSTSDK_ASSERT_SLOT(AEGP_ItemSuite9, AEGP_SetItemCurrentTime, 19);

typedef struct AEGP_CompSuite11 {
    /* Apply only to an item whose type is AEGP_ItemType_COMP. */
    A_Err (*AEGP_GetCompFromItem)(AEGP_ItemH item, AEGP_CompH* comp);
    A_Err (*AEGP_GetItemFromComp)(AEGP_CompH comp, AEGP_ItemH* item);
    HOSTSDK_RESERVED(void*, 4)
    A_Err (*AEGP_GetCompFrameDuration)(AEGP_CompH comp, A_Time* duration);
    HOSTSDK_RESERVED(void*, 2)
    A_Err (*AEGP_CreateNullInComp)(const A_UTF16Char* name, AEGP_CompH comp, const A_Time* duration,
                                   AEGP_LayerH* layer);
    /* Unlike the null layer's duration, which is passed by pointer, the camera's centre is passed
       by value. */
    A_Err (*AEGP_CreateCameraInComp)(const A_UTF16Char* name, A_FloatPoint centre, AEGP_CompH comp,
                                     AEGP_LayerH* camera);
    /* The collection lists the composition's current selection. Its items are read through
       CollectionSuite2, and a collection can be handed to SetSelection to change the selection. */
    A_Err (*AEGP_GetNewCollectionFromCompSelection)(AEGP_PluginID pluginId, AEGP_CompH comp,
                                                    AEGP_Collection2H* collection);
    A_Err (*AEGP_SetSelection)(AEGP_CompH comp, AEGP_Collection2H collection);
    HOSTSDK_RESERVED(void*, 1)
} AEGP_CompSuite11;
HOSTSDK_ASSERT_SLOT(AEGP_CompSuite11, AEGP_GetCompFrameDuration, 6);
HOSTSDK_ASSERT_SLOT(AEGP_CompSuite11, AEGP_CreateNullInComp, 9);
HOSTSDK_ASSERT_SLOT(AEGP_CompSuite11, AEGP_SetSelection, 12);

typedef struct AEGP_ProjSuite6 {
    HOSTSDK_RESERVED(void*, 1)
    A_Err (*AEGP_GetProjectByIndex)(A_long index, AEGP_ProjectH* project);
    HOSTSDK_RESERVED(void*, 2)
} AEGP_ProjSuite6;
HOSTSDK_ASSERT_SLOT(AEGP_ProjSuite6, AEGP_GetProjectByIndex, 1);

/* Layer access; AEGP_DeleteLayer is where we keep it (the slot is our own choice). */
typedef struct AEGP_LayerSuite8 {
    /* The count bounds the indices that GetCompLayerByIndex accepts. */
    A_Err (*AEGP_GetCompNumLayers)(AEGP_CompH comp, A_long* count);
    A_Err (*AEGP_GetCompLayerByIndex)(AEGP_CompH comp, A_long index, AEGP_LayerH* layer);
    A_Err (*AEGP_GetLayerSourceItem)(AEGP_LayerH layer, AEGP_ItemH* source);
    HOSTSDK_RESERVED(void*, 3)
    A_Err (*AEGP_GetLayerParentComp)(AEGP_LayerH layer, AEGP_CompH* comp);
    /* Both names come back as memory handles, which are read through MemorySuite1 (lock, unlock,
       free). */
    A_Err (*AEGP_GetLayerName)(AEGP_PluginID pluginId, AEGP_LayerH layer, AEGP_MemHandle* name,
                               AEGP_MemHandle* sourceName);
    A_Err (*AEGP_SetLayerName)(AEGP_LayerH layer, const A_UTF16Char* name);
    HOSTSDK_RESERVED(void*, 1)
    A_Err (*AEGP_GetLayerFlags)(AEGP_LayerH layer, AEGP_LayerFlags* flags);
    A_Err (*AEGP_SetLayerFlag)(AEGP_LayerH layer, AEGP_LayerFlags flag, A_Boolean value);
    HOSTSDK_RESERVED(void*, 2)
    A_Err (*AEGP_GetLayerCurrentTime)(AEGP_LayerH layer, AEGP_LTimeMode mode, A_Time* time);
    A_Err (*AEGP_GetLayerInPoint)(AEGP_LayerH layer, AEGP_LTimeMode mode, A_Time* time);
    A_Err (*AEGP_GetLayerDuration)(AEGP_LayerH layer, AEGP_LTimeMode mode, A_Time* duration);
    /* Eleven entries, so AEGP_GetLayerDuration at 16 leaves 17 to 27 reserved and
       AEGP_GetLayerObjectType lands on 28, as checked below. */
    HOSTSDK_RESERVED(void*, 11)
    A_Err (*AEGP_GetLayerObjectType)(AEGP_LayerH layer, AEGP_ObjectType* type);
    HOSTSDK_RESERVED(void*, 6)
    A_Err (*AEGP_ConvertLayerToCompTime)(AEGP_LayerH layer, const A_Time* layerTime, A_Time* compTime);
    HOSTSDK_RESERVED(void*, 1)
    A_Err (*AEGP_GetLayerID)(AEGP_LayerH layer, AEGP_LayerIDVal* id);
    A_Err (*AEGP_GetLayerFromLayerID)(AEGP_CompH comp, AEGP_LayerIDVal id, AEGP_LayerH* layer);
    HOSTSDK_RESERVED(void*, 1)
    A_Err (*AEGP_DeleteLayer)(AEGP_LayerH layer);
} AEGP_LayerSuite8;
HOSTSDK_ASSERT_SLOT(AEGP_LayerSuite8, AEGP_GetLayerSourceItem, 2);
HOSTSDK_ASSERT_SLOT(AEGP_LayerSuite8, AEGP_GetLayerParentComp, 6);
HOSTSDK_ASSERT_SLOT(AEGP_LayerSuite8, AEGP_SetLayerName, 8);
HOSTSDK_ASSERT_SLOT(AEGP_LayerSuite8, AEGP_GetLayerFlags, 10);
HOSTSDK_ASSERT_SLOT(AEGP_LayerSuite8, AEGP_GetLayerCurrentTime, 14);
HOSTSDK_ASSERT_SLOT(AEGP_LayerSuite8, AEGP_GetLayerObjectType, 28);
HOSTSDK_ASSERT_SLOT(AEGP_LayerSuite8, AEGP_ConvertLayerToCompTime, 35);
HOSTSDK_ASSERT_SLOT(AEGP_LayerSuite8, AEGP_GetLayerID, 37);
HOSTSDK_ASSERT_SLOT(AEGP_LayerSuite8, AEGP_DeleteLayer, 40);

typedef struct AEGP_EffectSuite4 {
    A_Err (*AEGP_GetLayerNumEffects)(AEGP_LayerH layer, A_long* count);
    /* The effect ref handed out here is what AEGP_DisposeEffect, at entry 8, takes back. */
    A_Err (*AEGP_GetLayerEffectByIndex)(AEGP_PluginID pluginId, AEGP_LayerH layer, A_long index,
                                        AEGP_EffectRefH* effect);
    HOSTSDK_RESERVED(void*, 5)
    A_Err (*AEGP_EffectCallGeneric)(AEGP_PluginID pluginId, AEGP_EffectRefH effect, const A_Time* time, PF_Cmd cmd,
                                    void* extra);
    A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effect);
    HOSTSDK_RESERVED(void*, 2)
} AEGP_EffectSuite4;
HOSTSDK_ASSERT_SLOT(AEGP_EffectSuite4, AEGP_EffectCallGeneric, 7);
HOSTSDK_ASSERT_SLOT(AEGP_EffectSuite4, AEGP_DisposeEffect, 8);

typedef struct AEGP_StreamSuite5 {
    HOSTSDK_RESERVED(void*, 3)
    A_Err (*AEGP_GetNewLayerStream)(AEGP_PluginID pluginId, AEGP_LayerH layer, AEGP_LayerStream which,
                                    AEGP_StreamRefH* stream);
    HOSTSDK_RESERVED(void*, 1)
    A_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID pluginId, AEGP_EffectRefH effect, PF_ParamIndex index,
                                            AEGP_StreamRefH* stream);
    HOSTSDK_RESERVED(void*, 1)
    A_Err (*AEGP_DisposeStream)(AEGP_StreamRefH stream);
    A_Err (*AEGP_GetStreamName)(AEGP_PluginID pluginId, AEGP_StreamRefH stream, A_Boolean inEnglish,
                                AEGP_MemHandle* name);
    HOSTSDK_RESERVED(void*, 4)
    A_Err (*AEGP_GetNewStreamValue)(AEGP_PluginID pluginId, AEGP_StreamRefH stream, AEGP_LTimeMode mode,
                                    const A_Time* time, A_Boolean preExpression, AEGP_StreamValue2* value);
    A_Err (*AEGP_DisposeStreamValue)(AEGP_StreamValue2* value);
    /* Takes the value through a non-const pointer, unlike AEGP_SetKeyframeValue. */
    A_Err (*AEGP_SetStreamValue)(AEGP_PluginID pluginId, AEGP_StreamRefH stream, AEGP_StreamValue2* value);
    HOSTSDK_RESERVED(void*, 4)
    A_Err (*AEGP_SetExpression)(AEGP_PluginID pluginId, AEGP_StreamRefH stream, const A_UTF16Char* expression);
    HOSTSDK_RESERVED(void*, 1)
} AEGP_StreamSuite5;
HOSTSDK_ASSERT_SLOT(AEGP_StreamSuite5, AEGP_GetNewLayerStream, 3);
HOSTSDK_ASSERT_SLOT(AEGP_StreamSuite5, AEGP_DisposeStream, 7);
HOSTSDK_ASSERT_SLOT(AEGP_StreamSuite5, AEGP_GetNewStreamValue, 13);
HOSTSDK_ASSERT_SLOT(AEGP_StreamSuite5, AEGP_SetExpression, 20);

typedef struct AEGP_DynamicStreamSuite4 {
    HOSTSDK_RESERVED(void*, 6)
    A_Err (*AEGP_SetDynamicStreamFlag)(AEGP_StreamRefH stream, AEGP_DynStreamFlags flag, A_Boolean undoable,
                                       A_Boolean set);
    HOSTSDK_RESERVED(void*, 9)
    A_Err (*AEGP_GetNewParentStreamRef)(AEGP_PluginID pluginId, AEGP_StreamRefH stream, AEGP_StreamRefH* parent);
    HOSTSDK_RESERVED(void*, 1)
    A_Err (*AEGP_GetStreamIndexInParent)(AEGP_StreamRefH stream, A_long* index);
} AEGP_DynamicStreamSuite4;
HOSTSDK_ASSERT_SLOT(AEGP_DynamicStreamSuite4, AEGP_SetDynamicStreamFlag, 6);
HOSTSDK_ASSERT_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetNewParentStreamRef, 16);
HOSTSDK_ASSERT_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetStreamIndexInParent, 18);

typedef struct AEGP_MemorySuite1 {
    HOSTSDK_RESERVED(void*, 1)
    A_Err (*AEGP_FreeMemHandle)(AEGP_MemHandle memory);
    A_Err (*AEGP_LockMemHandle)(AEGP_MemHandle memory, void** address);
    A_Err (*AEGP_UnlockMemHandle)(AEGP_MemHandle memory);
    HOSTSDK_RESERVED(void*, 4)
} AEGP_MemorySuite1;
HOSTSDK_ASSERT_SLOT(AEGP_MemorySuite1, AEGP_FreeMemHandle, 1);

typedef struct AEGP_CollectionSuite2 {
    /* This suite carries no slot checks. Its functions sit at entries 0 to 4 in declaration order,
       with one reserved entry after them, so inserting a line shifts them unnoticed. */
    A_Err (*AEGP_NewCollection)(AEGP_PluginID pluginId, AEGP_Collection2H* collection);
    A_Err (*AEGP_DisposeCollection)(AEGP_Collection2H collection);
    A_Err (*AEGP_GetCollectionNumItems)(AEGP_Collection2H collection, A_u_long* count);
    /* Takes an unsigned index; valid indices stay below the count from AEGP_GetCollectionNumItems. */
    A_Err (*AEGP_GetCollectionItemByIndex)(AEGP_Collection2H collection, A_u_long index, AEGP_CollectionItemV2* item);
    A_Err (*AEGP_CollectionPushBack)(AEGP_Collection2H collection, const AEGP_CollectionItemV2* item);
    HOSTSDK_RESERVED(void*, 1)
} AEGP_CollectionSuite2;

/* Render (functions 1, 4, 5) and render options (functions 0, 4, 5, 11). */
typedef struct AEGP_RenderSuite5 {
    HOSTSDK_RESERVED(void*, 1)
    A_Err (*AEGP_RenderAndCheckoutLayerFrame)(AEGP_LayerRenderOptionsH options, AEGP_RenderCancelFunc cancel,
                                              void* cancelRefcon, AEGP_FrameReceiptH* receipt);
    HOSTSDK_RESERVED(void*, 2)
    A_Err (*AEGP_CheckinFrame)(AEGP_FrameReceiptH receipt);
    A_Err (*AEGP_GetReceiptWorld)(AEGP_FrameReceiptH receipt, AEGP_WorldH* world);
    HOSTSDK_RESERVED(void*, 1)
} AEGP_RenderSuite5;
HOSTSDK_ASSERT_SLOT(AEGP_RenderSuite5, AEGP_RenderAndCheckoutLayerFrame, 1);
HOSTSDK_ASSERT_SLOT(AEGP_RenderSuite5, AEGP_CheckinFrame, 4);
HOSTSDK_ASSERT_SLOT(AEGP_RenderSuite5, AEGP_GetReceiptWorld, 5);

typedef struct AEGP_LayerRenderOptionsSuite2 {
    /* Options made here are set with SetTime and SetDownsampleFactor, used for a render, and
       released with AEGP_Dispose. */
    A_Err (*AEGP_NewFromLayer)(AEGP_PluginID pluginId, AEGP_LayerH layer, AEGP_LayerRenderOptionsH* options);
    HOSTSDK_RESERVED(void*, 3)
    A_Err (*AEGP_Dispose)(AEGP_LayerRenderOptionsH options);
    /* Takes the time by value, where most calls here take a const pointer. */
    A_Err (*AEGP_SetTime)(AEGP_LayerRenderOptionsH options, A_Time time);
    HOSTSDK_RESERVED(void*, 5)
    A_Err (*AEGP_SetDownsampleFactor)(AEGP_LayerRenderOptionsH options, A_short x, A_short y);
    HOSTSDK_RESERVED(void*, 3)
} AEGP_LayerRenderOptionsSuite2;
HOSTSDK_ASSERT_SLOT(AEGP_LayerRenderOptionsSuite2, AEGP_NewFromLayer, 0);
HOSTSDK_ASSERT_SLOT(AEGP_LayerRenderOptionsSuite2, AEGP_Dispose, 4);
HOSTSDK_ASSERT_SLOT(AEGP_LayerRenderOptionsSuite2, AEGP_SetTime, 5);
HOSTSDK_ASSERT_SLOT(AEGP_LayerRenderOptionsSuite2, AEGP_SetDownsampleFactor, 11);

typedef struct AEGP_KeyframeSuite4 {
    A_Err (*AEGP_GetStreamNumKFs)(AEGP_StreamRefH stream, A_long* count);
    A_Err (*AEGP_GetKeyframeTime)(AEGP_StreamRefH stream, AEGP_KeyframeIndex index, AEGP_LTimeMode mode, A_Time* time);
    /* The index of the new key comes back through index. */
    A_Err (*AEGP_InsertKeyframe)(AEGP_StreamRefH stream, AEGP_LTimeMode mode, const A_Time* time,
                                 AEGP_KeyframeIndex* index);
    A_Err (*AEGP_DeleteKeyframe)(AEGP_StreamRefH stream, AEGP_KeyframeIndex index);
    HOSTSDK_RESERVED(void*, 1)
    A_Err (*AEGP_SetKeyframeValue)(AEGP_StreamRefH stream, AEGP_KeyframeIndex index, const AEGP_StreamValue2* value);
    HOSTSDK_RESERVED(void*, 4)
    A_Err (*AEGP_StartAddKeyframes)(AEGP_StreamRefH stream, AEGP_AddKeyframesInfoH* batch);
    A_Err (*AEGP_AddKeyframes)(AEGP_AddKeyframesInfoH batch, AEGP_LTimeMode mode, const A_Time* time, A_long* index);
    A_Err (*AEGP_SetAddKeyframe)(AEGP_AddKeyframesInfoH batch, A_long index, const AEGP_StreamValue2* value);
    A_Err (*AEGP_EndAddKeyframes)(A_Boolean add, AEGP_AddKeyframesInfoH batch);
} AEGP_KeyframeSuite4;
HOSTSDK_ASSERT_SLOT(AEGP_KeyframeSuite4, AEGP_SetKeyframeValue, 5);
HOSTSDK_ASSERT_SLOT(AEGP_KeyframeSuite4, AEGP_StartAddKeyframes, 10);

typedef struct AEGP_CameraSuite2 {
    HOSTSDK_RESERVED(void*, 3)
    A_Err (*AEGP_GetCameraFilmSize)(AEGP_LayerH camera, AEGP_FilmSizeUnits* units, A_FpLong* size);
    A_Err (*AEGP_SetCameraFilmSize)(AEGP_LayerH camera, AEGP_FilmSizeUnits units, A_FpLong* size);
} AEGP_CameraSuite2;
HOSTSDK_ASSERT_SLOT(AEGP_CameraSuite2, AEGP_GetCameraFilmSize, 3);

typedef struct AEGP_WorldSuite3 {
    HOSTSDK_RESERVED(void*, 2)
    A_Err (*AEGP_GetType)(AEGP_WorldH world, AEGP_WorldType* type);
    A_Err (*AEGP_GetSize)(AEGP_WorldH world, A_long* width, A_long* height);
    /* Rows are reached by stepping rowBytes from the base address, not by assuming width times
       pixel size. */
    A_Err (*AEGP_GetRowBytes)(AEGP_WorldH world, A_u_long* rowBytes);
    A_Err (*AEGP_GetBaseAddr8)(AEGP_WorldH world, PF_Pixel8** pixels);
    A_Err (*AEGP_GetBaseAddr16)(AEGP_WorldH world, PF_Pixel16** pixels);
    A_Err (*AEGP_GetBaseAddr32)(AEGP_WorldH world, PF_PixelFloat** pixels);
    HOSTSDK_RESERVED(void*, 1)
} AEGP_WorldSuite3;
HOSTSDK_ASSERT_SLOT(AEGP_WorldSuite3, AEGP_GetType, 2);
HOSTSDK_ASSERT_SLOT(AEGP_WorldSuite3, AEGP_GetSize, 3);
HOSTSDK_ASSERT_SLOT(AEGP_WorldSuite3, AEGP_GetRowBytes, 4);
HOSTSDK_ASSERT_SLOT(AEGP_WorldSuite3, AEGP_GetBaseAddr8, 5);
HOSTSDK_ASSERT_SLOT(AEGP_WorldSuite3, AEGP_GetBaseAddr16, 6);
HOSTSDK_ASSERT_SLOT(AEGP_WorldSuite3, AEGP_GetBaseAddr32, 7);

typedef struct AEGP_PersistentDataSuite4 {
    /* The blob handed out here is the one that GetString and GetLong read from. */
    A_Err (*AEGP_GetApplicationBlob)(AEGP_PersistentType type, AEGP_PersistentBlobH* blob);
    HOSTSDK_RESERVED(void*, 10)
    A_Err (*AEGP_GetString)(AEGP_PersistentBlobH blob, const A_char* section, const A_char* key, const A_char* fallback,
                            A_u_long bufferSize, A_char* buffer, A_u_long* actualSize);
    HOSTSDK_RESERVED(void*, 1)
    A_Err (*AEGP_GetLong)(AEGP_PersistentBlobH blob, const A_char* section, const A_char* key, A_long fallback,
                          A_long* value);
    HOSTSDK_RESERVED(void*, 3)
} AEGP_PersistentDataSuite4;
HOSTSDK_ASSERT_SLOT(AEGP_PersistentDataSuite4, AEGP_GetString, 11);
HOSTSDK_ASSERT_SLOT(AEGP_PersistentDataSuite4, AEGP_GetLong, 13);

typedef struct AEGP_RegisterSuite5 {
    HOSTSDK_RESERVED(void*, 2)
    A_Err (*AEGP_RegisterDeathHook)(AEGP_PluginID pluginId, AEGP_DeathHook hook, AEGP_DeathRefcon refcon);
    HOSTSDK_RESERVED(void*, 5)
    A_Err (*AEGP_RegisterIdleHook)(AEGP_PluginID pluginId, AEGP_IdleHook hook, AEGP_IdleRefcon refcon);
} AEGP_RegisterSuite5;
HOSTSDK_ASSERT_SLOT(AEGP_RegisterSuite5, AEGP_RegisterDeathHook, 2);
HOSTSDK_ASSERT_SLOT(AEGP_RegisterSuite5, AEGP_RegisterIdleHook, 8);

typedef struct AEGP_UtilitySuite6 {
    HOSTSDK_RESERVED(void*, 7)
    A_Err (*AEGP_StartUndoGroup)(const A_char* name);
    A_Err (*AEGP_EndUndoGroup)(void);
    HOSTSDK_RESERVED(void*, 2)
    A_Err (*AEGP_ExecuteScript)(AEGP_PluginID pluginId, const A_char* script, const A_Boolean platformEncoding,
                                AEGP_MemHandle* result, AEGP_MemHandle* error);
    HOSTSDK_RESERVED(void*, 4)
    A_Err (*AEGP_WriteToOSConsole)(const A_char* text);
    A_Err (*AEGP_WriteToDebugLog)(const A_char* subsystem, const A_char* eventType, const A_char* info);
} AEGP_UtilitySuite6;
HOSTSDK_ASSERT_SLOT(AEGP_UtilitySuite6, AEGP_StartUndoGroup, 7);
HOSTSDK_ASSERT_SLOT(AEGP_UtilitySuite6, AEGP_ExecuteScript, 11);
HOSTSDK_ASSERT_SLOT(AEGP_UtilitySuite6, AEGP_WriteToDebugLog, 17);

typedef struct AEGP_PFInterfaceSuite1 {
    /* Starts from an effect instance's PF_ProgPtr and reaches the general side: the layer the
       effect sits on, or an effect ref for it. */
    A_Err (*AEGP_GetEffectLayer)(PF_ProgPtr effect, AEGP_LayerH* layer);
    A_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID pluginId, PF_ProgPtr effect, AEGP_EffectRefH* effectRef);
    HOSTSDK_RESERVED(void*, 2)
} AEGP_PFInterfaceSuite1;

typedef struct AEGP_CommandSuite1 {
    HOSTSDK_RESERVED(void*, 7)
    A_Err (*AEGP_DoCommand)(A_long command);
} AEGP_CommandSuite1;
HOSTSDK_ASSERT_SLOT(AEGP_CommandSuite1, AEGP_DoCommand, 7);

#ifdef __cplusplus
}
#endif

#endif
