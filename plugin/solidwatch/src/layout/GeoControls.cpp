// The geometry source's controls: source and primitive popups, the primitives' sizes and segment
// counts, the head's sizes and masks, the model file and its scale.
#include "GeoControls.h"

#include "solidwatch/components/geo/GeoManager.h"
#include "solidwatch/components/geo/HeadFaceData.h"
#include "solidwatch/components/geo/NullablePathArbitraryParamHandler.h"

#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"

#include <limits>
#include <string>
#include <vector>

namespace solidwatch::layout {
namespace {

using Ids = params::SolidWatchParams::GeoManager;
using components::geo::GeoManager;

// Used as the upper valid bound for sizes and scale, which places no practical upper limit on
// typed values.
constexpr double largestDouble = std::numeric_limits<double>::max();

// One slider's declaration: the range the slider shows, the wider range a value may take, its
// default, whether it reads as a percent, and its precision. Percent defaults to off and precision
// to hundredths.
struct SliderRow {
    params::ParamId id;
    double sliderMin;
    double sliderMax;
    double validMin;
    double validMax;
    double defaultValue;
    bool percent = false;
    framework::Precision precision = framework::Precision::HUNDREDTHS;
};

// Sizes: the slider runs from 1 to 10000, and values are valid from 1 up to the largest double.
// For example, size(plane.sizeX, 100) defaults to 100.
SliderRow size(params::ParamId id, double defaultValue)
{
    return {std::move(id), 1, 10000, 1, largestDouble, defaultValue};
}

// Segment counts: the minimum is both the slider's and the valid lower bound. The slider stops at
// 20, values up to 100 are valid, and the default is 10 whatever the minimum. For example, a
// sphere's radial segments span slider 3 to 20 and valid 3 to 100.
SliderRow segments(params::ParamId id, double minimum)
{
    return {std::move(id), minimum, 20, minimum, 100, 10, false, framework::Precision::INTEGER};
}

// Used by every control declared here, so none of them can be keyframed.
void notAnimatable(framework::EcwSetupProps& props)
{
    props.timeVarying = false;
}

void declareSlider(framework::EcwContainer& container, const SliderRow& row)
{
    framework::slider(container, row.id, [&row](framework::EcwSlider& slider) {
        slider.setup([&row](framework::EcwSliderSetupProps& props) {
            notAnimatable(props);
            props.sliderMin = row.sliderMin;
            props.sliderMax = row.sliderMax;
            props.validMin = row.validMin;
            props.validMax = row.validMax;
            props.defaultValue = row.defaultValue;
            props.percent = row.percent;
            props.precision = row.precision;
        });
    });
}

// Rows for the plane, cube, sphere and cylinder, declared in this list's order. The sphere's
// segments and the cylinder's radial segments start at 3; all others start at 1.
std::vector<SliderRow> dimensionRows()
{
    using P = Ids::Primitive;
    const auto& plane = P::Plane::get();
    const auto& cube = P::Cube::get();
    const auto& sphere = P::Sphere::get();
    const auto& cylinder = P::Cylinder::get();
    return {size(plane.sizeX, 100),
            size(plane.sizeY, 100),
            segments(plane.segmentsX, 1),
            segments(plane.segmentsY, 1),
            size(cube.sizeX, 100),
            size(cube.sizeY, 100),
            size(cube.sizeZ, 100),
            segments(cube.segmentsX, 1),
            segments(cube.segmentsY, 1),
            segments(cube.segmentsZ, 1),
            size(sphere.radius, 50),
            segments(sphere.radialSegments, 3),
            segments(sphere.verticalSegments, 3),
            size(cylinder.height, 100),
            size(cylinder.radius, 25),
            segments(cylinder.radialSegments, 3),
            segments(cylinder.verticalSegments, 1)};
}

} // namespace

void declareGeoControls(framework::EcwTopic& topic)
{
    const GeoManager& manager = GeoManager::get();
    // The head's default sizes and mask names are read once, before any control is declared.
    const components::geo::HeadFaceData faceData = components::geo::headFaceData();
    const corvane::wn::DefaultSizes headSizes = faceData.defaultSizes();
    const std::vector<std::string> maskNames = faceData.maskNames();

    framework::popup(topic, Ids::get().source, [&](framework::EcwPopup& popup) {
        popup.setup([&](framework::EcwPopupSetupProps& props) {
            notAnimatable(props);
            props.layout = manager.sourceLayout();
        });
    });
    framework::popup(topic, Ids::Primitive::get().root, [&](framework::EcwPopup& popup) {
        popup.setup([&](framework::EcwPopupSetupProps& props) {
            notAnimatable(props);
            props.layout = manager.primitiveLayout();
        });
    });
    // The primitive sizes are declared right after the two popups, in dimensionRows' order.
    for (const SliderRow& row : dimensionRows()) {
        declareSlider(topic, row);
    }
    const auto& head = Ids::Primitive::Head::get();
    // Head defaults are 100 times the head's default sizes; for example, a default width of 1.5
    // gives 150.
    declareSlider(topic, size(head.sizeWidth, 100 * headSizes.width));
    declareSlider(topic, size(head.sizeHeight, 100 * headSizes.height));
    declareSlider(topic, size(head.sizeDepth, 100 * headSizes.depth));
    for (const std::string& name : maskNames) {
        framework::checkbox(topic, components::geo::headMaskId(name), [&name](framework::EcwCheckbox& checkbox) {
            checkbox.setup([&name](framework::EcwCheckboxSetupProps& props) {
                notAnimatable(props);
                props.name = name;
                // rfind at position 0 is a prefix test: masks whose names start with Neck default
                // to off, and all others to on.
                props.defaultValue = name.rfind("Neck", 0) != 0;
            });
        });
    }
    // The model file path is kept in an arbitrary parameter that is never shown, with its own
    // handler.
    framework::arbitrary(topic, params::GeoManagerParameters::get().geoPath,
                         std::make_shared<components::geo::NullablePathArbitraryParamHandler>(),
                         [](framework::EcwArbitrary& path) {
                             path.setup([](framework::EcwSetupProps& props) {
                                 props.visibility = framework::EcwVisibility::INVISIBLE;
                                 notAnimatable(props);
                             });
                         });
    // Scale reads as a percent: the slider runs from 0.01 to 10000, values are valid from 1e-20
    // up, and the default is 100, so scale can never be zero.
    declareSlider(topic, {params::GeoManagerParameters::get().scale, 0.01, 10000, 1e-20, largestDouble, 100, true});
}

} // namespace solidwatch::layout
