// A textured cube turning about 1° per frame and moving 3 to 5 pixels per frame (at 1280 pixels wide;
// proportionally less on smaller frames) before a static textured background, with light noise, seen
// by a fixed camera; a tracking client over its known camera and poses; and the pixel error of a
// tracked pose at the cube's corners.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "RecordingClient.h"
#include "clip/Scene.h"
#include "wn/geo/Primitives.h"

namespace executortest {

inline constexpr float CUBE_SIZE = 1.0f;
inline constexpr float CUBE_DISTANCE = 5.0f;

inline clip::Scene cubeClip(int width, int height, int frames, std::uint32_t seed)
{
    const float focal = 1.2f * float(width);
    const float texels = focal / CUBE_DISTANCE; // about one texture pixel per image pixel
    const float pixelsToWorld = CUBE_DISTANCE / focal;
    const float scale = float(width) / 1280.0f;
    const glm::vec2 heading = glm::normalize(glm::vec2(1.0f, 0.35f));
    const glm::mat4 start = glm::rotate(glm::mat4(1.0f), glm::radians(35.0f), glm::normalize(glm::vec3(1, -1, 0.2f)));
    const glm::vec3 turnAxis = glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f));

    std::vector<glm::mat4> models;
    glm::vec2 travelled(0.0f);
    for (int i = 0; i < frames; ++i) {
        // Centred on the frame half way through the clip.
        const glm::vec2 offset = (travelled - 0.5f * 4.0f * scale * float(frames - 1) * heading) * pixelsToWorld;
        models.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(offset.x, -offset.y, -CUBE_DISTANCE)) *
                         glm::rotate(glm::mat4(1.0f), glm::radians(float(i)), turnAxis) * start);
        travelled += (4.0f + std::sin(0.4f * float(i))) * scale * heading;
    }
    clip::Scene scene(clip::Camera::withFocalLength(width, height, focal),
                      clip::TexturedObject::box(glm::vec3(CUBE_SIZE), texels, seed), std::move(models));
    scene.setBackground(clip::randomTexture(width, height, 10.0f, seed + 1u));
    scene.setNoise(0.01f, seed + 2u);
    return scene;
}

inline wn::geo::Geo cubeGeometry()
{
    return wn::geo::createCubeGeo(1, 1, 1, CUBE_SIZE, CUBE_SIZE, CUBE_SIZE);
}

inline std::vector<glm::vec3> cubeCorners()
{
    std::vector<glm::vec3> corners;
    const float h = 0.5f * CUBE_SIZE;
    for (int i = 0; i < 8; ++i) {
        corners.push_back({(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h});
    }
    return corners;
}

// The largest and the mean distance between the cube's corners under `model` and at the truth.
struct CornerError {
    float largest = 0.0f;
    float mean = 0.0f;
};

inline CornerError cornerError(clip::Scene const& scene, frame_t frame, glm::mat4 const& model)
{
    const glm::mat4 camera = scene.camera().projection * scene.camera().view;
    CornerError error;
    for (glm::vec3 const& corner : cubeCorners()) {
        const glm::vec4 p = camera * model * glm::vec4(corner, 1.0f);
        const float distance = glm::length(glm::vec2(p) / p.w - scene.project(corner, frame));
        error.largest = std::max(error.largest, distance);
        error.mean += distance / 8.0f;
    }
    return error;
}

// A client over the clip's camera and true poses, with the cube as its geometry.
class SceneClient : public RecordingClient {
public:
    explicit SceneClient(clip::Scene const& scene)
    {
        const clip::Camera camera = scene.camera();
        view = [camera](frame_t) { return camera.view; };
        projection = [camera](frame_t) { return camera.projection; };
        initialPose = [&scene](frame_t frame) {
            return PositionAndShape{scene.model(frame), std::vector<glm::mat4>{}, std::nullopt};
        };
        geometry = cubeGeometry();
    }
};

} // namespace executortest
