// The texts of the effects, grouped by effect: constants, and functions for the texts built from values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace uiStrings::UIStrings {

namespace SolidWatch::Plugin {
inline constexpr std::string_view name = "SolidWatch";
inline constexpr std::string_view description = "Corvane SolidWatch";
inline constexpr std::string_view matchName = "SolidWatch";
// "Corvane SolidWatch version: 2023.3.0 - " and the build time.
std::string about(std::int32_t major, std::int32_t minor, std::int32_t patch, std::string_view buildTime);
} // namespace SolidWatch::Plugin

// The clip analysis buttons, and the progress shown on "Cancel" while an analysis runs.
namespace SolidWatch::Analysis {
inline constexpr std::string_view analyse = "Analyse";
inline constexpr std::string_view cancel = "Cancel";
// "Analysis progress: 50%": the percent rounded to the nearest integer, halves upwards, limited to
// the 32-bit range. Fails on NaN.
std::string progress(float percent);
} // namespace SolidWatch::Analysis

namespace SolidWatch::Export {
inline constexpr std::string_view name = "Export";
} // namespace SolidWatch::Export

namespace SolidWatch::Export::Track {
inline constexpr std::string_view name = "Object Track";
inline constexpr std::string_view exportNull = "Export Null";
inline constexpr std::string_view link = "Link";
// The prefix of exported track layers' names.
inline constexpr std::string_view exportedTrackLayer = "Object Track SW";
// "Object Track SW 1".
std::string exportedTrackLayerName(std::int32_t n);
} // namespace SolidWatch::Export::Track

namespace SolidWatch::Export::Track::Mode {
inline constexpr std::string_view name = "Mode";
inline constexpr std::string_view mode3D = "3D";
inline constexpr std::string_view mode2D = "2D";
} // namespace SolidWatch::Export::Track::Mode

namespace SolidWatch::Export::Track::Hidden2D {
inline constexpr std::string_view positionX = "Position X";
inline constexpr std::string_view positionY = "Position Y";
} // namespace SolidWatch::Export::Track::Hidden2D

namespace SolidWatch::Export::SurfacePoint {
inline constexpr std::string_view name = "Surface Point";
inline constexpr std::string_view link = "Link";
inline constexpr std::string_view exportNull = "Export Null";
inline constexpr std::string_view choosePoint = "Choose Point";
// The words of exported layers' names.
inline constexpr std::string_view normal = "normal";
inline constexpr std::string_view object = "object";
// "Surface Point SW (normal)".
std::string exportedSurfacePointName(std::string_view name);
// "Surface Point SW (normal) 3".
std::string exportedSurfacePointName(std::string_view name, std::int32_t n);
} // namespace SolidWatch::Export::SurfacePoint

namespace SolidWatch::Export::SurfacePoint::Mode {
inline constexpr std::string_view name = "Mode";
inline constexpr std::string_view mode3D = "3D";
inline constexpr std::string_view mode2D = "2D";
} // namespace SolidWatch::Export::SurfacePoint::Mode

namespace SolidWatch::Export::SurfacePoint::Orientation {
inline constexpr std::string_view name = "Orientation";
inline constexpr std::string_view normal = "Normal";
inline constexpr std::string_view object = "Object";
} // namespace SolidWatch::Export::SurfacePoint::Orientation

// The names of a surface point's hidden parameters.
namespace SolidWatch::Export::SurfacePoint::Hidden {
inline constexpr std::string_view rotationX = "Rotation X";
inline constexpr std::string_view rotationY = "Rotation Y";
inline constexpr std::string_view rotationZ = "Rotation Z";
inline constexpr std::string_view positionX = "Position X";
inline constexpr std::string_view positionY = "Position Y";
inline constexpr std::string_view positionZ = "Position Z";
} // namespace SolidWatch::Export::SurfacePoint::Hidden

