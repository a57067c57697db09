/* The effect interface: commands, per-call records, parameters, worlds, events and effect suites. */
#ifndef HOSTSDK_EFFECT_H
#define HOSTSDK_EFFECT_H

#include "hostsdk/Basic.h"

#ifdef __cplusplus
extern "C" {
#endif

/* PF_Err shares A_long with the codes below; zero is success. */
typedef A_long PF_Err;
typedef A_u_char PF_Boolean;
/* The event callbacks read PF_FixedPoint in 16.16 fixed point, where 1.0 is 65536 and 2.5 is
   163840. */
typedef A_long PF_Fixed;
typedef A_long PF_ParamIndex;
typedef A_long PF_ParamType;
typedef A_long PF_ParamFlags;
typedef A_long PF_ParamUIFlags;
typedef A_long PF_OutFlags;
typedef A_long PF_OutFlags2;
typedef A_long PF_Cmd;
/* A handle is a pointer to a pointer; PF_HandleSuite1 creates, locks, resizes and disposes them. */
typedef void** PF_Handle;
typedef PF_Handle PF_ArbitraryH;
/* Every interact, pre-render and render callback takes one of these first; in_data's effect_ref
   supplies it. */
typedef struct PF_ProgressInfo* PF_ProgPtr;
typedef struct _PF_AppProgressDialog* PF_AppProgressDialogP;

/* The context of a custom-UI event: its record names the window the event belongs to. */
typedef A_long PF_WindowType;
enum { PF_Window_COMP = 0 };
/* Laid out as one 32-bit word, w_type at offset 4, then four pointers: 40 bytes with 8-byte
   pointers. */
typedef struct PF_Context {
    HOSTSDK_RESERVED(A_u_long, 1)
    PF_WindowType w_type;
    HOSTSDK_RESERVED(void*, 4)
} PF_Context;
/* A plain pointer to the record, taken as PF_EventExtra.contextH hands it over. */
typedef PF_Context* PF_ContextH;

/* Effect error codes. */
enum {
    PF_Err_NONE = 0,
    /* The same value as A_Err_ALLOC in Basic.h. */
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    PF_Interrupt_CANCEL = 517
};

/* Effect commands. */
enum {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_RENDER = 11,
    /* The extra argument of this command is a PF_UserChangedParamExtra. */
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    /* The extra argument is a PF_EventExtra. */
    PF_Cmd_EVENT = 15,
    PF_Cmd_COMPLETELY_GENERAL = 17,
    /* The extra argument is a PF_ArbParamsExtra, whose which_function picks the operation. */
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    /* Smart PreRender passes a PF_PreRenderExtra and Smart Render a PF_SmartRenderExtra. */
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24,
    PF_Cmd_GET_FLATTENED_SEQUENCE_DATA = 28
};

/* A bit of the first out-flag word. */
enum { PF_OutFlag_DISPLAY_ERROR_MESSAGE = 0x100 };
/* A bit of the second out-flag word. */
enum { PF_OutFlag2_SUPPORTS_SMART_RENDER = 0x400 };

/* return_msg holds this plus one byte: 256, room for 255 characters and the terminating zero. */
enum { PF_MAX_EFFECT_MSG_LEN = 255 };
enum { PF_Stage_DEVELOP = 0, PF_Stage_ALPHA = 1, PF_Stage_BETA = 2, PF_Stage_RELEASE = 3 };
/* Written into PF_ParamDef.uu.change_flags, which shares its storage with the id. */
enum { PF_ChangeFlag_CHANGED_VALUE = 1 };
/* Values for PF_LayerDef.dephault when the world is a layer parameter's value. */
enum { PF_LayerDefault_MYSELF = -1, PF_LayerDefault_NONE = 0 };

/* Parameter types. */
enum {
    /* PF_ParamDef.param_type holds one of these numbers, which have gaps between them. */
    PF_Param_LAYER = 0,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_NO_DATA = 9,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_ARBITRARY_DATA = 11,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15,
    PF_Param_POINT_3D = 18
};

/* Parameter flags and interface flags. */
enum {
    /* COLLAPSE_TWIRLY and START_COLLAPSED are the same bit, 0x20, under two names; flags combine
       by or. */
    PF_ParamFlag_CANNOT_TIME_VARY = 0x2,
    PF_ParamFlag_COLLAPSE_TWIRLY = 0x20,
    PF_ParamFlag_START_COLLAPSED = 0x20,
    PF_ParamFlag_SUPERVISE = 0x40
};
enum {
    /* Bits of PF_ParamDef.ui_flags; DISABLED together with INVISIBLE, for example, is 0x220. */
    PF_PUI_CONTROL = 0x2,
    PF_PUI_STD_CONTROL_ONLY = 0x4,
    PF_PUI_NO_ECW_UI = 0x8,
    PF_PUI_DISABLED = 0x20,
    PF_PUI_INVISIBLE = 0x200
};

/* Integer coordinates, used for event screen points and by PF_GetMouse. */
typedef struct PF_Point {
    A_long h, v;
} PF_Point;

typedef struct PF_FixedPoint {
    PF_Fixed x, y;
} PF_FixedPoint;

/* Stores the four edges, not a size as DRAWBOT_RectF32 does. */
typedef struct PF_Rect {
    A_long left, top, right, bottom;
} PF_Rect;
typedef PF_Rect PF_LRect;

typedef struct PF_RationalScale {
    A_long num;
    A_u_long den;
} PF_RationalScale;

/* Pixels: alpha, red, green, blue. 16-bit white is PF_MAX_CHAN16. */
enum { PF_MAX_CHAN16 = 32768 };
/* Alpha comes first in memory in every depth, and the asserts below prove there is no padding. */
typedef struct PF_Pixel8 {
    A_u_char alpha, red, green, blue;
} PF_Pixel8;
typedef PF_Pixel8 PF_Pixel;
typedef struct PF_Pixel16 {
    A_u_short alpha, red, green, blue;
} PF_Pixel16;
typedef struct PF_PixelFloat {
    A_FpShort alpha, red, green, blue;
} PF_PixelFloat;
HOSTSDK_ASSERT(sizeof(PF_Pixel8) == 4, "8-bit pixel is 4 bytes");
HOSTSDK_ASSERT(sizeof(PF_Pixel16) == 8, "16-bit pixel is 8 bytes");
HOSTSDK_ASSERT(sizeof(PF_PixelFloat) == 16, "float pixel is 16 bytes");

/* The depth of a world, marked in its flags (our own bits). */
enum { PF_WorldFlag_DEEP = 1 << 0, PF_WorldFlag_FLOAT = 1 << 2 };

/* A world (image) of pixels; row r starts at data + r * rowbytes. As a layer parameter's value,
   `dephault` holds the default layer choice. */
typedef struct PF_LayerDef {
    A_long world_flags;
    void* data;
    /* May be larger than width times the pixel size: in an 8-bit world with rowbytes 416, pixel
       (3, 2) starts at data + 2 * 416 + 3 * 4 = data + 844. */
    A_long rowbytes;
    A_long width;
    A_long height;
    A_long origin_x;
    A_long origin_y;
    /* For a layer parameter this holds PF_LayerDefault_MYSELF (-1) or PF_LayerDefault_NONE (0). */
    A_long dephault;
} PF_LayerDef;
typedef PF_LayerDef PF_EffectWorld;

/* Parameter values, one member per parameter type. */
typedef struct PF_FloatSliderDef {
    /* The value and all five range fields are doubles, while curve_tolerance is a float. */
    A_FpLong value;
    A_FpLong valid_min, valid_max, slider_min, slider_max, dephault;
    A_short precision;
    A_short display_flags;
    A_long fs_flags;
    A_FpShort curve_tolerance;
} PF_FloatSliderDef;
typedef struct PF_AngleDef {
    PF_Fixed value;
    PF_Fixed dephault;
} PF_AngleDef;
typedef struct PF_CheckBoxDef {
    /* The value is a full A_long, but the default is the one-byte PF_Boolean. */
    A_long value;
    PF_Boolean dephault;
    union {
        const char* nameptr;
    } u;
} PF_CheckBoxDef;
typedef struct PF_ColorDef {
    /* Both value and default are 8-bit PF_Pixel, alpha first. */
    PF_Pixel value;
    PF_Pixel dephault;
} PF_ColorDef;
typedef struct PF_PointDef {
    /* Two-dimensional points use PF_Fixed, while the 3-D point below uses doubles. */
    PF_Fixed x_value, y_value;
} PF_PointDef;
typedef struct PF_Point3DDef {
    A_FpLong x_value, y_value, z_value;
} PF_Point3DDef;
typedef struct PF_PopupDef {
    A_long value;
    A_short num_choices;
    A_short dephault;
    union {
        const char* namesptr;
    } u;
} PF_PopupDef;
typedef struct PF_ButtonDef {
    union {
        const char* namesptr;
    } u;
} PF_ButtonDef;
/* dephault and value are handles; PF_ArbParamsExtra carries an id and a refconPV of the same types
   as id and refconPV here. */
typedef struct PF_ArbitraryDef {
    A_short id;
    A_short pad;
    PF_ArbitraryH dephault;
    PF_ArbitraryH value;
    void* refconPV;
} PF_ArbitraryDef;

/* The largest member sets the size: fs_d, at 60 bytes padded to 64 by its doubles. */
typedef union PF_ParamDefUnion {
    PF_LayerDef ld;
    PF_FloatSliderDef fs_d;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PointDef td;
    PF_Point3DDef point3d_d;
    PF_PopupDef pd;
    PF_ButtonDef button_d;
    PF_ArbitraryDef arb_d;
} PF_ParamDefUnion;

/* One parameter definition; also the value record of checkout and of the parameter array. */
typedef struct PF_ParamDef {
    /* One 32-bit word read either as id or as change_flags, so writing one overwrites the other. */
    union {
        A_long id;
        A_long change_flags;
    } uu;
    PF_ParamUIFlags ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamType param_type;
    A_char name[32];
    PF_ParamFlags flags;
    /* The union starts at offset 56: 16 bytes of words, the 32-byte name, 4 bytes of flags, then
       padding to 8; the record is 120 bytes. */
    PF_ParamDefUnion u;
} PF_ParamDef;
typedef PF_ParamDef* PF_ParamDefPtr;

/* Callbacks the host hands the effect at the head of PF_InData. `register_ui` takes the effect's
   custom-UI registration record (eleven 32-bit words). */
typedef struct PF_InteractCallbacks {
    /* The time comes as time, step and scale, in the same form as in_data's current_time,
       time_step and time_scale. */
    PF_Err (*checkout_param)(PF_ProgPtr effect, PF_ParamIndex index, A_long time, A_long step, A_u_long scale,
                             PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect, PF_ParamDef* param);
    PF_Err (*add_param)(PF_ProgPtr effect, PF_ParamIndex index, PF_ParamDefPtr def);
    PF_Err (*abort)(PF_ProgPtr effect);
    PF_Err (*progress)(PF_ProgPtr effect, A_long current, A_long total);
    /* The void pointer takes a PF_CustomUIInfo, the 44-byte record below. */
    PF_Err (*register_ui)(PF_ProgPtr effect, void* info);
} PF_InteractCallbacks;

/* Utility callbacks of a command: a generic iteration that calls `callback` `count` times (−1: once
   per processor), each call with its thread index, its iteration index and the number of calls. */
typedef PF_Err (*PF_IterateGenericFunc)(void* refcon, A_long thread, A_long iteration, A_long iterations);
typedef struct PF_UtilCallbacks {
    PF_Err (*iterate_generic)(A_long count, void* refcon, PF_IterateGenericFunc callback);
} PF_UtilCallbacks;

/* Times are counts over time_scale: current_time 60 with time_scale 30 is two seconds. */
typedef struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    A_long version;
    A_long appl_id;
    A_long num_params;
    A_long current_time;
    A_long time_step;
    A_u_long time_scale;
    A_long width;
    A_long height;
    PF_RationalScale pixel_aspect_ratio;
    PF_Handle global_data;
    PF_Handle sequence_data;
    /* All other suites are acquired through this by name and version, and released with the same
       name and version. */
    SPBasicSuite* pica_basicP;
} PF_InData;
HOSTSDK_ASSERT(offsetof(PF_InData, inter) == 0, "inter is at the head of PF_InData");
/* -1 converted to an unsigned type is its maximum, which is above zero, and stays -1 in a signed
   type; __typeof__ is a GCC and Clang extension. */
