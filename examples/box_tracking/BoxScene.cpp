#include "BoxScene.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace box_tracking {
namespace {

// The box and its clip at 1920 x 1080; focal length and motion in pixels scale with the side that
// leaves the box less room, so that a wide, short clip (or a tall, narrow one) keeps it in view.
constexpr float REFERENCE_WIDTH = 1920.0f;
constexpr float REFERENCE_HEIGHT = 1080.0f;
constexpr float REFERENCE_FOCAL_PIXELS = 2000.0f;
constexpr float DISTANCE = 130.0f;
constexpr float DEGREES_PER_FRAME = 1.2f; // at most 1.5
constexpr float REFERENCE_PIXELS_PER_FRAME = 3.5f; // at most 4, the box's centre
constexpr std::uint32_t SEED = 11u;

float referenceScale(Options const& options)
{
    return std::min(float(options.width) / REFERENCE_WIDTH, float(options.height) / REFERENCE_HEIGHT);
}

} // namespace

float focalPixels(Options const& options)
{
    return REFERENCE_FOCAL_PIXELS * referenceScale(options);
}

clip::BackgroundMotion backgroundMotion()
{
    clip::BackgroundMotion motion;
    motion.seed = SEED + 1u;
    return motion;
}

// The box turning about a slanted axis while its centre drifts along a slowly turning heading,
// centred on the frame half way through the clip.
clip::Scene boxScene(Options const& options)
{
    const float focal = focalPixels(options);
    const float step = REFERENCE_PIXELS_PER_FRAME * referenceScale(options) * DISTANCE / focal;
    std::vector<glm::vec2> centres{glm::vec2(0.0f)};
    for (int f = 1; f < options.frames; ++f) {
        const float heading = 0.4f + 0.03f * float(f);
        centres.push_back(centres.back() + step * glm::vec2(std::cos(heading), 0.5f * std::sin(heading)));
    }
    const glm::vec2 middle = std::accumulate(centres.begin(), centres.end(), glm::vec2(0.0f)) / float(centres.size());
    const glm::mat4 start =
        glm::rotate(glm::mat4(1.0f), glm::radians(35.0f), glm::normalize(glm::vec3(1.0f, -1.0f, 0.2f)));
    const glm::vec3 axis = glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f));
    std::vector<glm::mat4> models;
    for (int f = 0; f < options.frames; ++f) {
        const glm::vec2 c = centres[std::size_t(f)] - middle;
        models.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(c.x, c.y, -DISTANCE)) *
                         glm::rotate(glm::mat4(1.0f), glm::radians(DEGREES_PER_FRAME * float(f)), axis) * start);
    }
    clip::Scene scene(clip::Camera::withFocalLength(options.width, options.height, focal),
                      clip::TexturedObject::box(BOX_SIZE, focal / DISTANCE, SEED), std::move(models));
    if (options.stillBackground) {
        scene.setBackground(clip::randomTexture(options.width, options.height, 10.0f, SEED + 1u));
    } else {
        scene.setMovingBackground(backgroundMotion());
    }
    scene.setNoise(0.01f, SEED + 2u);
    return scene;
}

std::vector<glm::vec3> boxCorners()
{
    std::vector<glm::vec3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(0.5f * BOX_SIZE * glm::vec3((i & 1) ? 1 : -1, (i & 2) ? 1 : -1, (i & 4) ? 1 : -1));
    return corners;
}

} // namespace box_tracking
