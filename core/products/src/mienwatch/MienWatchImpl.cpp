// The face tracker: construction, moves, matrices, focal length, scale, rigidities, keyframes, pins and
// surface points.
#include "wn/detail/MienWatchImpl.h"

#include "MienWatchChecks.h"
#include "geo_processing/MeshHelpers.h"
#include "nnholder/NnHolder.h"
#include "wn/detail/SolidWatchDefaultStorage.h"
#include "wn/detail/TrackerCamera.h"
#include "wn/utils/Paths.h"

#include <cmath>

namespace wn::detail {

namespace {
namespace checks_table = mienwatch_checks;

// Returns the caller's storage when one is given and a new SolidWatchDefaultStorage for a null
// pointer, so resultsStorage_ is never null after construction.
std::shared_ptr<SolidWatchResultsStorageI> useStorageOrDefault(std::shared_ptr<SolidWatchResultsStorageI> const& store)
{
    if (store) {
        return store;
    }
    return std::make_shared<SolidWatchDefaultStorage>();
}

// Anchors of a frame's re-posing: up to this many points together with the pins.
constexpr std::size_t ANCHORED_POINTS = 50;
} // namespace

// faceGeoProcessor_ receives the warnings manager's raw pointer, so warningsManager_ must be
// initialised before it. The camera, mask and image inputs are kept only as pointers, so they must
// outlive the tracker.
MienWatchImpl::MienWatchImpl(GeoInputI const& geoInput, TrackerCameraInputI const& cameraInput,
                             ImageInputI const& imageInput, Mask2DInputI const& mask2DInput,
                             boost::filesystem::path const& dataBasePath,
                             std::shared_ptr<SolidWatchResultsStorageI> const& resultsStorage)
    : warningsManager_(std::make_unique<WarningsManager>()),
      faceGeoProcessor_(geoInput, dataBasePath, warningsManager_.get()), cameraInput_(&cameraInput),
      mask2DInput_(&mask2DInput), imageInput_(&imageInput), resultsStorage_(useStorageOrDefault(resultsStorage))
{
    // Its answer does not matter here: a tracker without the networks still tracks from pins.
    nnholder::preloadNnModels(utils::toStdPath(dataBasePath.parent_path()));
}

MienWatchImpl::~MienWatchImpl() = default;

// Moves the owned parts and copies the rest; the copied input pointers leave both objects
// referring to the same inputs. Self-assignment returns at once, which also keeps the manager from
// being moved out of itself.
MienWatchImpl& MienWatchImpl::operator=(MienWatchImpl&& other)
{
    if (this == &other) {
        return *this;
    }
    // The processor moved in points at the other's manager, which moves in with it.
    warningsManager_ = std::move(other.warningsManager_);
    // Copied, not moved. The copy keeps its manager pointer, which after the move above names the
    // manager this object now owns.
    faceGeoProcessor_ = other.faceGeoProcessor_;
    cameraInput_ = other.cameraInput_;
    mask2DInput_ = other.mask2DInput_;
    imageInput_ = other.imageInput_;
    keyframes_ = std::move(other.keyframes_);
    pins_ = std::move(other.pins_);
    // The results storage is moved, leaving other without one.
    resultsStorage_ = std::move(other.resultsStorage_);
    usePatchModel_ = other.usePatchModel_;
    patchModelSolverParameters_ = other.patchModelSolverParameters_;
    blinkingLocked_ = other.blinkingLocked_;
    neckMovementLocked_ = other.neckMovementLocked_;
    rigidity_ = other.rigidity_;
    blinkingRigidity_ = other.blinkingRigidity_;
    neckMovementRigidity_ = other.neckMovementRigidity_;
    trackFocalLength_ = other.trackFocalLength_;
    backFaceCulling_ = other.backFaceCulling_;
    smoothing_ = other.smoothing_;
    fixedDofs_ = std::move(other.fixedDofs_);
    ignoredFaces_ = std::move(other.ignoredFaces_);
    ignoreSurfaceMask_ = other.ignoreSurfaceMask_;
    automaticFarAndNear_ = other.automaticFarAndNear_;
    return *this;
}

// Builds a new TrackerCore on each call, handing it MIENWATCH_CHECKS and binding it to this
// tracker's keyframes, pins, focal-length flag, camera input and results storage. All state stays
// in this object, and nothing is kept in the core between calls.
TrackerCore MienWatchImpl::core() const
{
    // The core writes through these members only from this tracker's own non-const operations.
    auto& self = const_cast<MienWatchImpl&>(*this);
    return TrackerCore({checks_table::MIENWATCH_CHECKS, self, *cameraInput_, *resultsStorage_, self.keyframes_,
                        self.pins_, self.trackFocalLength_, backFaceCulling_, automaticFarAndNear_});
}

// Builds a new tracker on the same inputs, data path and results storage and move-assigns it here.
// The results storage object survives the reset, while keyframes, pins and settings take the new
// tracker's values.
void MienWatchImpl::resetToNew()
{
    MienWatchImpl fresh(faceGeoProcessor_.input(), *cameraInput_, *imageInput_, *mask2DInput_,
                        faceGeoProcessor_.dataBasePath(), resultsStorage_);
    *this = std::move(fresh);
}

void MienWatchImpl::updateModelMat(int keyframe, glm::mat4 const& model)
{
    core().updateModelMat(keyframe, model);
}

void MienWatchImpl::setDefaultModelMat(glm::mat4 const& model)
{
    core().setDefaultModelMat(model);
}

glm::mat4 MienWatchImpl::projectionMat(int frame) const
{
    return core().projectionMat(frame);
}

cn::scene::Mvp MienWatchImpl::mvpAt(int frame) const
{
    return core().mvpAt(frame);
}

void MienWatchImpl::setFocalLengthMode(FocalLengthMode mode)
{
    core().setFocalLengthMode(mode);
}

float MienWatchImpl::getFocalLength(int frame) const
{
    return core().getFocalLength(frame);
}

void MienWatchImpl::setStaticFocalLength(float focalLength)
{
    core().setStaticFocalLength(focalLength);
}

void MienWatchImpl::setDefaultZoomFocalLength(float focalLength)
{
    core().setDefaultZoomFocalLength(focalLength);
}

void MienWatchImpl::setZoomFocalLength(int keyframe, float focalLength)
{
    core().setZoomFocalLength(keyframe, focalLength);
}

void MienWatchImpl::setTrackFocalLength(bool on)
{
    core().setTrackFocalLength(on);
}

bool MienWatchImpl::trackFocalLength() const
{
    return core().trackFocalLength();
}

void MienWatchImpl::recalculateModelForNewFocalLength(float oldFocalLength, float newFocalLength, bool includeFrame,
                                                      int frame)
{
    // Points of the face of `frame` fill the pins up to ANCHORED_POINTS; with more pins, they alone hold.
    core().recalculateModelForNewFocalLength(
        oldFocalLength, newFocalLength, includeFrame, frame, fixedDofs_, [this, frame](std::size_t pinCount) {
            // Example: with 12 pins, 38 random points of the frame's face are added; with 50 or
            // more pins, none are.
            if (pinCount >= ANCHORED_POINTS) {
                return std::vector<glm::vec3>();
            }
            // Samples the geometry that appliedArgsModelGeoAt gives for frame, so the anchors lie
            // on that frame's face.
            return geo_processing::getRandomPointCloud(appliedArgsModelGeoAt(frame), ANCHORED_POINTS - pinCount);
        });
}

void MienWatchImpl::setScale(float scale)
{
    core().setScale(scale);
}

void MienWatchImpl::setScaleWithReposition(float scale)
{
    core().setScaleWithReposition(scale);
}

// Checked against face_ranges::RIGIDITY, and a failure reports the SET_RIGIDITY text and line; the
// other two rigidity setters work the same way with their own entries.
void MienWatchImpl::setRigidity(float rigidity)
{
    checks::require(face_ranges::RIGIDITY.holds(rigidity), checks_table::SET_RIGIDITY);
    rigidity_ = rigidity;
}

void MienWatchImpl::setBlinkingRigidity(float rigidity)
{
    checks::require(face_ranges::RIGIDITY.holds(rigidity), checks_table::SET_BLINKING_RIGIDITY);
    blinkingRigidity_ = rigidity;
}

void MienWatchImpl::setNeckMovementRigidity(float rigidity)
{
    checks::require(face_ranges::RIGIDITY.holds(rigidity), checks_table::SET_NECK_MOVEMENT_RIGIDITY);
    neckMovementRigidity_ = rigidity;
}

// Only finiteness is checked: zero and negative values are accepted, while NaN and infinities are
// refused.
void MienWatchImpl::setSmoothingDepthCoeff(float value)
{
    checks::require(std::isfinite(value), checks::SET_SMOOTHING_DEPTH);
    smoothing_.depth = value;
}

void MienWatchImpl::setSmoothingXYTranslationsCoeff(float value)
{
    checks::require(std::isfinite(value), checks::SET_SMOOTHING_XY_TRANSLATIONS);
    smoothing_.xyTranslations = value;
}

void MienWatchImpl::setSmoothingRotationsCoeff(float value)
{
    checks::require(std::isfinite(value), checks::SET_SMOOTHING_ROTATIONS);
    smoothing_.rotations = value;
}

void MienWatchImpl::setSmoothingFocalLengthCoeff(float value)
{
    checks::require(std::isfinite(value), checks::SET_SMOOTHING_FOCAL_LENGTH);
    smoothing_.focalLength = value;
}

// The face-args coefficient uses the tracker's own check entry; the other four use the shared
// entries from checks.
void MienWatchImpl::setSmoothingFaceArgsCoeff(float value)
{
    checks::require(std::isfinite(value), checks_table::SET_SMOOTHING_FACE_ARGS);
    smoothing_.faceArgs = value;
}

// Returns a copy of the vertices of the geometry that appliedArgsModelGeoAt gives for frame.
std::vector<glm::vec3> MienWatchImpl::appliedArgsModelVerticesAt(int frame) const
{
    return appliedArgsModelGeoAt(frame).geoVertices();
}

// Only the geometry processor is told; keyframes_ is not touched here.
void MienWatchImpl::unmorphAt(int keyframe)
{
    checks::require(isKeyAt(keyframe), checks_table::UNMORPH_AT);
    faceGeoProcessor_.removeArgsKey(keyframe);
}

void MienWatchImpl::setKeyframe(int frame, glm::mat4 const& model)
{
    core().setKeyframe(frame, model);
}

void MienWatchImpl::setKeyframe(int frame, glm::mat4 const& model, float focalLength)
{
    core().setKeyframe(frame, model, focalLength);
}

// One TrackerCore serves both calls: the centred pose is computed for frame, checked for
// finiteness under this operation's line, then inserted as a new keyframe.
void MienWatchImpl::setCenteredGeoKeyframe(int frame)
{
    checks::require(!isKeyAt(frame), checks_table::SET_CENTERED_GEO_KEYFRAME);
    TrackerCore shared = core();
    shared.insertKeyframe(frame, shared.centeredModelMat(frame, checks_table::SET_CENTERED_GEO_KEYFRAME_POSE));
}

void MienWatchImpl::centerGeo(int keyframe)
{
    core().centerGeo(keyframe);
}

void MienWatchImpl::removeKeyframe(int keyframe)
{
    core().removeKeyframe(keyframe);
}

void MienWatchImpl::removeTrackBetweenKeyframes(int frame)
{
    core().removeTrackBetweenKeyframes(frame);
}

void MienWatchImpl::removeTrackInDirection(int frame, bool forward)
{
    core().removeTrackInDirection(frame, forward);
}

void MienWatchImpl::removeAllTrackDataAndKeyframes()
{
    core().removeAllTrackDataAndKeyframes();
}

// Pin reads and edits all go through the core, which works on this tracker's pins_.
std::optional<Pin> MienWatchImpl::pin(int frame, std::size_t i) const
{
    return core().pin(frame, i);
}

std::vector<Pin> MienWatchImpl::pins(int frame) const
{
    return core().pins(frame);
}

std::vector<ProjectedPin> MienWatchImpl::projectedPins(int frame) const
{
    return core().projectedPins(frame);
}

std::optional<Pin> MienWatchImpl::addPin(int frame, glm::vec2 const& position)
{
    return core().addPin(frame, position);
}

void MienWatchImpl::movePin(int keyframe, std::size_t i, glm::vec2 const& position)
{
    core().movePin(keyframe, i, position);
}

void MienWatchImpl::pinEnable(int keyframe, std::size_t i, bool enabled)
{
    core().pinEnable(keyframe, i, enabled);
}

void MienWatchImpl::togglePins(int keyframe)
{
    core().togglePins(keyframe);
}

void MienWatchImpl::togglePins(int keyframe, std::vector<std::uint64_t> const& indices)
{
    core().togglePins(keyframe, indices);
}

// Removal is by index alone; no frame is given.
void MienWatchImpl::removePin(std::size_t i)
{
    core().removePin(i);
}

void MienWatchImpl::fixatePins(int keyframe)
{
    core().fixatePins(keyframe);
}

void MienWatchImpl::springPinsBack(int keyframe)
{
    core().springPinsBack(keyframe);
}

// Each surface-point query answers for one frame through the core and returns an optional, so
// callers must handle an empty result.
std::optional<geo::SurfacePoint> MienWatchImpl::getSurfacePoint(int frame, glm::vec2 const& position) const
{
    return core().getSurfacePoint(frame, position);
}

std::optional<glm::vec3> MienWatchImpl::getPointFromSurface(int frame, geo::SurfacePoint const& sp) const
{
    return core().getPointFromSurface(frame, sp);
}

std::optional<glm::mat4> MienWatchImpl::getModelOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const
{
    return core().getModelOrientedPointFromSurface(frame, sp);
}

std::optional<glm::mat4> MienWatchImpl::getNormalBaseOrientedPointFromSurface(int frame,
                                                                              geo::SurfacePoint const& sp) const
{
    return core().getNormalBaseOrientedPointFromSurface(frame, sp);
}

} // namespace wn::detail
