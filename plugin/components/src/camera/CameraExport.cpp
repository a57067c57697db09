// The custom camera turned into a host camera layer, and the warning before an export when the custom
// camera disagrees with the composition's active camera.
#include "components/camera/CameraManager.h"

#include "CameraRows.h"
#include "HostCamera.h"
#include "components/camera/TrackerCameraInputs.h"
#include "components/utils/ExportLayerNaming.h"

#include "ae/HostErrors.h"
#include "ae/aegp/Comp.h"
#include "ae/aegp/HostCall.h"
#include "ae/aegp/LayerObject.h"
#include "ae/aegp/ParamStream.h"
#include "framework/ecw/UpdateUI.h"
#include "framework/effect/AEGPEffect.h"
#include "framework/utils/ScriptDialogs.h"
#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"

#include <cmath>
#include <set>
#include <vector>

namespace components::camera {
namespace {

namespace texts = uiStrings::UIStrings::SolidWatch::CameraManager;
using Ids = params::SolidWatchParams::CameraManager;

const ::utils::AskWindow inconsistencyWarning{
    std::string(texts::Warnings::title),         std::string(texts::Warnings::internalDoesntMatchActive),
    std::string(texts::Warnings::dontShowAgain), std::string(texts::Warnings::exportCamera),
    std::string(texts::Warnings::cancel),
};

// Below this in every element of both matrices the two cameras count as the same.
constexpr float sameCameraTolerance = 0.001f;

// Each effect layer frame once, at the first of its keyframe times in the order of the streams. The rows'
// keys are times of the effect's layer; the camera, a layer of its own, is keyed where the composition
// shows them.
std::vector<ae::LayerTime> keyframeTimesOnce(const std::vector<std::shared_ptr<ae::aegp::ParamStream>>& streams)
{
    // Keeps the order in which times are first met, stream by stream. Later duplicates are dropped
    // rather than merged.
    std::vector<ae::LayerTime> times;
    std::set<::utils::Frame> frames;
    for (const auto& stream : streams) {
        for (ae::LayerTime& time : stream->keyframeTimepoints()) {
            // The set's insert reports whether the frame was new. If X and Z both have a key at
            // frame 12, only one time is kept, and it is the one from the earlier stream.
            if (frames.insert(time.toLayerFrame().value).second) {
                times.push_back(std::move(time));
            }
        }
    }
    return times;
}

} // namespace

// Returns the largest absolute difference between matching elements, or the first NaN difference
// found. For differences of 0.0002 and 0.0005 it returns 0.0005.
float matrixDiff(const math::Mat4F& a, const math::Mat4F& b)
{
    float largest = 0.0f;
    for (std::size_t i = 0; i < a.a.size(); ++i) {
        const float difference = std::abs(a.a[i] - b.a[i]);
        // A NaN must be returned at once. std::max(largest, NaN) compares false and would keep
        // largest, so a broken matrix would otherwise pass as equal.
        if (std::isnan(difference)) {
            return difference;
        }
        largest = std::max(largest, difference);
    }
    return largest;
}

// Does nothing unless the custom camera is in use. At the effect's current frame it compares the
// custom camera's projection and view with those of the active camera. If either differs by the
// tolerance or more, it asks the user, unless a saved answer says not to ask. It exports only if
// the answer is Ok.
void CameraManager::exportIfInconsistent(framework::effect::PFEffect& effect) const
{
    if (!useCustom(effect)) {
        return;
    }
    const ::utils::Frame frame = effect.currentLayerFrame().value;
    const framework::effect::AEGPEffectConstructorArgs kept = framework::effect::sublimate(effect);
    ActiveCameraInput active(kept.id.layerID);
    // Both inputs read the same layer, built from the arguments taken from the effect, so they
    // describe one frame of one layer.
    CustomCameraInput custom(kept, kept.id.layerID);
    const float projections = matrixDiff(active.projection(frame), custom.projection(frame));
    const float views = matrixDiff(active.view(frame), custom.view(frame));
    // A NaN difference compares false: it warns.
    if (projections < sameCameraTolerance && views < sameCameraTolerance) {
        return;
    }
    const ExportWarnings warnings = exportWarnings(effect);
    // An unset answer counts as false, so a project that has never saved one still gets the
    // warning.
    if (warnings.dontShowInternalDoesntMatchActive().value_or(false)) {
        return;
    }
    const ::utils::AskResult answer = ::utils::ask(inconsistencyWarning);
    // The tick is saved even on Cancel, so a later call with the box ticked returns above without
    // asking.
    warnings.dontShowInternalDoesntMatchActive(answer.dontShow);
    if (answer.kind == ::utils::AskResult::Kind::Ok) {
        exportCamera(effect);
    }
}

void CameraManager::exportButton(framework::EcwContainer& container) const
{
    framework::button(container, Ids::get().exportCustomCamera, [this](framework::EcwButton& button) {
        button.setup([this](framework::EcwButtonSetupProps& props) {
            props.label = texts::exportCamera;
            props.onChange = [this](framework::effect::PFEffect& effect) { exportCamera(effect); };
        });
        button.ui([this](framework::EcwButtonUIProps& ui, framework::effect::PFEffect& effect) {
            ui.disabled = !useCustom(effect);
        });
    });
}

// Adds a new camera layer, named with the next free number for the export prefix. It writes the
// zoom, then position, then the three rotations from the custom camera's rows, and finally makes
// the new camera the stored source. Host errors thrown by checkAErr leave the layer in place.
void CameraManager::exportCamera(framework::effect::PFEffect& effect) const
{
    const std::shared_ptr<ae::aegp::Comp> comp = effect.layer()->comp();
    const std::int32_t number = components::utils::getNextExportLayerIndexForPrefix(texts::exportedCamera, *comp);
    const std::shared_ptr<ae::aegp::Layer> camera = comp->createCamera(texts::exportedCameraLayerName(number));
    // The camera view of the new layer supplies the zoom stream. Position and rotations are
    // reached later through a separate layer object.
    ae::aegp::Camera view = camera->toCamera();
    // A one-node camera: its rotations alone turn it, as the custom camera's do.
    ae::checkAErr(
        AE_SUITE_CALL(camera->layerSuite(), AEGP_SetLayerFlag)(camera->toHandle(), AEGP_LayerFlag_LOOK_AT_POI, 0));

    // The streams are released on every way out; what was written before a failure stays.
    ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& streams) {
        const std::shared_ptr<ae::aegp::ParamStream> zoom = view.getStream(AEGP_LayerStream_ZOOM, streams);
        framework::param::ParamArray& params = effect.paramArray();
        const auto width = static_cast<float>(comp->item()->dimensions().width);
        const auto film = static_cast<float>(params.get(Ids::get().horizontalFilmSize.enabled).toSlider()->value());
        if (isFixed(effect)) {
            const auto focalLength = static_cast<float>(params.get(Ids::FocalLength::get().fixed).toSlider()->value());
            // Zoom in pixels is composition width × focal length ÷ film size. For example, 1920 ×
            // 50 mm ÷ 36 mm gives about 2666.67.
            zoom->nonTimeVariableView().setFloat(width * focalLength / film);
            // The host's film size is set only in fixed mode. In zoom mode the keys use the same
            // conversion, but the new layer keeps the film size the host gave it.
            double filmSize = hostFilmPixels(film);
            ae::checkAErr(AE_SUITE_CALL(camera->suites().aegpCameraSuite2(), AEGP_SetCameraFilmSize)(
                camera->toHandle(), AEGP_FilmSizeUnits_HORIZONTAL, &filmSize));
        } else {
            const std::shared_ptr<ae::aegp::ParamStream> zoomRow = params.get(Ids::FocalLength::get().zoom).toStream();
            const std::vector<ae::LayerTime> times = zoomRow->keyframeTimepoints();
            // With no zoom key, the zoom stream keeps the value the host gave the new camera; no
            // keyframer is opened.
            if (!times.empty()) {
                zoom->withKeyframer([&](ae::aegp::ParamStream::KeyframerContext& keys) {
                    for (const ae::LayerTime& time : times) {
                        // The row is read at each of its own key times. Each key is converted to
                        // composition time before it is set on the camera.
                        const double millimetres = zoomRow->getRawValue(time, streams).resource().val.one_d;
                        keys.setFloat(time.toCompTime(), static_cast<float>(millimetres) * width / film);
                    }
                });
            }
        }
        const auto& pose = Ids::PositionGroup::get();
        exportPosition(effect, streams, camera);
        exportRotation(effect, streams, pose.rotationX.enabled, camera, AEGP_LayerStream_ROTATE_X);
        exportRotation(effect, streams, pose.rotationY.enabled, camera, AEGP_LayerStream_ROTATE_Y);
        exportRotation(effect, streams, pose.rotationZ.enabled, camera, AEGP_LayerStream_ROTATION);
    });

    // The new camera is a source at once.
    framework::ecw::setLayout(commandRecordOf(effect, Ids::get().source), getCameraSourceLayout(effect));
}

