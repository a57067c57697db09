// Pixel storage of simulated worlds.
#include "hostsim/World.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

namespace hostsim {

namespace {

// Row bytes and total bytes of a world, in 64 bits: a plug-in's sizes can overflow 32.
struct WorldBytes {
    std::uint64_t row;
    std::uint64_t total;
};

// Negative width, height or padding count as zero. Row bytes are width times pixel bytes plus
// padding, and total bytes are row times height. For example, 100 x 50 at 8 bits (4 bytes a pixel)
// with padding 4 gives 404 and 20200.
WorldBytes bytesOf(A_long width, A_long height, AEGP_WorldType type, A_long padding)
{
    const auto w = static_cast<std::uint64_t>(std::max<A_long>(width, 0));
    const auto h = static_cast<std::uint64_t>(std::max<A_long>(height, 0));
    const std::uint64_t row = w * static_cast<std::uint64_t>(World::pixelBytes(type)) +
        static_cast<std::uint64_t>(std::max<A_long>(padding, 0));
    return {row, row * h};
}

} // namespace

bool World::fits(A_long width, A_long height, AEGP_WorldType type, A_long padding)
{
    const WorldBytes bytes = bytesOf(width, height, type, padding);
    // Row bytes must fit A_long because they go into the rowbytes field, and the whole buffer is
    // capped by maxBytes.
    return bytes.row <= static_cast<std::uint64_t>(std::numeric_limits<A_long>::max()) && bytes.total <= maxBytes;
}

// The raw sizes are checked, which bytesOf clamps in the same way as the width_ and height_
// members.
World::World(A_long width, A_long height, AEGP_WorldType type, A_long padding)
    : width_(std::max<A_long>(width, 0)), height_(std::max<A_long>(height, 0)), type_(type)
{
    if (!fits(width, height, type, padding)) {
        throw std::length_error("a world of " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels is too large");
    }
    const WorldBytes bytes = bytesOf(width, height, type, padding);
    rowBytes_ = static_cast<A_long>(bytes.row);
    // The buffer starts zero-filled. def_.data points into bytes_, so resizing bytes_ would leave
    // it dangling.
    bytes_.assign(static_cast<std::size_t>(bytes.total), 0);
    def_.data = bytes_.data();
    def_.rowbytes = rowBytes_;
    def_.width = width_;
    def_.height = height_;
    // 16-bit worlds are flagged deep and 32-bit worlds float; 8-bit worlds get no flag.
    def_.world_flags =
        (type == AEGP_WorldType_16 ? PF_WorldFlag_DEEP : 0) | (type == AEGP_WorldType_32 ? PF_WorldFlag_FLOAT : 0);
}

A_long World::pixelBytes(AEGP_WorldType type)
{
    switch (type) {
    case AEGP_WorldType_16:
        return sizeof(PF_Pixel16);
    case AEGP_WorldType_32:
        return sizeof(PF_PixelFloat);
    default:
        // 8-bit and any other type use 8-bit pixels.
        return sizeof(PF_Pixel8);
    }
}

// Channels arrive as a, r, g, b. The 8- and 16-bit cases clamp each to 0..1, scale it and round
// it: 0.5 becomes lround(127.5) = 128 at 8 bits. Float worlds store the values unclamped.
void World::setPixel(A_long x, A_long y, float a, float r, float g, float b)
{
    switch (type_) {
    case AEGP_WorldType_16: {
        auto q = [](float v) {
            return static_cast<A_u_short>(std::lround(std::clamp(v, 0.0f, 1.0f) * float(PF_MAX_CHAN16)));
        };
        pixel16(x, y) = {q(a), q(r), q(g), q(b)};
        break;
    }
    case AEGP_WorldType_32:
        pixelFloat(x, y) = {a, r, g, b};
        break;
    default: {
        auto q = [](float v) { return static_cast<A_u_char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        pixel8(x, y) = {q(a), q(r), q(g), q(b)};
    }
    }
}

FrameSource gradientFrames()
{
    return [](A_long frame, World& world) {
        // Blue is frame / 100 clamped to 0..1: frame 50 gives 0.5, and frames from 100 give 1. Red
        // ramps across x and green down y; a one-pixel width or height gives 0 instead of dividing
        // by zero.
        const float blue = std::clamp(static_cast<float>(frame) / 100.0f, 0.0f, 1.0f);
        for (A_long y = 0; y < world.height(); ++y)
            for (A_long x = 0; x < world.width(); ++x)
                world.setPixel(x, y, 1.0f, world.width() > 1 ? float(x) / float(world.width() - 1) : 0.0f,
                               world.height() > 1 ? float(y) / float(world.height() - 1) : 0.0f, blue);
    };
}

namespace {

// Reads a binary portable pixmap (P6, 8 bits per channel): width x height RGB triplets, top row first.
struct Pixmap {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Pixmap readPixmap(const std::string& path)
{
    // The header is read as whitespace-separated tokens. The get() takes the single byte after the
    // maximum value, which is where the binary pixels begin.
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Pixmap p;
    in >> magic >> p.width >> p.height >> maxValue;
    in.get();
    // A missing file fails the stream and lands here too. Each side is capped at 32768, which
    // bounds the buffer below.
    if (!in || magic != "P6" || maxValue != 255 || p.width < 0 || p.height < 0 || p.width > 1 << 15 ||
        p.height > 1 << 15)
        throw std::runtime_error("can't read frame image " + path + " (expected an 8-bit P6 pixmap)");
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    // A short read means the file holds fewer than width x height x 3 bytes.
    if (!in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size())))
        throw std::runtime_error("frame image " + path + " is truncated");
    return p;
}

} // namespace

FrameSource imageFrames(std::vector<std::string> paths)
{
    // An empty list is rejected when the source is made rather than at the first frame.
    if (paths.empty())
        throw std::invalid_argument("imageFrames: no image files");
    return [paths = std::move(paths)](A_long frame, World& world) {
        const auto last = static_cast<A_long>(paths.size()) - 1;
        // The frame is clamped to the list: with 3 paths, frame 7 reads paths[2] and frame -1
        // reads paths[0]. The file is read again on every call.
        const Pixmap image = readPixmap(paths[static_cast<std::size_t>(std::clamp<A_long>(frame, 0, last))]);
        // Only the overlap of world and image is written, with alpha 1. Pixels outside it keep
        // what they held.
        for (A_long y = 0; y < world.height() && y < image.height; ++y)
            for (A_long x = 0; x < world.width() && x < image.width; ++x) {
                const unsigned char* rgb = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
                world.setPixel(x, y, 1.0f, rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f);
            }
    };
}

} // namespace hostsim
