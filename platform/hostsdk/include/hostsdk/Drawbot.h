/* The 2-D drawing interface of custom-UI events: draw, supplier, surface and path suites. */
#ifndef HOSTSDK_DRAWBOT_H
#define HOSTSDK_DRAWBOT_H

#include "hostsdk/Effect.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _DRAWBOT_SupplierRef* DRAWBOT_SupplierRef;
typedef struct _DRAWBOT_SurfaceRef* DRAWBOT_SurfaceRef;
typedef struct _DRAWBOT_ObjectRef* DRAWBOT_ObjectRef;
typedef DRAWBOT_ObjectRef DRAWBOT_PenRef;
typedef DRAWBOT_ObjectRef DRAWBOT_BrushRef;
typedef DRAWBOT_ObjectRef DRAWBOT_FontRef;
typedef DRAWBOT_ObjectRef DRAWBOT_ImageRef;
typedef DRAWBOT_ObjectRef DRAWBOT_PathRef;
typedef A_u_char DRAWBOT_Boolean;
typedef A_UTF16Char DRAWBOT_UTF16Char;

typedef struct DRAWBOT_ColorRGBA {
    float red, green, blue, alpha;
} DRAWBOT_ColorRGBA;
typedef struct DRAWBOT_PointF32 {
    float x, y;
} DRAWBOT_PointF32;
typedef struct DRAWBOT_RectF32 {
    float left, top, width, height;
} DRAWBOT_RectF32;
typedef struct DRAWBOT_Rect32 {
    int left, top, width, height;
} DRAWBOT_Rect32;
typedef struct DRAWBOT_MatrixF32 {
    float mat[3][3];
} DRAWBOT_MatrixF32;

typedef int DRAWBOT_PixelLayout;
enum { kDRAWBOT_PixelLayout_24RGB = 0, kDRAWBOT_PixelLayout_32BGRA_Premul = 7 };
typedef int DRAWBOT_AntiAliasPolicy;
enum { kDRAWBOT_AntiAliasPolicy_None = 0, kDRAWBOT_AntiAliasPolicy_Medium = 1, kDRAWBOT_AntiAliasPolicy_High = 2 };
typedef int DRAWBOT_InterpolationPolicy;
typedef int DRAWBOT_FillType;
enum { kDRAWBOT_FillType_EvenOdd = 0, kDRAWBOT_FillType_Winding = 1 };
typedef int DRAWBOT_TextAlignment;
enum { kDRAWBOT_TextAlignment_Left = 0, kDRAWBOT_TextAlignment_Center = 1, kDRAWBOT_TextAlignment_Right = 2 };
typedef int DRAWBOT_TextTruncation;
enum { kDRAWBOT_TextTruncation_None = 0, kDRAWBOT_TextTruncation_End = 1, kDRAWBOT_TextTruncation_EndEllipsis = 2 };

#define DRAWBOT_DRAWBOT_SUITE1_FUNCTIONS(X)                                                                            \
    X(SPErr, GetSupplier, (DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SupplierRef * out_supplierP))                       \
    X(SPErr, GetSurface, (DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SurfaceRef * out_surfaceP))
typedef struct DRAWBOT_DrawbotSuite1 {
    DRAWBOT_DRAWBOT_SUITE1_FUNCTIONS(HOSTSDK_SLOT)
} DRAWBOT_DrawbotSuite1;

#define DRAWBOT_SUPPLIER_SUITE1_FUNCTIONS(X)                                                                           \
    X(SPErr, NewPen,                                                                                                   \
      (DRAWBOT_SupplierRef in_supplier_ref, const DRAWBOT_ColorRGBA* in_colorP, float in_size,                         \
       DRAWBOT_PenRef* out_penP))                                                                                      \
    X(SPErr, NewBrush,                                                                                                 \
      (DRAWBOT_SupplierRef in_supplier_ref, const DRAWBOT_ColorRGBA* in_colorP, DRAWBOT_BrushRef* out_brushP))         \
    X(SPErr, SupportsText, (DRAWBOT_SupplierRef in_supplier_ref, DRAWBOT_Boolean * out_supports_textB))                \
    X(SPErr, GetDefaultFontSize, (DRAWBOT_SupplierRef in_supplier_ref, float* out_font_sizeF))                         \
    X(SPErr, NewDefaultFont, (DRAWBOT_SupplierRef in_supplier_ref, float in_font_sizeF, DRAWBOT_FontRef* out_fontP))   \
    X(SPErr, NewImageFromBuffer,                                                                                       \
      (DRAWBOT_SupplierRef in_supplier_ref, int in_width, int in_height, int in_row_bytes, DRAWBOT_PixelLayout in_pl,  \
       const void* in_dataP, DRAWBOT_ImageRef* out_imageP))                                                            \
    X(SPErr, NewPath, (DRAWBOT_SupplierRef in_supplier_ref, DRAWBOT_PathRef * out_pathP))                              \
    X(SPErr, SupportsPixelLayoutBGRA, (DRAWBOT_SupplierRef in_supplier_ref, DRAWBOT_Boolean * out_supports_bgraPB))    \
    X(SPErr, PrefersPixelLayoutBGRA, (DRAWBOT_SupplierRef in_supplier_ref, DRAWBOT_Boolean * out_prefers_bgraPB))      \
    X(SPErr, SupportsPixelLayoutBGRAPremul, (DRAWBOT_SupplierRef in_supplier_ref, DRAWBOT_Boolean * out_supportsPB))   \
    X(SPErr, ReleaseObject, (DRAWBOT_ObjectRef in_obj_ref))