namespace SolidWatch::Export::Geometry {
inline constexpr std::string_view name = "Geometry";
inline constexpr std::string_view exportTrack = "Export track";
inline constexpr std::string_view model = "3D-model";
inline constexpr std::string_view exportToFile = "Export to file";
inline constexpr std::string_view nothingToExport = "Nothing to export: Select a primitive or upload a model";
inline constexpr std::string_view windowTitle = "SolidWatch";
inline constexpr std::string_view close = "Close";
inline constexpr std::string_view exportFailed = "Export failed. Please check file name and permissions.";
inline constexpr std::string_view trackNotExported = "Track will not be exported";
inline constexpr std::string_view ok = "Ok";
inline constexpr std::string_view saveGeometryTo = "Save Geometry to...";
inline constexpr std::string_view filterName = "geo";
inline constexpr std::string_view fileExists = "File already exists";
inline constexpr std::string_view replaceQuestion = "Do you want to replace it?";
inline constexpr std::string_view replace = "Replace";
inline constexpr std::string_view cancel = "Cancel";
inline constexpr std::string_view cannotSave = "Can not save to specified file";
// The warning that only FBX files carry the track; the argument does not change it.
std::string cannotExportTrackWarning(std::string_view unused = {});
// "Supported extensions are fbx, obj. Save file as stl anyway?"
std::string unsupportedExtDialogQuestion(const std::vector<std::string>& supportedExtensions,
                                         std::string_view extension);
// "Save as stl file".
std::string unsupportedExtDialogOkText(std::string_view extension);
} // namespace SolidWatch::Export::Geometry

namespace SolidWatch::Feedback {
inline constexpr std::string_view label = "Share Feedback";

enum class OsFamily { MacOS, Windows, Linux, Other };

// The family this build runs on.
constexpr OsFamily runningOsFamily()
{
#if defined(__APPLE__)
    return OsFamily::MacOS;
#elif defined(_WIN32)
    return OsFamily::Windows;
#elif defined(__linux__)
    return OsFamily::Linux;
#else
    return OsFamily::Other;
#endif
}

// The feedback form's address with the system ("macOS", "Windows", any other "Unsupported"), the
// host's version and the plug-in's version filled in, each version as major.minor.patch.
std::string url(OsFamily os, std::int32_t hostMajor, std::int32_t hostMinor, std::int32_t hostPatch,
                std::int32_t pluginMajor, std::int32_t pluginMinor, std::int32_t pluginPatch);
} // namespace SolidWatch::Feedback

namespace SolidWatch::Results {
inline constexpr std::string_view results = "Results";
inline constexpr std::string_view rotationX = "Rotation X";
inline constexpr std::string_view rotationY = "Rotation Y";
inline constexpr std::string_view rotationZ = "Rotation Z";
inline constexpr std::string_view positionX = "Position X";
inline constexpr std::string_view positionY = "Position Y";
inline constexpr std::string_view positionZ = "Position Z";
} // namespace SolidWatch::Results

namespace SolidWatch::Masks {
inline constexpr std::string_view group = "2D Mask";
inline constexpr std::string_view layer = "Layer";
} // namespace SolidWatch::Masks

namespace SolidWatch::Masks::Channel {
inline constexpr std::string_view name = "Channel";
inline constexpr std::string_view red = "Red";
inline constexpr std::string_view green = "Green";
inline constexpr std::string_view blue = "Blue";
inline constexpr std::string_view alpha = "Alpha";
inline constexpr std::string_view luminance = "Luminance";
inline constexpr std::string_view hue = "Hue";
inline constexpr std::string_view lightness = "Lightness";
inline constexpr std::string_view saturation = "Saturation";
} // namespace SolidWatch::Masks::Channel

// The question asked when a chosen model file is far too small or too large for its layer.
namespace SolidWatch::GeoManager::ScaleQuestion {
inline constexpr std::string_view title = "SolidWatch Geometry Scale";
inline constexpr std::string_view tooSmall =
    "The 3D-model looks very small in the frame. Do you want it to be automatically scaled?";
inline constexpr std::string_view tooBig =
    "The 3D-model looks too big for the frame. Do you want it to be automatically scaled?";
inline constexpr std::string_view yes = "Yes";
inline constexpr std::string_view no = "No";
} // namespace SolidWatch::GeoManager::ScaleQuestion