HOSTSDK_ASSERT((__typeof__(((PF_InData*)0)->time_scale))-1 > 0, "time_scale is unsigned");

typedef struct PF_OutData {
    A_u_long my_version;
    HOSTSDK_RESERVED(A_char, 32)
    PF_Handle global_data;
    A_long num_params;
    PF_Handle sequence_data;
    HOSTSDK_RESERVED(A_long, 8)
    PF_OutFlags out_flags;
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
    PF_OutFlags2 out_flags2;
} PF_OutData;
/* 4 bytes of version and 32 reserved give 36, global_data aligns to 40, num_params is at 48,
   sequence_data at 56, and 32 reserved bytes end at 96; with 8-byte pointers this holds. */
HOSTSDK_ASSERT(offsetof(PF_OutData, out_flags) == 96, "out_flags at 96");
HOSTSDK_ASSERT(offsetof(PF_OutData, return_msg) == 100, "return_msg at 100");
/* out_flags2 therefore lands at 356, right after the 256-byte message. */
HOSTSDK_ASSERT(sizeof(((PF_OutData*)0)->return_msg) == 256, "return_msg holds 256 bytes");

/* Arbitrary-data callbacks (command 22): which_function 0 New, 1 Dispose, 2 Copy, 3 Flat Size,
   4 Flatten, 5 Unflatten, 6 Interpolate, 7 Compare, 8 Print Size, 9 Print, 10 Scan. */
