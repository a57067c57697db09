/* The effect interface: commands, per-call records, parameters, worlds, events and effect suites. */
#ifndef HOSTSDK_EFFECT_H
#define HOSTSDK_EFFECT_H

#include "hostsdk/Basic.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef A_long PF_Err;
typedef A_u_char PF_Boolean;
typedef A_long PF_Fixed;
typedef A_long PF_ParamIndex;
typedef A_long PF_ParamType;
typedef A_long PF_ParamFlags;
typedef A_long PF_ParamUIFlags;
typedef A_long PF_OutFlags;
typedef A_long PF_OutFlags2;
typedef A_long PF_Cmd;
typedef void** PF_Handle;
typedef PF_Handle PF_ArbitraryH;
typedef struct PF_ProgressInfo* PF_ProgPtr;
/* The context of a custom-UI event: its record names the window the event belongs to. */
typedef A_long PF_WindowType;
typedef struct PF_Context {
    A_u_long magic;
    PF_WindowType w_type;
    A_long reserved_flt;
    void* reserved[4];
} PF_Context;
typedef PF_Context* PF_ContextH;
typedef struct _PF_AppProgressDialog* PF_AppProgressDialogP;

/* Effect error codes. */
enum {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    PF_Interrupt_CANCEL = 517,
    PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518
};

/* Effect commands. */
enum {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
    PF_Cmd_COMPLETELY_GENERAL = 17,
    PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
    PF_Cmd_AUDIO_RENDER = 19,
    PF_Cmd_AUDIO_SETUP = 20,
    PF_Cmd_AUDIO_SETDOWN = 21,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24,
    PF_Cmd_RESERVED1 = 25,
    PF_Cmd_RESERVED2 = 26,
    PF_Cmd_RESERVED3 = 27,
    PF_Cmd_GET_FLATTENED_SEQUENCE_DATA = 28
};

/* Bits of the first out-flag word. */
enum {
    PF_OutFlag_NONE = 0,
    PF_OutFlag_WIDE_TIME_INPUT = 0x2,
    PF_OutFlag_USE_OUTPUT_EXTENT = 0x40,
    PF_OutFlag_DISPLAY_ERROR_MESSAGE = 0x100,
    PF_OutFlag_PIX_INDEPENDENT = 0x400,
    PF_OutFlag_CUSTOM_UI = 0x8000,
    PF_OutFlag_REFRESH_UI = 0x20000,
    PF_OutFlag_DEEP_COLOR_AWARE = 0x2000000,
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 0x4000000
};
/* Bits of the second out-flag word. */
enum { PF_OutFlag2_SUPPORTS_SMART_RENDER = 0x400, PF_OutFlag2_FLOAT_COLOR_AWARE = 0x1000 };

enum { PF_MAX_EFFECT_MSG_LEN = 255, PF_MAX_EFFECT_PARAM_NAME_LEN = 31 };
enum { PF_Stage_DEVELOP = 0, PF_Stage_ALPHA = 1, PF_Stage_BETA = 2, PF_Stage_RELEASE = 3 };
enum { PF_ChangeFlag_NONE = 0, PF_ChangeFlag_CHANGED_VALUE = 1 };
enum { PF_LayerDefault_MYSELF = -1, PF_LayerDefault_NONE = 0 };

/* Parameter types. */
enum {
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,
    PF_Param_FIX_SLIDER = 2,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_CUSTOM = 8,
    PF_Param_NO_DATA = 9,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_ARBITRARY_DATA = 11,
    PF_Param_PATH = 12,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15,
    PF_Param_POINT_3D = 18
};

/* Parameter flags and interface flags. */
enum {
    PF_ParamFlag_CANNOT_TIME_VARY = 1 << 1,
    PF_ParamFlag_SUPERVISE = 1 << 6,
    PF_ParamFlag_START_COLLAPSED = 1 << 7,
    PF_ParamFlag_COLLAPSE_TWIRLY = 1 << 7
};
enum {
    PF_PUI_NONE = 0,
    PF_PUI_CONTROL = 1 << 0,
    PF_PUI_STD_CONTROL_ONLY = 1 << 1,
    PF_PUI_NO_ECW_UI = 1 << 2,
    PF_PUI_DISABLED = 1 << 5,
    PF_PUI_INVISIBLE = 1 << 9
};

typedef struct PF_Point {
    A_long h, v;
} PF_Point;

