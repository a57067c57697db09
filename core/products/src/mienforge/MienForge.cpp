// The public face fitter: forwards every operation to its implementation.
#include "wn/MienForge.h"

#include "mw/FaceData.h"
#include "wn/detail/MienForgeImpl.h"
#include "wn/utils/Paths.h"

namespace wn {

// Uses the default modifiers path as the data path. MienForgeImpl loads the face model from that
// path and preloads neural network models from its parent directory.
MienForge::MienForge(MienForgeCameraInputI const& cameraInput) : MienForge(cameraInput, utils::toBoostPath(mw::defaultModifiersPath())) {}

// The implementation keeps the address of cameraInput, not a copy, and asks it for projection,
// view and image size per frame, so the camera input must outlive this object.
MienForge::MienForge(MienForgeCameraInputI const& cameraInput, boost::filesystem::path const& dataPath)
    : impl(std::make_unique<detail::MienForgeImpl>(cameraInput, dataPath))
{}

// Defaulted here, where detail::MienForgeImpl is a complete type, so the owning pointer can
// destroy it.
MienForge::~MienForge() = default;

std::string MienForge::serialize() const
{
    return impl->serialize();
}
bool MienForge::deserialize(std::string const& state)
{
    return impl->deserialize(state);
}

// Gives the identity geometry without any frame's expressions. It and appliedArgsModelAt share one
// cached geometry, which is rebuilt only when its text key changes.
geo::Geo MienForge::appliedArgsModel() const
{
    return impl->appliedArgsModel();
}
geo::Geo MienForge::appliedArgsModelAt(int frame) const
{
    return impl->appliedArgsModelAt(frame);
}
std::vector<glm::vec3> MienForge::appliedArgsModelVertices() const
{
    return impl->appliedArgsModelVertices();
}
std::vector<glm::vec3> MienForge::appliedArgsModelVerticesAt(int frame) const
{
    return impl->appliedArgsModelVerticesAt(frame);
}
geo::Geo MienForge::appliedArgsReplacedUvsModel() const
{
    return impl->appliedArgsReplacedUvsModel();
}
geo::Geo MienForge::appliedArgsReplacedUvsModelAt(int frame) const
{
    return impl->appliedArgsReplacedUvsModelAt(frame);
}

// On any failure the implementation puts back the model matrices, focal lengths, identity and
// expression arguments it held before, then rethrows, so a failed solve changes nothing.
void MienForge::solveForCurrentPinsThrow(int currentFrame)
{
    impl->solveForCurrentPins(currentFrame);
}
void MienForge::unmorph()
{
    impl->unmorph();
}
void MienForge::resetToNeutralEmotions(int frame)
{
    impl->resetToNeutralEmotions(frame);
}

std::size_t MienForge::pinsCount(int frame) const
{
    return impl->pinsCount(frame);
}
Pin MienForge::pin(int frame, std::size_t index) const
{
    return impl->pin(frame, index);
}
// Returns std::nullopt and stores nothing when the image position hits no face of the frame's
// fitted geometry.
std::optional<Pin> MienForge::addPin(int frame, glm::vec2 const& imagePosition)
{
    return impl->addPin(frame, imagePosition);
}
void MienForge::movePin(int frame, std::size_t index, glm::vec2 const& imagePosition)
{
    impl->movePin(frame, index, imagePosition);
}
void MienForge::pinEnable(int frame, std::size_t index, bool enabled)
{
    impl->pinEnable(frame, index, enabled);
}
void MienForge::removePin(int frame, std::size_t index)
{
    impl->removePin(frame, index);
}
void MienForge::removePins(int frame)
{
    impl->removePins(frame);
}
std::vector<ProjectedPin> MienForge::projectedPins(int frame) const
{
    return impl->projectedPins(frame);
}

std::vector<int> MienForge::keyframes() const
{
    return impl->keyframes();
}
std::size_t MienForge::keyframesCount() const
{
    return impl->keyframesCount();
}
void MienForge::removeKeyframe(int frame)
{
    impl->removeKeyframe(frame);
}
// Throws if frame is already a keyframe. Otherwise it adds the frame and stores the matrix. In
// varying focal length mode it also records the camera's focal length for the frame, and with
// emotions on it zeroes the frame's expressions.
void MienForge::setKeyframe(int frame, glm::mat4 const& modelMat)
{
    impl->setKeyframe(frame, modelMat);
}
void MienForge::setCenteredGeoKeyframe(int frame)
{
    impl->setCenteredGeoKeyframe(frame);
}
void MienForge::centerGeo(int frame)
{
    impl->centerGeo(frame);
}
glm::mat4 MienForge::modelMat(int frame) const
{
    return impl->modelMat(frame);
}
void MienForge::updateModelMat(int frame, glm::mat4 const& modelMat)
{
    impl->updateModelMat(frame, modelMat);
}
glm::mat4 MienForge::projectionMat(int frame) const
{
    return impl->projectionMat(frame);
}

bool MienForge::useEmotions() const
{
    return impl->useEmotions();
}
void MienForge::setUseEmotions(bool use)
{
    impl->setUseEmotions(use);
}
// Besides the shape rigidity, this also sets the identity patch solve's regularization and overlap
// weight, both derived from the same value.
void MienForge::setShapeRigidity(float rigidity)
{
    impl->setShapeRigidity(rigidity);
}
float MienForge::shapeRigidity() const
{
    return impl->shapeRigidity();
}
void MienForge::setExpressionsRigidity(float rigidity)
{
    impl->setExpressionsRigidity(rigidity);
}
float MienForge::expressionsRigidity() const
{
    return impl->expressionsRigidity();
}

std::vector<std::string> MienForge::masksNames() const
{
    return impl->masksNames();
}
std::vector<bool> MienForge::masks() const
{
    return impl->masks();
}
void MienForge::setMask(std::size_t index, bool on)
{
    impl->setMask(index, on);
}

// Needs exactly as many colours as defaultFaceTextureColors() and every channel in [0, 1].
void MienForge::setFaceTextureColors(std::vector<glm::vec3> const& colors)
{
    impl->setFaceTextureColors(colors);
}
std::vector<glm::vec3> MienForge::faceTextureColors() const
{
    return impl->faceTextureColors();
}
bool MienForge::faceTextureAvailable() const
{
    return impl->faceTextureAvailable();
}
cv::Mat MienForge::faceTexture() const
{
    return impl->faceTexture();
}
std::string MienForge::faceTextureHash() const
{
    return impl->faceTextureHash();
}
std::vector<glm::vec3> MienForge::defaultFaceTextureColors()
{
    return detail::MienForgeImpl::defaultFaceTextureColors();
}

} // namespace wn
