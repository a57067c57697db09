// A rigid tracker over a rendered clip of a turning textured box with known poses: the box as its
// geometry, the clip's camera, its frames (rendered once per process) and a recording store; and the
// small clip of the unit tests.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "clip/Scene.h"
#include "wn/detail/SolidWatchImpl.h"
#include "wn/geo/Primitives.h"

#include "FakeInputs.h"
#include "RecordingResultsStorage.h"

namespace enginetest {

// The frames of a clip by frame number.
inline std::map<int, cv::Mat_<cv::Vec3f>> renderFrames(clip::Scene const& scene)
{
    std::map<int, cv::Mat_<cv::Vec3f>> byFrame;
    const std::vector<cv::Mat_<cv::Vec3f>> frames = clip::renderAll(scene, 4);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        byFrame[int(f)] = frames[f];
    }
    return byFrame;
}

// The clip of the unit tests: 640 x 360, 30 frames, rendered once.
inline clip::Scene const& smallClip()
{
    static const clip::Scene scene = clip::turningBoxClip(640, 360, 30, 5u);
    return scene;
}

inline std::map<int, cv::Mat_<cv::Vec3f>> const& smallFrames()
{
    static const auto frames = renderFrames(smallClip());
    return frames;
}

// The inputs of a tracker over the clip. Frames listed in `undeliverable` cannot be loaded.
struct BoxClipInputs {
    BoxClipInputs(clip::Scene const& scene, std::map<int, cv::Mat_<cv::Vec3f>> const& frames) : scene(scene)
    {
        camera.defaultProjection = scene.camera().projection;
        camera.defaultView = scene.camera().view;
        camera.size = {std::uint64_t(scene.camera().width), std::uint64_t(scene.camera().height)};
        images.first = 0;
        images.last = scene.frameCount() - 1;
        images.images = frames;
    }

    // A tracker with keyframes at the true poses of `keyframes`.
    std::unique_ptr<wn::detail::SolidWatchImpl> tracker(std::vector<int> const& keyframes = {})
    {
        auto result = std::make_unique<wn::detail::SolidWatchImpl>(geo, camera, images, masks, store, nullptr, nullptr);
        for (int keyframe : keyframes) {
            result->setKeyframe(keyframe, scene.model(keyframe));
        }
        store->clearCalls();
        return result;
    }

    // The frames whose model matrix was written, in order.
    std::vector<int> writtenFrames() const { return store->modelMatFrames(); }

    clip::Scene const& scene;
    FakeGeoInput geo{wn::geo::createCubeGeo(1, 1, 1, 1.0f, 1.0f, 1.0f), 1};
    FakeCameraInput camera;
    FakeImageInput images;
    FakeMask2DInput masks;
    std::shared_ptr<RecordingResultsStorage> store = std::make_shared<RecordingResultsStorage>();
};

} // namespace enginetest
