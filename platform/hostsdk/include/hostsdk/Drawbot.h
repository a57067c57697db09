/* The 2-D drawing interface of custom-UI events: draw, supplier, surface and path suites. */
#ifndef HOSTSDK_DRAWBOT_H
#define HOSTSDK_DRAWBOT_H

#include "hostsdk/Effect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pointers to incomplete types: they can be passed back to the suites but never dereferenced. */
typedef struct _DRAWBOT_SupplierRef* DRAWBOT_SupplierRef;
typedef struct _DRAWBOT_SurfaceRef* DRAWBOT_SurfaceRef;
typedef struct _DRAWBOT_ObjectRef* DRAWBOT_ObjectRef;
/* Pen, brush, font, image and path are one pointer type, so ReleaseObject takes any of them, and
   the compiler cannot tell one kind from another. */
typedef DRAWBOT_ObjectRef DRAWBOT_PenRef;
typedef DRAWBOT_ObjectRef DRAWBOT_BrushRef;
typedef DRAWBOT_ObjectRef DRAWBOT_FontRef;
typedef DRAWBOT_ObjectRef DRAWBOT_ImageRef;
typedef DRAWBOT_ObjectRef DRAWBOT_PathRef;
typedef A_UTF16Char DRAWBOT_UTF16Char;

/* Float channels in red, green, blue, alpha order, unlike PF_Pixel8, whose alpha comes first. */
typedef struct DRAWBOT_ColorRGBA {
    float red, green, blue, alpha;
} DRAWBOT_ColorRGBA;
typedef struct DRAWBOT_PointF32 {
    float x, y;
} DRAWBOT_PointF32;
/* A position and a size, not the four edges that PF_Rect stores. */
typedef struct DRAWBOT_RectF32 {
    float left, top, width, height;
} DRAWBOT_RectF32;

typedef int DRAWBOT_PixelLayout;
/* The layout that NewImageFromBuffer takes for 32-bit BGRA pixels with premultiplied colour. */
enum { kDRAWBOT_PixelLayout_32BGRA_Premul = 7 };
typedef int DRAWBOT_AntiAliasPolicy;
enum { kDRAWBOT_AntiAliasPolicy_High = 2 };
typedef int DRAWBOT_InterpolationPolicy;
typedef int DRAWBOT_FillType;
typedef int DRAWBOT_TextAlignment;
enum { kDRAWBOT_TextAlignment_Center = 1 };
typedef int DRAWBOT_TextTruncation;
enum { kDRAWBOT_TextTruncation_End = 1 };

/* Both take the DRAWBOT_DrawRef that PF_EffectCustomUISuite2.PF_GetDrawingReference writes;
   Effect.h declares that type. */
typedef struct DRAWBOT_DrawbotSuite1 {
    SPErr (*GetSupplier)(DRAWBOT_DrawRef reference, DRAWBOT_SupplierRef* supplier);
    SPErr (*GetSurface)(DRAWBOT_DrawRef reference, DRAWBOT_SurfaceRef* surface);
} DRAWBOT_DrawbotSuite1;

typedef struct DRAWBOT_SupplierSuite1 {
    /* Each constructor writes the new object through its last argument, and the caller hands it to
       ReleaseObject when done. */
    SPErr (*NewPen)(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* color, float size, DRAWBOT_PenRef* pen);
    SPErr (*NewBrush)(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* color, DRAWBOT_BrushRef* brush);
    HOSTSDK_RESERVED(void*, 2)
    SPErr (*NewDefaultFont)(DRAWBOT_SupplierRef supplier, float size, DRAWBOT_FontRef* font);
    /* rowBytes is the distance between row starts, so rows can be padded beyond width times 4
       bytes. */
    SPErr (*NewImageFromBuffer)(DRAWBOT_SupplierRef supplier, int width, int height, int rowBytes,
                                DRAWBOT_PixelLayout layout, const void* pixels, DRAWBOT_ImageRef* image);
    SPErr (*NewPath)(DRAWBOT_SupplierRef supplier, DRAWBOT_PathRef* path);
    HOSTSDK_RESERVED(void*, 3)
    SPErr (*ReleaseObject)(DRAWBOT_ObjectRef object);
} DRAWBOT_SupplierSuite1;
/* With the two reserved slots, NewDefaultFont sits at entry 4, NewImageFromBuffer at 5 and NewPath
   at 6; three more reserved slots put ReleaseObject at 10. */
