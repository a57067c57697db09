// Pixel worlds of 8, 16 or 32 bits per channel with padded rows, and the frame sources that fill them.
#pragma once

#include "hostsdk/General.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hostsim {

class World {
public:
    // The most bytes one world may take, padding included: far beyond any frame a test renders.
    static constexpr std::uint64_t maxBytes = std::uint64_t{1} << 31;
    static constexpr A_long defaultPadding = 12;

    // Whether a world of this size fits: its row bytes (computed in 64 bits) within the host's 32-bit
    // row-bytes field, and all its bytes within maxBytes. Negative sizes count as 0.
    static bool fits(A_long width, A_long height, AEGP_WorldType type, A_long padding = defaultPadding);

    // Rows are `padding` bytes longer than the pixels need, so readers must honour row bytes. A world
    // that does not fit throws std::length_error.
    World(A_long width, A_long height, AEGP_WorldType type, A_long padding = defaultPadding);

    A_long width() const { return width_; }
    A_long height() const { return height_; }
    AEGP_WorldType type() const { return type_; }
    A_long rowBytes() const { return rowBytes_; }
    A_long pixelBytes() const { return pixelBytes(type_); }
    static A_long pixelBytes(AEGP_WorldType type);
    unsigned char* row(A_long y) { return bytes_.data() + static_cast<std::size_t>(y) * rowBytes_; }
    void* data() { return bytes_.data(); }
    PF_Pixel8& pixel8(A_long x, A_long y) { return reinterpret_cast<PF_Pixel8*>(row(y))[x]; }
    PF_Pixel16& pixel16(A_long x, A_long y) { return reinterpret_cast<PF_Pixel16*>(row(y))[x]; }
    PF_PixelFloat& pixelFloat(A_long x, A_long y) { return reinterpret_cast<PF_PixelFloat*>(row(y))[x]; }
    // Sets a pixel from channel values in 0..1 (alpha, red, green, blue) at any depth.
    void setPixel(A_long x, A_long y, float a, float r, float g, float b);
    // The world as the effect interface sees it; its `data` points into this world.
    PF_LayerDef& layerDef() { return def_; }

private:
    A_long width_, height_, rowBytes_;
    AEGP_WorldType type_;
    std::vector<unsigned char> bytes_;
    PF_LayerDef def_{};
};

// Fills the world with the layer's frame at a layer frame number.
using FrameSource = std::function<void(A_long frame, World& world)>;

// A synthetic source: a horizontal red ramp, a vertical green ramp and blue = frame / 100 (clamped).
FrameSource gradientFrames();

// Frames read from image files (binary 8-bit PPM, "P6"), frame n from paths[n]; frames outside the
// list hold the first or last file. Throws std::runtime_error when a file can't be read.
FrameSource imageFrames(std::vector<std::string> paths);

} // namespace hostsim