enum {
    /* which_function chooses the member of PF_ArbParamsExtra.u that is valid; each value pairs
       with the like-named struct. */
    PF_Arbitrary_NEW_FUNC = 0,
    PF_Arbitrary_DISPOSE_FUNC = 1,
    PF_Arbitrary_COPY_FUNC = 2,
    PF_Arbitrary_FLAT_SIZE_FUNC = 3,
    PF_Arbitrary_FLATTEN_FUNC = 4,
    PF_Arbitrary_UNFLATTEN_FUNC = 5,
    PF_Arbitrary_INTERP_FUNC = 6,
    PF_Arbitrary_COMPARE_FUNC = 7,
    PF_Arbitrary_PRINT_SIZE_FUNC = 8,
    PF_Arbitrary_PRINT_FUNC = 9,
    PF_Arbitrary_SCAN_FUNC = 10
};
typedef A_long PF_ArbCompareResult;
/* The value the compare operation writes through compareP. */
enum { PF_ArbCompare_EQUAL = 0, PF_ArbCompare_LESS = 1, PF_ArbCompare_MORE = 2, PF_ArbCompare_NOT_EQUAL = 3 };

/* which_function is at 0, id at 4, padding at 6 and the union at 8; each of the eleven structs
   opens with refconPV, so it is at offset 8 whatever the function. */
