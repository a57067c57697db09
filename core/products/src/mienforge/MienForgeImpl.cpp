// The face fitter's construction, keyframes, matrices, pins and focal lengths.
#include "wn/detail/MienForgeImpl.h"

#include "MienForgeChecks.h"
#include "cn/scene/Geometer.h"
#include "logging/Logging.h"
#include "mw/FaceModelVersion.h"
#include "nnholder/NnHolder.h"
#include "wn/FaceModelServices.h"
#include "wn/detail/GeometryScale.h"
#include "wn/detail/TrackerCamera.h"
#include "wn/geo/SurfacePoint.h"
#include "wn/math/Projection.h"
#include "wn/utils/Paths.h"

#include <glm/gtc/matrix_inverse.hpp>

namespace wn::detail {

using namespace mienforge_checks;

namespace {

// Builds the face model for a version number from the given data directory, without progress
// reporting.
mw::FaceModel loadFaceModel(std::int32_t versionNumber, boost::filesystem::path const& dataPath)
{
    return mw::FaceModel::instance(getFaceModelVersionOrThrowError(versionNumber), utils::NoProgressCallback(),
                                   utils::toStdPath(dataPath));
}

} // namespace

// The later initializers read m_faceModel, so it must stay declared before them in the class.
// Expression storage starts with no patch arguments, and identity storage with the identity patch
// model's count. Every mask starts on, the six m_fixedDoF entries start false, and the cache holds
// the base geometry under an empty key.
MienForgeImpl::MienForgeImpl(MienForgeCameraInputI const& cameraInput, boost::filesystem::path const& dataPath)
    : m_cameraInput(&cameraInput), m_dataPath(dataPath),
      m_faceModel(loadFaceModel(mw::DEFAULT_FACE_VERSION.number, dataPath)),
      m_localArgs(m_faceModel.emotionsMods().model.argsCount(), 0, m_faceModel.version().number),
      m_globalArgs(m_faceModel.faceMods().model.argsCount(), m_faceModel.identityPatchModel().argsCount(),
                   m_faceModel.version().number),
      m_masks(m_faceModel.masks().size(), true), m_fixedDoF(6, false), m_faceTextureColors(defaultFaceTextureColors()),
      m_cachedGeo(m_faceModel.geo())
{
    nnholder::preloadNnModels(utils::toStdPath(m_dataPath.parent_path()));
    WN_LOG_DEBUG << "MienForge initialized:\n\t" << m_globalArgs.globalArgsCount() << " global identity args\n\t"
                 << m_globalArgs.patchArgsCount() << " global patch args\n\t" << m_localArgs.globalArgsCount()
                 << " local identity args\n\t" << m_localArgs.patchArgsCount() << " local patch args";
}

// Replaces the face model and turns every mask back on. Clearing the key and storing the new base
// geometry makes the next geometry query rebuild from the new model.
void MienForgeImpl::initializeFaceModelWithDeserializedVersion(std::int32_t version)
{
    m_faceModel = loadFaceModel(version, m_dataPath);
    m_masks.assign(m_faceModel.masks().size(), true);
    m_cachedGeoHash.clear();
    m_cachedGeo = m_faceModel.geo();
}

void MienForgeImpl::setKeyframe(int frame, glm::mat4 const& modelMat)
{
    // Both checks come before any change, so a rejected call leaves no half-made keyframe.
    require(!isKeyAt(frame), SET_KEYFRAME);
    require(isFinite(modelMat), SET_KEYFRAME_MODEL);
    // Must come before updateModelMat and resetToNeutralEmotions, which both require frame to be a
    // keyframe already.
    m_keyframes.insert(frame);
    if (m_focalLengthData.m_mode == MienForge::ESTIMATE_VARYING_FOCAL_LENGTH) {
        m_focalLengthData.insertDefaultVaryingFL(frame, math::getFocalLength(m_cameraInput->projection(frame)));
    }
    updateModelMat(frame, modelMat);
    resetToNeutralEmotions(frame);
}

// Centres the frame-independent geometry, since the frame has no expressions yet. In static mode
// the fitter's focal length replaces the camera's before centring; other modes use the camera
// projection as it is.
void MienForgeImpl::setCenteredGeoKeyframe(int frame)
{
    require(!isKeyAt(frame), SET_CENTERED_GEO_KEYFRAME);
    glm::mat4 projection = m_cameraInput->projection(frame);
    if (m_focalLengthData.m_mode == MienForge::ESTIMATE_STATIC_FOCAL_LENGTH) {
        projection = m_focalLengthData.applyFocalLength(projection, frame);
    }
    setKeyframe(frame,
                finiteCenterModelMat(appliedArgsModel(), projection, m_cameraInput->view(frame),
                                     SET_CENTERED_GEO_KEYFRAME_POSE));
}

// Erases the frame from each per-frame store: keyframe set, model matrix, varying focal length,
// pins and expression arguments.
void MienForgeImpl::removeKeyframe(int frame)
{
    require(isKeyAt(frame), REMOVE_KEYFRAME);
    m_keyframes.erase(frame);
    m_modelMats.erase(frame);
    if (m_focalLengthData.m_mode == MienForge::ESTIMATE_VARYING_FOCAL_LENGTH) {
        m_focalLengthData.m_varyingFocalLengths.erase(frame);
    }
    m_pins.removePins(frame);
    m_localArgs.removeKeyAt(frame);
}

glm::mat4 MienForgeImpl::modelMat(int frame) const
{
    require(isKeyAt(frame), MODEL_MAT);
    // at() cannot miss for a keyframe, because setKeyframe stores a matrix for every frame it
    // adds.
    return m_modelMats.at(frame);
}

void MienForgeImpl::updateModelMat(int frame, glm::mat4 const& modelMat)
{
    require(isKeyAt(frame), UPDATE_MODEL_MAT);
    require(isFinite(modelMat), UPDATE_MODEL_MAT_MODEL);
    m_modelMats[frame] = modelMat;
}

glm::mat4 MienForgeImpl::projectionMat(int frame) const
{
    require(isKeyAt(frame), PROJECTION_MAT);
    return m_focalLengthData.applyFocalLength(m_cameraInput->projection(frame), frame);
}

void MienForgeImpl::centerGeo(int frame)
{
    require(isKeyAt(frame), CENTER_GEO);
    // Recentres using the frame's expression-applied geometry and the same projection that
    // projectionMat reports.
    updateModelMat(frame,
                   finiteCenterModelMat(appliedArgsModelAt(frame), projectionMat(frame), m_cameraInput->view(frame),
                                        CENTER_GEO_POSE));
}

cn::scene::Mvp MienForgeImpl::mvpAt(int frame) const
{
    const glm::mat4 view = m_cameraInput->view(frame);
    // Built from modelMat and projectionMat, so it inherits their keyframe requirement.
    return cn::scene::Mvp{modelMat(frame), view, glm::inverse(view), projectionMat(frame)};
}

Pin MienForgeImpl::pin(int frame, std::size_t index) const
{
    require(index < pinsCount(frame), PIN);
    return m_pins.pin(frame, index);
}

// Unlike pin(), this needs no keyframe: a frame without pins gives an empty list.
std::vector<Pin> MienForgeImpl::pins(int frame) const
{
    const auto found = m_pins.pins.find(frame);
    return found == m_pins.pins.end() ? std::vector<Pin>{} : found->second;
}

std::optional<Pin> MienForgeImpl::addPin(int frame, glm::vec2 const& imagePosition)
{
    require(isKeyAt(frame), ADD_PIN);
    // The position is checked before the unprojection so that the picking arithmetic stays finite.
    require(imagePointWithinReach(imagePosition), ADD_PIN_POSITION);
    const geo::Geo geometry = appliedArgsModelAt(frame);
    const cn::scene::BruteForceGeometer geometer(geometry, mvpAt(frame), true, false);
    geo::SurfacePoint surfacePoint;
    // Casts the image position onto the frame's geometry as currently posed; the surface point it
    // fills becomes the pin's anchor on the mesh.
    const std::uint64_t face = geometer.unproject(imagePosition, nullptr, &surfacePoint);
    if (face == cn::scene::NO_FACE_HIT) {
        return std::nullopt;
    }
    require(isFinite(surfacePoint.bar), ADD_PIN_SURFACE_POINT);
    const Pin pin(imagePosition, surfacePoint, true);
    m_pins.addPin(frame, pin);
    return pin;
}

void MienForgeImpl::movePin(int frame, std::size_t index, glm::vec2 const& imagePosition)
{
    // An index below the count implies the frame has pins; only the image position is passed on.
    require(index < pinsCount(frame), MOVE_PIN);
    require(imagePointWithinReach(imagePosition), MOVE_PIN_POSITION);
    m_pins.movePin(frame, index, imagePosition);
}

void MienForgeImpl::pinEnable(int frame, std::size_t index, bool enabled)
{
    require(index < pinsCount(frame), PIN_ENABLE);
    m_pins.pinEnable(frame, index, enabled);
}

void MienForgeImpl::removePin(int frame, std::size_t index)
{
    require(index < pinsCount(frame), REMOVE_PIN);
    m_pins.removePin(frame, index);
}

std::vector<ProjectedPin> MienForgeImpl::projectedPins(int frame) const
{
    require(isKeyAt(frame), PROJECTED_PINS);
    const geo::Geo geometry = appliedArgsModelAt(frame);
    const cn::scene::Mvp mvp = mvpAt(frame);
    // Projection times view times model, applied to column vectors.
    const glm::mat4 pvm = mvp.projection * mvp.view * mvp.model;
    std::vector<ProjectedPin> projected;
    for (Pin const& pin : pins(frame)) {
        // A surface point that is not valid on this geometry (a state of another version) is the origin
        // projected to (0, 0), as the trackers' projector answers.
        const std::optional<glm::vec3> p = geo::getSurfacePoint(geometry, pin.surfacePoint());
        glm::vec3 point(0.0f);
        glm::vec2 image(0.0f);
        if (p) {
            point = *p;
            const glm::vec4 c = pvm * glm::vec4(point, 1.0f);
            // Perspective divide: clip coordinates (2, 4, z, 2) give image (1, 2).
            image = glm::vec2(c.x / c.w, c.y / c.w);
        }
        // A finite pose of a face far too large leaves the float range here.
        require(isFinite(image), PROJECTED_PINS_POSITIONS);
        // Keeps the pin's stored image position next to its projection, so a host can compare
        // where it was placed with where the fit puts it.
        projected.emplace_back(pin.imgPos(), image, point, pin.enabled());
    }
    return projected;
}

bool MienForgeImpl::focalLengthFixedAt(int frame) const
{
    require(isKeyAt(frame), FOCAL_LENGTH_FIXED_AT);
    // FocalLengthData's own check runs after the keyframe check and before at() reads the frame's
    // entry.
    m_focalLengthData.checkVaryingFocalLengthKey(frame);
    return m_focalLengthData.m_varyingFocalLengths.at(frame).fixed;
}

void MienForgeImpl::setFocalLengthAt(int frame, float focalLength)
{
    require(isKeyAt(frame), SET_FOCAL_LENGTH_AT);
    m_focalLengthData.checkVaryingFocalLengthKey(frame);
    m_focalLengthData.m_varyingFocalLengths.at(frame).focalLength = focalLength;
}

} // namespace wn::detail