typedef struct PF_FixedPoint {
    PF_Fixed x, y;
} PF_FixedPoint;

typedef struct PF_Rect {
    A_long left, top, right, bottom;
} PF_Rect;
typedef PF_Rect PF_LRect;

typedef struct PF_RationalScale {
    A_long num;
    A_u_long den;
} PF_RationalScale;

/* Pixels: alpha, red, green, blue. 16-bit white is PF_MAX_CHAN16. */
enum { PF_MAX_CHAN8 = 255, PF_MAX_CHAN16 = 32768 };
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

enum { PF_WorldFlag_DEEP = 1 << 0, PF_WorldFlag_WRITEABLE = 1 << 1, PF_WorldFlag_FLOAT = 1 << 2 };

/* A world (image) of pixels; row r starts at data + r * rowbytes. */
typedef struct PF_LayerDef {
    void* reserved0;
    void* reserved1;
    A_long world_flags;
    void* data;
    A_long rowbytes;
    A_long width;
    A_long height;
    PF_Rect extent_hint;
    void* platform_ref;
    A_long reserved_long1;
    void* reserved_long4;
    PF_RationalScale pix_aspect_ratio;
    void* reserved_long2;
    A_long origin_x;
    A_long origin_y;
    A_long reserved_long3;
    A_long dephault;
} PF_LayerDef;
typedef PF_LayerDef PF_EffectWorld;

/* Parameter values, one member per parameter type. */
typedef struct PF_SliderDef {
    A_long value, valid_min, valid_max, slider_min, slider_max, dephault;
} PF_SliderDef;
typedef struct PF_FloatSliderDef {
    A_FpLong value;
    A_FpLong phase;
    A_FpLong valid_min, valid_max, slider_min, slider_max, dephault;
    A_short precision;
    A_short display_flags;
    A_long fs_flags;
    A_FpShort curve_tolerance;
} PF_FloatSliderDef;
typedef struct PF_AngleDef {
    PF_Fixed value;
    PF_Fixed dephault;
    PF_Fixed valid_min, valid_max;
} PF_AngleDef;
typedef struct PF_CheckBoxDef {
    A_long value;
    A_long reserved;
    PF_Boolean dephault;
    union {
        const char* nameptr;
    } u;
} PF_CheckBoxDef;
typedef struct PF_ColorDef {
    PF_Pixel value;
    PF_Pixel dephault;
} PF_ColorDef;
typedef struct PF_PointDef {
    PF_Fixed x_value, y_value;
    A_char reserved[3];
    PF_Boolean restrict_bounds;
    PF_Fixed x_dephault, y_dephault;
} PF_PointDef;
typedef struct PF_Point3DDef {
    A_FpLong x_value, y_value, z_value;
    A_FpLong x_dephault, y_dephault, z_dephault;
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
    A_long value;
    union {
        const char* namesptr;
    } u;
} PF_ButtonDef;
typedef struct PF_ArbitraryDef {
    A_short id;
    A_short pad;
    PF_ArbitraryH dephault;
    PF_ArbitraryH value;
    void* refconPV;
} PF_ArbitraryDef;

typedef union PF_ParamDefUnion {
    PF_LayerDef ld;
    PF_SliderDef sd;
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
    A_long unused;
    PF_ParamDefUnion u;
} PF_ParamDef;
typedef PF_ParamDef* PF_ParamDefPtr;
typedef PF_ParamDef** PF_ParamList;

/* Callbacks the host hands the effect at the head of PF_InData. */
typedef struct PF_InteractCallbacks {
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
    PF_Err (*abort)(PF_ProgPtr effect_ref);
    PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
    PF_Err (*register_ui)(PF_ProgPtr effect_ref, void* cust_info);
    void* reserved[10];
} PF_InteractCallbacks;

typedef struct PF_InData {
    PF_InteractCallbacks inter;
    PF_ProgPtr effect_ref;
    A_long quality;
    A_long version;
    A_long serial_num;
    A_long appl_id;
    A_long num_params;
    A_long reserved;
    A_long what_cpu;
    A_long what_fpu;
    A_long current_time;
    A_long time_step;
    A_long total_time;
    A_long local_time_step;
    A_u_long time_scale;
    A_long field;
    PF_Fixed shutter_angle;
    A_long width;
    A_long height;
    PF_Rect extent_hint;
    A_long output_origin_x;
    A_long output_origin_y;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    A_long in_flags;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    A_long start_sampL;
    A_long dur_sampL;
    A_long total_sampL;
    SPBasicSuite* pica_basicP;
    A_long pre_effect_source_origin_x;
    A_long pre_effect_source_origin_y;
    PF_Fixed shutter_phase;
} PF_InData;
HOSTSDK_ASSERT(offsetof(PF_InData, inter) == 0, "inter is at the head of PF_InData");
HOSTSDK_ASSERT((__typeof__(((PF_InData*)0)->time_scale))-1 > 0, "time_scale is unsigned");

