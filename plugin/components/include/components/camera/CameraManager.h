// The camera manager: the one process-wide object that answers, for any effect instance, where its
// tracker's camera comes from and how the lens is treated, converts focal lengths between the
// millimetres of the controls and the pixels of the tracker, writes and clears the zoom focal lengths,
// and gives access to the camera's per-instance extra data. It keeps no per-effect state.
#pragma once

#include "components/TrackerProvider.h"
#include "components/camera/CameraSource.h"

#include "ae/aegp/Layer.h"
#include "corvane/wn/TrackerInputs.h"
#include "framework/EcwElements.h"
#include "framework/Popup.h"
#include "framework/effect/AEGPEffect.h"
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

// A camera source as the value of a Source popup option: equal, hashed and written as the source.
struct CameraSourceOption {
    std::shared_ptr<CameraSource> source;

    friend bool operator==(const CameraSourceOption& a, const CameraSourceOption& b)
    {
        return a.source->equals(*b.source);
    }
    std::int32_t hashCode() const { return source->hashCode(); }
    std::string toString() const { return source->toString(); }
};

class CameraManager {
public:
    // The lens in force: the source camera's own (every source but the custom camera), one fixed focal
    // length, or one per frame. The core takes them by position as CAMERA, STATIC and ZOOM.
    enum class EstimationMode { CAMERA = 0, FIXED = 1, ZOOM = 2 };

    // Entries of the effect's resettable extra data, which a later run of the host starts empty.
    class Properties {
    public:
        explicit Properties(::utils::Dynamic::Map map) : map_(std::move(map)) {}

        // The layer frame at which "Estimate Focal Length" was ticked; none for no value or no entry.
        std::optional<::utils::Frame> flEstimationFrame() const;
        // Stores the frame, or the key without a value.
        void flEstimationFrame(std::optional<::utils::Frame> frame) const;
        // The fixed focal length at the last parameter UI update, millimetres.
        std::optional<float> prevFocalLength() const;
        void prevFocalLength(float millimetres) const;

    private:
        ::utils::Dynamic::Map map_;
    };

    // The "Don't show again." answers, kept in the effect's persistent extra data.
    class ExportWarnings {
    public:
        explicit ExportWarnings(::utils::Dynamic::Map map) : map_(std::move(map)) {}

        std::optional<bool> dontShowFlModeChange() const;
        void dontShowFlModeChange(bool value) const;
        std::optional<bool> dontShowInternalDoesntMatchActive() const;
        void dontShowInternalDoesntMatchActive(bool value) const;

    private:
        ::utils::Dynamic::Map map_;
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

    // Adds the "Camera Management" topic to the effect's controls; the lens handlers edit the effect's
    // tracker through `provider`.
    void layout(framework::EcwContainer& container, std::shared_ptr<TrackerProvider> provider) const;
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
                             const std::map<::utils::Frame, float>& focalLengths) const;
    // Deletes every zoom key; the static value stays.
    void resetZoomFl(framework::effect::PFEffect& effect) const;
    // Turns "Estimate Focal Length" off in the host's controls through a parameter UI update with a copy
    // of the command's record; the record itself stays, and an error code of the update is ignored.
    void resetEstimateFocalLengthCheckbox(framework::effect::PFEffect& effect) const;

    Properties cameraManagementProperties(framework::effect::PFEffect& effect) const;
    ExportWarnings exportWarnings(framework::effect::PFEffect& effect) const;

    // --- The camera source ---
    // The tracker's camera for the source in force: the custom camera, the active camera, or the
    // stored camera layer found through its own composition item (the active camera once it is gone).
    // The input keeps identities only and may outlive the command.
    std::shared_ptr<corvane::wn::TrackerCameraInput> getCameraInput(framework::effect::Effect& effect) const;
    // The same, a custom camera read through `kept`, the instance's identity kept for later work
    // (framework::effect::keptIdentity), so that an input used after the command follows the instance.
    std::shared_ptr<corvane::wn::TrackerCameraInput>
    getCameraInput(framework::effect::Effect& effect, const framework::effect::AEGPEffectConstructorArgs& kept) const;
    // The camera layer in use at the command's frame: the active camera (or none), none for the custom
    // camera, the stored camera layer. A stored id that names a layer but not a camera (the effect
    // was moved into another composition) reads as the active camera.
    std::shared_ptr<ae::aegp::Layer> getCurrentCameraSourceLayer(framework::effect::PFEffect& effect) const;
    // "Custom", "Active Camera", then every camera layer of the effect's composition by its own name,
    // each in a group of its own.
    framework::PopupLayout getCameraSourceLayout(framework::effect::Effect& effect) const;
    // The option of the stored source; the active camera's when the stored layer is gone or is no
    // camera, so that the option is always one of the layout's.
    framework::PopupOptionID getCurrentCameraSourcePopupOptionID(framework::effect::PFEffect& effect) const;
    // Stores the picked source. Custom starts at the previous camera's pose, Fixed lens and focal
    // length on 36 mm film; the active camera or a camera layer drops the zoom keys.
    void onCameraSourceChanged(framework::effect::PFEffect& effect) const;

