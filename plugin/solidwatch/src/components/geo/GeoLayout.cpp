// The geometry group of the effect's controls: the source and primitive popups, the primitives'
// dimensions, the head's link, sizes and masks, the model file and its scale. Every control but the
// topic and "Geo Path" reports its changes; the popups decide what is shown, nothing is disabled.
#include "solidwatch/components/geo/GeoManager.h"
#include "solidwatch/components/geo/HeadFaceData.h"
#include "solidwatch/components/geo/NullablePathArbitraryParamHandler.h"

#include "framework/utils/MacUtils.h"
#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"
#include "utils/TextHash.h"

#include <limits>
#include <string>
#include <vector>

namespace solidwatch::components::geo {
namespace {

using framework::effect::PFEffect;
using Ids = params::SolidWatchParams::GeoManager;
namespace Texts = uiStrings::UIStrings::SolidWatch::GeoManager;

// Used as the valid maximum of every size row and of the scale slider, so typed values there have
// no upper bound short of the double range.
constexpr double largestDouble = std::numeric_limits<double>::max();

using VisibilityTest = bool (GeoManager::*)(framework::effect::Effect&) const;
using Handler = void (GeoManager::*)(PFEffect&);

// One slider of the group: what it shows, its ranges, when it is shown and what its change calls.
struct SliderRow {
    params::ParamId id;
    std::string_view name;
    // The slider range and the valid range go to the props of the same names, so a row can accept
    // values beyond what the slider spans; a size row's slider ends at 10000 while its valid range
    // runs to largestDouble.
    double sliderMin;
    double sliderMax;
    double validMin;
    double validMax;
    double defaultValue;
    framework::Precision precision;
    // Member test of the manager; the slider is hidden whenever it returns false for the effect.
    VisibilityTest shownWhen;
};

// A size row spans 1 to 10000 on the slider and 1 to largestDouble when valid, at hundredths; the
// plane's width gets default 100.
SliderRow size(params::ParamId id, std::string_view name, double defaultValue, VisibilityTest shownWhen)
{
    return {std::move(id), name, 1, 10000, 1, largestDouble, defaultValue, framework::Precision::HUNDREDTHS, shownWhen};
}

// A count row's slider runs from `minimum` to 20 and its valid range to 100, default 10, integer;
// with minimum 3, as for the sphere's columns, that is slider 3..20, valid 3..100.
SliderRow count(params::ParamId id, std::string_view name, double minimum, VisibilityTest shownWhen)
{
    return {std::move(id), name, minimum, 20, minimum, 100, 10, framework::Precision::INTEGER, shownWhen};
}

// Only `size` rows are built with a non-integer precision, so this tells the two kinds apart; a
// new row kind that is not INTEGER would be taken as a size and get the solve handler.
bool isSize(const SliderRow& row)
{
    return row.precision != framework::Precision::INTEGER;
}

// Rows of the four primitives other than the head, in the order their controls are declared; the
// head's rows are built in `layout` because their defaults come from face data.
std::vector<SliderRow> dimensionRows()
{
    using P = Ids::Primitive;
    namespace T = Texts::Primitive;
    const auto& plane = P::Plane::get();
    const auto& cube = P::Cube::get();
    const auto& sphere = P::Sphere::get();
    const auto& cylinder = P::Cylinder::get();
    const VisibilityTest isPlane = &GeoManager::usePlane;
    const VisibilityTest isCube = &GeoManager::useCube;
    const VisibilityTest isSphere = &GeoManager::useSphere;
    const VisibilityTest isCylinder = &GeoManager::useCylinder;
    return {size(plane.sizeX, T::Plane::width, 100, isPlane),
            size(plane.sizeY, T::Plane::height, 100, isPlane),
            count(plane.segmentsX, T::Plane::columns, 1, isPlane),
            count(plane.segmentsY, T::Plane::rows, 1, isPlane),
            size(cube.sizeX, T::Cube::width, 100, isCube),
            size(cube.sizeY, T::Cube::height, 100, isCube),
            size(cube.sizeZ, T::Cube::depth, 100, isCube),
            count(cube.segmentsX, T::Cube::segmentsX, 1, isCube),
            count(cube.segmentsY, T::Cube::segmentsY, 1, isCube),
            count(cube.segmentsZ, T::Cube::segmentsZ, 1, isCube),
            size(sphere.radius, T::Sphere::radius, 50, isSphere),
            count(sphere.radialSegments, T::Sphere::columns, 3, isSphere),
            count(sphere.verticalSegments, T::Sphere::rows, 3, isSphere),
            size(cylinder.height, T::Cylinder::height, 100, isCylinder),
            size(cylinder.radius, T::Cylinder::radius, 25, isCylinder),
            count(cylinder.radialSegments, T::Cylinder::columns, 3, isCylinder),
            count(cylinder.verticalSegments, T::Cylinder::rows, 1, isCylinder)};
}

// A change handler of the process-wide manager as a change action.
framework::OnChange action(GeoManager& manager, Handler handler)
{
    // The manager is captured by reference, so it has to outlive every control that holds this
    // action.
    return [&manager, handler](PFEffect& effect) { (manager.*handler)(effect); };
}

// Hidden unless the manager's test holds for the effect.
template <class UIProps>
std::function<void(UIProps&, PFEffect&)> shownWhen(const GeoManager& manager, VisibilityTest test)
{
    // Evaluated on each UI pass, so visibility follows the popups' current values rather than
    // their values at layout time.
    return [&manager, test](UIProps& ui, PFEffect& effect) { ui.hidden = !(manager.*test)(effect); };
}

// Dimension sliders are not time-varying, so one value holds for the whole layer.
void declareSlider(framework::EcwContainer& container, GeoManager& manager, const SliderRow& row, Handler onChange)
{
    framework::slider(container, row.id, [&](framework::EcwSlider& slider) {
        slider.setup([&](framework::EcwSliderSetupProps& props) {
            props.name = row.name;
            props.timeVarying = false;
            props.sliderMin = row.sliderMin;
            props.sliderMax = row.sliderMax;
            props.validMin = row.validMin;
            props.validMax = row.validMax;
            props.defaultValue = row.defaultValue;
            props.precision = row.precision;
            props.onChange = action(manager, onChange);
        });
        slider.ui(shownWhen<framework::EcwSliderUIProps>(manager, row.shownWhen));
    });
}

// A mask starts on unless its name begins with "Neck", case and all.
bool maskOnByDefault(const std::string& name)
{
    // "Neck" and "Necklace" start off, while "neck" starts on.
    return !name.starts_with("Neck");
}

} // namespace

void GeoManager::layout(framework::EcwContainer& container)
{
    // Read before anything is declared, so that a core error leaves no half group behind.
    const HeadFaceData faceData = headFaceData();
    // Head defaults and mask names are taken once here, so the checkboxes stay fixed for this
    // layout; readHead reads the names again and looks up one checkbox per name, so they must not
    // change after layout.
    const corvane::wn::DefaultSizes headSizes = faceData.defaultSizes();
    const std::vector<std::string> maskNames = faceData.maskNames();

    framework::topic(container, Ids::get().root, [&](framework::EcwTopic& topic) {
        topic.setup([](framework::EcwTopicSetupProps& props) { props.name = Texts::group; });

        // Its change goes through onSourceChange, which picks the file or primitive switch from
        // the popup's new value.
        framework::popup(topic, Ids::get().source, [&](framework::EcwPopup& popup) {
            popup.setup([&](framework::EcwPopupSetupProps& props) {
                props.name = Texts::Source::name;
                props.timeVarying = false;
                props.layout = sourceLayout_;
                props.onChange = action(*this, &GeoManager::onSourceChange);
            });
        });
        // Picking another primitive runs the primitive switch, which resets the scale to identity,
        // removes pins and recentres; the popup is shown only with the primitive source.
        framework::popup(topic, Ids::Primitive::get().root, [&](framework::EcwPopup& popup) {
            popup.setup([&](framework::EcwPopupSetupProps& props) {
                props.name = Texts::Primitive::name;
                props.timeVarying = false;
                props.layout = primitiveLayout_;
                props.onChange = action(*this, &GeoManager::switchToPrimitive);
            });
            popup.ui(shownWhen<framework::EcwPopupUIProps>(*this, &GeoManager::usePrimitive));
        });
        for (const SliderRow& row : dimensionRows()) {
            // Size rows re-solve with the current pins, count rows rebuild the pins on the new
            // topology.
            declareSlider(topic, *this, row,
                          isSize(row) ? &GeoManager::onPrimitiveChangeDoSolve : &GeoManager::onSegmentsChangeResetupPins);
        }

        const auto& head = Ids::Primitive::Head::get();
        namespace HeadTexts = Texts::Primitive::Head;
        // Link button shown only for the head; its click only opens the link in a browser and
        // touches no tracker state.
        framework::button(topic, head.mienForgeLink, [&](framework::EcwButton& button) {
            button.setup([](framework::EcwButtonSetupProps& props) {
                props.name = HeadTexts::customHeadModel;
                props.label = HeadTexts::tryMienForge;
                props.onChange = [](PFEffect&) { utils::Browser::open(std::string(HeadTexts::mienForgeLink)); };
            });
            button.ui(shownWhen<framework::EcwButtonUIProps>(*this, &GeoManager::useHead));
        });
        const VisibilityTest isHead = &GeoManager::useHead;
        // Core default sizes are multiplied by 100 for the slider, so a default width of 1.5 shows
        // as 150.
        for (const SliderRow& row : {size(head.sizeWidth, HeadTexts::width, 100 * headSizes.width, isHead),
                                     size(head.sizeHeight, HeadTexts::height, 100 * headSizes.height, isHead),
                                     size(head.sizeDepth, HeadTexts::depth, 100 * headSizes.depth, isHead)}) {
            declareSlider(topic, *this, row, &GeoManager::onPrimitiveChangeDoSolve);
        }
        for (const std::string& name : maskNames) {
            // One checkbox per mask, its id built by headMaskId from the name, the same id
            // readHead later reads; each toggle re-solves.
            framework::checkbox(topic, headMaskId(name), [&](framework::EcwCheckbox& checkbox) {
                checkbox.setup([&](framework::EcwCheckboxSetupProps& props) {
                    props.name = name;
                    props.timeVarying = false;
                    props.defaultValue = maskOnByDefault(name);
                    props.onChange = action(*this, &GeoManager::onPrimitiveChangeDoSolve);
                });
                checkbox.ui(shownWhen<framework::EcwUIProps>(*this, isHead));
            });
        }

        const auto& fileIds = params::GeoManagerParameters::get();
        // Invisible store for the model path; its handler maps blank text to no path.
        framework::arbitrary(topic, fileIds.geoPath, std::make_shared<NullablePathArbitraryParamHandler>(),
                             [](framework::EcwArbitrary& path) {
                                 path.setup([](framework::EcwSetupProps& props) {
                                     props.visibility = framework::EcwVisibility::INVISIBLE;
                                     props.timeVarying = false;
                                 });
                             });
        framework::button(topic, fileIds.selectGeo, [&](framework::EcwButton& button) {
            button.setup([&](framework::EcwButtonSetupProps& props) {
                props.label = Texts::loadModel;
                props.timeVarying = false;
                props.onChange = [this](PFEffect& effect) { onSelectGeoClick(effect); };
            });
            button.ui([this](framework::EcwButtonUIProps& ui, PFEffect& effect) {
                // The button's name is recomputed from the current path on every UI pass, and the
                // button shows only with the file source.
                ui.name = geoFileButtonName(getPath(effect));
                ui.hidden = getGeoSelectorSourceOption(effect) != SourceOption::FILE;
            });
        });
        // Percent slider: GeoManager::scale divides it by 100, so the default 100 is scale 1;
        // validMin 1e-20 keeps it above zero, and it is hidden with the primitive source.
        framework::slider(topic, fileIds.scale, [&](framework::EcwSlider& slider) {
            slider.setup([&](framework::EcwSliderSetupProps& props) {
                props.name = Texts::scale;
                props.timeVarying = false;
                props.sliderMin = 0.01;
                props.sliderMax = 10000;
                props.validMin = 1e-20;
                props.validMax = largestDouble;
                props.defaultValue = 100;
                props.percent = true;
                props.onChange = [this](PFEffect& effect) { onScaleChange(effect); };
            });
            slider.ui([this](framework::EcwSliderUIProps& ui, PFEffect& effect) { ui.hidden = usePrimitive(effect); });
        });
    });
}

// With no path the name is empty; a text of up to 29 bytes is returned whole, longer ones become
// "..." plus the last 15 UTF-16 units.
std::string geoFileButtonName(const std::optional<path::Path>& path)
{
    if (!path) {
        return "";
    }
    const std::string& text = path->text();
    // The host's name field holds 30 bytes with the terminating zero.
    constexpr std::size_t fieldBytes = 30;
    constexpr std::size_t shownUnits = 15;
    // The +1 counts the terminating zero, so a 29-byte text fits and a 30-byte one is cut.
    if (text.size() + 1 <= fieldBytes) {
        return text;
    }
    const std::u16string units = utils::toUtf16(text);
    // A 40-character ASCII path starts at unit 25 and yields "..." plus 15 characters; a long
    // multibyte text of 15 units or fewer gets from = 0 and is shown whole after "...".
    std::size_t from = units.size() > shownUnits ? units.size() - shownUnits : 0;
    // A low surrogate at the cut would reach the host without its pair.
    if (from > 0 && units[from] >= 0xDC00 && units[from] <= 0xDFFF) {
        // Skipping the low surrogate drops one unit, leaving 14 after the dots.
        ++from;
    }
    return "..." + utils::toUtf8(std::u16string_view(units).substr(from));
}

} // namespace solidwatch::components::geo
