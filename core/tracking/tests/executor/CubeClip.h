// The executor tests' clip: the textured unit box of clip::turningBoxClip turning 1° per frame and
// moving 3 to 5 pixels per frame (at 1280 pixels wide; proportionally less on smaller frames); the
// box as a geometry; and a tracking client over the clip's known camera and poses.
#pragma once

#include <vector>

#include "RecordingClient.h"
#include "clip/Scene.h"
#include "wn/geo/Primitives.h"

namespace executortest {

// The side of the clip's box.
inline constexpr float CUBE_SIZE = 1.0f;

inline clip::Scene cubeClip(int width, int height, int frames, std::uint32_t seed)
{
    clip::BoxMotion motion;
    motion.degreesPerFrame = 1.0f;
    motion.pixelsPerFrame = 4.0f;
    motion.pixelsPerFrameSwing = 1.0f;
    motion.heading = {1.0f, 0.35f};
    return clip::turningBoxClip(width, height, frames, seed, motion);
}

inline wn::geo::Geo cubeGeometry()
{
    return wn::geo::createCubeGeo(1, 1, 1, CUBE_SIZE, CUBE_SIZE, CUBE_SIZE);
}

// A client over the clip's camera and true poses, with the box as its geometry.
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
