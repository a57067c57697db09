/*
 * Renders the turning-box scene once, at construction, into opaque 8-bit frames, then answers
 * questions about that clip. The frame source copies the stored pixels into host worlds. The
 * projection helpers map object points to image points. Every projected point goes through
 * trackerPoint, which turns top-down clip rows into the tracker's bottom-up y. The scene and the
 * stored frames are only written by the constructor.
 */
#include "BoxClip.h"

#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace e2e {
namespace {

A_u_char channel(float value)
{
    // The value is clamped to 0 to 1 and rounded to the nearest step, so 0.5 gives lround(127.5) =
    // 128.
    return static_cast<A_u_char>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

} // namespace

// scene_ is built in the initializer list, so the body can render from it.
BoxClip::BoxClip() : scene_(clip::turningBoxClip(clipWidth, clipHeight, clipFrames, 17u))
{
    const auto images = clip::renderAll(scene_, 2);
    pixels_.reserve(images.size());
    for (const auto& image : images) {
        // Each frame holds 480 * 270 = 129600 pixels, row-major from the top.
        std::vector<PF_Pixel8> frame(static_cast<std::size_t>(clipWidth) * clipHeight);
        for (int row = 0; row < clipHeight; ++row) {
            for (int column = 0; column < clipWidth; ++column) {
                const cv::Vec3f& rgb = image(row, column);
                // PF_Pixel8 lists alpha first, so alpha is 255 and red, green and blue follow from
                // rgb[0], rgb[1] and rgb[2].
                frame[static_cast<std::size_t>(row) * clipWidth + column] =
                    PF_Pixel8{255, channel(rgb[0]), channel(rgb[1]), channel(rgb[2])};
            }
        }
        pixels_.push_back(std::move(frame));
    }
}

hostsim::FrameSource BoxClip::frames() const
{
    // The lambda captures this, so the BoxClip must outlive every use of the returned source.
    return [this](A_long frame, hostsim::World& world) {
        // Frame numbers are clamped, so frame -3 shows frame 0 and frame 50 shows frame 39.
        const auto& pixels = pixels_.at(static_cast<std::size_t>(std::clamp<A_long>(frame, 0, clipFrames - 1)));
        // A smaller world gets the clip's top-left part; in a larger world, pixels beyond 480 x
        // 270 are left as they were.
        for (A_long y = 0; y < std::min<A_long>(world.height(), clipHeight); ++y) {
            for (A_long x = 0; x < std::min<A_long>(world.width(), clipWidth); ++x) {
                world.pixel8(x, y) = pixels[static_cast<std::size_t>(y) * clipWidth + x];
            }
        }
    };
}

const PF_Pixel8& BoxClip::pixel(int frame, int x, int y) const
{
    // at() checks the frame number and the flat index y * 480 + x.
    return pixels_.at(static_cast<std::size_t>(frame)).at(static_cast<std::size_t>(y) * clipWidth + x);
}

double BoxClip::focalPixels() const
{
    // The projection maps to pixels: its x scale is the focal length in pixels.
    return static_cast<double>(scene_.camera().projection[0][0]);
}

glm::vec2 BoxClip::truePoint(const glm::vec3& objectPoint, int frame) const
{
    return trackerPoint(scene_.project(objectPoint, frame));
}

glm::vec2 BoxClip::projected(const glm::vec3& objectPoint, const glm::mat4& model) const
{
    const clip::Camera& camera = scene_.camera();
    // The perspective divide by w gives the clip image point, which is then flipped like
    // truePoint's result.
    const glm::vec4 p = camera.projection * camera.view * model * glm::vec4(objectPoint, 1.0f);
    return trackerPoint({p.x / p.w, p.y / p.w});
}

std::vector<glm::vec3> BoxClip::corners()
{
    return clip::unitBoxCorners();
}

std::string BoxClip::objText()
{
    std::ostringstream obj;
    obj << "# the unit box of the clip\n";
    for (const glm::vec3& corner : corners()) {
        obj << "v " << corner.x << ' ' << corner.y << ' ' << corner.z << '\n';
    }
    // Corner i has x from bit 0, y from bit 1, z from bit 2; faces counter-clockwise seen from outside.
    obj << "f 1 3 4 2\n"  // -z
           "f 5 6 8 7\n"  // +z
           "f 1 2 6 5\n"  // -y
           "f 3 7 8 4\n"  // +y
           "f 1 5 7 3\n"  // -x
           "f 2 4 8 6\n"; // +x
    return obj.str();
}

glm::vec2 BoxClip::trackerPoint(const glm::vec2& clipPoint)
{
    // With 270 rows, clip row 0 becomes tracker y 270 and clip row 200 becomes tracker y 70.
    return {clipPoint.x, static_cast<float>(clipHeight) - clipPoint.y};
}

} // namespace e2e
