// Drawing the model, its pins and the brush over the host's windows.
#include "components/draw/CompositionOverlay.h"

#include "ae/Draw.h"
#include "ae/HostErrors.h"
#include "ae/NativeScope.h"
#include "ae/SuitesProvider.h"
#include "ae/Time.h"
#include "ae/aegp/HostCall.h"
#include "components/draw/DrawGeoData.h"
#include "components/draw/DrawMeshRecipe.h"
#include "components/draw/DrawProperties.h"
#include "components/draw/OffscreenDrawing.h"
#include "corvane/wn/PoseMath.h"
#include "framework/effect/PFEffect.h"
#include "framework/utils/EventCoords.h"
#include "framework/utils/EventRecord.h"
#include "framework/utils/Profile.h"
#include "utils/Lifetime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace components::draw {
namespace {

using ::utils::inCompositionWindow;
using ::utils::markHandled;

constexpr std::int32_t antiAliasNone = 0;
constexpr std::int32_t antiAliasHigh = 2;
constexpr std::int32_t interpolationNone = 0;
constexpr DRAWBOT_FillType windingFill = 1;

// The edges of the effect window's current frame, in window pixels. Width and height are plain
// differences, so they can be zero or negative for an empty or inverted rectangle; `drawGeo`
// checks for that.
struct WindowArea {
    std::int32_t left, top, right, bottom;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
};

WindowArea windowArea(const PF_EventExtra& event)
{
    const PF_Rect& r = event.effect_win.current_frame;
    return {r.left, r.top, r.right, r.bottom};
}

// An event without a drawing context can draw nothing; `shouldRender` refuses it first.
bool hasContext(const PF_EventExtra& event)
{
    return event.contextH != nullptr;
}

// Image space (y up) to layer pixels (y down): (x, y) becomes (x, H - y).
math::Mat4F imageToLayer(float layerHeight)
{
    // Row two gives y' = H − y. With H = 1080, the image point (10, 0) lands at (10, 1080) and
    // (10, 1080) lands at (10, 0).
    return math::Mat4F::fromRowMajorArgs(1, 0, 0, 0, 0, -1, 0, layerHeight, 0, 0, 1, 0, 0, 0, 0, 1);
}

// Window pixels to clip space of the port: the area's top edge goes to clip y = -1, the buffer's row 0.
math::Mat4F windowToClip(const WindowArea& area)
{
    // x' = 2(x − left)/w − 1 and y' = 2(y − top)/h − 1, with no flip of y. With left 100 and width
    // 800, window x 100 maps to −1 and x 900 maps to +1.
    const auto w = static_cast<float>(area.width());
    const auto h = static_cast<float>(area.height());
    return math::Mat4F::fromRowMajorArgs(2 / w, 0, 0, -2 * static_cast<float>(area.left) / w - 1, 0, 2 / h, 0,
                                         -2 * static_cast<float>(area.top) / h - 1, 0, 0, 1, 0, 0, 0, 0, 1);
}

// The window point of an image point (y up) of the layer.
math::Vec2F imageToWindow(const math::Vec2F& image, const ae::InData& inData, const PF_EventExtra& event)
{
    // Flips y to layer pixels using the layer height from in-data, then converts layer pixels to
    // window pixels for this event's window.
    const auto layerHeight = static_cast<float>(inData.height());
    return ::utils::toScreenCoords(::utils::LayerCoords{{image.x(), layerHeight - image.y()}}, inData, event).coords;
}

// MoveTo to the circle's rightmost point, then the full circle.
void addCircle(const DRAWBOT_PathSuite1& paths, DRAWBOT_PathRef path, ae::NativeScope& scratch,
               const math::Vec2F& centre, float radius)
{
    ae::checkSPErr(AE_SUITE_CALL(paths, MoveTo)(path, centre.x() + radius, centre.y()));
    ae::checkSPErr(AE_SUITE_CALL(paths, AddArc)(path, ae::drawBotPoint(scratch, centre.x(), centre.y()), radius, 0, 360));
    // Close ends the subpath, so the fill or stroke treats the arc as one closed shape.
    ae::checkSPErr(AE_SUITE_CALL(paths, Close)(path));
}

// Runs `block` with the suites and the event's drawing context, both held for the span of the call on
// one lifetime, which ends (flushing the surface, releasing the suites) on every way out.
template <class Block>
void inDrawScope(const ae::InData& inData, const PF_EventExtra& event, Block&& block)
{
    ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& lifetime) {
        const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
        const ae::DrawContext context = ae::draw(suites, event, lifetime).resource();
        block(suites, context, lifetime);
    });
}

