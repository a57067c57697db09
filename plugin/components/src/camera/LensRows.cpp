// The focal-length and film-size rows of the camera topic, in millimetres: the live rows of the custom
// camera, each shown with its lens, and the greyed twins that show the lens of the host camera in use.
// Changing a live film size keeps the composition's aspect and moves the tracker along.
#include "components/camera/CameraManager.h"

#include "CameraRows.h"
#include "HostCamera.h"

#include "components/utils/CompositionTime.h"

#include "ae/aegp/Comp.h"
#include "ae/aegp/Item.h"
#include "ae/aegp/LayerObject.h"
#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"

namespace components::camera {
namespace {

namespace texts = uiStrings::UIStrings::SolidWatch::CameraManager;
using Ids = params::SolidWatchParams::CameraManager;

// The film of the camera layer in those units, in millimetres; none when the camera reports none.
std::optional<float> filmOf(const std::shared_ptr<ae::aegp::Layer>& camera, AEGP_FilmSizeUnits units)
{
    const std::optional<float> pixels = camera->toCamera().getFilmSize(units);
    // Host film sizes are pixels at 72 per inch, so 72 pixels become 25.4 mm.
    return pixels ? std::optional<float>(filmMillimetres(*pixels)) : std::nullopt;
}

} // namespace

// Each quantity gets a greyed twin and live rows. The twin is shown while a host camera is the
// source and displays its value. The live rows are shown only with the custom camera. The focal
// length has two live rows, Fixed and Zoom, and the lens mode shows one of them.
void CameraManager::focalLengthAndFilmRows(framework::EcwContainer& container,
                                           const std::shared_ptr<TrackerProvider>& provider) const
{
    const auto& focal = Ids::FocalLength::get();
    const Ids& ids = Ids::get();
    // These lambdas are copied into each UI callback, which outlives this function.
    const auto hiddenWithCustom = [this](framework::EcwSliderUIProps& ui, framework::effect::PFEffect& effect) {
        ui.hidden = useCustom(effect);
    };
    const auto hiddenUnlessCustom = [this](framework::EcwSliderUIProps& ui, framework::effect::PFEffect& effect) {
        ui.hidden = !useCustom(effect);
    };

    focalLengthSlider(container, focal.disabled, [&](framework::EcwSlider& twin) {
        twin.setup([](framework::EcwSliderSetupProps& props) { declareTwin(props, texts::focalLength); });
        twin.ui([this, hiddenWithCustom](framework::EcwSliderUIProps& ui, framework::effect::PFEffect& effect) {
            hiddenWithCustom(ui, effect);
            ui.value = sourceFocalLength(effect);
        });
    });
    focalLengthSlider(container, focal.fixed, [&](framework::EcwSlider& fixed) {
        fixed.setup([&](framework::EcwSliderSetupProps& props) {
            props.name = texts::focalLength;
            props.timeVarying = false;
            // The provider is held by shared pointer in the callback, which keeps it alive as long
            // as the row's handler.
            props.onChange = [this, provider](framework::effect::PFEffect& effect) {
                tryOnFixedFocalLengthChanged(effect, *provider);
            };
        });
        // The value before a change, for the change handler that runs before the next update.
        fixed.ui([this](framework::EcwSliderUIProps& ui, framework::effect::PFEffect& effect) {
            const double millimetres = effect.paramArray().get(Ids::FocalLength::get().fixed).toSlider()->value();
            // Stored on every UI pass so that tryOnFixedFocalLengthChanged can rescale from the
            // length shown before the edit.
            cameraManagementProperties(effect).prevFocalLength(static_cast<float>(millimetres));
            ui.hidden = !isFixed(effect);
        });
    });
    focalLengthSlider(container, focal.zoom, [this](framework::EcwSlider& zoom) {
        zoom.setup([](framework::EcwSliderSetupProps& props) { props.name = texts::focalLength; });
        zoom.ui([this](framework::EcwSliderUIProps& ui, framework::effect::PFEffect& effect) {
            ui.hidden = !isZoom(effect);
        });
    });

    // Builds one axis: its twin, then its live row. The horizontal flag picks the host value shown
    // and the partner that onFilmSizeChanged adjusts.
    const auto filmRows = [&](const params::MaybeDisabledParamID& id, std::string_view label, double defaultValue,
                              bool horizontal) {
        filmSizeSlider(container, id.disabled, [&](framework::EcwSlider& twin) {
            twin.setup([&](framework::EcwSliderSetupProps& props) {
                declareTwin(props, label);
                props.defaultValue = defaultValue;
            });
            twin.ui([this, hiddenWithCustom, horizontal](framework::EcwSliderUIProps& ui,
                                                         framework::effect::PFEffect& effect) {
                hiddenWithCustom(ui, effect);
                ui.value = horizontal ? sourceHorizontalFilmSize(effect) : sourceVerticalFilmSize(effect);
            });
        });
        filmSizeSlider(container, id.enabled, [&](framework::EcwSlider& live) {
            live.setup([&](framework::EcwSliderSetupProps& props) {
                props.name = label;
                props.defaultValue = defaultValue;
                props.onChange = [this, provider, horizontal](framework::effect::PFEffect& effect) {
                    onFilmSizeChanged(effect, *provider, horizontal);
                };
            });
            live.ui(hiddenUnlessCustom);
        });
    };
    // Horizontal first, then vertical, each with its own default.
    filmRows(ids.horizontalFilmSize, texts::horizontalFilmSize, horizontalFilmSizeDefault, true);
    filmRows(ids.verticalFilmSize, texts::verticalFilmSize, verticalFilmSizeDefault, false);
}

void CameraManager::focalLengthSlider(framework::EcwContainer& container, const params::ParamId& id,
                                      const SliderSetup& setup) const
{
    // The shared ranges and default are set first, then the row's own setup.
    framework::slider(container, id, [&](framework::EcwSlider& slider) {
        slider.setup([this](framework::EcwSliderSetupProps& props) {
            props.sliderMin = focalLengthSliderMin;
            props.sliderMax = focalLengthSliderMax;
            props.validMin = focalLengthValidMin;
            props.validMax = focalLengthValidMax;
            props.defaultValue = focalLengthDefault;
        });
        setup(slider);
    });
}

void CameraManager::filmSizeSlider(framework::EcwContainer& container, const params::ParamId& id,
                                   const SliderSetup& setup) const
{
    framework::slider(container, id, [&](framework::EcwSlider& slider) {
        // Film rows are never animated; their default comes from the row's own setup.
        slider.setup([this](framework::EcwSliderSetupProps& props) {
            props.sliderMin = filmSizeSliderMin;
            props.sliderMax = filmSizeSliderMax;
            props.timeVarying = false;
        });
        setup(slider);
    });
}

double CameraManager::sourceFocalLength(framework::effect::PFEffect& effect) const
{
    const std::shared_ptr<ae::aegp::Layer> camera = getCurrentCameraSourceLayer(effect);
    // With no source layer, that is, Custom or a Camera id naming no layer, the fallback is
    // returned.
    if (!camera) {
        return fallbackFocalLength;
    }
    // The composition width is the pixel scale the zoom is measured against. A 1920 px zoom with
    // 36 mm film on a 1920-wide composition gives 36 mm.
    const auto compWidth = static_cast<float>(effect.layer()->compositionSize().width);
    const float film =
        filmOf(camera, AEGP_FilmSizeUnits_HORIZONTAL).value_or(static_cast<float>(horizontalFilmSizeDefault));
    const std::shared_ptr<ae::aegp::Layer> layer = effect.layer();
    // The zoom is read at the composition time of the effect's current layer frame.
    const float zoom = camera->toCamera().zoom(compTimeOfFrame(layer, effect.currentLayerFrame().value));
    return static_cast<double>(zoom * film / compWidth);
}

double CameraManager::sourceHorizontalFilmSize(framework::effect::PFEffect& effect) const
{
    const std::shared_ptr<ae::aegp::Layer> camera = getCurrentCameraSourceLayer(effect);
    // With no source layer or no film reported, the default horizontal film is used.
    const std::optional<float> film = camera ? filmOf(camera, AEGP_FilmSizeUnits_HORIZONTAL) : std::nullopt;
    return film ? static_cast<double>(*film) : horizontalFilmSizeDefault;
}

double CameraManager::sourceVerticalFilmSize(framework::effect::PFEffect& effect) const
{
    const std::shared_ptr<ae::aegp::Layer> camera = getCurrentCameraSourceLayer(effect);
    // In single precision, as the horizontal film: a host camera's film is a float.
    if (const std::optional<float> film = camera ? filmOf(camera, AEGP_FilmSizeUnits_VERTICAL) : std::nullopt) {
        return static_cast<double>(*film);
    }
    // Without a host value, the height follows the composition's aspect from the default width, so
    // a 1920×1080 composition gives 0.5625 of the default horizontal film.
    const utils::Dimensions size = effect.layer()->compositionSize();
    return static_cast<double>(size.height) * horizontalFilmSizeDefault / static_cast<double>(size.width);
}

void CameraManager::onFilmSizeChanged(framework::effect::PFEffect& effect, TrackerProvider& provider,
                                      bool horizontal) const
{
    const params::ParamId& changed = (horizontal ? Ids::get().horizontalFilmSize : Ids::get().verticalFilmSize).enabled;
    const params::ParamId& partner = (horizontal ? Ids::get().verticalFilmSize : Ids::get().horizontalFilmSize).enabled;
    framework::param::ParamArray& params = effect.paramArray();
    const utils::Dimensions size = effect.layer()->compositionSize();
    const auto width = static_cast<double>(size.width);
    const auto height = static_cast<double>(size.height);
    // The partner follows to keep the composition's aspect. A 36 mm horizontal on 1920×1080 makes
    // the vertical 20.25 mm, and a 20.25 mm vertical makes the horizontal 36 mm.
    const double value = params.get(changed).toSlider()->value();
    // Beyond the valid range too: the host takes what it is given.
    params.get(partner).toSlider()->setValue(horizontal ? value * height / width : value * width / height);
    // The tracker then follows the new film, if the lens is Fixed.
    tryOnFixedFocalLengthChanged(effect, provider);
}

} // namespace components::camera
