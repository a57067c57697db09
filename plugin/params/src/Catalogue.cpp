// The catalogue objects: each made once, at first use, by a function-local static (whose
// initialisation the language makes safe under concurrent first use).
#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"

#include <string>

namespace params {
namespace {

// `head` followed by the ids of each maybe-disabled entry (control, then companion).
std::vector<ParamId> withMaybeDisabled(std::vector<ParamId> head,
                                       std::initializer_list<const MaybeDisabledParamID*> entries)
{
    // Each entry adds two ids, its control (`enabled`) and then its companion (`disabled`).
    // Callers place these pairs after their own head ids, so the order here fixes where pairs fall
    // in every `ids()` list built with this helper.
    for (const MaybeDisabledParamID* entry : entries) {
        head.push_back(entry->enabled);
        head.push_back(entry->disabled);
    }
    // `head` was taken by value and has only been appended to, so the caller's initial list comes
    // back with the pairs at its end. An empty `entries` returns `head` unchanged.
    return head;
}

} // namespace

// Defines `Type::get()` over a function-local static, so each catalogue object is built by its
// default constructor on the first call only. Several constructors below call a parent's `get()`
// to derive their root. A first use of a nested object therefore builds its ancestors first:
// `Plane::get()` builds `Primitive`, which builds `GeoManager`.
#define PARAMS_SINGLETON(Type)                                                                                         \
    const Type& Type::get()                                                                                            \
    {                                                                                                                  \
        static const Type instance;                                                                                    \
        return instance;                                                                                               \
    }

using SW = SolidWatchParams;
using Primitive = SW::GeoManager::Primitive;

// The order of each `ids()` list is the order the catalogue test compares against saved texts.
// Reordering members here changes that list.
PARAMS_SINGLETON(SolidWatchParams)
std::vector<ParamId> SW::ids() const
{
    return {resetDetector, state, updater, masksCommonGroup, feedback};
}

PARAMS_SINGLETON(SW::Masks)
std::vector<ParamId> SW::Masks::ids() const
{
    return {root, layer, channel};
}

PARAMS_SINGLETON(SW::Analysis)
std::vector<ParamId> SW::Analysis::ids() const
{
    return {root, analysis, analyse, cancel};
}

PARAMS_SINGLETON(SW::CameraManager)
std::vector<ParamId> SW::CameraManager::ids() const
{
    // The head ids come first, then the two film-size pairs, then `exportCustomCamera`, which is
    // pushed last. That gives 7 + 2 × 2 + 1 = 12 ids.
    std::vector<ParamId> all = withMaybeDisabled(
        {root, sourceBackend, source, estimateFocalLength, trackFocalLength, estimateCamera, committedEstimationMode},
        {&horizontalFilmSize, &verticalFilmSize});
    all.push_back(exportCustomCamera);
    return all;
}

PARAMS_SINGLETON(SW::CameraManager::FocalLength)
std::vector<ParamId> SW::CameraManager::FocalLength::ids() const
{
    return {main, fixed, zoom, disabled};
}

// The root is a child of the camera manager's root, so the first use of this object also builds
// `CameraManager`. Every id in the group inherits the prefix "… / Position Group".
SW::CameraManager::PositionGroup::PositionGroup() : root(div(CameraManager::get().root, "Position Group")) {}
PARAMS_SINGLETON(SW::CameraManager::PositionGroup)
std::vector<ParamId> SW::CameraManager::PositionGroup::ids() const
{
    // Root first, then the six rotation and position pairs, control before companion: 1 + 6 × 2 =
    // 13 ids.
    return withMaybeDisabled({root}, {&rotationX, &rotationY, &rotationZ, &positionX, &positionY, &positionZ});
}

PARAMS_SINGLETON(SW::Toolbar)
std::vector<ParamId> SW::Toolbar::ids() const
{
    return {centerGeo,   togglePins,         clearPins,     clearAll,  clearBetweenKeyframes, clearOnRight,
            clearOnLeft, trackFrameBackward, trackBackward, trackStop, trackFrameForward,     trackForward,
            refine,      refineAll};
}

PARAMS_SINGLETON(SW::GeoManager)
std::vector<ParamId> SW::GeoManager::ids() const
{
    return {root, source};
}

// The constructor reaches `GeoManager::get()`, so the primitive-type root always sits under the
// geo manager's root.
Primitive::Primitive() : root(div(GeoManager::get().root, "Primitive Type")) {}
PARAMS_SINGLETON(Primitive)
std::vector<ParamId> Primitive::ids() const
{
    return {root};
}

// The root is passed to the `ParamIDGroup` base rather than set as a member. Each primitive kind
// below follows this pattern, nesting one level under the primitive-type root.
Primitive::Plane::Plane() : ParamIDGroup(div(Primitive::get().root, "Plane")) {}
PARAMS_SINGLETON(Primitive::Plane)
std::vector<ParamId> Primitive::Plane::ids() const
{
    return {root, sizeX, sizeY, segmentsX, segmentsY};
}

Primitive::Cube::Cube() : ParamIDGroup(div(Primitive::get().root, "Cube")) {}
PARAMS_SINGLETON(Primitive::Cube)
std::vector<ParamId> Primitive::Cube::ids() const
{
    return {root, sizeX, sizeY, sizeZ, segmentsX, segmentsY, segmentsZ};
}

Primitive::Sphere::Sphere() : ParamIDGroup(div(Primitive::get().root, "Sphere")) {}
PARAMS_SINGLETON(Primitive::Sphere)
std::vector<ParamId> Primitive::Sphere::ids() const
{
    return {root, radius, verticalSegments, radialSegments};
}

Primitive::Cylinder::Cylinder() : ParamIDGroup(div(Primitive::get().root, "Cylinder")) {}
PARAMS_SINGLETON(Primitive::Cylinder)
std::vector<ParamId> Primitive::Cylinder::ids() const
{
    return {root, height, radius, verticalSegments, radialSegments};
}

Primitive::Head::Head() : ParamIDGroup(div(Primitive::get().root, "Head")) {}
PARAMS_SINGLETON(Primitive::Head)
std::vector<ParamId> Primitive::Head::ids() const
{
    return {root, mienForgeLink, sizeWidth, sizeHeight, sizeDepth};
}

PARAMS_SINGLETON(SW::Smoothing)
std::vector<ParamId> SW::Smoothing::ids() const
{
    return {root, depth, xyTranslations, rotations, focalLength};
}

PARAMS_SINGLETON(GeoManagerParameters)
std::vector<ParamId> GeoManagerParameters::ids() const
{
    return {geoPath, selectGeo, scale};
}

PARAMS_SINGLETON(AppearanceParameters)
std::vector<ParamId> AppearanceParameters::ids() const
{
    return {appearance,       wireframeColor,     wireframeOpacity, adaptiveOpacity, backfaceCulling,
            litWireframe,     enabledPin,         disabledPin,      pinsSize,        residualColor,
            surfaceMaskColor, surfaceMaskOpacity, lineWidth,        mousePinRadius,  renderWireframeAsEffect};
}

PARAMS_SINGLETON(KeyframeParameters)
std::vector<ParamId> KeyframeParameters::ids() const
{
    return {keyframe};
}

PARAMS_SINGLETON(KeyframeParameters::Toolbar)
std::vector<ParamId> KeyframeParameters::Toolbar::ids() const
{
    return {gotoNextKey, gotoPrevKey, toggleKey, deleteKeys};
}

PARAMS_SINGLETON(ResultsParameters)
std::vector<ParamId> ResultsParameters::ids() const
{
    return {root,
            positionX,
            positionY,
            positionZ,
            rotationX,
            rotationY,
            rotationZ,
            positionXDefault,
            positionYDefault,
            positionZDefault,
            rotationXDefault,
            rotationYDefault,
            rotationZDefault};
}

PARAMS_SINGLETON(ExportParameters)
std::vector<ParamId> ExportParameters::ids() const
{
    return {root};
}

// The track root hangs under the export root. `Hidden2D` below hangs under this one, so its first
// use builds three objects in turn: `ExportParameters`, `Track`, then `Hidden2D`.
ExportParameters::Track::Track() : root(div(ExportParameters::get().root, "Track")) {}
PARAMS_SINGLETON(ExportParameters::Track)
std::vector<ParamId> ExportParameters::Track::ids() const
{
    return {root, exportTrack, linked, mode};
}

ExportParameters::Track::Hidden2D::Hidden2D() : root(div(Track::get().root, "Hidden 2D")) {}
PARAMS_SINGLETON(ExportParameters::Track::Hidden2D)
std::vector<ParamId> ExportParameters::Track::Hidden2D::ids() const
{
    return {root, positionX, positionY};
}

ExportParameters::SurfacePoint::SurfacePoint() : root(div(ExportParameters::get().root, "Surface Point")) {}
PARAMS_SINGLETON(ExportParameters::SurfacePoint)
std::vector<ParamId> ExportParameters::SurfacePoint::ids() const
{
    return {root, linked, mode, orientation};
}

// The button group's root is a child of the surface-point root, here through the `ParamIDGroup`
// base.
ExportParameters::SurfacePoint::ExportButton::ExportButton() : ParamIDGroup(div(SurfacePoint::get().root, "Export")) {}
PARAMS_SINGLETON(ExportParameters::SurfacePoint::ExportButton)
std::vector<ParamId> ExportParameters::SurfacePoint::ExportButton::ids() const
{
    return {root, exportDefault, exportSelection};
}

// The hidden root's own `ids()` list holds only this root. The numbered slots are made on demand
// by `id(n)` below.
ExportParameters::SurfacePoint::Hidden::Hidden()
    : root(div(ExportParameters::SurfacePoint::get().root, "Hidden Exported"))
{}
PARAMS_SINGLETON(ExportParameters::SurfacePoint::Hidden)
std::vector<ParamId> ExportParameters::SurfacePoint::Hidden::ids() const
{
    return {root};
}

// No object is cached here: each call builds a fresh `ParamId` from the hidden root and `n` in
// decimal. For example, n = 7 ends in "Surface Point 7" and n = -1 ends in "Surface Point -1".
// Because slots are not in any `ids()` list, code that walks the catalogue must add them itself.
ParamId ExportParameters::SurfacePoint::Hidden::SurfacePoint::id(std::int32_t n)
{
    return div(Hidden::get().root, "Surface Point " + std::to_string(n));
}

ExportParameters::Geometry::Geometry() : root(div(ExportParameters::get().root, "Geometry")) {}
PARAMS_SINGLETON(ExportParameters::Geometry)
std::vector<ParamId> ExportParameters::Geometry::ids() const
{
    return {root, trackExport, exportGeometry};
}

PARAMS_SINGLETON(SurfaceMaskParameters)
std::vector<ParamId> SurfaceMaskParameters::ids() const
{
    return {root, brushRadius, clear, ignore};
}

// The brush and eraser groups both derive their roots from `SurfaceMaskParameters::get().root`.
SurfaceMaskParameters::BrushButton::BrushButton() : ParamIDGroup(div(SurfaceMaskParameters::get().root, "Brush")) {}
PARAMS_SINGLETON(SurfaceMaskParameters::BrushButton)
std::vector<ParamId> SurfaceMaskParameters::BrushButton::ids() const
{
    return {root, brush, exitBrush};
}

SurfaceMaskParameters::EraserButton::EraserButton() : ParamIDGroup(div(SurfaceMaskParameters::get().root, "Eraser")) {}
PARAMS_SINGLETON(SurfaceMaskParameters::EraserButton)
std::vector<ParamId> SurfaceMaskParameters::EraserButton::ids() const
{
    return {root, eraser, exitEraser};
}

} // namespace params