typedef struct PF_OutData {
    A_u_long my_version;
    A_char name[32];
    PF_Handle global_data;
    A_long num_params;
    PF_Handle sequence_data;
    A_long flat_sdata_size;
    PF_Handle frame_data;
    A_long width;
    A_long height;
    PF_Point origin;
    PF_OutFlags out_flags;
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
    A_long start_sampL;
    A_long dur_sampL;
    A_long dest_snd_reserved;
    PF_OutFlags2 out_flags2;
} PF_OutData;
HOSTSDK_ASSERT(offsetof(PF_OutData, out_flags) == 96, "out_flags at 96");
HOSTSDK_ASSERT(offsetof(PF_OutData, return_msg) == 100, "return_msg at 100");
HOSTSDK_ASSERT(sizeof(((PF_OutData*)0)->return_msg) == 256, "return_msg holds 256 bytes");

/* Arbitrary-data callbacks (command 22). */
enum {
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
enum { PF_ArbCompare_EQUAL = 0, PF_ArbCompare_LESS = 1, PF_ArbCompare_MORE = 2, PF_ArbCompare_NOT_EQUAL = 3 };

typedef struct PF_ArbParamsExtra {
    A_long which_function;
    A_short id;
    A_short padding;
    union {
        struct {
            void* refconPV;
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
    PF_LRect rect;
    A_long field;
    A_long channel_mask;
    PF_Boolean preserve_rgb_of_zero_alpha;
    A_char unused[3];
    A_long reserved[4];
} PF_RenderRequest;

typedef struct PF_CheckoutResult {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_RationalScale par;
    A_long solid;
    A_long reservedB[3];
    A_long ref_width;
    A_long ref_height;
    A_long reserved[6];
} PF_CheckoutResult;

typedef struct PF_PreRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;
    const void* gpu_data;
    A_long what_gpu;
    A_u_long device_index;
} PF_PreRenderInput;

typedef void (*PF_DeletePreRenderDataFunc)(void* pre_render_data);
typedef struct PF_PreRenderOutput {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_Boolean solid;
    PF_Boolean reserved;
    A_short flags;
    void* pre_render_data;
    PF_DeletePreRenderDataFunc delete_pre_render_data_func;
} PF_PreRenderOutput;

typedef struct PF_PreRenderCallbacks {
    PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                             const PF_RenderRequest* req, A_long what_time, A_long time_step, A_u_long time_scale,
                             PF_CheckoutResult* checkout_result);
    PF_Err (*GuidMixInPtr)(PF_ProgPtr effect_ref, A_u_long buf_sizeLu, const void* buf);
} PF_PreRenderCallbacks;

typedef struct PF_PreRenderExtra {
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    PF_PreRenderCallbacks* cb;
} PF_PreRenderExtra;

typedef struct PF_SmartRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;
    void* pre_render_data;
    const void* gpu_data;
    A_long what_gpu;
    A_u_long device_index;
} PF_SmartRenderInput;

typedef struct PF_SmartRenderCallbacks {
    PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL, PF_EffectWorld** pixels);
    PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL);
    PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
} PF_SmartRenderCallbacks;

typedef struct PF_SmartRenderExtra {
    PF_SmartRenderInput* input;
    PF_SmartRenderCallbacks* cb;
} PF_SmartRenderExtra;