typedef struct PF_ArbParamsExtra {
    A_long which_function;
    A_short id;
    A_short padding;
    union {
        struct {
            void* refconPV;
            /* The pointer members arbPH, dst_arbPH, flat_data_sizePLu, interpPH, compareP and
               print_sizePLu are addresses the effect writes its result to. */
            PF_ArbitraryH* arbPH;
        } new_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
        } dispose_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH src_arbH;
            PF_ArbitraryH* dst_arbPH;
        } copy_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            A_u_long* flat_data_sizePLu;
        } flat_size_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            /* A 4-byte size at 24 makes flat_dataPV align to 32, as the assert below checks. */
            A_u_long buf_sizeLu;
            void* flat_dataPV;
        } flatten_func_params;
        struct {
            void* refconPV;
            A_u_long buf_sizeLu;
            const void* flat_dataPV;
            PF_ArbitraryH* arbPH;
        } unflatten_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH left_arbH;
            PF_ArbitraryH right_arbH;
            /* tF is a double between the two handles and the output pointer, which puts interpPH
               at 40. */
            A_FpLong tF;
            PF_ArbitraryH* interpPH;
        } interp_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH a_arbH;
            PF_ArbitraryH b_arbH;
            PF_ArbCompareResult* compareP;
        } compare_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            A_u_long* print_sizePLu;
        } print_size_func_params;
        struct {
            void* refconPV;
            /* print_flags is 4 bytes at 16, so arbH is pushed to 24 and print_bufferPC ends up at
               40. */
            A_long print_flags;
            PF_ArbitraryH arbH;
            A_u_long print_sizeLu;
            A_char* print_bufferPC;
        } print_func_params;
        struct {
            void* refconPV;
            const A_char* bufPC;
            A_u_long bytes_to_scanLu;
            PF_ArbitraryH* arbPH;
        } scan_func_params;
    } u;
} PF_ArbParamsExtra;

/* The changed-parameter record of User Changed Param (command 13): the host index of the parameter. */
typedef struct PF_UserChangedParamExtra {
    /* An index into the host's parameter array, the same numbering that checkout_param and
       PF_UpdateParamUI take. */
    PF_ParamIndex param_index;
} PF_UserChangedParamExtra;

/* The custom-UI registration record handed to `register_ui`: eleven 32-bit words. The order of the
   members after `events` is this stand-in's own. */