// The geometry group: its name, the model-file button's caption and the scale slider's name.
namespace SolidWatch::GeoManager {
inline constexpr std::string_view group = "Geometry";
inline constexpr std::string_view loadModel = "Load 3D-model";
inline constexpr std::string_view scale = "Scale";
} // namespace SolidWatch::GeoManager

// The geometry source popups: the source, the primitive kind and each primitive's title.
namespace SolidWatch::GeoManager::Source {
inline constexpr std::string_view name = "Source";
inline constexpr std::string_view file = "File";
inline constexpr std::string_view primitive = "Primitive";
} // namespace SolidWatch::GeoManager::Source

namespace SolidWatch::GeoManager::Primitive {
inline constexpr std::string_view name = "Primitive Type";
} // namespace SolidWatch::GeoManager::Primitive

namespace SolidWatch::GeoManager::Primitive::Plane {
inline constexpr std::string_view title = "Plane";
inline constexpr std::string_view width = "Width";
inline constexpr std::string_view height = "Height";
inline constexpr std::string_view columns = "Columns";
inline constexpr std::string_view rows = "Rows";
} // namespace SolidWatch::GeoManager::Primitive::Plane

namespace SolidWatch::GeoManager::Primitive::Cube {
inline constexpr std::string_view title = "Cube";
inline constexpr std::string_view width = "Width (X)";
inline constexpr std::string_view height = "Height (Y)";
inline constexpr std::string_view depth = "Depth (Z)";
inline constexpr std::string_view segmentsX = "Segments X";
inline constexpr std::string_view segmentsY = "Segments Y";
inline constexpr std::string_view segmentsZ = "Segments Z";
} // namespace SolidWatch::GeoManager::Primitive::Cube

namespace SolidWatch::GeoManager::Primitive::Sphere {
inline constexpr std::string_view title = "Sphere";
inline constexpr std::string_view radius = "Radius";
inline constexpr std::string_view columns = "Columns";
inline constexpr std::string_view rows = "Rows";
} // namespace SolidWatch::GeoManager::Primitive::Sphere

namespace SolidWatch::GeoManager::Primitive::Cylinder {
inline constexpr std::string_view title = "Cylinder";
inline constexpr std::string_view height = "Height";
inline constexpr std::string_view radius = "Radius";
inline constexpr std::string_view columns = "Columns";
inline constexpr std::string_view rows = "Rows";
} // namespace SolidWatch::GeoManager::Primitive::Cylinder

namespace SolidWatch::GeoManager::Primitive::Head {
inline constexpr std::string_view title = "Head";
inline constexpr std::string_view customHeadModel = "Custom head model";
inline constexpr std::string_view tryMienForge = "Try MienForge";
// The page about the face fitter that the head's link button opens.
inline constexpr std::string_view mienForgeLink = "https://corvane.invalid/mienforge";
inline constexpr std::string_view width = "Width";
inline constexpr std::string_view height = "Height";
inline constexpr std::string_view depth = "Depth";
} // namespace SolidWatch::GeoManager::Primitive::Head

// The panel toolbar's tracking and refinement buttons and the centring button.
namespace SolidWatch::Toolbar::Tracking {
inline constexpr std::string_view trackFrameBackward = "Track one frame backwards";
inline constexpr std::string_view trackBackward =
    "Track backwards until the previous keyframe or the first frame is reached";
inline constexpr std::string_view stop = "Stop tracking";
inline constexpr std::string_view trackForward = "Track forward until the next keyframe or the last frame is reached";
inline constexpr std::string_view trackFrameForward = "Track one frame forward";
inline constexpr std::string_view refineUndo = "SolidWatch Refine (Closest keyframes)";
inline constexpr std::string_view refine = "Refine";
inline constexpr std::string_view refineTooltip =
    "Refine tracking between closest keyframes using\nposition in both keyframes";
inline constexpr std::string_view refineAll = "Refine all";
inline constexpr std::string_view refineAllUndo = "SolidWatch Refine (All keyframes)";
inline constexpr std::string_view refineAllTooltip = "Refine tracking between all keyframes";
inline constexpr std::string_view centerGeo = "Center geo";
inline constexpr std::string_view centerGeoTooltip = "Place the object in 3D space so it will be visible in the frame";
inline constexpr std::string_view track = "Track";
} // namespace SolidWatch::Toolbar::Tracking

