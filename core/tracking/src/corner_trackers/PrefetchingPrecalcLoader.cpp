// Reading a run's frames of an analysis file one frame ahead.
#include "tracking/corner_trackers/PrefetchingPrecalcLoader.h"

#include <string>

#include "tracking/Exceptions.h"
#include "wn/precalc/Exceptions.h"

namespace tracking::corners::detail {

PrefetchingPrecalcLoader::PrefetchingPrecalcLoader(wn::precalc::Loader& reader, tracking::detail::FrameRange range)
    : reader(reader), range(range), nextFrame(range.from)
{
    prefetchNextFrame();
}

FeatureInfoLists const& PrefetchingPrecalcLoader::loadFeatures(frame_t frame)
{
    if (cached && cachedFrame == frame)
        return *cached;
    FeatureInfoLists previous = cached ? std::move(*cached) : FeatureInfoLists{};
    cached.reset();
    if (frame == nextFrame && prefetched.valid()) {
        spare = std::move(previous);
        cached = prefetched.get();
        prefetchNextFrame();
    } else {
        cached = loadFeaturesFromPrecalc(frame, std::move(previous));
    }
    cachedFrame = frame;
    return *cached;
}

// Frame `to` is never read ahead: the run reads it only at its end, if at all.
void PrefetchingPrecalcLoader::prefetchNextFrame()
{
    const frame_t candidate = range.from < range.to ? nextFrame + 1 : nextFrame - 1;
    if (candidate == range.to)
        return;
    prefetched = threading::PoolTask<FeatureInfoLists>(
        [this, candidate, lists = std::move(spare)]() mutable {
            return loadFeaturesFromPrecalc(candidate, std::move(lists));
        },
        threading::defaultThreadPool());
    nextFrame = candidate;
}

FeatureInfoLists PrefetchingPrecalcLoader::loadFeaturesFromPrecalc(frame_t frame, FeatureInfoLists lists)
{
    const bool forward = range.from < range.to;
    try {
        // The two entries inflate at once: the other direction's on the pool, unless no worker takes
        // it before this one is read.
        threading::PoolTask<void> other(
            [this, frame, forward, &list = lists.otherDirection] { reader.load(frame, !forward, list); },
            threading::defaultThreadPool());
        reader.load(frame, forward, lists.runDirection);
        other.get();
        return lists;
    } catch (wn::precalc::PrecalcLoadingException const& error) {
        throw tracking::ExecutionException("Analysis file for frame " + std::to_string(frame) +
                                           " can't be loaded.\nWith error: " + error.what());
    }
}

} // namespace tracking::corners::detail
