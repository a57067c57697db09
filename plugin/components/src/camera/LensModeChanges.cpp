// The custom camera's lens changes: a switch between the Fixed and the Zoom lens, a new fixed focal
// length or film size, and focal-length estimation while tracking. The rows and the stored tracker
// stay consistent: only an accepted switch is committed, and the tracker follows a new fixed focal
// length.
#include "components/camera/CameraManager.h"

#include "components/exports/Exports.h"

#include "ae/aegp/ParamStream.h"
#include "framework/utils/ScriptDialogs.h"
#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"
#include "utils/Exceptions.h"

namespace components::camera {
namespace {

namespace warnings = uiStrings::UIStrings::SolidWatch::CameraManager::Warnings;
using Ids = params::SolidWatchParams::CameraManager;

// The question put before Fixed erases the zoom keys, built once from the warning texts.
const utils::AskWindow eraseZoomQuestion{
    std::string(warnings::title),         std::string(warnings::fixedLensErasesZoom),
    std::string(warnings::dontShowAgain), std::string(warnings::switchAndErase),
    std::string(warnings::cancel),
};

} // namespace

// Acts only with the custom camera. The shown popup carries the request, and the committed popup
// records only what was accepted.
void CameraManager::onEstimationModeChanged(framework::effect::PFEffect& effect, TrackerProvider& provider) const
{
    if (!useCustom(effect)) {
        return;
    }
    framework::param::ParamArray& params = effect.paramArray();
    const auto& focal = Ids::FocalLength::get();
    const auto lens = params.get(Ids::get().estimateCamera).toPopup(estimationModeLayout);
    const auto committed = params.get(Ids::get().committedEstimationMode).toPopup(estimationModeLayout);
    const framework::PopupOption picked = lens->getValue();
    const EstimationMode* mode = picked.obj.tryAs<EstimationMode>();
    // Zoom starts flat: the fixed focal length is keyed at every tracker keyframe, so the zoom row
    // begins at the old value. With no keyframes, no keys are written.
    if (mode && *mode == EstimationMode::ZOOM) {
        const auto fixed = static_cast<float>(params.get(focal.fixed).toSlider()->value());
        const std::vector<utils::Frame> keyframes =
            provider.useTracker(effect, [](corvane::wn::Tracker& tracker) { return tracker.keyframes(); });
        if (!keyframes.empty()) {
            const std::shared_ptr<ae::aegp::Layer> layer = effect.layer();
            params.get(focal.zoom).toStream()->withKeyframer([&](ae::aegp::ParamStream::KeyframerContext& keys) {
                for (const utils::Frame frame : keyframes) {
                    // Each tracker frame is a layer frame, converted to layer time for its key.
                    keys.setFloat(ae::LayerTime::fromFrame(layer, ae::LayerFrame{frame}), fixed);
                }
            });
        }
        committed->setValue(zoomOptionID);
    } else if (mode && *mode == EstimationMode::FIXED) {
        // Asked every time: a stored "don't show" has no answer to apply, and erasing unasked loses work.
        const utils::AskResult answer = utils::ask(eraseZoomQuestion);
        // The don't-show choice is recorded whatever the answer.
        exportWarnings(effect).dontShowFlModeChange(answer.dontShow);
        if (answer.kind == utils::AskResult::Kind::Ok) {
            // Accepted: the fixed row takes the zoom row's current value before the zoom is reset,
            // so the lens keeps its present length.
            const double zoomNow = params.get(focal.zoom).toSlider()->value();
            params.get(focal.fixed).toSlider()->setValue(zoomNow);
            resetZoomFl(effect);
            committed->setValue(fixedOptionID);
        } else {
            // Cancelled: the popup goes back to Zoom and the committed mode stays Zoom.
            lens->setValue(zoomOptionID);
            committed->setValue(zoomOptionID);
        }
    } else {
        // Reached when the popup holds no estimation mode or a mode other than these two.
        throw utils::IllegalStateException("Impossible estimation mode.");
    }
}

// Runs only with the Fixed lens; it is also called after a film-size change.
void CameraManager::tryOnFixedFocalLengthChanged(framework::effect::PFEffect& effect, TrackerProvider& provider) const
{
    if (!isFixed(effect)) {
        return;
    }
    provider.mutateTracker(effect, [&](corvane::wn::MutableTracker& tracker) {
        // The value the fixed row's UI pass stored before this change, or the fallback when none
        // was stored.
        const float previous =
            cameraManagementProperties(effect).prevFocalLength().value_or(static_cast<float>(fallbackFocalLength));
        const auto current =
            static_cast<float>(effect.paramArray().get(Ids::FocalLength::get().fixed).toSlider()->value());
        const corvane::wn::PixelFocalLength previousPixels{millimetresToPixels(effect, previous)};
        const corvane::wn::PixelFocalLength currentPixels{millimetresToPixels(effect, current)};
        // The model is rescaled from the old to the new pixel focal length at the current frame
        // before the new static length is set.
        tracker.recalculateModelForNewFocalLength(previousPixels, currentPixels, true,
                                                  effect.currentLayerFrame().value);
        tracker.setStaticFocalLength(currentPixels);
        // Pins are sprung back at every keyframe, and the exports then follow the changed tracker.
        for (const utils::Frame keyframe : tracker.keyframes()) {
            tracker.springPinsBack(keyframe);
        }
        exports::ExportResults::synchronizeExports(::utils::attention, effect, tracker);
    });
}

// Acts only with the Zoom lens, copying the checkbox into the tracker.
void CameraManager::onTrackWithFocalLengthChanged(framework::effect::PFEffect& effect, TrackerProvider& provider) const
{
    if (!isZoom(effect)) {
        return;
    }
    const bool track = effect.paramArray().get(Ids::get().trackFocalLength).toCheckbox()->value();
    provider.mutateTracker(effect,
                           [track](corvane::wn::MutableTracker& tracker) { tracker.setTrackWithFocalLength(track); });
}

} // namespace components::camera