/* Custom-UI events (command 15). */
typedef A_long PF_EventType;
enum {
    PF_Event_NEW_CONTEXT = 0,
    PF_Event_ACTIVATE = 1,
    PF_Event_DO_CLICK = 2,
    PF_Event_DRAG = 3,
    PF_Event_DRAW = 4,
    PF_Event_DEACTIVATE = 5,
    PF_Event_CLOSE_CONTEXT = 6,
    PF_Event_IDLE = 7,
    PF_Event_ADJUST_CURSOR = 8,
    PF_Event_KEYDOWN = 9,
    PF_Event_MOUSE_EXITED = 10
};
enum { PF_Window_NONE = -1, PF_Window_COMP = 0, PF_Window_LAYER = 1, PF_Window_EFFECT = 2 };
enum {
    PF_EO_NONE = 0,
    PF_EO_HANDLED_EVENT = 1 << 0,
    PF_EO_ALWAYS_UPDATE = 1 << 1,
    PF_EO_NEVER_UPDATE = 1 << 2,
    PF_EO_UPDATE_NOW = 1 << 3
};
enum { PF_EI_NONE = 0, PF_EI_DONT_DRAW = 1 << 0 };

typedef struct PF_DoClickEventInfo {
    A_u_long when;
    PF_Point screen_point;
    A_long num_clicks;
    A_long modifiers;
    A_intptr_t continue_refcon[4];
    PF_Boolean send_drag;
    PF_Boolean last_time;
} PF_DoClickEventInfo;

typedef struct PF_DrawEventInfo {
    PF_Rect update_rect;
    A_long depth;
} PF_DrawEventInfo;

typedef struct PF_KeyDownEvent {
    A_u_long when;
    PF_Point screen_point;
    A_long char_code;
    A_long modifiers;
} PF_KeyDownEvent;

typedef struct PF_AdjustCursorEventInfo {
    PF_Point screen_point;
    A_long modifiers;
    A_long set_cursor;
} PF_AdjustCursorEventInfo;

typedef union PF_EventUnion {
    PF_DoClickEventInfo do_click;
    PF_DrawEventInfo draw;
    PF_KeyDownEvent key_down;
    PF_AdjustCursorEventInfo adjust_cursor;
} PF_EventUnion;

typedef struct PF_EffectWindowInfo {
    A_long index;
    PF_Rect area;
    PF_Rect current_frame;
    PF_Rect param_title_frame;
    A_long horiz_offset;
} PF_EffectWindowInfo;

typedef struct PF_EventCallbacks {
    void* refcon;
    PF_Err (*layer_to_comp)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale, PF_FixedPoint* pt);
    PF_Err (*comp_to_layer)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale, PF_FixedPoint* pt);
    PF_Err (*get_comp2layer_xform)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                                   A_long* exists, A_FpLong xform[3][3]);
    PF_Err (*get_layer2comp_xform)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                                   A_FpLong xform[3][3]);
    PF_Err (*source_to_frame)(void* refcon, PF_ContextH context, PF_FixedPoint* pt);
    PF_Err (*frame_to_source)(void* refcon, PF_ContextH context, PF_FixedPoint* pt);
    PF_Err (*info_draw_color)(void* refcon, PF_Pixel color);
    PF_Err (*info_draw_text)(void* refcon, const A_char* text1, const A_char* text2);
} PF_EventCallbacks;

typedef struct PF_EventExtra {
    PF_ContextH contextH;
    PF_EventType e_type;
    PF_EventUnion u;
    PF_EffectWindowInfo effect_win;
    PF_EventCallbacks cbs;
    A_long evt_in_flags;
    A_long evt_out_flags;
} PF_EventExtra;

/* An effect's entry point. */
typedef PF_Err (*PF_EffectMainFunc)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                    PF_LayerDef* output, void* extra);

/* Effect suites. The rows are (return type, name, parameters). */
#define PF_HANDLE_SUITE1_FUNCTIONS(X)                                                                                  \
    X(PF_Handle, host_new_handle, (A_HandleSize size))                                                                 \
    X(void*, host_lock_handle, (PF_Handle pf_handle))                                                                  \
    X(void, host_unlock_handle, (PF_Handle pf_handle))                                                                 \
    X(void, host_dispose_handle, (PF_Handle pf_handle))                                                                \
    X(A_HandleSize, host_get_handle_size, (PF_Handle pf_handle))                                                       \
    X(PF_Err, host_resize_handle, (A_HandleSize new_sizeL, PF_Handle * handlePH))
typedef struct PF_HandleSuite1 {
    PF_HANDLE_SUITE1_FUNCTIONS(HOSTSDK_SLOT)
} PF_HandleSuite1;

