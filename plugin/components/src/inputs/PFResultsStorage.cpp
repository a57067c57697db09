/*
 * Stores tracking results for the core in an effect's parameters: six pose streams, each with a
 * default twin, plus the zoom and fixed focal-length parameters. Model matrices are split by
 * ResultsManager::toHostValues into six values in rotation-then-position order. Those values are
 * written to or read from the streams at a layer frame's time, and fromHostValues rebuilds the
 * matrix from them. Focal lengths are converted between pixels and millimetres by the camera
 * manager. Removing track data either deletes keyframes at one frame from the results and export
 * streams, or clears a frame range through ResultsManager and ExportResults.
 */
#include "components/inputs/PFResultsStorage.h"

#include "StreamKeys.h"
#include "components/ResultsManager.h"
#include "components/camera/CameraManager.h"
#include "components/exports/Exports.h"

#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"
#include "utils/Exceptions.h"

#include <algorithm>
#include <array>

namespace components::inputs {

namespace {

const camera::CameraManager& cameraManager()
{
    return camera::CameraManager::get();
}

// A pose stream paired with the twin parameter that holds its default value.
struct StreamAndTwin {
    params::ParamId stream;
    params::ParamId twin;
};

// Rotations X, Y, Z, then positions X, Y, Z.
std::array<StreamAndTwin, 6> posePairs()
{
    // This order must match the six values of toHostValues and fromHostValues, because the loops
    // below pair them by index.
    const auto& ids = params::ResultsParameters::get();
    return {{{ids.rotationX, ids.rotationXDefault},
             {ids.rotationY, ids.rotationYDefault},
             {ids.rotationZ, ids.rotationZDefault},
             {ids.positionX, ids.positionXDefault},
             {ids.positionY, ids.positionYDefault},
             {ids.positionZ, ids.positionZDefault}}};
}

const params::ParamId& zoomId()
{
    return params::SolidWatchParams::CameraManager::FocalLength::get().zoom;
}

const params::ParamId& fixedId()
{
    return params::SolidWatchParams::CameraManager::FocalLength::get().fixed;
}

} // namespace

std::vector<utils::Frame> PFResultsStorage::trackframes()
{
    return ResultsManager::get().trackframes(*effect_);
}

bool PFResultsStorage::hasTrackframes()
{
    // A keyframe on any of the six pose streams counts; the twins are not consulted.
    for (const StreamAndTwin& pair : posePairs()) {
        if (effect_->paramArray().get(pair.stream).toStream()->keyframesCount() > 0) {
            return true;
        }
    }
    return false;
}

corvane::wn::TrackframesRange PFResultsStorage::trackframesRange()
{
    // Takes the earliest leftmost and the latest rightmost keyframe across all six streams. For
    // example, rotationX keyed 10..40 and positionZ keyed 5..30 give 5..40.
    const auto pairs = posePairs();
    utils::Frame first = utils::Frame::MAX;
    for (const StreamAndTwin& pair : pairs) {
        first =
            std::min(first, effect_->paramArray().get(pair.stream).toStream()->leftmostKeyframe().toLayerFrame().value);
    }
    utils::Frame last = utils::Frame::MIN;
    for (const StreamAndTwin& pair : pairs) {
        last =
            std::max(last, effect_->paramArray().get(pair.stream).toStream()->rightmostKeyframe().toLayerFrame().value);
    }
    return {first, last};
}

void PFResultsStorage::setDefaultModelMat(const math::Mat4F& model)
{
    // Only the twins are written; keyframes on the pose streams stay untouched.
    const auto values = ResultsManager::toHostValues(model);
    const auto pairs = posePairs();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        ResultsManager::get().setDefault(*effect_, pairs[i].twin, values[i]);
    }
}

math::Mat4F PFResultsStorage::getDefaultModelMat()
{
    std::array<float, 6> values{};
    const auto pairs = posePairs();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        values[i] = ResultsManager::get().getDefault(*effect_, pairs[i].twin);
    }
    return ResultsManager::fromHostValues(values);
}

void PFResultsStorage::setModelMatAt(utils::Frame frame, const math::Mat4F& model)
{
    // Sets each of the six streams at the frame's layer time.
    const ae::LayerTime time = ae::LayerTime::fromFrame(effect_->layer(), ae::LayerFrame{frame});
    const auto values = ResultsManager::toHostValues(model);
    const auto pairs = posePairs();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        effect_->paramArray().get(pairs[i].stream).toStream()->setFloat(time, values[i]);
    }
}

math::Mat4F PFResultsStorage::modelMatAt(utils::Frame frame)
{
    const ae::LayerTime time = ae::LayerTime::fromFrame(effect_->layer(), ae::LayerFrame{frame});
    std::array<float, 6> values{};
    const auto pairs = posePairs();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // Each stream is read at the frame's time, and getAtOrDefault is handed the twin as the
        // fallback.
        values[i] = ResultsManager::get().getAtOrDefault(*effect_, pairs[i].stream, time, pairs[i].twin);
    }
    return ResultsManager::fromHostValues(values);
}