// The clean-up group of the panel toolbar: each button's label, then its tooltip.
namespace SolidWatch::Toolbar::Cleanup {
inline constexpr std::string_view clearAll = "Clear all";
inline constexpr std::string_view clearAllTooltip = "Remove all tracking data and keyframes";
inline constexpr std::string_view clearBetween = "Clear between";
inline constexpr std::string_view clearBetweenTooltip = "Remove tracking data between closest keyframes";
inline constexpr std::string_view clearOnLeft = "← Clear";
inline constexpr std::string_view clearOnLeftTooltip = "Remove tracking data and keyframes before the current frame";
inline constexpr std::string_view clearOnRight = "Clear →";
inline constexpr std::string_view clearOnRightTooltip = "Remove tracking data and keyframes after the current frame";
} // namespace SolidWatch::Toolbar::Cleanup

// The pin group of the panel toolbar.
namespace SolidWatch::Toolbar::Pins {
inline constexpr std::string_view togglePins = "Toggle pins";
inline constexpr std::string_view togglePinsTooltip = "Pin or unpin all pins";
inline constexpr std::string_view clearPins = "Clear pins";
inline constexpr std::string_view clearPinsTooltip = "Remove all pins";
} // namespace SolidWatch::Toolbar::Pins

// The tooltips of the keyframe group of the panel toolbar: previous, next, toggle.
namespace SolidWatch::Toolbar::Keyframes {
inline constexpr std::string_view previous = "Go to previous keyframe";
inline constexpr std::string_view next = "Go to next keyframe";
inline constexpr std::string_view toggle = "Set or delete key on the current frame";
} // namespace SolidWatch::Toolbar::Keyframes

// The camera controls of the rigid tracker effect.
namespace SolidWatch::CameraManager {
inline constexpr std::string_view camera = "Camera";
inline constexpr std::string_view exportedCamera = "Exported Camera SW";
inline constexpr std::string_view estimateFocalLength = "Estimate Focal Length";
inline constexpr std::string_view trackFocalLength = "Track Focal Length";
inline constexpr std::string_view focalLength = "Focal Length";
inline constexpr std::string_view horizontalFilmSize = "Horizontal Film Size";
inline constexpr std::string_view verticalFilmSize = "Vertical Film Size";
inline constexpr std::string_view position = "Position";
inline constexpr std::string_view rotationX = "Rotation X";
inline constexpr std::string_view rotationY = "Rotation Y";
inline constexpr std::string_view rotationZ = "Rotation Z";
inline constexpr std::string_view positionX = "Position X";
inline constexpr std::string_view positionY = "Position Y";
inline constexpr std::string_view positionZ = "Position Z";
inline constexpr std::string_view exportCamera = "Export Camera";
// The exported camera layer's name: "Exported Camera SW 1".
std::string exportedCameraLayerName(std::int32_t n);
} // namespace SolidWatch::CameraManager

// The lens row: its label, then its two options.
namespace SolidWatch::CameraManager::EstimationMode {
inline constexpr std::string_view name = "Lens";
inline constexpr std::string_view fixed = "Fixed";
inline constexpr std::string_view zoom = "Zoom";
} // namespace SolidWatch::CameraManager::EstimationMode

// The camera source row: its label, then its two fixed options.
namespace SolidWatch::CameraManager::Source {
inline constexpr std::string_view name = "Source";
inline constexpr std::string_view custom = "Custom";
inline constexpr std::string_view activeCamera = "Active Camera";
} // namespace SolidWatch::CameraManager::Source