typedef struct DRAWBOT_SupplierSuite1 {
    DRAWBOT_SUPPLIER_SUITE1_FUNCTIONS(HOSTSDK_SLOT)
} DRAWBOT_SupplierSuite1;

#define DRAWBOT_SURFACE_SUITE_FUNCTIONS(X)                                                                             \
    X(SPErr, PushStateStack, (DRAWBOT_SurfaceRef in_surface_ref))                                                      \
    X(SPErr, PopStateStack, (DRAWBOT_SurfaceRef in_surface_ref))                                                       \
    X(SPErr, PaintRect,                                                                                                \
      (DRAWBOT_SurfaceRef in_surface_ref, const DRAWBOT_ColorRGBA* in_colorP, const DRAWBOT_RectF32* in_rectPR))       \
    X(SPErr, FillPath,                                                                                                 \
      (DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_BrushRef in_brush_ref, DRAWBOT_PathRef in_path_ref,                  \
       DRAWBOT_FillType in_fill_type))                                                                                 \
    X(SPErr, StrokePath, (DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_PenRef in_pen_ref, DRAWBOT_PathRef in_path_ref))  \
    X(SPErr, Clip,                                                                                                     \
      (DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_SupplierRef in_supplier_ref, const DRAWBOT_Rect32* in_rectPR))       \
    X(SPErr, GetClipBounds, (DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_Rect32 * out_rectPR))                          \
    X(SPErr, IsWithinClipBounds,                                                                                       \
      (DRAWBOT_SurfaceRef in_surface_ref, const DRAWBOT_Rect32* in_rectPR, DRAWBOT_Boolean* out_withinPB))             \
    X(SPErr, Transform, (DRAWBOT_SurfaceRef in_surface_ref, const DRAWBOT_MatrixF32* in_matrixP))                      \
    X(SPErr, DrawString,                                                                                               \
      (DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_BrushRef in_brush_ref, DRAWBOT_FontRef in_font_ref,                  \
       const DRAWBOT_UTF16Char* in_stringP, const DRAWBOT_PointF32* in_originP,                                        \
       DRAWBOT_TextAlignment in_alignment_style, DRAWBOT_TextTruncation in_truncation_style,                           \
       float in_truncation_width))                                                                                     \
    X(SPErr, DrawImage,                                                                                                \
      (DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_ImageRef in_image_ref, const DRAWBOT_PointF32* in_originP,           \
       float in_alpha))                                                                                                \
    X(SPErr, SetInterpolationPolicy, (DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_InterpolationPolicy in_policy))       \
    X(SPErr, GetInterpolationPolicy, (DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_InterpolationPolicy * out_policyP))   \
    X(SPErr, SetAntiAliasPolicy, (DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_AntiAliasPolicy in_policy))               \
    X(SPErr, GetAntiAliasPolicy, (DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_AntiAliasPolicy * out_policyP))           \
    X(SPErr, Flush, (DRAWBOT_SurfaceRef in_surface_ref))                                                               \
    X(SPErr, GetTransformToScreenScale, (DRAWBOT_SurfaceRef in_surface_ref, float* out_scale))
/* The surface suite record of version 2 keeps its first record name. */
typedef struct DRAWBOT_SurfaceSuite1Struct {
    DRAWBOT_SURFACE_SUITE_FUNCTIONS(HOSTSDK_SLOT)
} DRAWBOT_SurfaceSuite1Struct;

#define DRAWBOT_PATH_SUITE1_FUNCTIONS(X)                                                                               \
    X(SPErr, MoveTo, (DRAWBOT_PathRef in_path_ref, float in_x, float in_y))                                            \
    X(SPErr, LineTo, (DRAWBOT_PathRef in_path_ref, float in_x, float in_y))                                            \
    X(SPErr, BezierTo,                                                                                                 \
      (DRAWBOT_PathRef in_path_ref, const DRAWBOT_PointF32* in_pt1P, const DRAWBOT_PointF32* in_pt2P,                  \
       const DRAWBOT_PointF32* in_pt3P))                                                                               \
    X(SPErr, AddRect, (DRAWBOT_PathRef in_path_ref, const DRAWBOT_RectF32* in_rectPR))                                 \
    X(SPErr, AddArc,                                                                                                   \
      (DRAWBOT_PathRef in_path_ref, const DRAWBOT_PointF32* in_centerP, float in_radius, float in_start_angle,         \
       float in_sweep))                                                                                                \
    X(SPErr, Close, (DRAWBOT_PathRef in_path_ref))
typedef struct DRAWBOT_PathSuite1 {
    DRAWBOT_PATH_SUITE1_FUNCTIONS(HOSTSDK_SLOT)
} DRAWBOT_PathSuite1;

#ifdef __cplusplus
}
#endif

#endif