// Combines the three position rows into one three-dimensional stream on the camera. Keys go at the
// union of the rows' key frames, and the host supplies each row's value between its own keys. If
// no row has a key, one static value read at layer frame 0 is written instead.
void CameraManager::exportPosition(framework::effect::PFEffect& effect, const ::utils::Lifetime& lifetime,
                                   const std::shared_ptr<ae::aegp::Layer>& camera) const
{
    const std::shared_ptr<ae::aegp::ParamStream> position =
        ae::aegp::LayerObject(camera->pluginId(), camera->suites(), camera)
            .getStream(AEGP_LayerStream_POSITION, lifetime);
    const auto& pose = Ids::PositionGroup::get();
    framework::param::ParamArray& params = effect.paramArray();
    const std::vector<std::shared_ptr<ae::aegp::ParamStream>> rows = {params.get(pose.positionX.enabled).toStream(),
                                                                      params.get(pose.positionY.enabled).toStream(),
                                                                      params.get(pose.positionZ.enabled).toStream()};
    // The three rows at a time, each interpolated by the host where it has no key of its own.
    const auto valueAt = [&](const ae::Time& time) {
        // An empty value of the position stream supplies the structure whose three-dimensional
        // field is filled below.
        AEGP_StreamValue2 value = position->emptyValue();
        value.val.three_d = {rows[0]->getRawValue(time, lifetime).resource().val.one_d,
                             rows[1]->getRawValue(time, lifetime).resource().val.one_d,
                             rows[2]->getRawValue(time, lifetime).resource().val.one_d};
        return value;
    };
    // A frame keyed in more than one row gives a single camera key.
    const std::vector<ae::LayerTime> times = keyframeTimesOnce(rows);
    if (times.empty()) {
        position->nonTimeVariableView().setRawValue(
            valueAt(ae::LayerTime::fromFrame(effect.layer(), ae::LayerFrame{0})));
        return;
    }
    position->withKeyframer([&](ae::aegp::ParamStream::KeyframerContext& keys) {
        for (const ae::LayerTime& time : times) {
            keys.setValue(time.toCompTime(), valueAt(time));
        }
    });
}