enum { PF_CustomEFlag_COMP = 1, PF_CustomEFlag_EFFECT = 4, PF_CustomEFlag_PREVIEW = 8 };
/* events is an or of PF_CustomEFlag bits; COMP with EFFECT, for example, is 5. */
typedef struct PF_CustomUIInfo {
    A_long events;
    A_long comp_ui_width;
    A_long comp_ui_height;
    A_long comp_ui_alignment;
    HOSTSDK_RESERVED(A_long, 7)
} PF_CustomUIInfo;
/* Four named words and seven reserved ones: 11 times 4 is 44 bytes. */
HOSTSDK_ASSERT(sizeof(PF_CustomUIInfo) == 44, "the custom-UI record is 44 bytes");
/* Checks that one union member of PF_ArbParamsExtra sits at the given byte offset. */
#define HOSTSDK_ARB_AT(member, off)                                                                                    \
    HOSTSDK_ASSERT(offsetof(PF_ArbParamsExtra, u.member) == (off), "PF_ArbParamsExtra." #member " at " #off)
HOSTSDK_ASSERT(offsetof(PF_ArbParamsExtra, which_function) == 0, "which_function at 0");
HOSTSDK_ARB_AT(new_func_params.refconPV, 8);
HOSTSDK_ARB_AT(new_func_params.arbPH, 16);
HOSTSDK_ARB_AT(dispose_func_params.arbH, 16);
HOSTSDK_ARB_AT(copy_func_params.src_arbH, 16);
HOSTSDK_ARB_AT(copy_func_params.dst_arbPH, 24);
HOSTSDK_ARB_AT(flat_size_func_params.arbH, 16);
HOSTSDK_ARB_AT(flat_size_func_params.flat_data_sizePLu, 24);
HOSTSDK_ARB_AT(flatten_func_params.arbH, 16);
HOSTSDK_ARB_AT(flatten_func_params.buf_sizeLu, 24);
HOSTSDK_ARB_AT(flatten_func_params.flat_dataPV, 32);
HOSTSDK_ARB_AT(unflatten_func_params.buf_sizeLu, 16);
HOSTSDK_ARB_AT(unflatten_func_params.flat_dataPV, 24);
HOSTSDK_ARB_AT(unflatten_func_params.arbPH, 32);
HOSTSDK_ARB_AT(interp_func_params.left_arbH, 16);
HOSTSDK_ARB_AT(interp_func_params.right_arbH, 24);
HOSTSDK_ARB_AT(interp_func_params.tF, 32);
HOSTSDK_ARB_AT(interp_func_params.interpPH, 40);
HOSTSDK_ARB_AT(compare_func_params.a_arbH, 16);
HOSTSDK_ARB_AT(compare_func_params.b_arbH, 24);
HOSTSDK_ARB_AT(compare_func_params.compareP, 32);
HOSTSDK_ARB_AT(print_size_func_params.arbH, 16);
HOSTSDK_ARB_AT(print_size_func_params.print_sizePLu, 24);
HOSTSDK_ARB_AT(print_func_params.print_flags, 16);
HOSTSDK_ARB_AT(print_func_params.arbH, 24);
HOSTSDK_ARB_AT(print_func_params.print_sizeLu, 32);
HOSTSDK_ARB_AT(print_func_params.print_bufferPC, 40);
HOSTSDK_ARB_AT(scan_func_params.bufPC, 16);
HOSTSDK_ARB_AT(scan_func_params.bytes_to_scanLu, 24);
HOSTSDK_ARB_AT(scan_func_params.arbPH, 32);

/* Smart PreRender and Smart Render. */
typedef struct PF_RenderRequest {
    /* rect is an edge rectangle, and preserve_rgb_of_zero_alpha is a one-byte flag. */
    PF_LRect rect;
    A_long field;
    A_long channel_mask;
    PF_Boolean preserve_rgb_of_zero_alpha;
} PF_RenderRequest;

typedef struct PF_CheckoutResult {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
} PF_CheckoutResult;

typedef struct PF_PreRenderInput {
    PF_RenderRequest output_request;
} PF_PreRenderInput;

typedef void (*PF_DeletePreRenderDataFunc)(void* pre_render_data);
/* pre_render_data is a plain pointer; PF_SmartRenderInput later carries a pointer of the same
   type, and the delete function takes that kind of pointer. */
typedef struct PF_PreRenderOutput {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    void* pre_render_data;
    PF_DeletePreRenderDataFunc delete_pre_render_data_func;
} PF_PreRenderOutput;

typedef struct PF_PreRenderCallbacks {
    /* The A_long checkout names the request; checkout_layer_pixels and checkin_layer_pixels take a
       number of the same type. */
    PF_Err (*checkout_layer)(PF_ProgPtr effect, PF_ParamIndex index, A_long checkout, const PF_RenderRequest* request,
                             A_long time, A_long step, A_u_long scale, PF_CheckoutResult* result);
} PF_PreRenderCallbacks;

typedef struct PF_PreRenderExtra {
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    PF_PreRenderCallbacks* cb;
} PF_PreRenderExtra;

typedef struct PF_SmartRenderInput {
    PF_RenderRequest output_request;
    void* pre_render_data;
} PF_SmartRenderInput;

typedef struct PF_SmartRenderCallbacks {
    /* Writes a pointer to the world, so the caller passes the address of a PF_EffectWorld pointer. */
    PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect, A_long checkout, PF_EffectWorld** pixels);
    PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect, A_long checkout);
    PF_Err (*checkout_output)(PF_ProgPtr effect, PF_EffectWorld** output);
} PF_SmartRenderCallbacks;