// The consistency warning before an export and the question before the zoom animation is erased.
namespace SolidWatch::CameraManager::Warnings {
inline constexpr std::string_view title = "SolidWatch Camera Settings Warning";
inline constexpr std::string_view internalDoesntMatchActive =
    "SolidWatch camera settings don't match Active Camera settings. This can lead to confusing results. \n"
    "Please check the settings or consider exporting the SolidWatch camera.";
inline constexpr std::string_view exportCamera = "Export Camera";
inline constexpr std::string_view fixedLensErasesZoom =
    "Switching to the Fixed Lens mode will erase animation of the Zoom Lens!";
inline constexpr std::string_view switchAndErase = "Switch and erase animation";
inline constexpr std::string_view dontShowAgain = "Don't show again.";
inline constexpr std::string_view cancel = "Cancel";
} // namespace SolidWatch::CameraManager::Warnings

// The warning over the composition window for a layer the tracker can't work on, in the order of
// precedence: an adjustment layer, then a size other than the composition's, then a moved, scaled or
// rotated layer.
namespace SolidWatch::Warning {
inline constexpr std::string_view adjustmentLayer =
    "Unfortunately, SolidWatch doesn't support adjustment layers.\n"
    "You can use SolidWatch on precomp layers.";
inline constexpr std::string_view layerSize =
    "Unfortunately, SolidWatch doesn't support layers with dimensions that differ from the composition "
    "dimensions.\n"
    "You can embed such layers into precomp layers and then use SolidWatch on these precomp layers.";
inline constexpr std::string_view layerTransform =
    "Unfortunately, SolidWatch doesn't support layers whose anchor, position, scale or rotation values differ "
    "from the default ones.\n"
    "You can embed such layers into precomp layers and then use SolidWatch on these precomp layers.";
} // namespace SolidWatch::Warning

// The rigid tracker's own rows: the masks group, the update notice and the feedback button.
namespace SolidWatch {
inline constexpr std::string_view masks = "Masks";
} // namespace SolidWatch

namespace SolidWatch::Updater {
inline constexpr std::string_view name = "New version available";
inline constexpr std::string_view label = "See Update";
} // namespace SolidWatch::Updater

namespace SolidWatch::Updater::Modal {
inline constexpr std::string_view title = "Corvane SolidWatch Update Available";
inline constexpr std::string_view download = "Download";
inline constexpr std::string_view pause = "Remind tomorrow";
inline constexpr std::string_view skip = "Skip this version";
inline constexpr std::string_view close = "Cancel";
} // namespace SolidWatch::Updater::Modal

// The surface-mask controls and their two button pairs.
namespace SurfaceMask {
inline constexpr std::string_view name = "Surface Mask";
inline constexpr std::string_view brushRadius = "Brush radius";
inline constexpr std::string_view clear = "Clear Mask";
inline constexpr std::string_view ignore = "Ignore";
} // namespace SurfaceMask

namespace SurfaceMask::Brush {
inline constexpr std::string_view on = "Brush";
inline constexpr std::string_view off = "Turn Off Brush";
} // namespace SurfaceMask::Brush

namespace SurfaceMask::Eraser {
inline constexpr std::string_view on = "Eraser";
inline constexpr std::string_view off = "Turn Off Eraser";
} // namespace SurfaceMask::Eraser

// The four smoothing sliders of the rigid tracker.
namespace SolidWatch::Smoothing {
inline constexpr std::string_view name = "Smoothing";
inline constexpr std::string_view depth = "Z Translation";
inline constexpr std::string_view xyTranslations = "XY Translations";
inline constexpr std::string_view rotations = "Rotations";
inline constexpr std::string_view focalLength = "Focal Length";
} // namespace SolidWatch::Smoothing

// The user texts of failures that have one of their own.
namespace Exceptions {
inline constexpr std::string_view absentGeo = "Geometry not specified: select a primitive or upload a model";
} // namespace Exceptions

namespace MienWatch::Plugin {
inline constexpr std::string_view name = "MienWatch";
inline constexpr std::string_view description = "Corvane MienWatch";
inline constexpr std::string_view matchName = "MienWatch";
// "Corvane MienWatch version: 2023.3.0 - " and the build time.
std::string about(std::int32_t major, std::int32_t minor, std::int32_t patch, std::string_view buildTime);
} // namespace MienWatch::Plugin

} // namespace uiStrings::UIStrings
