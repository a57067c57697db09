// The frame cache of the image-based corner tracker: raw frames are loaded on the caller's thread,
// checked against the run's frame size, and turned into gray detection images on worker threads, so
// that two frames of a step are prepared at once. The cache keeps the range's ends and the frames
// around the last one added.
#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "threading/ThreadPool.h"
#include "tracking/FrameRange.h"
#include "tracking/ImageProviderI.h"

namespace tracking::corners::detail {

class CachingImageLoader {
public:
    // One cached frame: its gray image once prepared, and the job preparing it. Destroying a unit
    // waits for its job, which writes into the unit.
    struct LoadingUnit {
        std::optional<cv::Mat> image;
        threading::Future<void> job;

        LoadingUnit() = default;
        LoadingUnit(LoadingUnit const&) = delete;
        LoadingUnit& operator=(LoadingUnit const&) = delete;
        ~LoadingUnit();
    };

    // The provider is not owned and must outlive the loader; its frames must be `frameSize`.
    CachingImageLoader(ImageProviderI& provider, tracking::detail::FrameRange range, cv::Size frameSize);
    CachingImageLoader(CachingImageLoader const&) = delete;
    CachingImageLoader& operator=(CachingImageLoader const&) = delete;

    // Loads the raw frame now and starts preparing it, unless the frame is cached already (also a
    // frame that failed to load: it is not asked for again while cached). A frame of another size
    // throws tracking::ExecutionException "Image of frame f (WxH) doesn't match image format (WxH)."
    // and stays uncached.
    void preloadImageAt(frame_t frame);
    // preloadImageAt for a frame that will be wanted soon, inside the provider's clip only. A failure
    // of the std::exception family leaves the frame uncached: the call that needs the frame asks
    // again and fails then. Anything else passes, as a fiber's forced unwinding must.
    void prefetchImageAt(frame_t frame);
    // The frame's gray image, waiting for it; none when the frame could not be loaded. An exception of
    // the preparation comes out here.
    std::optional<cv::Mat> loadImageAt(frame_t frame);

    // The frames held, in no particular order.
    std::vector<frame_t> cachedFrames() const;

private:
    LoadingUnit& addToCache(frame_t frame);
    bool loadFromInput(wn::math::ImageInputMode mode, frame_t frame, cv::Mat& out) const;

    ImageProviderI* provider;
    tracking::detail::FrameRange range;
    cv::Size frameSize;
    std::unordered_map<frame_t, LoadingUnit> units;
};

} // namespace tracking::corners::detail
