// Pixel projections and their edits.
#include "wn/math/Projection.h"

#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace wn::math {

namespace {

// Widest depth range, in decades, below which near and far are spread around their middle.
constexpr float MIN_DEPTH_DECADES = 5.0f;

void setDepthRange(glm::mat4& p, float near, float far)
{
    // OpenGL-style depth terms: after division by w = −z, z = −near maps to −1 and z = −far maps
    // to +1. Equal near and far divide by zero.
    p[2][2] = -(far + near) / (far - near);
    p[3][2] = -2.0f * far * near / (far - near);
}

} // namespace

glm::mat4 projMat(float f, float width, float height, float aspect, float near, float far)
{
    glm::mat4 pixels(0.0f);
    // Both axes are scaled by width/2 and shifted to the image centre, so pixel x = f·width·x/(−z)
    // + width/2, and f is measured in image widths.
    pixels[0][0] = pixels[1][1] = width / 2.0f;
    pixels[2][2] = 1.0f;
    pixels[3][0] = width / 2.0f;
    pixels[3][1] = height / 2.0f;
    pixels[3][3] = 1.0f;

    glm::mat4 perspective(0.0f);
    perspective[0][0] = 2.0f * f;
    perspective[1][1] = 2.0f * f * aspect;
    perspective[2][3] = -1.0f;
    setDepthRange(perspective, near, far);
    return pixels * perspective;
}

float getFocalLength(glm::mat4 const& projection)
{
    // For a projMat result this entry is f·width, the focal length in pixels: f = 0.5 with width
    // 2000 gives 1000.
    return projection[0][0];
}

float fromEquivalentFocalLength(float focal35mm, float width)
{
    // The 35 mm frame is 36 units wide, so 50 with width 3600 gives 5000 pixels.
    return focal35mm / 36.0f * width;
}

glm::mat4 setFocalLength(glm::mat4 const& projection, float focalLength)
{
    glm::mat4 result = projection;
    result[0][0] = focalLength;
    // Keeps the ratio of the y scale to the x scale, so the aspect survives; a zero [0][0] divides
    // by zero.
    result[1][1] = focalLength * (projection[1][1] / projection[0][0]);
    return result;
}

glm::mat4 setBBoxBasedNearAndFar(glm::mat4 const& projection, std::pair<glm::vec3, glm::vec3> const& box)
{
    // The camera looks down −z, so the box's largest z is its nearest point and its smallest z its
    // farthest; a box reaching behind the camera falls back to 0.1 and 10000.
    float near = box.second.z > 0.0f ? 0.1f : -box.second.z;
    float far = box.first.z > 0.0f ? 10000.0f : -box.first.z;
    const float logNear = std::log10(near);
    const float logFar = std::log10(far);
    // Narrow ranges are widened to five decades around their logarithmic middle: near 1 and far 10
    // give middle 0.5, hence near 0.01 and far 1000.
    if (logFar - logNear < MIN_DEPTH_DECADES) {
        const float middle = (logFar + logNear) / 2.0f;
        near = std::pow(10.0f, middle - MIN_DEPTH_DECADES / 2.0f);
        far = std::pow(10.0f, middle + MIN_DEPTH_DECADES / 2.0f);
    }
    glm::mat4 result = projection;
    setDepthRange(result, near, far);
    return result;
}

float calcFocalLengthNormToFormatCoef(std::pair<std::uint32_t, std::uint32_t> const& size, bool useMax)
{
    return float(useMax ? std::max(size.first, size.second) : size.first);
}

glm::mat4 scaleTransformation(glm::mat4 const& view, glm::mat4 const& model, float scale)
{
    const glm::vec3 camera(glm::inverse(view)[3]);
    const glm::vec3 origin(model[3]);
    glm::mat4 result = model;
    // Only the translation moves, along the line from the camera to the model origin: scale 1
    // keeps it, and 0.5 puts it halfway to the camera.
    result[3] = glm::vec4((1.0f - scale) * camera + scale * origin, 1.0f);
    return result;
}

glm::ivec2 round(glm::vec2 const& v)
{
    // std::round rounds halves away from zero, so −2.5 becomes −3.
    return {int(std::round(v.x)), int(std::round(v.y))};
}

} // namespace wn::math
