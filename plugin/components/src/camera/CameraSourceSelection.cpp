// The camera source as the user picks it and as the tracker gets it: the Source popup's choices and
// selection, the switch to another source, and the camera input and layer of the source in force.
#include "components/camera/CameraManager.h"

#include "HostCamera.h"
#include "components/camera/TrackerCameraInputs.h"

#include "ae/aegp/Comp.h"
#include "ae/aegp/Item.h"
#include "corvane/wn/PoseMath.h"
#include "framework/AegpGlobals.h"
#include "framework/effect/AEGPEffect.h"
#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"
#include "utils/Exceptions.h"

namespace components::camera {
namespace {

namespace texts = uiStrings::UIStrings::SolidWatch::CameraManager;
using Ids = params::SolidWatchParams::CameraManager;

using StoredSource = std::shared_ptr<CameraSource>;

// A fresh typed view of the source backend parameter on each call; every read and write of the
// stored source goes through it.
std::unique_ptr<framework::param::Arbitrary<StoredSource>> backend(framework::effect::Effect& effect)
{
    return effect.paramArray().get(Ids::get().sourceBackend).toArbitrary<StoredSource>();
}

StoredSource requireSource(StoredSource source)
{
    // Every reader here expects a value, so an empty backend is a NullReferenceException.
    if (!source) {
        throw utils::NullReferenceException("The effect holds no camera source.");
    }
    return source;
}

// The stored value as it is, without the fallback of getCameraSource.
StoredSource storedSource(framework::effect::Effect& effect)
{
    return requireSource(backend(effect)->getPrimitiveDisposableValue());
}

// Writes only the backend; callers reset the rows that depend on the source themselves.
void storeSource(framework::effect::Effect& effect, StoredSource source)
{
    backend(effect)->setPrimitiveDisposableValue(std::move(source));
}

// The source rides in the option's object, which onCameraSourceChanged reads back with tryAs.
framework::PopupOption optionOf(StoredSource source, std::string text)
{
    return framework::PopupOption::fromObject(CameraSourceOption{std::move(source)}, std::move(text));
}

// "Custom", then "Active Camera", each a group of its own: the choices every effect has.
framework::PopupLayout fixedChoices()
{
    return framework::PopupLayout{{
        framework::PopupGroup{{optionOf(CameraSource::custom(), std::string(texts::Source::custom))}},
        framework::PopupGroup{{optionOf(CameraSource::active(), std::string(texts::Source::activeCamera))}},
    }};
}

// The input of a source as it is stored, without the fallback for a layer missing from the effect's
// composition: a camera layer is looked up through its own composition item. A stored id that names a
// layer of another kind (the effect was moved into another composition) gives the active camera, as the
// popup shows it.
std::shared_ptr<corvane::wn::TrackerCameraInput> inputOf(const StoredSource& source,
                                                         const framework::effect::AEGPEffectConstructorArgs& effect)
{
    // Every input is built for the effect's own layer; the source decides only which kind.
    const ae::aegp::Layer::ID& layerID = effect.id.layerID;
    // Compared by pointer, which works because decoding yields the shared Custom instance.
    if (source == CameraSource::custom()) {
        return std::make_shared<CustomCameraInput>(effect, layerID);
    }
    const CameraSource::Camera* camera = source->asCamera();
    // A source that is neither Custom nor a Camera means the active camera.
    if (!camera) {
        return std::make_shared<ActiveCameraInput>(layerID);
    }
    // The suites and the layer live only inside this temporary lifetime; just the verdict leaves
    // it.
    const bool foundCamera = utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        const ae::SuitesProvider suites(framework::aegpPicaBasicP(), lifetime);
        const auto layer =
            ae::aegp::Layer::getByID(camera->layerID, framework::aegpPluginIdAtomic.load(), suites, lifetime);
        return layer != nullptr && layer->isCamera();
    });
    if (foundCamera) {
        // The input gets both the effect's layer and the chosen camera layer.
        return std::make_shared<LayerCameraInput>(layerID, camera->layerID);
    }
    return std::make_shared<ActiveCameraInput>(layerID);
}