// The same 64-bit sum the geometry hash uses: the effect id's hash code widened with its sign, plus
// the geometry's hash, wrapping.
::utils::Hash drawHash(const ae::aegp::Effect::ID& id, const corvane::wn::Geo& geo)
{
    // `drawGeo` compares this value with the stored one to decide whether mesh buffers must be
    // uploaded again. The same effect and the same geometry give the same value.
    return ::utils::Hash{::utils::Hash::fromHashCode(id.hashCode()).hash + geo.geometryHash().hash};
}

void drawPin(const DRAWBOT_SurfaceSuite1Struct& surfaces, const corvane::wn::ProjectedPin& pin,
             const ae::InData& inData, const GeoRenderConfig& config, const PF_EventExtra& event,
             DRAWBOT_SurfaceRef surface, DRAWBOT_SupplierRef supplier)
{
    // While a pin drag is in progress (the per-instance drag flag), disabled pins are not drawn at
    // all.
    if (!pin.enabled && drawGeoData(inData).drag()) {
        return;
    }
    // `a` is the pin's image position and `b` the surface point it projects to. The residual line
    // between them is stroked first, so the circle filled at `a` covers its end.
    const math::Vec2F a = imageToWindow(pin.imgPos, inData, event);
    const math::Vec2F b = imageToWindow(pin.surfacePoint, inData, event);
    const ::utils::RGBA& fill = pin.enabled ? config.enabledPinColor : config.disabledPinColor;
    ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& lifetime) {
        const ae::SuitesProvider suites(inData.picaBasicP(), lifetime);
        const DRAWBOT_SupplierSuite1& objects = suites.drawbotSupplierSuite1();
        const DRAWBOT_PathSuite1& paths = suites.drawbotPathSuite1();
        ae::NativeScope scratch;

        const DRAWBOT_PenRef pen =
            ae::getPen(objects, supplier, config.residualColor, static_cast<float>(config.lineWidth), lifetime)
                .resource();
        const DRAWBOT_PathRef residual = ae::getPath(objects, supplier, lifetime).resource();
        ae::checkSPErr(AE_SUITE_CALL(paths, MoveTo)(residual, a.x(), a.y()));
        ae::checkSPErr(AE_SUITE_CALL(paths, LineTo)(residual, b.x(), b.y()));
        ae::checkSPErr(AE_SUITE_CALL(surfaces, StrokePath)(surface, pen, residual));

        const DRAWBOT_BrushRef brush = ae::getBrush(objects, supplier, fill, lifetime).resource();
        const DRAWBOT_PathRef circle = ae::getPath(objects, supplier, lifetime).resource();
        // The circle's radius is `pinsSize`, taken as window pixels because `a` is already in
        // window coordinates.
        addCircle(paths, circle, scratch, a, static_cast<float>(config.pinsSize));
        ae::checkSPErr(AE_SUITE_CALL(surfaces, FillPath)(surface, brush, circle, windingFill));
    });
}

} // namespace

// Drawing happens only when the event has a context, its window type lies in 0 to 3, and the model
// reports that the frame should render.
bool shouldRender(const PF_EventExtra& event, GeoRenderModel& model, ::utils::Frame frame)
{
    if (!hasContext(event)) {
        return false;
    }
    const PF_WindowType window = event.contextH->w_type;
    return window >= 0 && window <= 3 && model.shouldRender(frame);
}