HOSTSDK_ASSERT_SLOT(DRAWBOT_SupplierSuite1, NewDefaultFont, 4);
HOSTSDK_ASSERT_SLOT(DRAWBOT_SupplierSuite1, ReleaseObject, 10);

/* The surface suite record of version 2 keeps its first record name. */
typedef struct DRAWBOT_SurfaceSuite1Struct {
    /* These two unused entries put PaintRect at entry 2, which is then followed by FillPath at 3
       and StrokePath at 4. */
    HOSTSDK_RESERVED(void*, 2)
    SPErr (*PaintRect)(DRAWBOT_SurfaceRef surface, const DRAWBOT_ColorRGBA* color, const DRAWBOT_RectF32* rect);
    SPErr (*FillPath)(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush, DRAWBOT_PathRef path, DRAWBOT_FillType fill);
    SPErr (*StrokePath)(DRAWBOT_SurfaceRef surface, DRAWBOT_PenRef pen, DRAWBOT_PathRef path);
    HOSTSDK_RESERVED(void*, 4)
    SPErr (*DrawString)(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush, DRAWBOT_FontRef font,
                        const DRAWBOT_UTF16Char* text, const DRAWBOT_PointF32* origin, DRAWBOT_TextAlignment alignment,
                        DRAWBOT_TextTruncation truncation, float truncationWidth);
    SPErr (*DrawImage)(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin, float alpha);
    SPErr (*SetInterpolationPolicy)(DRAWBOT_SurfaceRef surface, DRAWBOT_InterpolationPolicy policy);
    HOSTSDK_RESERVED(void*, 1)
    SPErr (*SetAntiAliasPolicy)(DRAWBOT_SurfaceRef surface, DRAWBOT_AntiAliasPolicy policy);
    HOSTSDK_RESERVED(void*, 1)
    SPErr (*Flush)(DRAWBOT_SurfaceRef surface);
    HOSTSDK_RESERVED(void*, 1)
} DRAWBOT_SurfaceSuite1Struct;
/* These checks fix the 17-entry table: DrawImage at 10, SetInterpolationPolicy at 11 and one
   reserved entry after Flush. */
HOSTSDK_ASSERT_SLOT(DRAWBOT_SurfaceSuite1Struct, PaintRect, 2);
HOSTSDK_ASSERT_SLOT(DRAWBOT_SurfaceSuite1Struct, DrawString, 9);
HOSTSDK_ASSERT_SLOT(DRAWBOT_SurfaceSuite1Struct, SetAntiAliasPolicy, 13);
HOSTSDK_ASSERT_SLOT(DRAWBOT_SurfaceSuite1Struct, Flush, 15);

typedef struct DRAWBOT_PathSuite1 {
    /* A path is built with these calls and drawn by the surface suite's FillPath or StrokePath. */
    SPErr (*MoveTo)(DRAWBOT_PathRef path, float x, float y);
    SPErr (*LineTo)(DRAWBOT_PathRef path, float x, float y);
    HOSTSDK_RESERVED(void*, 2)
    SPErr (*AddArc)(DRAWBOT_PathRef path, const DRAWBOT_PointF32* centre, float radius, float startAngle, float sweep);
    SPErr (*Close)(DRAWBOT_PathRef path);
} DRAWBOT_PathSuite1;
HOSTSDK_ASSERT_SLOT(DRAWBOT_PathSuite1, AddArc, 4);

#ifdef __cplusplus
}
#endif

#endif
