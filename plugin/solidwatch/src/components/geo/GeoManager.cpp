// Reading the geometry source from the effect's controls.
#include "solidwatch/components/geo/GeoManager.h"

#include "solidwatch/components/geo/HeadFaceData.h"
#include "solidwatch/components/geo/PrimitiveGeoInput.h"
#include "solidwatch/components/geo/Primitives.h"
#include "solidwatch/components/geo/SliderNumbers.h"

#include "components/inputs/PathGeoInput.h"
#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"
#include "utils/Exceptions.h"

namespace solidwatch::components::geo {
namespace {

using framework::effect::Effect;
using Ids = params::SolidWatchParams::GeoManager;
using PrimitiveIds = Ids::Primitive;
namespace Texts = uiStrings::UIStrings::SolidWatch::GeoManager;

// Pairs an enum value with its display text as a popup option that can be read back by type.
template <class Option>
framework::PopupOption optionOf(Option option, std::string_view text)
{
    return framework::PopupOption::fromObject(option, std::string(text));
}

// Built once into sourceLayout_ and used both to declare the popup and to read it, so the two
// always agree on options and order.
framework::PopupLayout makeSourceLayout()
{
    using S = GeoManager::SourceOption;
    return framework::PopupLayout{{framework::PopupGroup{{
        optionOf(S::FILE, Texts::Source::file),
        optionOf(S::PRIMITIVE, Texts::Source::primitive),
    }}}};
}

// Five options in one group, in the order the popup lists them; stored in primitiveLayout_ for
// both declaring and reading.
framework::PopupLayout makePrimitiveLayout()
{
    using P = GeoManager::PrimitiveOption;
    return framework::PopupLayout{{framework::PopupGroup{{
        optionOf(P::PLANE, Texts::Primitive::Plane::title),
        optionOf(P::CUBE, Texts::Primitive::Cube::title),
        optionOf(P::SPHERE, Texts::Primitive::Sphere::title),
        optionOf(P::CYLINDER, Texts::Primitive::Cylinder::title),
        optionOf(P::HEAD, Texts::Primitive::Head::title),
    }}}};
}

// The enum value of the popup's selected option.
template <class Option>
Option popupValue(Effect& effect, const params::ParamId& id, const framework::PopupLayout& layout)
{
    // The parameter is interpreted through the layout; an option whose object is not of type
    // Option makes tryAs return null, and the popup's id goes into the thrown message.
    const framework::PopupOption selected = effect.paramArray().get(id).toPopup(layout)->getValue();
    const Option* value = selected.obj.template tryAs<Option>();
    if (!value) {
        throw utils::IllegalStateException("The popup " + id.id() + " holds an option of another kind.");
    }
    return *value;
}

float size(Effect& effect, const params::ParamId& id)
{
    // The raw slider value goes through sizeOfSlider and is returned as float.
    return sizeOfSlider(effect.paramArray().get(id).toSlider()->value());
}

std::int32_t count(Effect& effect, const params::ParamId& id)
{
    // Segment counts go through countOfSlider into a 32-bit integer.
    return countOfSlider(effect.paramArray().get(id).toSlider()->value());
}

PrimitiveDescription::Plane readPlane(Effect& effect)
{
    const auto& ids = PrimitiveIds::Plane::get();
    PrimitiveDescription::Plane plane;
    plane.width = size(effect, ids.sizeX);
    plane.height = size(effect, ids.sizeY);
    plane.xSegments = count(effect, ids.segmentsX);
    plane.ySegments = count(effect, ids.segmentsY);
    return plane;
}

PrimitiveDescription::Cube readCube(Effect& effect)
{
    const auto& ids = PrimitiveIds::Cube::get();
    PrimitiveDescription::Cube cube;
    cube.width = size(effect, ids.sizeX);
    cube.height = size(effect, ids.sizeY);
    cube.depth = size(effect, ids.sizeZ);
    cube.xSegments = count(effect, ids.segmentsX);
    cube.ySegments = count(effect, ids.segmentsY);
    cube.zSegments = count(effect, ids.segmentsZ);
    return cube;
}

PrimitiveDescription::Sphere readSphere(Effect& effect)
{
    const auto& ids = PrimitiveIds::Sphere::get();
    PrimitiveDescription::Sphere sphere;
    sphere.radius = size(effect, ids.radius);
    sphere.rSegments = count(effect, ids.radialSegments);
    sphere.vSegments = count(effect, ids.verticalSegments);
    return sphere;
}

PrimitiveDescription::Cylinder readCylinder(Effect& effect)
{
    const auto& ids = PrimitiveIds::Cylinder::get();
    PrimitiveDescription::Cylinder cylinder;
    cylinder.radius = size(effect, ids.radius);
    cylinder.height = size(effect, ids.height);
    cylinder.rSegments = count(effect, ids.radialSegments);
    cylinder.vSegments = count(effect, ids.verticalSegments);
    return cylinder;
}

PrimitiveDescription::Head readHead(Effect& effect)
{
    const auto& ids = PrimitiveIds::Head::get();
    PrimitiveDescription::Head head;
    head.sizeWidth = size(effect, ids.sizeWidth);
    head.sizeHeight = size(effect, ids.sizeHeight);
    head.sizeDepth = size(effect, ids.sizeDepth);
    // Mask settings follow the order of the current mask names, one flag per name, each from the
    // checkbox whose id headMaskId derives from that name.
    for (const std::string& name : headFaceData().maskNames()) {
        head.maskSettings.push_back(effect.paramArray().get(headMaskId(name)).toCheckbox()->value());
    }
    return head;
}

} // namespace

// The base gets the model file extensions obj, fbx and dae; both popup layouts are built once
// here.
GeoManager::GeoManager()
    : ::components::CustomGeoManager({"obj", "fbx", "dae"}), sourceLayout_(makeSourceLayout()),
      primitiveLayout_(makePrimitiveLayout())
{}

// A function-local static, so it is built on first call, once even across threads, and lives until
// process exit.
GeoManager& GeoManager::get()
{
    static GeoManager manager;
    return manager;
}

GeoManager::SourceOption GeoManager::getGeoSelectorSourceOption(Effect& effect) const
{
    return popupValue<SourceOption>(effect, Ids::get().source, sourceLayout_);
}

GeoManager::PrimitiveOption GeoManager::getGeoSelectorPrimitiveOption(Effect& effect) const
{
    return popupValue<PrimitiveOption>(effect, PrimitiveIds::get().root, primitiveLayout_);
}

bool GeoManager::usePrimitive(Effect& effect) const
{
    return getGeoSelectorSourceOption(effect) == SourceOption::PRIMITIVE;
}

bool GeoManager::usePrimitiveKind(Effect& effect, PrimitiveOption primitive) const
{
    // Short-circuits: with the file source the primitive popup is not read at all.
    return usePrimitive(effect) && getGeoSelectorPrimitiveOption(effect) == primitive;
}

bool GeoManager::usePlane(Effect& effect) const
{
    return usePrimitiveKind(effect, PrimitiveOption::PLANE);
}

bool GeoManager::useCube(Effect& effect) const
{
    return usePrimitiveKind(effect, PrimitiveOption::CUBE);
}

bool GeoManager::useSphere(Effect& effect) const
{
    return usePrimitiveKind(effect, PrimitiveOption::SPHERE);
}

bool GeoManager::useCylinder(Effect& effect) const
{
    return usePrimitiveKind(effect, PrimitiveOption::CYLINDER);
}

bool GeoManager::useHead(Effect& effect) const
{
    return usePrimitiveKind(effect, PrimitiveOption::HEAD);
}

PrimitiveDescription::Any GeoManager::readPrimitive(Effect& effect, PrimitiveOption primitive) const
{
    switch (primitive) {
    case PrimitiveOption::PLANE:
        return readPlane(effect);
    case PrimitiveOption::CUBE:
        return readCube(effect);
    case PrimitiveOption::SPHERE:
        return readSphere(effect);
    case PrimitiveOption::CYLINDER:
        return readCylinder(effect);
    case PrimitiveOption::HEAD:
        return readHead(effect);
    }
    // Reached only by a value outside the enumerators.
    throw utils::IllegalStateException("Impossible branch.");
}

GeoManager::Source::Any GeoManager::readSource(Effect& effect)
{
    if (getGeoSelectorSourceOption(effect) == SourceOption::FILE) {
        return Source::File{getPath(effect)};
    }
    // The primitive kind is read first and decides which controls the description is read from.
    return Source::Primitive{readPrimitive(effect, getGeoSelectorPrimitiveOption(effect))};
}

std::shared_ptr<corvane::wn::GeoInput> GeoManager::getGeoInput(Effect& effect)
{
    Source::Any source = readSource(effect);
    if (auto* file = std::get_if<Source::File>(&source)) {
        // A file source becomes a path input; any other source is turned into a primitive through
        // getPrimitive.
        return std::make_shared<::components::inputs::PathGeoInput>(std::move(file->path));
    }
    return std::make_shared<PrimitiveGeoInput>(getPrimitive(std::get<Source::Primitive>(source).description));
}

utils::Scale GeoManager::scale(Effect& effect)
{
    const double percent = effect.paramArray().get(params::GeoManagerParameters::get().scale).toSlider()->value();
    // Percent to factor: a slider value of 250 gives scale 2.5.
    return utils::Scale{static_cast<float>(percent) / 100.0f};
}

std::string toString(GeoManager::SourceOption option)
{
    switch (option) {
    case GeoManager::SourceOption::FILE:
        return "FILE";
    case GeoManager::SourceOption::PRIMITIVE:
        return "PRIMITIVE";
    }
    // Values outside the enumerators print as their number.
    return std::to_string(static_cast<int>(option));
}

std::string toString(GeoManager::PrimitiveOption option)
{
    switch (option) {
    case GeoManager::PrimitiveOption::PLANE:
        return "PLANE";
    case GeoManager::PrimitiveOption::CUBE:
        return "CUBE";
    case GeoManager::PrimitiveOption::SPHERE:
        return "SPHERE";
    case GeoManager::PrimitiveOption::CYLINDER:
        return "CYLINDER";
    case GeoManager::PrimitiveOption::HEAD:
        return "HEAD";
    }
    return std::to_string(static_cast<int>(option));
}

params::ParamId headMaskId(const std::string& maskName)
{
    // The mask's name prefixed with "Mask " under the head's root id; layout and readHead both
    // build ids here, so they match.
    return params::div(PrimitiveIds::Head::get().root, "Mask " + maskName);
}

} // namespace solidwatch::components::geo
