// The camera manager: the one process-wide object that answers, for any effect instance, where its
// tracker's camera comes from and how the lens is treated, converts focal lengths between the
// millimetres of the controls and the pixels of the tracker, writes and clears the zoom focal lengths,
// and gives access to the camera's per-instance extra data. It keeps no per-effect state.
#pragma once

#include "components/camera/CameraSource.h"

#include "framework/EcwElements.h"
#include "framework/Popup.h"
#include "framework/effect/Effect.h"
#include "framework/effect/PFEffect.h"
#include "utils/Dynamic.h"
#include "utils/Frame.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace components::camera {

class CameraManager {
public:
    // The lens in force: the source camera's own (every source but the custom camera), one fixed focal
    // length, or one per frame. The core takes them by position as CAMERA, STATIC and ZOOM.
    enum class EstimationMode { CAMERA = 0, FIXED = 1, ZOOM = 2 };

    // Entries of the effect's resettable extra data, which a later run of the host starts empty.
    class Properties {
    public:
        explicit Properties(utils::Dynamic::Map map) : map_(std::move(map)) {}

        // The layer frame at which "Estimate Focal Length" was ticked; none for no value or no entry.
        std::optional<utils::Frame> flEstimationFrame() const;
        // Stores the frame, or the key without a value.
        void flEstimationFrame(std::optional<utils::Frame> frame) const;
        // The fixed focal length at the last parameter UI update, millimetres.
        std::optional<float> prevFocalLength() const;
        void prevFocalLength(float millimetres) const;

    private:
        utils::Dynamic::Map map_;
    };

    // The "Don't show again." answers, kept in the effect's persistent extra data.
    class ExportWarnings {
    public:
        explicit ExportWarnings(utils::Dynamic::Map map) : map_(std::move(map)) {}

        std::optional<bool> dontShowFlModeChange() const;
        void dontShowFlModeChange(bool value) const;
        std::optional<bool> dontShowInternalDoesntMatchActive() const;
        void dontShowInternalDoesntMatchActive(bool value) const;

    private:
        utils::Dynamic::Map map_;
    };

    using SliderSetup = std::function<void(framework::EcwSlider&)>;

    // Made on first use, never destroyed.
    static const CameraManager& get();

    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    // Option ids of the source popup's two fixed choices: the hashes of the shared values.
    const framework::PopupOptionID customOptionID;
    const framework::PopupOptionID activeOptionID;
    // Option ids of the lens popups: the modes' ordinals.
    const framework::PopupOptionID fixedOptionID{1};
    const framework::PopupOptionID zoomOptionID{2};
    // "Fixed", then "Zoom"; shared by the Lens row and the committed-mode row.
    const framework::PopupLayout estimationModeLayout;
    // Millimetres.
    const double focalLengthSliderMin = 0.1;
    const double focalLengthSliderMax = 500;
    const double focalLengthValidMin = 0.1;
    const double focalLengthValidMax = std::numeric_limits<double>::max();
    const double focalLengthDefault = 35;
    const double filmSizeSliderMin = 0.1;
    const double filmSizeSliderMax = 100;
    const double horizontalFilmSizeDefault = 36;
    const double verticalFilmSizeDefault = 24;
    const double fallbackFocalLength = 50;

    // Adds the "Camera Management" topic to the effect's controls.
    void layout(framework::EcwContainer& container) const;
    // A focal-length slider: 0.1 to 500 mm, no upper valid limit, 35 mm; then `setup`.
    void focalLengthSlider(framework::EcwContainer& container, const params::ParamId& id,
                           const SliderSetup& setup) const;
    // A film-size slider: 0.1 to 100 mm, not time-varying; then `setup`, which sets the default.
    void filmSizeSlider(framework::EcwContainer& container, const params::ParamId& id, const SliderSetup& setup) const;

    // The source in force: a camera layer that the effect's composition no longer holds (looked up by
    // its layer id alone) gives Active; the stored value is left as it is.
    std::shared_ptr<CameraSource> getCameraSource(framework::effect::Effect& effect) const;
    bool useCustom(framework::effect::Effect& effect) const;
    // CAMERA unless the custom camera is in use; then the committed row's mode. A committed position
    // off the lens layout fails.
    EstimationMode focalLengthEstimationMode(framework::effect::Effect& effect) const;
    bool isZoom(framework::effect::Effect& effect) const;
    bool isFixed(framework::effect::Effect& effect) const;
    // The custom camera with "Estimate Focal Length" ticked; the box is read only for the custom camera.
    bool estimateFocalLength(framework::effect::Effect& effect) const;
    // Millimetres, whatever the source.
    float horizontalFilmSize(framework::effect::Effect& effect) const;

    // millimetres × W ÷ F and pixels ÷ W × F in single precision, W the effect's width and F its
    // horizontal film size.
    float millimetresToPixels(framework::effect::Effect& effect, float millimetres) const;
    float pixelsToMillimetres(framework::effect::Effect& effect, float pixels) const;

    // Keys the zoom focal lengths (millimetres, unchanged) at the layer times of their frames in one
    // batch; other keys stay.
    void setZoomFocalLengths(framework::effect::Effect& effect,
                             const std::map<utils::Frame, float>& focalLengths) const;
    // Deletes every zoom key; the static value stays.
    void resetZoomFl(framework::effect::PFEffect& effect) const;
    // Turns "Estimate Focal Length" off in the host's controls through a parameter UI update with a copy
    // of the command's record; the record itself stays, and an error code of the update is ignored.
    void resetEstimateFocalLengthCheckbox(framework::effect::PFEffect& effect) const;

    Properties cameraManagementProperties(framework::effect::PFEffect& effect) const;
    ExportWarnings exportWarnings(framework::effect::PFEffect& effect) const;

private:
    CameraManager();
};

// "CAMERA", "FIXED", "ZOOM".
std::string toString(CameraManager::EstimationMode mode);

} // namespace components::camera