#define PF_WORLD_TRANSFORM_SUITE1_FUNCTIONS(X)                                                                         \
    X(PF_Err, composite_rect,                                                                                          \
      (PF_ProgPtr effect_ref, PF_Rect * src_rect, A_long src_opacity, PF_EffectWorld * source_wld, A_long dest_x,      \
       A_long dest_y, A_long field_rdr, A_long xfer_mode, PF_EffectWorld * dest_wld))                                  \
    X(PF_Err, blend,                                                                                                   \
      (PF_ProgPtr effect_ref, const PF_EffectWorld* src1, const PF_EffectWorld* src2, PF_Fixed ratio,                  \
       PF_EffectWorld* dst))                                                                                           \
    X(PF_Err, convolve,                                                                                                \
      (PF_ProgPtr effect_ref, PF_EffectWorld * src, const PF_Rect* area, A_long flags, A_long kernel_size,             \
       void* a_kernel, void* r_kernel, void* g_kernel, void* b_kernel, PF_EffectWorld* dst))                           \
    X(PF_Err, copy,                                                                                                    \
      (PF_ProgPtr effect_ref, PF_EffectWorld * src, PF_EffectWorld * dst, PF_Rect * src_r, PF_Rect * dst_r))           \
    X(PF_Err, copy_hq,                                                                                                 \
      (PF_ProgPtr effect_ref, PF_EffectWorld * src, PF_EffectWorld * dst, PF_Rect * src_r, PF_Rect * dst_r))
typedef struct PF_WorldTransformSuite1 {
    PF_WORLD_TRANSFORM_SUITE1_FUNCTIONS(HOSTSDK_SLOT)
} PF_WorldTransformSuite1;

#define PF_FILL_MATTE_SUITE2_FUNCTIONS(X)                                                                              \
    X(PF_Err, fill, (PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect, PF_EffectWorld* world))    \
    X(PF_Err, fill16,                                                                                                  \
      (PF_ProgPtr effect_ref, const PF_Pixel16* color, const PF_Rect* dst_rect, PF_EffectWorld* world))                \
    X(PF_Err, fill_float,                                                                                              \
      (PF_ProgPtr effect_ref, const PF_PixelFloat* color, const PF_Rect* dst_rect, PF_EffectWorld* world))
typedef struct PF_FillMatteSuite2 {
    PF_FILL_MATTE_SUITE2_FUNCTIONS(HOSTSDK_SLOT)
} PF_FillMatteSuite2;