// The composition's active camera at the command's frame, or null.
std::shared_ptr<ae::aegp::Layer> activeCameraNow(framework::effect::PFEffect& effect)
{
    const std::shared_ptr<ae::aegp::Layer> layer = effect.layer();
    // The layer frame goes through layer time to composition time, so the lookup uses the
    // composition's clock.
    const ae::CompTime now = ae::LayerTime::fromFrame(layer, effect.currentLayerFrame()).toCompTime();
    return getActiveCameraLayer(*layer->comp(), now);
}

} // namespace

// Reduces the effect to its constructor arguments and delegates.
std::shared_ptr<corvane::wn::TrackerCameraInput> CameraManager::getCameraInput(framework::effect::Effect& effect) const
{
    return getCameraInput(effect, framework::effect::sublimate(effect));
}

std::shared_ptr<corvane::wn::TrackerCameraInput>
CameraManager::getCameraInput(framework::effect::Effect& effect,
                              const framework::effect::AEGPEffectConstructorArgs& kept) const
{
    return inputOf(requireSource(getCameraSource(effect)), kept);
}

// Traced cases: Custom gives null. A Camera whose id names a camera layer gives that layer, and
// one whose id names no layer gives null. One naming a layer of another kind falls to the active
// camera, as Active does.
std::shared_ptr<ae::aegp::Layer> CameraManager::getCurrentCameraSourceLayer(framework::effect::PFEffect& effect) const
{
    const StoredSource source = requireSource(getCameraSource(effect));
    if (source == CameraSource::custom()) {
        return nullptr;
    }
    if (const CameraSource::Camera* camera = source->asCamera()) {
        std::shared_ptr<ae::aegp::Layer> layer = effect.layer()->comp()->getLayerById(camera->layerID);
        if (!layer || layer->isCamera()) {
            return layer;
        }
    }
    return activeCameraNow(effect);
}

// Rebuilt on each call from the composition's layers in index order, so added or removed cameras
// show at once. The camera group is appended even when empty, and each option carries a new Camera
// source labelled with the first of the layer's names.
framework::PopupLayout CameraManager::getCameraSourceLayout(framework::effect::Effect& effect) const
{
    framework::PopupGroup cameras;
    const std::shared_ptr<ae::aegp::Comp> comp = effect.layer()->comp();
    const std::int32_t count = comp->numLayers();
    for (std::int32_t index = 0; index < count; ++index) {
        const std::shared_ptr<ae::aegp::Layer> layer = comp->getLayerByIndex(index);
        if (layer->isCamera()) {
            cameras.options.push_back(
                optionOf(std::make_shared<CameraSource::Camera>(layer->id()), layer->layerNames().first));
        }
    }
    framework::PopupLayout layout = fixedChoices();
    layout.groups.push_back(std::move(cameras));
    return layout;
}

framework::PopupOptionID CameraManager::getCurrentCameraSourcePopupOptionID(framework::effect::PFEffect& effect) const
{
    // Reads the stored source without the fallback. Unlike getCurrentCameraSourceLayer, a Camera
    // whose layer is missing or no longer a camera selects the Active option here.
    const StoredSource source = storedSource(effect);
    if (source == CameraSource::custom()) {
        return customOptionID;
    }
    if (const CameraSource::Camera* camera = source->asCamera()) {
        const std::shared_ptr<ae::aegp::Layer> layer = effect.layer()->comp()->getLayerById(camera->layerID);
        if (layer && layer->isCamera()) {
            // A live camera layer is selected by the hash of its id.
            return framework::PopupOptionID{layer->id().hashCode()};
        }
    }
    return activeOptionID;
}

void CameraManager::sourcePopup(framework::EcwContainer& container) const
{
    // Setup only declares the fixed choices and the Active default. Each UI pass then replaces the
    // layout with the current cameras and sets the selection, which valueUpdatable permits.
    framework::popup(container, Ids::get().source, [this](framework::EcwPopup& popup) {
        popup.setup([this](framework::EcwPopupSetupProps& props) {
            props.name = texts::Source::name;
            props.timeVarying = false;
            props.valueUpdatable = true;
            props.layout = fixedChoices();
            props.defaultOption = activeOptionID;
            props.onChange = [this](framework::effect::PFEffect& effect) { onCameraSourceChanged(effect); };
        });
        popup.ui([this](framework::EcwPopupUIProps& ui, framework::effect::PFEffect& effect) {
            ui.layout = getCameraSourceLayout(effect);
            // The value is given together with the layout it belongs to, so the id resolves
            // against the same options.
            ui.value = framework::EcwPopupUIProps::ValueUpdate{*ui.layout, getCurrentCameraSourcePopupOptionID(effect)};
        });
    });
}

