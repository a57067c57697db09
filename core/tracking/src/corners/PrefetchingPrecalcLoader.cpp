// Reading a run's frames of an analysis file one frame ahead.
#include "tracking/corners/PrefetchingPrecalcLoader.h"

#include <string>

#include "tracking/Exceptions.h"
#include "wn/precalc/Exceptions.h"

namespace tracking::corners::detail {

PrefetchingPrecalcLoader::PrefetchingPrecalcLoader(wn::precalc::Loader& reader, tracking::detail::FrameRange range)
    : reader(reader), range(range), nextFrame(range.from)
{
    // Reading starts at once for the frame after range.from. range.from itself is loaded
    // synchronously on its first request.
    prefetchNextFrame();
}

FeatureInfoLists PrefetchingPrecalcLoader::loadFeatures(frame_t frame)
{
    // Asking again for the last frame returns a copy of the cached lists without reading.
    if (cached && cachedFrame == frame)
        return *cached;
    FeatureInfoLists lists;
    // Only the frame that was read ahead is taken from the task. Taking it immediately starts
    // reading the frame after it.
    if (frame == nextFrame && prefetched.valid()) {
        lists = prefetched.get();
        prefetchNextFrame();
    } else {
        lists = loadFeaturesFromPrecalc(frame);
    }
    cached = lists;
    cachedFrame = frame;
    return lists;
}

// Frame `to` is never read ahead: the run reads it only at its end, if at all.
void PrefetchingPrecalcLoader::prefetchNextFrame()
{
    // The step follows the run's direction. For example, from = 10 and to = 14 reads ahead 11, 12
    // and 13, then stops.
    const frame_t candidate = range.from < range.to ? nextFrame + 1 : nextFrame - 1;
    if (candidate == range.to)
        return;
    prefetched = tracking::detail::PoolTask<FeatureInfoLists>(
        [this, candidate] { return loadFeaturesFromPrecalc(candidate); }, threading::defaultThreadPool());
    nextFrame = candidate;
}

FeatureInfoLists PrefetchingPrecalcLoader::loadFeaturesFromPrecalc(frame_t frame)
{
    const bool forward = range.from < range.to;
    // The lock serialises the pool task and the caller's thread, which both read through the same
    // loader.
    std::lock_guard lock(mutex);
    try {
        // The frame is read twice: once with the run's direction flag and once with its opposite.
        return {reader.load(frame, forward), reader.load(frame, !forward)};
    } catch (wn::precalc::PrecalcLoadingException const& error) {
        // A loading failure is rethrown as an execution error that names the frame.
        throw tracking::ExecutionException("Analysis file for frame " + std::to_string(frame) +
                                           " can't be loaded.\nWith error: " + error.what());
    }
}

} // namespace tracking::corners::detail
