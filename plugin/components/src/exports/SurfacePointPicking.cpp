// Choosing the point a surface-point export follows: the pick mode of an effect instance (its event
// context and the button that shows), the cross-hair drawn while it lasts, and the click that ends it.
#include "components/exports/ExportSurfacePoint.h"

#include "components/EventContext.h"
#include "components/exports/SelectPointContext.h"

#include "ae/Draw.h"
#include "ae/HostErrors.h"
#include "ae/OutFlags.h"
#include "ae/SuitesProvider.h"
#include "ae/aegp/HostCall.h"
#include "framework/effect/PFEffect.h"
#include "framework/utils/EventRecord.h"
#include "params/EffectParameters.h"
#include "utils/Exceptions.h"

namespace components::exports {
namespace {

using Ids = params::ExportParameters::SurfacePoint;
using ButtonIds = params::ExportParameters::SurfacePoint::ExportButton;

// Keys into the effect's resetable extra data; each one is built on first use and shared by every
// later call.
const ::utils::Dynamic::Primitive& mouseKey()
{
    static const ::utils::Dynamic::Primitive key = ::utils::Dynamic::Primitive::key("Mouse");
    return key;
}
const ::utils::Dynamic::Primitive& xKey()
{
    static const ::utils::Dynamic::Primitive key = ::utils::Dynamic::Primitive::key("x");
    return key;
}
const ::utils::Dynamic::Primitive& yKey()
{
    static const ::utils::Dynamic::Primitive key = ::utils::Dynamic::Primitive::key("y");
    return key;
}

// Gives nullopt when the key is absent; a present value is read through toPrimitive().intValue().
std::optional<std::int32_t> intAt(const ::utils::Dynamic::Map& map, const ::utils::Dynamic& key)
{
    const std::optional<::utils::Dynamic> value = map.get(key);
    return value ? std::optional<std::int32_t>(value->toPrimitive().intValue()) : std::nullopt;
}

// An empty value is stored as nullopt; this is how startSelection forgets a previous mouse
// position.
void putInt(const ::utils::Dynamic::Map& map, const ::utils::Dynamic& key, std::optional<std::int32_t> value)
{
    map.put(key, value ? std::optional<::utils::Dynamic>(::utils::Dynamic::Primitive::ofInt(*value)) : std::nullopt);
}

// Shows "Export Null" outside pick mode and "Choose Point" during it.
void showButtonOf(framework::effect::PFEffect& effect, bool picking)
{
    // The controls' ui callbacks derive the same visibility from the event context. This sets it
    // directly on the streams at the moment the mode changes.
    framework::param::ParamArray& params = effect.paramArray();
    params.get(ButtonIds::get().exportDefault).toStream()->setHidden(picking);
    params.get(ButtonIds::get().exportSelection).toStream()->setHidden(!picking);
}

// Returns the popup's current option payload as Mode. If the option carries another type, it
// throws IllegalStateException naming both the parameter and the option.
template <class Mode>
Mode selected(framework::effect::PFEffect& effect, const params::ParamId& id, const framework::PopupLayout& layout)
{
    const framework::PopupOption option = effect.paramArray().get(id).toPopup(layout)->getValue();
    const Mode* mode = option.obj.tryAs<Mode>();
    if (!mode) {
        throw ::utils::IllegalStateException("The popup " + id.toString() + " holds another kind of option: " +
                                             option.toString());
    }
    return *mode;
}

// Strokes one red, one-pixel-wide horizontal line and one vertical line, each spanning the whole
// current frame and crossing at the stored mouse point.
void drawCrossHair(framework::effect::PFEffect& effect, const PF_EventExtra& extra, const ::utils::Lifetime& lifetime)
{
    const ae::SuitesProvider suites(effect.inData().picaBasicP(), lifetime);
    const DRAWBOT_SurfaceSuite1Struct& surfaceSuite = suites.drawbotSurfaceSuite2();
    const DRAWBOT_SupplierSuite1& supplierSuite = suites.drawbotSupplierSuite1();
    const DRAWBOT_PathSuite1& pathSuite = suites.drawbotPathSuite1();
    const ae::DrawContext context = ae::draw(suites, extra, lifetime).resource();

    const PF_Rect& frame = extra.effect_win.current_frame;
    const MouseData mouse = mouseData(effect);
    // The midpoint is summed in double, so adding two A_long edges cannot overflow; e.g. left 0
    // and right 1920 give 960.
    const auto centre = [](A_long a, A_long b) { return static_cast<float>((static_cast<double>(a) + b) * 0.5); };
    // Each axis falls back separately. After startSelection clears both coordinates, the
    // cross-hair sits at the frame's centre until a position is stored.
    const float x = mouse.x() ? static_cast<float>(*mouse.x()) : centre(frame.left, frame.right);
    const float y = mouse.y() ? static_cast<float>(*mouse.y()) : centre(frame.top, frame.bottom);

    // Every suite call's error is checked, so a failure throws instead of leaving a half-drawn
    // path.
    ae::checkSPErr(AE_SUITE_CALL(surfaceSuite, SetAntiAliasPolicy)(context.surface, kDRAWBOT_AntiAliasPolicy_High));
    const DRAWBOT_PenRef pen =
        ae::getPen(supplierSuite, context.supplier, ::utils::RGBA{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, lifetime).resource();
    const DRAWBOT_PathRef path = ae::getPath(supplierSuite, context.supplier, lifetime).resource();
    ae::checkSPErr(AE_SUITE_CALL(pathSuite, MoveTo)(path, static_cast<float>(frame.right), y));
    ae::checkSPErr(AE_SUITE_CALL(pathSuite, LineTo)(path, static_cast<float>(frame.left), y));
    ae::checkSPErr(AE_SUITE_CALL(pathSuite, MoveTo)(path, x, static_cast<float>(frame.bottom)));
    ae::checkSPErr(AE_SUITE_CALL(pathSuite, LineTo)(path, x, static_cast<float>(frame.top)));
    ae::checkSPErr(AE_SUITE_CALL(surfaceSuite, StrokePath)(context.surface, pen, path));
}

} // namespace

std::optional<std::int32_t> MouseData::x() const
{
    return intAt(map_, xKey());
}
std::optional<std::int32_t> MouseData::y() const
{
    return intAt(map_, yKey());
}
void MouseData::setX(std::optional<std::int32_t> value) const
{
    putInt(map_, xKey(), value);
}
void MouseData::setY(std::optional<std::int32_t> value) const
{
    putInt(map_, yKey(), value);
}

MouseData mouseData(framework::effect::PFEffect& effect)
{
    // The Mouse map comes from the effect's resetable extra, with an empty map inserted on first
    // use. MouseData's getters and setters all go through that map.
    return MouseData(effect.resetableExtra().getOrPut(mouseKey(), [] { return ::utils::Dynamic::Map(); }).toMap());
}

ExportSurfacePoint::DimensionMode ExportSurfacePoint::getDimensionMode(framework::effect::PFEffect& effect) const
{
    // Throws IllegalStateException through selected if the mode popup holds an option of another
    // type.
    return selected<DimensionMode>(effect, Ids::get().mode, modePopupLayout);
}

ExportSurfacePoint::OrientationMode ExportSurfacePoint::getOrientationMode(framework::effect::PFEffect& effect) const
{
    return selected<OrientationMode>(effect, Ids::get().orientation, orientationPopupLayout);
}

void ExportSurfacePoint::startSelection(framework::effect::PFEffect& effect) const
{
    // Sets pick mode and forgets any earlier mouse position, so drawCrossHair starts at the frame
    // centre. It then swaps the buttons and asks the host to rerender.
    eventContext(effect, SELECT_POINT_CONTEXT);
    const MouseData mouse = mouseData(effect);
    mouse.setX(std::nullopt);
    mouse.setY(std::nullopt);
    showButtonOf(effect, true);
    effect.outData().addOutFlag(ae::OutFlags::ForceRerender);
}

void ExportSurfacePoint::resetEventContext(framework::effect::PFEffect& effect) const
{
    // Returns the effect to the default event context, which makes picking() false.
    eventContext(effect, EventContext::Companion::DEFAULT());
}

void ExportSurfacePoint::finishSelection(framework::effect::PFEffect& effect) const
{
    // Undoes startSelection's context and button swap; the stored mouse position is left as it is.
    resetEventContext(effect);
    showButtonOf(effect, false);
    effect.outData().addOutFlag(ae::OutFlags::ForceRerender);
}

void ExportSurfacePoint::drawSelector(framework::effect::PFEffect& effect, PF_EventExtra& extra) const
{
    // When drawing in the composition window is not allowed, nothing is drawn and the event is not
    // marked handled.
    if (!::utils::mayDrawInCompositionWindow(extra)) {
        return;
    }
    // The suites, draw context, pen and path acquired for the cross-hair all belong to this
    // temporary lifetime and are released when it ends.
    ae::aegp::withTemporaryLifetime(
        [&](const ::utils::Lifetime& lifetime) { drawCrossHair(effect, extra, lifetime); });
    ::utils::markHandled(extra);
}

void ExportSurfacePoint::onSurfacePointSelected(framework::effect::PFEffect& effect, const math::Vec2F& point,
                                                TrackerProvider& provider) const
{
    // Runs with the tracker the provider supplies; this callback returns 0 on both paths.
    provider.useTracker(effect, [&](corvane::wn::Tracker& tracker) {
        const std::optional<corvane::wn::SurfacePoint> hit =
            tracker.getSurfacePoint(effect.currentLayerFrame().value, point);
        // A point that hits no surface at the current layer frame exports nothing.
        if (!hit) {
            return 0;
        }
        const DimensionMode mode = getDimensionMode(effect);
        const OrientationMode orientation = getOrientationMode(effect);
        // The link checkbox picks either the linked or the copied setup. Both receive the same
        // hit, mode, orientation and tracker.
        if (effect.paramArray().get(Ids::get().linked).toCheckbox()->value()) {
            setupLinkedExportedSurfacePointLayer(effect, *hit, mode, orientation, tracker);
        } else {
            setupCopiedExportedSurfacePointLayer(effect, *hit, mode, orientation, tracker);
        }
        return 0;
    });
}

} // namespace components::exports