typedef struct PF_SmartRenderExtra {
    PF_SmartRenderInput* input;
    PF_SmartRenderCallbacks* cb;
} PF_SmartRenderExtra;

/* Custom-UI events (command 15). */
typedef A_long PF_EventType;
/* Numbers with gaps; e_type of PF_EventExtra holds one of them. */
enum {
    PF_Event_DO_CLICK = 2,
    PF_Event_DRAG = 3,
    PF_Event_DRAW = 4,
    PF_Event_CLOSE_CONTEXT = 6,
    PF_Event_IDLE = 7,
    PF_Event_ADJUST_CURSOR = 9,
    PF_Event_KEYDOWN = 10
};
/* The event's input flags (from the host) and output flags (or-ed in by the plug-in). */
enum { PF_EI_DONT_DRAW = 1 << 0 };
/* Or-ed into evt_out_flags: both bits together are 9. */
enum { PF_EO_HANDLED_EVENT = 1 << 0, PF_EO_UPDATE_NOW = 1 << 3 };
/* Modifier keys held during a mouse or key event; 0x100 is the command key. */
typedef A_long PF_Modifiers;
/* A mouse or key event held the command key when modifiers & PF_Mod_CMD_CTRL_KEY is non-zero. */
enum { PF_Mod_CMD_CTRL_KEY = 0x100 };
/* A cursor shape of the host's enumeration, written by the plug-in. */
typedef A_long PF_CursorType;

/* Click and drag events: the plug-in sets send_drag to get drag events after a click; the host sets
   last_time on the drag event that ends the gesture (the button went up). */
typedef struct PF_DoClickEventInfo {
    PF_Point screen_point;
    PF_Modifiers modifiers;
    /* send_drag and last_time are one-byte PF_Boolean fields. */
    PF_Boolean send_drag;
    PF_Boolean last_time;
} PF_DoClickEventInfo;

/* Adjust-cursor events: the plug-in writes the cursor the host shall show. */
typedef struct PF_AdjustCursorEventInfo {
    PF_Point screen_point;
    PF_Modifiers modifiers;
    PF_CursorType set_cursor;
} PF_AdjustCursorEventInfo;

/* Key-down events: a negative key code stands for no key. */
typedef struct PF_KeyDownEvent {
    PF_Point screen_point;
    PF_Modifiers modifiers;
    /* Any value below zero means the event carries no key. */
    A_long key_code;
} PF_KeyDownEvent;

/* Click and drag events use do_click, adjust-cursor events use adjust_cursor, and key-down events
   use key_down. */
typedef union PF_EventUnion {
    PF_DoClickEventInfo do_click;
    PF_AdjustCursorEventInfo adjust_cursor;
    PF_KeyDownEvent key_down;
} PF_EventUnion;

typedef struct PF_EffectWindowInfo {
    PF_Rect current_frame;
} PF_EffectWindowInfo;

/* Point conversions of an event's window, in 16.16 fixed point. */
typedef struct PF_EventCallbacks {
    /* Passed back as the first argument of each of the four conversions. */
    void* refcon;
    /* These convert a 16.16 point in place: it goes in and comes back out through the same
       pointer. */
    PF_Err (*layer_to_comp)(void* refcon, PF_ContextH context, A_long time, A_long scale, PF_FixedPoint* point);
    PF_Err (*comp_to_layer)(void* refcon, PF_ContextH context, A_long time, A_long scale, PF_FixedPoint* point);
    PF_Err (*source_to_frame)(void* refcon, PF_ContextH context, PF_FixedPoint* point);
    PF_Err (*frame_to_source)(void* refcon, PF_ContextH context, PF_FixedPoint* point);
} PF_EventCallbacks;

typedef struct PF_EventExtra {
    PF_ContextH contextH;
    PF_EventType e_type;
    PF_EventUnion u;
    PF_EffectWindowInfo effect_win;
    PF_EventCallbacks cbs;
    /* evt_in_flags takes PF_EI bits and evt_out_flags takes PF_EO bits. */
    A_long evt_in_flags;
    A_long evt_out_flags;
} PF_EventExtra;

