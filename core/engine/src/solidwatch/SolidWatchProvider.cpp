// The rigid tracker's answers to the tracker engine.
#include "wn/detail/SolidWatchProvider.h"

#include <glm/matrix.hpp>

#include "wn/Exceptions.h"
#include "wn/detail/ProviderInputs.h"

namespace wn::detail {

// The provider holds a reference to the tracker, which must outlive it. The analysis path and the
// image provider are moved in.
SolidWatchProvider::SolidWatchProvider(SolidWatchImpl& tracker, std::optional<boost::filesystem::path> analysisFile,
                                       std::shared_ptr<::tracking::ImageProviderI> imageProvider)
    : tracker(tracker), analysisFile(std::move(analysisFile)), images(std::move(imageProvider))
{}

glm::mat4 SolidWatchProvider::projection(int frame) const
{
    return tracker.projectionMat(frame);
}

// This is an unchecked write: any frame is accepted, keyframe or not, with no mode check.
void SolidWatchProvider::setFocalLength(int frame, float focalLength)
{
    tracker.setZoomFocalLengthUnchecked(frame, focalLength);
}

glm::mat4 SolidWatchProvider::view(int frame) const
{
    return tracker.viewMat(frame);
}

glm::mat4 SolidWatchProvider::model(int frame) const
{
    return tracker.modelMat(frame);
}

// The rigid tracker has a single transform, its model matrix, so the list has exactly one element.
std::vector<glm::mat4> SolidWatchProvider::transforms(int frame) const
{
    return {tracker.modelMat(frame)};
}

// Only the first matrix is used. An empty list throws std::out_of_range from at(), and extra
// entries are ignored.
void SolidWatchProvider::setTransforms(int frame, std::vector<glm::mat4> const& transforms)
{
    tracker.updateModelMatUnchecked(frame, transforms.at(0));
}

// There is no expression here, so an empty default is returned, and both expression setters throw
// NotImplementedException.
mw::model::FaceModelArgs SolidWatchProvider::expression(int) const
{
    return {};
}

void SolidWatchProvider::setExpression(int, mw::model::FaceModelArgs const&)
{
    throw exceptions::NotImplementedException("SolidWatch can't set expressions");
}

void SolidWatchProvider::requireStorableExpression(int, mw::model::FaceModelArgs const&) const
{
    throw exceptions::NotImplementedException("SolidWatch can't set expressions");
}

std::vector<solvers::Helper> SolidWatchProvider::loadHelpers(int, int) const
{
    return {};
}

// The frame is ignored because the pose lives in the model matrix, so every frame gets the
// untransformed geometry.
geo::Geo const& SolidWatchProvider::transformedGeo(int) const
{
    return tracker.geo();
}

std::vector<int> SolidWatchProvider::keyframes() const
{
    return tracker.keyframes();
}

bool SolidWatchProvider::isKeyAt(int frame) const
{
    return tracker.isKeyAt(frame);
}

// The Mvp is built from the stored model, the camera view, its inverse computed on each call, and
// the projection.
cn::scene::Mvp SolidWatchProvider::mvp(int frame) const
{
    const glm::mat4 view = tracker.viewMat(frame);
    return {tracker.modelMat(frame), view, glm::inverse(view), tracker.projectionMat(frame)};
}

bool SolidWatchProvider::load2dMask(int frame, cv::Mat_<float>& mask, bool& inverted)
{
    return loadFloatMask2D(tracker.mask2DInput(), frame, mask, inverted);
}

void SolidWatchProvider::addWarning(std::string const& key, std::string const& text, unsigned long timeoutSeconds,
                                    bool held)
{
    tracker.warningsManager().addWarning(key, text, timeoutSeconds, held);
}

math::AABBoxI SolidWatchProvider::getImageFormat() const
{
    return imageFormatOf(tracker.cameraInput());
}

geo::FaceIdSet const& SolidWatchProvider::ignorableFaces() const
{
    return ignorableFacesOf(tracker.ignoreSurfaceMask(), tracker.ignoredFaces());
}

// Focal length is estimated during tracking exactly when the tracker's trackFocalLength flag is
// on.
bool SolidWatchProvider::doFocalLengthEstimation() const
{
    return tracker.trackFocalLength();
}

bool SolidWatchProvider::doBackFaceCulling() const
{
    return tracker.backFaceCulling();
}

ot::tracking::SmoothingCoeffs const& SolidWatchProvider::smoothingCoeffs() const
{
    return tracker.smoothingCoeffs();
}

std::vector<bool> SolidWatchProvider::fixedDoF() const
{
    return tracker.fixedDofs();
}

} // namespace wn::detail
