#include "ClipLimits.h"

#include "BoxScene.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace box_tracking {
namespace {

// Measured on runs of the example (peak resident memory over sizes from 640 x 360 to 3840 x 2160 and
// lengths up to 800 frames), rounded up:
// the libraries, their thread pools and the box's textures;
constexpr double FIXED_BYTES = 128.0 * (1 << 20);
// each frame pixel: the frames being rendered, the core's copies and grey images, the contact sheet's
// frames; with an analysis, its image pyramids and feature buffers of several frames at once;
constexpr double BYTES_PER_FRAME_PIXEL = 64.0;
constexpr double BYTES_PER_FRAME_PIXEL_WITH_ANALYSIS = 384.0;
// each background pixel: the background image and its making;
constexpr double BYTES_PER_BACKGROUND_PIXEL = 32.0;
// each frame: its poses and measures, and the tracker's records of the features it shows, which grow
// with its area.
constexpr double BYTES_PER_FRAME = 1024.0;
constexpr double BYTES_PER_FRAME_PER_PIXEL = 1.0 / 20.0;

double framePixels(Options const& options)
{
    return double(options.width) * double(options.height);
}

double bytesPerFramePixel(Options const& options)
{
    return options.analysis ? BYTES_PER_FRAME_PIXEL_WITH_ANALYSIS : BYTES_PER_FRAME_PIXEL;
}

double bytesPerFrame(Options const& options)
{
    return BYTES_PER_FRAME + BYTES_PER_FRAME_PER_PIXEL * framePixels(options);
}

// All but the background, which needs the background's path to be followed.
double neededBytesBesidesBackground(Options const& options)
{
    return FIXED_BYTES + bytesPerFramePixel(options) * framePixels(options) + bytesPerFrame(options) * options.frames;
}

std::string describeBytes(double bytes)
{
    static constexpr char const* UNITS[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    std::size_t unit = 0;
    while (bytes >= 1024.0 && unit + 1 < std::size(UNITS)) {
        bytes /= 1024.0;
        ++unit;
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(unit == 0 ? 0 : 1) << bytes << ' ' << UNITS[unit];
    return text.str();
}

// The most frames of the clip's size that fit, `options.frames` being too many: needs grow with the
// length, so the limit is found by doubling a length that fits, then halving the gap to one that does not.
int mostFramesThatFit(Options options, double availableBytes)
{
    const int refused = options.frames;
    const auto fits = [&](int frames) {
        options.frames = frames;
        return neededBytes(options) <= availableBytes;
    };
    int fitting = 2;
    int tooMany = std::min(4, refused);
    while (tooMany < refused && fits(tooMany)) {
        fitting = tooMany;
        tooMany = tooMany > refused / 2 ? refused : 2 * tooMany;
    }
    while (tooMany - fitting > 1) {
        const int middle = fitting + (tooMany - fitting) / 2;
        (fits(middle) ? fitting : tooMany) = middle;
    }
    return fitting;
}

} // namespace

double neededBytes(Options const& options)
{
    double backgroundPixels = framePixels(options);
    if (!options.stillBackground) {
        const cv::Size2d background =
            clip::movingBackgroundSize(options.width, options.height, options.frames, backgroundMotion());
        backgroundPixels = background.width * background.height;
    }
    return neededBytesBesidesBackground(options) + BYTES_PER_BACKGROUND_PIXEL * backgroundPixels;
}

double physicalMemoryBytes()
{
    return double(::sysconf(_SC_PHYS_PAGES)) * double(::sysconf(_SC_PAGESIZE));
}

void checkClipFits(Options const& options, double availableBytes)
{
    Options shortest = options;
    shortest.frames = 2;
    const std::string machine = ", and this machine has " + describeBytes(availableBytes) + ": ";
    if (neededBytes(shortest) > availableBytes) {
        // The shortest clip's background is about a frame.
        const double pixelsThatFit = (availableBytes - FIXED_BYTES - 2.0 * BYTES_PER_FRAME) /
            (bytesPerFramePixel(options) + BYTES_PER_BACKGROUND_PIXEL + 2.0 * BYTES_PER_FRAME_PER_PIXEL);
        std::ostringstream text;
        text << "--width " << options.width << " --height " << options.height << ": even two frames of "
             << options.width << " x " << options.height << " pixels would need about "
             << describeBytes(neededBytes(shortest)) << " of memory" << machine << "frames of at most "
             << std::max(0ll, std::llround(std::floor(pixelsThatFit))) << " pixels fit"
             << (options.analysis ? " with --analysis" : "") << ", fewer in a longer clip";
        throw std::invalid_argument(text.str());
    }
    // A length whose frames alone do not fit is refused before the background's path is followed.
    const bool framesAloneTooMany = neededBytesBesidesBackground(options) > availableBytes;
    if (!framesAloneTooMany && neededBytes(options) <= availableBytes)
        return;
    std::ostringstream text;
    text << "--frames " << options.frames << ": " << options.frames << " frames of " << options.width << " x "
         << options.height << " pixels" << (options.stillBackground ? "" : " before a moving background")
         << (framesAloneTooMany ? " would need more than " : " would need about ")
         << describeBytes(framesAloneTooMany ? neededBytesBesidesBackground(options) : neededBytes(options))
         << " of memory" << machine << "at most " << mostFramesThatFit(options, availableBytes) << " frames fit"
         << (options.stillBackground ? "" : " (more with --still-background)");
    throw std::invalid_argument(text.str());
}

} // namespace box_tracking
