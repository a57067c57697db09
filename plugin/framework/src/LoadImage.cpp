// Loading a layer frame as a core image.
#include "framework/utils/LoadImage.h"

#include "ae/aegp/HostCall.h"
#include "framework/utils/Profile.h"
#include "utils/Exceptions.h"

#include <cstddef>
#include <string>
#include <vector>

namespace utils {
namespace {

// The three colour channels of a source row, scaled so that white is 1.0.
template <class Pixel, class Scale>
void convertRow(const Pixel* pixels, std::int32_t width, Scale scale, std::vector<wn_vec3>& row)
{
    // Each pixel becomes one wn_vec3 through `scale`, in red, green, blue order. `row` must
    // already hold at least `width` elements; convertRows sizes it once to the world's width.
    for (std::int32_t x = 0; x < width; ++x) {
        row[static_cast<std::size_t>(x)] = wn_vec3{scale(pixels[x].red), scale(pixels[x].green), scale(pixels[x].blue)};
    }
}

// Fills the image from its top row down while reading the world's rows from the bottom up. It
// steps through the world by rowBytes, so any padding past `width` pixels is skipped. One row
// buffer is reused for every y.
template <class Pixel, class Scale>
void convertRows(const Pixel* base, const ae::aegp::World& world, wn_img3f* image, Scale scale)
{
    const std::int32_t width = world.width();
    const std::int32_t height = world.height();
    const auto* bytes = reinterpret_cast<const unsigned char*>(base);
    std::vector<wn_vec3> row(static_cast<std::size_t>(width));
    for (std::int32_t y = 0; y < height; ++y) {
        // The rows are flipped. With height 4, image row 0 reads world row 3 and image row 3 reads
        // world row 0. The offset sourceRow × rowBytes is computed in 64 bits, so it does not
        // overflow 32 bits on tall worlds.
        const std::uint64_t sourceRow = static_cast<std::uint64_t>(height - 1 - y);
        convertRow(reinterpret_cast<const Pixel*>(bytes + sourceRow * world.rowBytes()), width, scale, row);
        // The row is handed to the image before the buffer is refilled for the next y.
        wn_img3f_setRow(image, y, row.data());
    }
}

} // namespace

corvane::wn::Image convertWorld(const ae::aegp::World& world)
{
    using Type = ae::aegp::World::Type;
    const std::int32_t width = world.width();
    const std::int32_t height = world.height();
    // An empty world has no pixels, so its base address is not asked for.
    const bool empty = width <= 0 || height <= 0;
    const void* base = nullptr;
    if (!empty) {
        switch (world.type()) {
        case Type::TYPE_8:
            base = world.getPointer8();
            break;
        case Type::TYPE_16:
            base = world.getPointer16();
            break;
        case Type::TYPE_32:
            base = world.getPointer32();
            break;
        }
    }
    // The image is made even for an empty world. A null result fails with IllegalStateException
    // naming the requested size, for example "... of 1920 x 1080 pixels."
    wn_img3f* image = wn_img3f_new(width, height);
    if (!image) {
        throw IllegalStateException("The core library could not make an image of " + std::to_string(width) + " x " +
                                    std::to_string(height) + " pixels.");
    }
    // An empty world returns the fresh image without any pixel being read.
    if (empty) {
        return corvane::wn::Image(image);
    }
    switch (world.type()) {
    case Type::TYPE_8: {
        // 8-bit channels are multiplied by the float nearest 1/255. 255 gives about 1.0 and 128
        // about 0.502.
        constexpr float factor = 1.0f / 255.0f;
        convertRows(static_cast<const PF_Pixel8*>(base), world, image,
                    [factor](A_u_char channel) { return static_cast<float>(channel) * factor; });
        break;
    }
    case Type::TYPE_16:
        // 16-bit channels are divided by 32768, so 32768 gives exactly 1.0 and 16384 gives 0.5.
        convertRows(static_cast<const PF_Pixel16*>(base), world, image,
                    [](A_u_short channel) { return static_cast<float>(channel) / 32768.0f; });
        break;
    case Type::TYPE_32:
        // Float channels pass unchanged; values above 1 or below 0 are kept as they are.
        convertRows(static_cast<const PF_PixelFloat*>(base), world, image, [](float channel) { return channel; });
        break;
    }
    return corvane::wn::Image(image);
}

corvane::wn::Image loadImage(ae::aegp::Layer& layer, ae::LayerFrame frame)
{
    // Both steps run inside one temporary lifetime, which checks the frame in when it ends. The
    // pixels are therefore read while the world is still valid, and the returned image is a new
    // core image made by convertWorld.
    return ae::aegp::withTemporaryLifetime([&](const Lifetime& scope) {
        const ae::aegp::World world =
            measureTimeValueMillis("load world", [&] { return layer.getWorld(frame, scope); });
        return measureTimeValueMillis("convert image", [&] { return convertWorld(world); });
    });
}

} // namespace utils
