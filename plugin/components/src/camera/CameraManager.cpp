// The camera manager's fields and its answers about an effect's camera source and lens.
#include "components/camera/CameraManager.h"

#include "CameraRows.h"

#include "ae/aegp/Comp.h"
#include "ae/aegp/HostCall.h"
#include "ae/aegp/ParamStream.h"
#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"
#include "utils/Exceptions.h"

namespace components::camera {
namespace {

namespace texts = uiStrings::UIStrings::SolidWatch::CameraManager;

const params::SolidWatchParams::CameraManager& ids()
{
    return params::SolidWatchParams::CameraManager::get();
}

const params::ParamId& zoomId()
{
    return params::SolidWatchParams::CameraManager::FocalLength::get().zoom;
}

} // namespace

// Looks up the host's index for the declared row, then returns the matching record from the
// effect's parameters.
PF_ParamDef& commandRecordOf(framework::effect::PFEffect& effect, const params::ParamId& id)
{
    return effect.params().get(framework::ecw::hostIndexOf(*effect.ecwParamInfoStorage(), id));
}

const CameraManager& CameraManager::get()
{
    // Allocated once and never deleted, so the reference stays valid during static destruction.
    static const CameraManager* const manager = new CameraManager();
    return *manager;
}

// The two option IDs are the hash codes of the custom and active sources. The lens popup offers
// only Fixed and Zoom; Camera is never a choice.
CameraManager::CameraManager()
    : customOptionID{CameraSource::custom()->hashCode()}, activeOptionID{CameraSource::active()->hashCode()},
      estimationModeLayout{{framework::PopupGroup{{
          framework::PopupOption::fromObject(EstimationMode::FIXED, std::string(texts::EstimationMode::fixed)),
          framework::PopupOption::fromObject(EstimationMode::ZOOM, std::string(texts::EstimationMode::zoom)),
      }}}}
{}

// Returns the stored source, unchanged when it is null or not a camera. A camera source whose
// layer is no longer in the composition reads as the active camera.
std::shared_ptr<CameraSource> CameraManager::getCameraSource(framework::effect::Effect& effect) const
{
    std::shared_ptr<CameraSource> stored = effect.paramArray()
                                               .get(ids().sourceBackend)
                                               .toArbitrary<std::shared_ptr<CameraSource>>()
                                               ->getPrimitiveDisposableValue();
    if (const CameraSource::Camera* camera = stored ? stored->asCamera() : nullptr) {
        if (!effect.layer()->comp()->getLayerById(camera->layerID)) {
            return CameraSource::active();
        }
    }
    return stored;
}

bool CameraManager::useCustom(framework::effect::Effect& effect) const
{
    // shared_ptr equality compares pointers, so this holds only if CameraSource::custom() hands
    // out the same instance every time.
    return getCameraSource(effect) == CameraSource::custom();
}

// Returns CAMERA whenever the custom camera is not in use, whatever the popup holds. Otherwise it
// reads the committed popup, not the user's pick, and throws if the selected option holds no mode.
CameraManager::EstimationMode CameraManager::focalLengthEstimationMode(framework::effect::Effect& effect) const
{
    if (!useCustom(effect)) {
        return EstimationMode::CAMERA;
    }
    const framework::PopupOption option =
        effect.paramArray().get(ids().committedEstimationMode).toPopup(estimationModeLayout)->getValue();
    const auto* mode = option.obj.tryAs<EstimationMode>();
    if (!mode) {
        throw utils::IllegalStateException("The estimation mode popup holds no mode: " + option.toString());
    }
    return *mode;
}

bool CameraManager::isZoom(framework::effect::Effect& effect) const
{
    return focalLengthEstimationMode(effect) == EstimationMode::ZOOM;
}

bool CameraManager::isFixed(framework::effect::Effect& effect) const
{
    return focalLengthEstimationMode(effect) == EstimationMode::FIXED;
}

bool CameraManager::estimateFocalLength(framework::effect::Effect& effect) const
{
    return useCustom(effect) && effect.paramArray().get(ids().estimateFocalLength).toCheckbox()->value();
}

float CameraManager::horizontalFilmSize(framework::effect::Effect& effect) const
{
    return static_cast<float>(effect.paramArray().get(ids().horizontalFilmSize.enabled).toSlider()->value());
}

// Pixels are millimetres × effect width ÷ film size. With a width of 1920 and a 36 mm film, 50 mm
// gives about 2666.67 pixels; pixelsToMillimetres turns that back into 50.
float CameraManager::millimetresToPixels(framework::effect::Effect& effect, float millimetres) const
{
    const auto width = static_cast<float>(effect.width());
    return (millimetres * width) / horizontalFilmSize(effect);
}

float CameraManager::pixelsToMillimetres(framework::effect::Effect& effect, float pixels) const
{
    const auto width = static_cast<float>(effect.width());
    return (pixels / width) * horizontalFilmSize(effect);
}

// Keys the zoom row at each frame, in ascending frame order as the map holds them. An empty map
// returns before a keyframer is opened.
void CameraManager::setZoomFocalLengths(framework::effect::Effect& effect,
                                        const std::map<utils::Frame, float>& focalLengths) const
{
    if (focalLengths.empty()) {
        return;
    }
    const std::shared_ptr<ae::aegp::ParamStream> stream = effect.paramArray().get(zoomId()).toStream();
    const std::shared_ptr<ae::aegp::Layer> layer = effect.layer();
    stream->withKeyframer([&](ae::aegp::ParamStream::KeyframerContext& keys) {
        for (const auto& [frame, millimetres] : focalLengths) {
            keys.setFloat(ae::LayerTime::fromFrame(layer, ae::LayerFrame{frame}), millimetres);
        }
    });
}

void CameraManager::resetZoomFl(framework::effect::PFEffect& effect) const
{
    effect.paramArray().get(zoomId()).toStream()->clear();
}

void CameraManager::resetEstimateFocalLengthCheckbox(framework::effect::PFEffect& effect) const
{
    const std::int32_t index = framework::ecw::hostIndexOf(*effect.ecwParamInfoStorage(), ids().estimateFocalLength);
    PF_ParamDef unticked = effect.params().get(index);
    // Only a copy of the record is unticked. The copy is handed to PF_UpdateParamUI, and the
    // call's result is discarded.
    unticked.u.bd.value = 0;
    // A host that refuses the update leaves the box as it is; nothing else depends on it.
    static_cast<void>(AE_SUITE_CALL(effect.suites().pfParamUtilsSuite3(), PF_UpdateParamUI)(effect.inData().effectRef(),
                                                                                            index, &unticked));
}

// These properties live in the resettable extra data, while the export warnings below live in the
// plain extra data.
CameraManager::Properties CameraManager::cameraManagementProperties(framework::effect::PFEffect& effect) const
{
    return Properties(effect.resetableExtra());
}

CameraManager::ExportWarnings CameraManager::exportWarnings(framework::effect::PFEffect& effect) const
{
    return ExportWarnings(effect.extra());
}

// Gives the enumerator's name. A value outside the three named modes prints as its number; for
// example, 7 gives "EstimationMode(7)".
std::string toString(CameraManager::EstimationMode mode)
{
    switch (mode) {
    case CameraManager::EstimationMode::CAMERA:
        return "CAMERA";
    case CameraManager::EstimationMode::FIXED:
        return "FIXED";
    case CameraManager::EstimationMode::ZOOM:
        return "ZOOM";
    }
    return "EstimationMode(" + std::to_string(static_cast<int>(mode)) + ")";
}

} // namespace components::camera