corvane::wn::FocalLengthEstimationMode PFResultsStorage::focalLengthMode()
{
    // Maps the camera manager's mode onto the core's enum, with FIXED becoming STATIC; a value
    // outside the three cases throws.
    switch (cameraManager().focalLengthEstimationMode(*effect_)) {
    case camera::CameraManager::EstimationMode::CAMERA:
        return corvane::wn::FocalLengthEstimationMode::CAMERA;
    case camera::CameraManager::EstimationMode::FIXED:
        return corvane::wn::FocalLengthEstimationMode::STATIC;
    case camera::CameraManager::EstimationMode::ZOOM:
        return corvane::wn::FocalLengthEstimationMode::ZOOM;
    }
    throw utils::IllegalStateException("Invalid enum.");
}

void PFResultsStorage::setCameraFocalLengthMode()
{
    throw utils::NotImplementedError();
}

void PFResultsStorage::setStaticFocalLengthMode(corvane::wn::PixelFocalLength)
{
    throw utils::NotImplementedError();
}

void PFResultsStorage::setZoomFocalLengthMode(corvane::wn::PixelFocalLength)
{
    throw utils::NotImplementedError();
}

void PFResultsStorage::setDefaultZoomFocalLength(corvane::wn::PixelFocalLength)
{
    throw utils::NotImplementedError();
}

corvane::wn::PixelFocalLength PFResultsStorage::getDefaultZoomFocalLength()
{
    // The default zoom is the zoom stream's value at composition time 0 (A_Time 0/1), converted to
    // pixels.
    const ae::CompTime start(effect_->layer()->comp(), A_Time{0, 1});
    return {
        cameraManager().millimetresToPixels(*effect_, effect_->paramArray().get(zoomId()).toStream()->getFloat(start))};
}

void PFResultsStorage::setZoomFocalLengthAt(utils::Frame frame, corvane::wn::PixelFocalLength focalLength)
{
    const ae::LayerTime time = ae::LayerTime::fromFrame(effect_->layer(), ae::LayerFrame{frame});
    effect_->paramArray().get(zoomId()).toStream()->setFloat(
        time, cameraManager().pixelsToMillimetres(*effect_, focalLength.value));
}

corvane::wn::PixelFocalLength PFResultsStorage::zoomFocalLengthAt(utils::Frame frame)
{
    const ae::LayerTime time = ae::LayerTime::fromFrame(effect_->layer(), ae::LayerFrame{frame});
    return {
        cameraManager().millimetresToPixels(*effect_, effect_->paramArray().get(zoomId()).toStream()->getFloat(time))};
}

void PFResultsStorage::setStaticFocalLength(corvane::wn::PixelFocalLength focalLength)
{
    // The fixed focal length is written and read without a time, through the non-time-variable
    // view.
    effect_->paramArray().get(fixedId()).toStream()->nonTimeVariableView().setFloat(
        cameraManager().pixelsToMillimetres(*effect_, focalLength.value));
}

corvane::wn::PixelFocalLength PFResultsStorage::staticFocalLength()
{
    const double millimetres = effect_->paramArray().get(fixedId()).toStream()->nonTimeVariableView().getDouble();
    return {cameraManager().millimetresToPixels(*effect_, static_cast<float>(millimetres))};
}

void PFResultsStorage::removeTrackData(utils::Frame frame)
{
    const ae::LayerTime time = ae::LayerTime::fromFrame(effect_->layer(), ae::LayerFrame{frame});
    // Zoom keyframes are deleted only when the camera is in zoom mode.
    if (cameraManager().isZoom(*effect_)) {
        effect_->paramArray().get(zoomId()).toStream()->deleteKeyframe(time);
    }
    deleteKeyframe(*effect_, ResultsManager::streamsToRemove(), time);
    effect_->select();
    deleteKeyframe(*effect_, exports::ExportTrack::streamsToRemove(), time);
    effect_->select();
    // Unlike the fixed result and track lists, the surface-point export streams to remove are
    // looked up on this effect.
    deleteKeyframe(*effect_, exports::ExportSurfacePoint::streamsToRemove(*effect_), time);
    effect_->select();
}

void PFResultsStorage::removeTrackData(utils::Frame from, utils::Frame to)
{
    // The range form hands deletion to ResultsManager::remove and ExportResults::remove instead of
    // calling deleteKeyframe per stream.
    const ae::LayerFrame first{from};
    const ae::LayerFrame last{to};
    if (cameraManager().isZoom(*effect_)) {
        effect_->paramArray().get(zoomId()).toStream()->deleteKeyframes(first, last);
    }
    ResultsManager::get().remove(*effect_, first, last);
    exports::ExportResults::remove(::utils::attention, *effect_, first, last);
}

} // namespace components::inputs