// With adaptive opacity, scales `opacity` by the ratio of the model's projected bounding-box
// diagonal to the window's diagonal, clamped to [0, 1]. For example, a 500 px projected diagonal
// in a 1000 px window halves the opacity, while a model spanning the whole window keeps it.
// Without adaptive opacity the given value is returned unchanged.
float evaluateOpacity(bool adaptive, const corvane::wn::Geo& geo, const math::Mat4F& mvp, const ae::InData& inData,
                      const PF_EventExtra& event, float opacity)
{
    if (!adaptive) {
        return opacity;
    }
    const math::BBox box = math::calculateBBox(geo);
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    // Bits 0, 1 and 2 of `corner` pick the max or min of x, y and z, so the eight values cover
    // every box corner. Each corner is projected with the full model-view-projection and divided
    // by w.
    for (int corner = 0; corner < 8; ++corner) {
        const math::Vec4F q = mvp.times(math::Vec4F((corner & 1) ? box.max.x() : box.min.x(),
                                                    (corner & 2) ? box.max.y() : box.min.y(),
                                                    (corner & 4) ? box.max.z() : box.min.z(), 1));
        const float x = q.x() / q.w(), y = q.y() / q.w();
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    // The projected extremes are passed to `toScreenCoords` as layer coordinates, and their
    // window-space distance is the model's on-screen extent.
    const math::Vec2F far = ::utils::toScreenCoords(::utils::LayerCoords{{maxX, maxY}}, inData, event).coords;
    const math::Vec2F near = ::utils::toScreenCoords(::utils::LayerCoords{{minX, minY}}, inData, event).coords;
    const WindowArea area = windowArea(event);
    const float extent = math::Vec2F::dist(far, near);
    const float diagonal = math::Vec2F::dist({static_cast<float>(area.right), static_cast<float>(area.top)},
                                             {static_cast<float>(area.left), static_cast<float>(area.bottom)});
    return opacity * std::clamp(extent / diagonal, 0.0f, 1.0f);
}

::utils::RGBA calcBrushColor(const ::utils::RGBA& color)
{
    // Inverts the mask colour's RGB and makes it opaque, so the brush outline contrasts with the
    // mask it paints. For example, (1, 0.2, 0) becomes (0, 0.8, 1).
    return {1 - color.r, 1 - color.g, 1 - color.b, 1};
}

void drawGeo(const ae::InData& inData, PF_EventExtra& event, framework::effect::PFEffect& effect,
             const GeoRenderConfig& config, GeoRenderModel& model)
{
    const ::utils::Frame frame = ae::currentLayerFrame(inData).value;
    const WindowArea area = windowArea(event);
    // An empty area has no pixels, and its viewport matrix would divide by zero.
    if (!shouldRender(event, model, frame) || area.width() <= 0 || area.height() <= 0) {
        return;
    }
    inDrawScope(inData, event, [&](const ae::SuitesProvider& suites, const ae::DrawContext& context,
                                   const ::utils::Lifetime& lifetime) {
        const DRAWBOT_SupplierSuite1& objects = suites.drawbotSupplierSuite1();
        const DRAWBOT_SurfaceSuite1Struct& surfaces = suites.drawbotSurfaceSuite2();
        ae::NativeScope scratch;
        // Zeroed: a draw that finds no GL context shows a transparent image.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(area.width()) * area.height() * 4, 0);

        // Reads and writes the per-instance record kept in the plugin data's resettable extra.
        const DrawProperties props(inData);
        const corvane::wn::Geo geo = model.geo(frame);
        const ::utils::Hash newHash = drawHash(effect.id(), geo);
        // When the hash matches the one stored after the last draw, `updateBuffersRequired` is
        // false and the existing buffers are used. A missing stored hash never equals a value, so
        // the first draw always uploads.
        const bool same = props.drawGeoHash() == newHash;

        const math::Mat4F projection = model.projectionMat(frame);
        const math::Mat4F view = model.viewMat(frame);
        const math::Mat4F modelM = model.modelMat(frame);
        // Maps image points (y up) to layer pixels, then layer pixels to window pixels for this
        // event.
        const math::Mat4F aeMat =
            math::times(::utils::toScreenCoordsTransformMat(inData, event), imageToLayer(static_cast<float>(inData.height())));
        // The adaptive opacity uses the same projection, view and model matrices the mesh is drawn
        // with.
        const float opacity = evaluateOpacity(config.adaptiveOpacity, geo, math::times(math::times(projection, view), modelM),
                                              inData, event, static_cast<float>(config.wireframeOpacity));

        const ::utils::RGBA& wire = config.wireframeColor;
        const ::utils::RGBA& mask = config.surfaceMaskColor;
        const DrawMeshRecipe recipe{
            .geo = geo,
            .updateBuffersRequired = !same,
            .ignoredFaces = model.ignoredFaces(),
            .projectionMat = projection,
            .viewMat = view,
            .modelMat = modelM,
            .aeMat = aeMat,
            .viewportMat = windowToClip(area),
            .wireframeColor = {wire.r, wire.g, wire.b, opacity},
            .lineWidth = static_cast<float>(config.lineWidth),
            .litWireframe = config.litWireframe,
            .backfaceCulling = config.backfaceCulling,
            .surfaceMaskColor = {mask.r, mask.g, mask.b, static_cast<float>(config.surfaceMaskOpacity)},
            .ignoreSurfaceMask = model.ignoreSurfaceMask(),
            .portWidth = area.width(),
            .portHeight = area.height(),
            .output = pixels.data(),
        };
        drawMeshOverlayToBuffer(recipe);
        // The hash is stored only after the draw returns. A draw that throws therefore leaves the
        // previous hash, and the new geometry is not recorded as uploaded.
        props.setDrawGeoHash(newHash);

        ::utils::measureTimeMillis("Draw image", [&] {
            // The buffer becomes an image placed at the window area's top-left corner at full
            // opacity. Anti-aliasing and interpolation are turned off so each buffer pixel lands
            // on one window pixel.
            const DRAWBOT_ImageRef image =
                ae::getImageFromBuffer(objects, context.supplier, pixels.data(), area.width(), area.height(), lifetime)
                    .resource();
            ae::checkSPErr(AE_SUITE_CALL(surfaces, SetAntiAliasPolicy)(context.surface, antiAliasNone));
            ae::checkSPErr(AE_SUITE_CALL(surfaces, SetInterpolationPolicy)(context.surface, interpolationNone));
            ae::checkSPErr(AE_SUITE_CALL(surfaces, DrawImage)(
                context.surface, image,
                ae::drawBotPoint(scratch, static_cast<float>(area.left), static_cast<float>(area.top)), 1.0f));
        });
    });
    // This point is reached only after drawing succeeds; the early return and any exception leave
    // the event unmarked.
    markHandled(event);
}

// Sets high anti-aliasing once on the surface, then draws every pin the model projects for the
// current frame, each in its own scope.
void drawPins(const ae::InData& inData, PF_EventExtra& event, const GeoRenderConfig& config, GeoRenderModel& model)
{
    const ::utils::Frame frame = ae::currentLayerFrame(inData).value;
    if (!shouldRender(event, model, frame)) {
        return;
    }
    inDrawScope(inData, event, [&](const ae::SuitesProvider& suites, const ae::DrawContext& context,
                                   const ::utils::Lifetime&) {
        const DRAWBOT_SurfaceSuite1Struct& surfaces = suites.drawbotSurfaceSuite2();
        ae::checkSPErr(AE_SUITE_CALL(surfaces, SetAntiAliasPolicy)(context.surface, antiAliasHigh));
        for (const corvane::wn::ProjectedPin& pin : model.pins(frame)) {
            drawPin(surfaces, pin, inData, config, event, context.surface, context.supplier);
        }
    });
    markHandled(event);
}

// Draws nothing outside the composition window or without a point. `point` goes straight to
// `addCircle`, so it must already be in window coordinates, and the circle's radius is
// `config.brushRadius`.
void drawBrush(std::optional<math::Vec2F> point, const ae::InData& inData, PF_EventExtra& event,
               const GeoRenderConfig& config)
{
    if (!inCompositionWindow(event) || !point) {
        return;
    }
    inDrawScope(inData, event, [&](const ae::SuitesProvider& suites, const ae::DrawContext& context,
                                   const ::utils::Lifetime&) {
        const DRAWBOT_SurfaceSuite1Struct& surfaces = suites.drawbotSurfaceSuite2();
        ae::checkSPErr(AE_SUITE_CALL(surfaces, SetAntiAliasPolicy)(context.surface, antiAliasHigh));
        const ::utils::RGBA color = calcBrushColor(config.surfaceMaskColor);
        ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& outline) {
            const DRAWBOT_SupplierSuite1& objects = suites.drawbotSupplierSuite1();
            const DRAWBOT_PathSuite1& paths = suites.drawbotPathSuite1();
            ae::NativeScope scratch;
            const DRAWBOT_PenRef pen =
                ae::getPen(objects, context.supplier, color, static_cast<float>(config.lineWidth), outline).resource();
            const DRAWBOT_PathRef path = ae::getPath(objects, context.supplier, outline).resource();
            addCircle(paths, path, scratch, *point, static_cast<float>(config.brushRadius));
            ae::checkSPErr(AE_SUITE_CALL(surfaces, StrokePath)(context.surface, pen, path));
        });
    });
    markHandled(event);
}

} // namespace components::draw