/* An effect's entry point. */
typedef PF_Err (*PF_EffectMainFunc)(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                                    PF_LayerDef* output, void* extra);

/* Effect suites. */
typedef struct PF_HandleSuite1 {
    /* Sizes are 64-bit A_HandleSize values. */
    PF_Handle (*host_new_handle)(A_HandleSize size);
    void* (*host_lock_handle)(PF_Handle handle);
    void (*host_unlock_handle)(PF_Handle handle);
    void (*host_dispose_handle)(PF_Handle handle);
    A_HandleSize (*host_get_handle_size)(PF_Handle handle);
    /* Takes the handle by its address, so it can write a different handle back. */
    PF_Err (*host_resize_handle)(A_HandleSize size, PF_Handle* handle);
} PF_HandleSuite1;

typedef struct PF_WorldTransformSuite1 {
    PF_Err (*composite_rect)(PF_ProgPtr effect, PF_Rect* sourceRect, A_long opacity, PF_EffectWorld* source, A_long x,
                             A_long y, A_long field, A_long transferMode, PF_EffectWorld* destination);
    /* These two unused entries keep copy at entry 3, and one more reserved entry follows it. */
    HOSTSDK_RESERVED(void*, 2)
    PF_Err (*copy)(PF_ProgPtr effect, PF_EffectWorld* source, PF_EffectWorld* destination, PF_Rect* sourceRect,
                   PF_Rect* destinationRect);
    HOSTSDK_RESERVED(void*, 1)
} PF_WorldTransformSuite1;
HOSTSDK_ASSERT_SLOT(PF_WorldTransformSuite1, composite_rect, 0);
HOSTSDK_ASSERT_SLOT(PF_WorldTransformSuite1, copy, 3);

/* Offered, but no function of it is used. */
typedef struct PF_FillMatteSuite2 {
    HOSTSDK_RESERVED(void*, 3)
} PF_FillMatteSuite2;

/* Called with a pixel's coordinates, its source pixel and the destination pixel to write. */
typedef PF_Err (*PF_IteratePixel8Func)(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
typedef struct PF_Iterate8Suite1 {
    /* area is const, and refcon is handed unchanged to each call of the pixel function. */
    PF_Err (*iterate)(PF_InData* in, A_long progressBase, A_long progressFinal, PF_EffectWorld* source,
                      const PF_Rect* area, void* refcon, PF_IteratePixel8Func pixel, PF_EffectWorld* destination);
} PF_Iterate8Suite1;
/* Offered, but no function of them is used. */
typedef struct PF_iterate16Suite1 {
    HOSTSDK_RESERVED(void*, 1)
} PF_iterate16Suite1;
typedef struct PF_iterateFloatSuite1 {
    HOSTSDK_RESERVED(void*, 1)
} PF_iterateFloatSuite1;

/* Declared here so that PF_EffectCustomUISuite2 can name it, and Drawbot.h uses it. */
typedef struct _DRAWBOT_DrawRef* DRAWBOT_DrawRef;
typedef struct PF_EffectCustomUISuite2 {
    HOSTSDK_RESERVED(void*, 1)
    PF_Err (*PF_GetDrawingReference)(PF_ContextH context, DRAWBOT_DrawRef* reference);
} PF_EffectCustomUISuite2;
HOSTSDK_ASSERT_SLOT(PF_EffectCustomUISuite2, PF_GetDrawingReference, 1);

/* Four 32-bit words, 16 bytes, that PF_GetCurrentState fills and PF_AreStatesIdentical compares. */
typedef A_long PF_State[4];
/* The parameter-UI update is the first function. */
typedef struct PF_ParamUtilsSuite3 {
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect, PF_ParamIndex index, const PF_ParamDef* def);
    PF_Err (*PF_GetCurrentState)(PF_ProgPtr effect, PF_ParamIndex index, const A_Time* start, const A_Time* duration,
                                 PF_State* state);
    /* Writes the one-byte result through same. */
    PF_Err (*PF_AreStatesIdentical)(PF_ProgPtr effect, const PF_State* first, const PF_State* second, A_Boolean* same);
    HOSTSDK_RESERVED(void*, 1)
} PF_ParamUtilsSuite3;
HOSTSDK_ASSERT_SLOT(PF_ParamUtilsSuite3, PF_UpdateParamUI, 0);
HOSTSDK_ASSERT_SLOT(PF_ParamUtilsSuite3, PF_GetCurrentState, 1);
HOSTSDK_ASSERT_SLOT(PF_ParamUtilsSuite3, PF_AreStatesIdentical, 2);

