// The executor clients of the tracker engine.
#include "wn/tracker/ExecutorClients.h"

#include <algorithm>

#include "mw/model/MFModel.h"
#include "mw/model/PatchModel.h"
#include "wn/math/Projection.h"
#include "wn/tracker/ResultChecks.h"

namespace wn::tracker {
namespace {

// The provider's layout of a solved pose: the model matrix, then the bone transforms.
std::vector<glm::mat4> transformsOf(::tracking::PositionAndShape const& pose)
{
    // Adapts a tracker provider to the executor's client callbacks. Both clients read masks,
    // cameras, helpers and starting poses through ExecutorClientBase. TrackExecutorClient checks
    // each solved pose or focal length and writes it straight into the provider.
    // RefineExecutorClient instead records results into a caller-owned Track that covers
    // lowerFrame to higherFrame, and the provider is written later from merged results. Within a
    // pose, the model matrix comes first and any bone transforms follow it, matching both
    // transformsOf and initialPoseAt.
    std::vector<glm::mat4> transforms{pose.model};
    if (pose.boneTransforms) {
        transforms.insert(transforms.end(), pose.boneTransforms->begin(), pose.boneTransforms->end());
    }
    return transforms;
}

} // namespace

void initialize(std::size_t frames, ProviderI const& provider, Track& track)
{
    // Face model args and focal lengths are sized only when the provider tracks a face or
    // estimates focal length, so readers must test the same flags before indexing them.
    track.measures.resize(frames, 0.0);
    if (provider.faceTracking()) {
        track.faceModelArgs.resize(frames);
    }
    geo::SceneHolder const* scene = provider.sceneHolder();
    // There is one transform list for the model matrix plus one per bone, and without a scene only
    // the model list exists. Every entry starts as identity.
    track.transforms.resize(scene ? scene->getBonesCount() + 1 : 1);
    for (auto& perFrame : track.transforms) {
        perFrame.resize(frames, glm::mat4(1.0f));
    }
    if (provider.doFocalLengthEstimation()) {
        track.focalLengths.resize(frames, 0.0f);
    }
}

// lowerFrame and higherFrame order the span whatever the direction, so a run from 20 to 10 gives
// 10 and 20.
ExecutorClientBase::ExecutorClientBase(ProviderI& provider, int fromFrame, int toFrame,
                                       ProgressCallback const& callback)
    : provider(provider), fromFrame(fromFrame), toFrame(toFrame), lowerFrame(std::min(fromFrame, toFrame)),
      higherFrame(std::max(fromFrame, toFrame)), callback(callback)
{}

bool ExecutorClientBase::loadMaskAt(::tracking::frame_t frame, cv::Mat_<float>& mask, bool& inverted)
{
    return provider.load2dMask(frame, mask, inverted);
}

glm::mat4 ExecutorClientBase::viewAt(::tracking::frame_t frame) const
{
    return provider.view(frame);
}

glm::mat4 ExecutorClientBase::projAt(::tracking::frame_t frame) const
{
    return provider.projection(frame);
}

std::vector<solvers::Helper> ExecutorClientBase::loadHelpers(::tracking::frame_t previousFrame,
                                                             ::tracking::frame_t frame) const
{
    return provider.loadHelpers(previousFrame, frame);
}

::tracking::PositionAndShape ExecutorClientBase::initialPoseAt(::tracking::frame_t frame) const
{
    std::vector<glm::mat4> transforms = provider.transforms(frame);
    // This drops entry 0, the model matrix, and keeps the bones. The min keeps the begin iterator
    // in range when the provider returns no transforms.
    std::vector<glm::mat4> bones(transforms.begin() + std::min<std::ptrdiff_t>(1, std::ssize(transforms)),
                                 transforms.end());
    return {provider.model(frame), std::move(bones), provider.expression(frame)};
}

bool ExecutorClientBase::shouldContinueTracking(::tracking::frame_t frame) const
{
    // The callback answers whether to abort, so continuing is its negation.
    return !callback.setProgressAndCheckAbort(frame);
}

geo::Geo const& TrackExecutorClient::transformedGeoAt(::tracking::frame_t frame)
{
    return provider.transformedGeo(frame);
}

void TrackExecutorClient::onTrackedResultAt(::tracking::frame_t frame, ::tracking::PositionAndShape const& pose)
{
    const std::vector<glm::mat4> transforms = transformsOf(pose);
    // This throws before anything is written, so a non-finite pose leaves the provider's frame
    // unchanged.
    requireFiniteTransforms(frame, transforms);
    if (!provider.faceTracking()) {
        provider.setTransforms(frame, transforms);
        return;
    }
    // A pose without face args stores default-constructed ones. The expression is checked before
    // any setter runs, so a rejected expression writes neither transforms nor expression.
    const mw::model::FaceModelArgs expression = pose.faceModelArgs.value_or(mw::model::FaceModelArgs());
    provider.requireStorableExpression(frame, expression);
    provider.setTransforms(frame, transforms);
    provider.setExpression(frame, expression);
}

void TrackExecutorClient::setTrackedProjAt(::tracking::frame_t frame, glm::mat4 const& projection)
{
    // Without focal length estimation, the solved projection is ignored.
    if (provider.doFocalLengthEstimation()) {
        const float focalLength = math::getFocalLength(projection);
        // The focal length is checked against the provider's current projection for that frame
        // before it is stored.
        requireProjectingFocalLength(frame, provider.projection(frame), focalLength);
        provider.setFocalLength(frame, focalLength);
    }
}

RefineExecutorClient::RefineExecutorClient(ProviderI& provider, Track& track, int fromFrame, int toFrame,
                                           ProgressCallback const& callback)
    : ExecutorClientBase(provider, fromFrame, toFrame, callback), track(track)
{
    // The Track covers both ends inclusive, so frames 10 to 20 give 11 entries. Both end frames
    // are then seeded from the provider.
    initialize(std::size_t(higherFrame - lowerFrame) + 1, provider, track);
    initializeInFrame(lowerFrame);
    initializeInFrame(higherFrame);
    geo::SceneHolder const* providerScene = provider.sceneHolder();
    // The local scene is set up only when the provider's scene has bones. Otherwise
    // transformedGeoAt returns the provider's geometry for non-face tracking.
    if (providerScene && providerScene->getBonesCount() != 0) {
        scene.emplace(*providerScene);
    }
}

void RefineExecutorClient::initializeInFrame(int keyframe)
{
    const std::size_t i = indexOf(keyframe);
    const std::vector<glm::mat4> transforms = provider.transforms(keyframe);
    // Only as many lists as both sides have are copied, so a bone count mismatch leaves the extra
    // lists as they were.
    for (std::size_t k = 0; k < transforms.size() && k < track.transforms.size(); ++k) {
        track.transforms[k][i] = transforms[k];
    }
    if (provider.doFocalLengthEstimation()) {
        track.focalLengths[i] = math::getFocalLength(provider.projection(keyframe));
    }
    if (provider.faceTracking()) {
        track.faceModelArgs[i] = provider.expression(keyframe);
    }
    // The end frames' measures start at zero.
    track.measures[i] = 0.0;
}

geo::Geo const& RefineExecutorClient::transformedGeoAt(::tracking::frame_t frame)
{
    const std::size_t i = indexOf(frame);
    if (!provider.faceTracking()) {
        if (!scene) {
            return provider.transformedGeo(frame);
        }
        // Bone b takes list b + 1 because list 0 holds the model matrix.
        for (std::size_t b = 0; b < scene->getBonesCount(); ++b) {
            scene->setBoneTransformation(b, track.transforms[b + 1][i]);
        }
        return scene->transformedGeo();
    }
    // Face geometry is cached for the last frame asked for. Any other frame rebuilds it from the
    // model's base geometry, then applies that frame's global mods and, if present, its patch
    // args.
    if (faceGeo && faceGeoFrame == frame) {
        return *faceGeo;
    }
    faceGeoFrame = frame;
    if (!faceModel) {
        faceModel = provider.faceModel();
    }
    faceGeo = faceModel->modelGeometry();
    mw::model::FaceModelArgs const& args = track.faceModelArgs[i];
    faceModel->mods().apply(args.global(), *faceGeo);
    if (args.patchArgsExist()) {
        faceModel->patchModel().applyInplace(args.patch(), *faceGeo);
    }
    return *faceGeo;
}

void RefineExecutorClient::onTrackedResultAt(::tracking::frame_t frame, ::tracking::PositionAndShape const& pose)
{
    const std::size_t i = indexOf(frame);
    const std::vector<glm::mat4> transforms = transformsOf(pose);
    // Results go only into the Track, and the copy is bounded by both sizes as in
    // initializeInFrame.
    for (std::size_t k = 0; k < transforms.size() && k < track.transforms.size(); ++k) {
        track.transforms[k][i] = transforms[k];
    }
    if (provider.faceTracking()) {
        track.faceModelArgs[i] = pose.faceModelArgs.value_or(mw::model::FaceModelArgs());
    }
}

void RefineExecutorClient::setTrackedProjAt(::tracking::frame_t frame, glm::mat4 const& projection)
{
    if (provider.doFocalLengthEstimation()) {
        track.focalLengths[indexOf(frame)] = math::getFocalLength(projection);
    }
}

void RefineExecutorClient::setQualityMetricAt(::tracking::frame_t frame, float metric)
{
    // These per-frame metrics become the forward and backward measures that doRefine passes to the
    // merge.
    track.measures[indexOf(frame)] = metric;
}

} // namespace wn::tracker
