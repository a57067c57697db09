// The image-based tracker's frame cache.
#include "tracking/corner_trackers/CachingImageLoader.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "PreparationPool.h"
#include "logging/Logging.h"
#include "tracking/Exceptions.h"

namespace tracking::corners::detail {
namespace {

// Frames on each side of the last one added that stay cached.
constexpr frame_t CACHE_RADIUS = 2;

// Renders a size as "1920x1080" for the mismatch message.
std::string sizeText(cv::Size size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

} // namespace

// The preparation job writes into this unit's image through a reference, so destroying the unit
// must wait for it. This holds both on eviction and when the whole cache goes.
CachingImageLoader::LoadingUnit::~LoadingUnit()
{
    if (job.valid())
        job.wait();
}

CachingImageLoader::CachingImageLoader(ImageProviderI& provider, tracking::detail::FrameRange range, cv::Size frameSize)
    : provider(&provider), range(range), frameSize(frameSize)
{}

// The raw frame is loaded on the caller's thread; only its preparation runs on the pool. A frame
// that the provider cannot deliver keeps its entry with no job and no image, so later calls return
// none without asking again.
void CachingImageLoader::preloadImageAt(frame_t frame)
{
    if (units.contains(frame))
        return;
    LoadingUnit& unit = addToCache(frame);
    const wn::math::ImageInputMode mode = provider->imageInputMode();
    cv::Mat raw;
    if (!loadFromInput(mode, frame, raw)) {
        WN_LOG_WARN << "Couldn't load an input image";
        return;
    }
    // Corners of a frame of another size would be tracked into meaningless poses.
    if (raw.size() != frameSize) {
        // The entry is dropped before throwing, so a later request of the frame loads and checks
        // it again.
        units.erase(frame);
        throw ExecutionException("Image of frame " + std::to_string(frame) + " (" + sizeText(raw.size()) +
                                 ") doesn't match image format (" + sizeText(frameSize) + ").");
    }
    // The preparation pool is used because preparation waits on loops of the default pool. The
    // lambda holds a reference to the unit, which the destructor wait keeps alive until the job
    // ends.
    unit.job = threading::runParallel(
        [&unit, raw = std::move(raw), mode] { unit.image = wn::math::preprocessInputImageForPrecalc(raw, mode); },
        tracking::detail::preparationPool());
}

void CachingImageLoader::prefetchImageAt(frame_t frame)
{
    // Frames outside the provider's range are skipped quietly. Any std::exception drops the entry
    // instead of reaching the caller, and the error shows again when loadImageAt asks for that
    // frame.
    if (frame < provider->firstFrame() || frame > provider->lastFrame())
        return;
    try {
        preloadImageAt(frame);
    } catch (std::exception const&) {
        units.erase(frame);
    }
}

std::optional<cv::Mat> CachingImageLoader::loadImageAt(frame_t frame)
{
    // preloadImageAt leaves an entry for the frame unless it threw, so at() finds it. The call
    // then waits for any pending preparation before the image is read.
    preloadImageAt(frame);
    LoadingUnit& unit = units.at(frame);
    if (unit.job.valid())
        unit.job.get();
    return unit.image;
}

std::vector<frame_t> CachingImageLoader::cachedFrames() const
{
    std::vector<frame_t> frames;
    frames.reserve(units.size());
    for (auto const& [frame, unit] : units)
        frames.push_back(frame);
    return frames;
}

// Evicts every cached frame more than CACHE_RADIUS away from the new one, except the range's two
// ends. With range 0..100, cache {0, 5, 6, 7, 100} and frame 9, frames 5 and 6 go, while 7, 0 and
// 100 stay.
CachingImageLoader::LoadingUnit& CachingImageLoader::addToCache(frame_t frame)
{
    std::erase_if(units, [&](auto const& entry) {
        const frame_t cached = entry.first;
        return cached != range.from && cached != range.to &&
            std::llabs(static_cast<long long>(cached) - frame) > CACHE_RADIUS;
    });
    return units[frame];
}

// The provider read matches the input mode; on failure, out is left untouched.
bool CachingImageLoader::loadFromInput(wn::math::ImageInputMode mode, frame_t frame, cv::Mat& out) const
{
    if (mode == wn::math::ImageInputMode::GRAYSCALE) {
        cv::Mat_<float> gray;
        const bool loaded = provider->loadGrayscaleImageAt(frame, gray);
        if (loaded)
            out = std::move(gray);
        return loaded;
    }
    cv::Mat_<cv::Vec<float, 3>> rgb;
    const bool loaded = provider->loadRGBImageAt(frame, rgb);
    if (loaded)
        out = std::move(rgb);
    return loaded;
}

} // namespace tracking::corners::detail