typedef A_short PF_App_ColorType;
typedef struct PF_App_Color {
    A_u_short red, green, blue;
} PF_App_Color;
/* Interface colours (the second function, named by us), the mouse, redraws and the progress dialog. */
typedef struct PFAppSuite6 {
    HOSTSDK_RESERVED(void*, 1)
    PF_Err (*PF_AppGetColor)(PF_App_ColorType id, PF_App_Color* color);
    HOSTSDK_RESERVED(void*, 1)
    PF_Err (*PF_GetMouse)(PF_ContextH context, PF_Point* point);
    PF_Err (*PF_InvalidateRect)(PF_ContextH context, const PF_Rect* rect);
    /* A dialog is created here, updated with a count out of a total, and then disposed. */
    PF_Err (*PF_CreateNewAppProgressDialog)(const A_UTF16Char* title, const A_UTF16Char* cancelText,
                                            PF_Boolean indeterminate, PF_AppProgressDialogP* dialog);
    PF_Err (*PF_AppProgressDialogUpdate)(PF_AppProgressDialogP dialog, A_long count, A_long total);
    PF_Err (*PF_DisposeAppProgressDialog)(PF_AppProgressDialogP dialog);
} PFAppSuite6;
HOSTSDK_ASSERT_SLOT(PFAppSuite6, PF_AppGetColor, 1);
HOSTSDK_ASSERT_SLOT(PFAppSuite6, PF_GetMouse, 3);
HOSTSDK_ASSERT_SLOT(PFAppSuite6, PF_DisposeAppProgressDialog, 7);

/* Single-value colour queries of one 8-bit pixel, each on a 0..255 scale. */
typedef struct PF_ColorCallbacksSuite1 {
    /* Four unused entries put Luminance at 4, so Hue is at 5, Lightness at 6 and Saturation at 7. */
    HOSTSDK_RESERVED(void*, 4)
    PF_Err (*Luminance)(PF_ProgPtr effect, PF_Pixel* pixel, A_long* value);
    PF_Err (*Hue)(PF_ProgPtr effect, PF_Pixel* pixel, A_long* value);
    PF_Err (*Lightness)(PF_ProgPtr effect, PF_Pixel* pixel, A_long* value);
    PF_Err (*Saturation)(PF_ProgPtr effect, PF_Pixel* pixel, A_long* value);
} PF_ColorCallbacksSuite1;
HOSTSDK_ASSERT_SLOT(PF_ColorCallbacksSuite1, Luminance, 4);
HOSTSDK_ASSERT_SLOT(PF_ColorCallbacksSuite1, Saturation, 7);

/* Offered, but no function of it is used. */
typedef struct PF_AdvAppSuite2 {
    HOSTSDK_RESERVED(void*, 11)
} PF_AdvAppSuite2;

typedef A_long PF_PixelFormat;
enum {
    /* HOSTSDK_FOURCC puts the first character in the top byte, so these three differ only in their
       last byte and are consecutive integers. */
    PF_PixelFormat_ARGB32 = HOSTSDK_FOURCC('w', 'r', 'l', 'd'),
    PF_PixelFormat_ARGB64 = HOSTSDK_FOURCC('w', 'r', 'l', 'e'),
    PF_PixelFormat_ARGB128 = HOSTSDK_FOURCC('w', 'r', 'l', 'f'),
    PF_PixelFormat_BGRA32 = HOSTSDK_FOURCC('b', 'g', 'r', 'a')
};
/* New worlds, their disposal and the pixel format of a world. */
typedef struct PF_WorldSuite2 {
    /* Fills the caller's PF_EffectWorld; dispose_world takes that same record back. */
    PF_Err (*new_world)(PF_ProgPtr effect, A_long width, A_long height, PF_Boolean clear, PF_PixelFormat format,
                        PF_EffectWorld* world);
    PF_Err (*dispose_world)(PF_ProgPtr effect, PF_EffectWorld* world);
    /* Reads the world and writes its format, one of the PF_PixelFormat codes, through format. */
    PF_Err (*get_pixel_format)(const PF_EffectWorld* world, PF_PixelFormat* format);
} PF_WorldSuite2;

/* Suites the table knows and nobody acquires. */
typedef struct PF_PathDataSuite1 {
    HOSTSDK_RESERVED(void*, 1)
} PF_PathDataSuite1;
typedef struct PF_PathQuerySuite1 {
    HOSTSDK_RESERVED(void*, 1)
} PF_PathQuerySuite1;
typedef struct PF_MaskSuite1 {
    HOSTSDK_RESERVED(void*, 1)
} PF_MaskSuite1;

#ifdef __cplusplus
}
#endif

#endif