void CameraManager::onCameraSourceChanged(framework::effect::PFEffect& effect) const
{
    // Read before anything is stored, since the Custom branch needs the old source to copy its
    // pose.
    const StoredSource previous = storedSource(effect);
    const framework::PopupOption picked =
        effect.paramArray().get(Ids::get().source).toPopup(getCameraSourceLayout(effect))->getValue();
    const auto* option = picked.obj.tryAs<CameraSourceOption>();
    if (!option) {
        throw utils::IllegalStateException("The source popup holds no camera source: " + picked.toString());
    }
    const StoredSource& source = option->source;
    // Custom copies the previous camera. Active or a Camera is stored and the zoom focal length
    // reset. Any other source changes nothing.
    if (source == CameraSource::custom()) {
        useCustomFromPreviousCamera(effect, previous);
    } else if (source == CameraSource::active() || source->asCamera()) {
        storeSource(effect, source);
        resetZoomFl(effect);
    }
}

void CameraManager::useCustomFromPreviousCamera(framework::effect::PFEffect& effect, const StoredSource& previous) const
{
    // Stored before the pose is read; the input below is still built from the previous source.
    storeSource(effect, CameraSource::custom());
    const std::shared_ptr<corvane::wn::TrackerCameraInput> camera =
        inputOf(previous, framework::effect::sublimate(effect));

    const auto& pose = Ids::PositionGroup::get();
    framework::param::ParamArray& params = effect.paramArray();
    const params::ParamId* poseRows[] = {&pose.rotationX.enabled, &pose.rotationY.enabled, &pose.rotationZ.enabled,
                                         &pose.positionX.enabled, &pose.positionY.enabled, &pose.positionZ.enabled};
    // The six pose rows are cleared before each gets a single static value.
    for (const params::ParamId* row : poseRows) {
        params.get(*row).toStream()->clear();
    }
    // The pose of the previous camera now; with the custom camera itself, the one its rows hold
    // without their keys.
    const utils::Frame frame = effect.currentLayerFrame().value;
    const math::RotationAndTranslation hostPose = hostPoseAt(*camera, frame);
    const float values[] = {hostPose.rot.x(), hostPose.rot.y(), hostPose.rot.z(),
                            hostPose.tr.x(),  hostPose.tr.y(),  hostPose.tr.z()};
    // Values and rows pair by position: rotation X, Y, Z, then position X, Y, Z, in host terms.
    for (std::size_t i = 0; i < std::size(poseRows); ++i) {
        params.get(*poseRows[i]).toStream()->nonTimeVariableView().setFloat(values[i]);
    }

    const utils::Dimensions size = effect.layer()->compositionSize();
    const auto width = static_cast<float>(size.width);
    const auto height = static_cast<float>(size.height);
    // The previous camera's horizontal focal length in pixels, taken at the same frame as the
    // pose.
    const float horizontalPixels = camera->projection(frame).a[0];
    // The shown and the committed estimation modes both become Fixed, keeping them in agreement.
    params.get(Ids::get().estimateCamera).toPopup(estimationModeLayout)->setValue(fixedOptionID);
    params.get(Ids::get().committedEstimationMode).toPopup(estimationModeLayout)->setValue(fixedOptionID);
    // A 36 mm film keeps the previous camera's field of view.
    constexpr float film = 36.0f;
    // Focal length in millimetres is pixels over composition width times the film, so 960 px on a
    // 1920-wide composition gives 18 mm.
    params.get(Ids::FocalLength::get().fixed)
        .toSlider()
        ->setValue(static_cast<double>((horizontalPixels / width) * film));
    params.get(Ids::get().horizontalFilmSize.enabled).toSlider()->setValue(static_cast<double>(film));
    // The vertical film keeps the composition's aspect: 1080 × 36 / 1920 = 20.25 mm.
    params.get(Ids::get().verticalFilmSize.enabled).toSlider()->setValue(static_cast<double>((height * film) / width));
    resetEstimateFocalLengthCheckbox(effect);
}

} // namespace components::camera