// Copies one rotation row to one camera stream. The Z row goes to the layer's plain rotation
// stream. With keys, each key is copied at its own time. Without keys, one constant is read at
// layer frame 0.
void CameraManager::exportRotation(framework::effect::PFEffect& effect, const ::utils::Lifetime& lifetime,
                                   const params::ParamId& id, const std::shared_ptr<ae::aegp::Layer>& camera,
                                   AEGP_LayerStream stream) const
{
    const std::shared_ptr<ae::aegp::ParamStream> row = effect.paramArray().get(id).toStream();
    const std::shared_ptr<ae::aegp::ParamStream> rotation =
        ae::aegp::LayerObject(camera->pluginId(), camera->suites(), camera).getStream(stream, lifetime);
    const std::vector<ae::LayerTime> times = row->keyframeTimepoints();
    if (times.empty()) {
        rotation->nonTimeVariableView().setFloat(
            row->getFloat(ae::LayerTime::fromFrame(effect.layer(), ae::LayerFrame{0})));
        return;
    }
    rotation->withKeyframer([&](ae::aegp::ParamStream::KeyframerContext& keys) {
        for (const ae::LayerTime& time : times) {
            keys.setFloat(time.toCompTime(), row->getFloat(time));
        }
    });
}

} // namespace components::camera
