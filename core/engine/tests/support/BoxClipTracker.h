// A rigid tracker over a rendered clip of a turning textured box with known poses: the box as its
// geometry, the clip's camera, its frames (rendered once per process) and a recording store. Plus
// the pixel error of a pose at the box's corners.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "clip/Scene.h"
#include "wn/detail/SolidWatchImpl.h"
#include "wn/geo/Primitives.h"

#include "FakeInputs.h"
#include "RecordingResultsStorage.h"

namespace enginetest {

// The frames of a clip, rendered on every processor.
inline std::map<int, cv::Mat_<cv::Vec3f>> renderFrames(clip::Scene const& scene)
{
    std::vector<cv::Mat_<cv::Vec3f>> frames(std::size_t(scene.frameCount()));
    const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (std::size_t f = w; f < frames.size(); f += workers) {
                frames[f] = scene.render(int(f));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::map<int, cv::Mat_<cv::Vec3f>> byFrame;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        byFrame[int(f)] = frames[f];
    }
    return byFrame;
}

inline std::vector<glm::vec3> boxCorners()
{
    std::vector<glm::vec3> corners;
    for (int i = 0; i < 8; ++i) {
        corners.push_back({(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
    }
    return corners;
}

struct CornerError {
    float largest = 0.0f;
    float mean = 0.0f;
};

// Distances between the box's corners under `model` and where the clip shows them.
inline CornerError cornerError(clip::Scene const& scene, int frame, glm::mat4 const& model)
{
    const glm::mat4 camera = scene.camera().projection * scene.camera().view;
    CornerError error;
    for (glm::vec3 const& corner : boxCorners()) {
        const glm::vec4 p = camera * model * glm::vec4(corner, 1.0f);
        const float distance = glm::length(glm::vec2(p) / p.w - scene.project(corner, frame));
        error.largest = std::max(error.largest, distance);
        error.mean += distance / 8.0f;
    }
    return error;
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
    std::vector<int> writtenFrames() const
    {
        std::vector<int> frames;
        for (std::string const& call : store->calls()) {
            if (call.rfind("setModelMatAt(", 0) == 0) {
                frames.push_back(std::stoi(call.substr(14)));
            }
        }
        return frames;
    }

    clip::Scene const& scene;
    FakeGeoInput geo{wn::geo::createCubeGeo(1, 1, 1, 1.0f, 1.0f, 1.0f), 1};
    FakeCameraInput camera;
    FakeImageInput images;
    FakeMask2DInput masks;
    std::shared_ptr<RecordingResultsStorage> store = std::make_shared<RecordingResultsStorage>();
};

} // namespace enginetest