typedef PF_Err (*PF_IteratePixel8Func)(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
typedef PF_Err (*PF_IteratePixel16Func)(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
typedef PF_Err (*PF_IteratePixelFloatFunc)(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);
#define PF_ITERATE8_SUITE1_FUNCTIONS(X)                                                                                \
    X(PF_Err, iterate,                                                                                                 \
      (PF_InData * in_data, A_long progress_base, A_long progress_final, PF_EffectWorld * src, const PF_Rect* area,    \
       void* refcon, PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst))
typedef struct PF_Iterate8Suite1 {
    PF_ITERATE8_SUITE1_FUNCTIONS(HOSTSDK_SLOT)
} PF_Iterate8Suite1;
#define PF_ITERATE16_SUITE1_FUNCTIONS(X)                                                                               \
    X(PF_Err, iterate,                                                                                                 \
      (PF_InData * in_data, A_long progress_base, A_long progress_final, PF_EffectWorld * src, const PF_Rect* area,    \
       void* refcon, PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst))
typedef struct PF_iterate16Suite1 {
    PF_ITERATE16_SUITE1_FUNCTIONS(HOSTSDK_SLOT)
} PF_iterate16Suite1;
#define PF_ITERATE_FLOAT_SUITE1_FUNCTIONS(X)                                                                           \
    X(PF_Err, iterate,                                                                                                 \
      (PF_InData * in_data, A_long progress_base, A_long progress_final, PF_EffectWorld * src, const PF_Rect* area,    \
       void* refcon, PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst))
typedef struct PF_iterateFloatSuite1 {
    PF_ITERATE_FLOAT_SUITE1_FUNCTIONS(HOSTSDK_SLOT)
} PF_iterateFloatSuite1;

typedef struct _DRAWBOT_DrawRef* DRAWBOT_DrawRef;
#define PF_EFFECT_CUSTOM_UI_SUITE2_FUNCTIONS(X)                                                                        \
    X(PF_Err, PF_SetContextAsyncManager, (PF_ContextH contextH, void* managerP))                                       \
    X(PF_Err, PF_GetDrawingReference, (PF_ContextH contextH, DRAWBOT_DrawRef * referenceP))
typedef struct PF_EffectCustomUISuite2 {
    PF_EFFECT_CUSTOM_UI_SUITE2_FUNCTIONS(HOSTSDK_SLOT)
} PF_EffectCustomUISuite2;

typedef A_long PF_State[4];
#define PF_PARAM_UTILS_SUITE3_FUNCTIONS(X)                                                                             \
    X(PF_Err, PF_UpdateParamUI, (PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* defP))           \
    X(PF_Err, PF_GetCurrentState,                                                                                      \
      (PF_ProgPtr effect_ref, PF_ParamIndex param_index, const A_Time* startPT, const A_Time* durationPT,              \
       PF_State* stateP))                                                                                              \
    X(PF_Err, PF_AreStatesIdentical,                                                                                   \
      (PF_ProgPtr effect_ref, const PF_State* state1P, const PF_State* state2P, A_Boolean* samePB))                    \
    X(PF_Err, PF_IsIdenticalCheckout,                                                                                  \
      (PF_ProgPtr effect_ref, PF_ParamIndex param_index, A_long what_time1, A_long time_step1, A_u_long time_scale1,   \
       A_long what_time2, A_long time_step2, A_u_long time_scale2, PF_Boolean * identicalPB))
typedef struct PF_ParamUtilsSuite3 {
    PF_PARAM_UTILS_SUITE3_FUNCTIONS(HOSTSDK_SLOT)
} PF_ParamUtilsSuite3;

typedef A_short PF_App_ColorType;
typedef struct PF_App_Color {
    A_u_short red, green, blue;
} PF_App_Color;
/* Interface colours (second function), the mouse, redraws and the progress dialog. */
#define PF_APP_SUITE6_FUNCTIONS(X)                                                                                     \
    X(PF_Err, PF_AppGetBgColor, (PF_App_Color * bg_colorP))                                                            \
    X(PF_Err, PF_AppGetColor, (PF_App_ColorType color_type, PF_App_Color * app_colorP))                                \
    X(PF_Err, PF_AppGetLanguage, (A_char * lang_tagZ))                                                                 \
    X(PF_Err, PF_GetMouse, (PF_ContextH contextH, PF_Point * pointP))                                                  \
    X(PF_Err, PF_InvalidateRect, (PF_ContextH contextH, const PF_Rect* rectP0))                                        \
    X(PF_Err, PF_CreateNewAppProgressDialog,                                                                           \
      (const A_UTF16Char* titleZ, const A_UTF16Char* cancel_strZ0, PF_Boolean indeterminate_progressB,                 \
       PF_AppProgressDialogP* dlgP))                                                                                   \
    X(PF_Err, PF_AppProgressDialogUpdate, (PF_AppProgressDialogP dlgP, A_long countL, A_long totalL))                  \
    X(PF_Err, PF_DisposeAppProgressDialog, (PF_AppProgressDialogP dlgP))
typedef struct PFAppSuite6 {
    PF_APP_SUITE6_FUNCTIONS(HOSTSDK_SLOT)
} PFAppSuite6;
HOSTSDK_ASSERT_SLOT(PFAppSuite6, PF_AppGetColor, 1);

/* Colour conversions of one 8-bit pixel; the single-value queries answer on a 0..255 scale. */
#define PF_COLOR_CALLBACKS_SUITE1_FUNCTIONS(X)                                                                         \
    X(PF_Err, RGBtoHLS, (PF_ProgPtr effect_ref, PF_Pixel * rgb, A_long hls[3]))                                        \
    X(PF_Err, HLStoRGB, (PF_ProgPtr effect_ref, A_long hls[3], PF_Pixel * rgb))                                        \
    X(PF_Err, RGBtoYIQ, (PF_ProgPtr effect_ref, PF_Pixel * rgb, A_long yiq[3]))                                        \
    X(PF_Err, YIQtoRGB, (PF_ProgPtr effect_ref, A_long yiq[3], PF_Pixel * rgb))                                        \
    X(PF_Err, Luminance, (PF_ProgPtr effect_ref, PF_Pixel * rgb, A_long * lum100))                                     \
    X(PF_Err, Hue, (PF_ProgPtr effect_ref, PF_Pixel * rgb, A_long * hue))                                              \
    X(PF_Err, Lightness, (PF_ProgPtr effect_ref, PF_Pixel * rgb, A_long * lightness))                                  \
    X(PF_Err, Saturation, (PF_ProgPtr effect_ref, PF_Pixel * rgb, A_long * saturation))
typedef struct PF_ColorCallbacksSuite1 {
    PF_COLOR_CALLBACKS_SUITE1_FUNCTIONS(HOSTSDK_SLOT)
} PF_ColorCallbacksSuite1;

#define PF_ADV_APP_SUITE2_FUNCTIONS(X)                                                                                 \
    X(PF_Err, PF_SetProjectDirty, (void))                                                                              \
    X(PF_Err, PF_SaveProject, (void))                                                                                  \
    X(PF_Err, PF_SaveBackgroundState, (void))                                                                          \
    X(PF_Err, PF_ForceForeground, (void))                                                                              \
    X(PF_Err, PF_RestoreBackgroundState, (void))                                                                       \
    X(PF_Err, PF_RefreshAllWindows, (void))                                                                            \
    X(PF_Err, PF_InfoDrawText, (const A_char* line1Z0, const A_char* line2Z0))                                         \
    X(PF_Err, PF_InfoDrawColor, (PF_Pixel color))                                                                      \
    X(PF_Err, PF_InfoDrawText3, (const A_char* line1Z0, const A_char* line2Z0, const A_char* line3Z0))                 \
    X(PF_Err, PF_InfoDrawText3Plus,                                                                                    \
      (const A_char* line1Z0, const A_char* line2_jusZ0, const A_char* line2Z0, const A_char* line3_jusZ0,             \
       const A_char* line3Z0))                                                                                         \
    X(PF_Err, PF_AppendInfoText, (const A_char* appendZ0))
typedef struct PF_AdvAppSuite2 {
    PF_ADV_APP_SUITE2_FUNCTIONS(HOSTSDK_SLOT)
} PF_AdvAppSuite2;

typedef A_long PF_PixelFormat;
enum {
    PF_PixelFormat_ARGB32 = HOSTSDK_FOURCC('w', 'r', 'l', 'd'),
    PF_PixelFormat_ARGB64 = HOSTSDK_FOURCC('w', 'r', 'l', 'e'),
    PF_PixelFormat_ARGB128 = HOSTSDK_FOURCC('w', 'r', 'l', 'f'),
    PF_PixelFormat_BGRA32 = HOSTSDK_FOURCC('b', 'g', 'r', 'a')
};
#define PF_WORLD_SUITE2_FUNCTIONS(X)                                                                                   \
    X(PF_Err, PF_NewWorld,                                                                                             \
      (PF_ProgPtr effect_ref, A_long widthL, A_long heightL, PF_Boolean clear_pixB, PF_PixelFormat pixel_format,       \
       PF_EffectWorld * worldP))                                                                                       \
    X(PF_Err, PF_DisposeWorld, (PF_ProgPtr effect_ref, PF_EffectWorld * worldP))                                       \
    X(PF_Err, PF_GetPixelFormat, (const PF_EffectWorld* worldP, PF_PixelFormat* pixel_formatP))
typedef struct PF_WorldSuite2 {
    PF_WORLD_SUITE2_FUNCTIONS(HOSTSDK_SLOT)
} PF_WorldSuite2;

/* Suites the table knows and nobody acquires: declared with a single reserved slot. */
#define PF_PATH_DATA_SUITE1_FUNCTIONS(X)                                                                               \
    X(PF_Err, PF_PathIsOpen, (PF_ProgPtr effect_ref, void* pathP, PF_Boolean* openPB))
typedef struct PF_PathDataSuite1 {
    PF_PATH_DATA_SUITE1_FUNCTIONS(HOSTSDK_SLOT)
} PF_PathDataSuite1;
#define PF_PATH_QUERY_SUITE1_FUNCTIONS(X) X(PF_Err, PF_NumPaths, (PF_ProgPtr effect_ref, A_long * num_pathsPL))
typedef struct PF_PathQuerySuite1 {
    PF_PATH_QUERY_SUITE1_FUNCTIONS(HOSTSDK_SLOT)
} PF_PathQuerySuite1;
#define PF_MASK_SUITE1_FUNCTIONS(X)                                                                                    \
    X(PF_Err, PF_MaskWorldWithPath, (PF_ProgPtr effect_ref, void* pathP, PF_EffectWorld* worldP))
typedef struct PF_MaskSuite1 {
    PF_MASK_SUITE1_FUNCTIONS(HOSTSDK_SLOT)
} PF_MaskSuite1;

#ifdef __cplusplus
}
#endif

#endif