    // --- Lens changes of the custom camera ---
    // Zoom keys the fixed focal length at every user keyframe; Fixed asks first, every time, then takes
    // the zoom at the current time and drops the zoom keys. Only an accepted change is committed.
    void onEstimationModeChanged(framework::effect::PFEffect& effect, TrackerProvider& provider) const;
    // With the Fixed lens: moves the tracker's poses and pins to the new pixel focal length (the one
    // at the last UI update, else 50 mm, before) and brings the linked exports along.
    void tryOnFixedFocalLengthChanged(framework::effect::PFEffect& effect, TrackerProvider& provider) const;
    // With the Zoom lens committed: the tracker estimates the focal length while tracking as the box says.
    void onTrackWithFocalLengthChanged(framework::effect::PFEffect& effect, TrackerProvider& provider) const;

    // --- Export ---
    // With the custom camera, when its projection or view at the current frame differs from the
    // active camera's by 0.001 or more in an element (or NaN) and the user has not asked to be spared:
    // asks whether to export the custom camera first. Returns whatever the answer; a failing dialog
    // or export propagates.
    void exportIfInconsistent(framework::effect::PFEffect& effect) const;

private:
    CameraManager();

    // The rows of the topic, each with its show/hide rule and handlers: the popup of the source, the
    // lens and its estimation boxes, the focal-length and film-size rows with their greyed twins, the
    // custom camera's pose group, and the export button.
    void sourcePopup(framework::EcwContainer& container) const;
    void lensRows(framework::EcwContainer& container, const std::shared_ptr<TrackerProvider>& provider) const;
    void focalLengthAndFilmRows(framework::EcwContainer& container,
                                const std::shared_ptr<TrackerProvider>& provider) const;
    void poseGroup(framework::EcwContainer& container) const;
    void exportButton(framework::EcwContainer& container) const;
    // What the greyed twins show: the lens of the camera layer in use (none for the custom camera), in
    // millimetres; the fallbacks without a camera layer or a film size.
    double sourceFocalLength(framework::effect::PFEffect& effect) const;
    double sourceHorizontalFilmSize(framework::effect::PFEffect& effect) const;
    double sourceVerticalFilmSize(framework::effect::PFEffect& effect) const;
    // A changed live film size sets its partner to keep the composition's aspect, unclamped, then moves
    // the tracker to the new pixel focal length.
    void onFilmSizeChanged(framework::effect::PFEffect& effect, TrackerProvider& provider, bool horizontal) const;
    void useCustomFromPreviousCamera(framework::effect::PFEffect& effect,
                                     const std::shared_ptr<CameraSource>& previous) const;
    // A new camera layer "Exported Camera SW n" with the custom camera's zoom, film, position and
    // rotations; the source popup then offers it.
    void exportCamera(framework::effect::PFEffect& effect) const;
    void exportPosition(framework::effect::PFEffect& effect, const ::utils::Lifetime& lifetime,
                        const std::shared_ptr<ae::aegp::Layer>& camera) const;
    void exportRotation(framework::effect::PFEffect& effect, const ::utils::Lifetime& lifetime,
                        const params::ParamId& id, const std::shared_ptr<ae::aegp::Layer>& camera,
                        AEGP_LayerStream stream) const;
};

// The largest absolute difference between the elements of two matrices, NaN when any is NaN.
float matrixDiff(const math::Mat4F& a, const math::Mat4F& b);

// "CAMERA", "FIXED", "ZOOM".
std::string toString(CameraManager::EstimationMode mode);

} // namespace components::camera
