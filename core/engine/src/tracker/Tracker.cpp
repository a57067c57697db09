// The tracker driver.
#include "wn/detail/tracker/Tracker.h"

#include <cstdint>
#include <limits>
#include <memory>

#include "ot/tracking/Executor.h"
#include "wn/detail/ProgressCallbackWrappers.h"
#include "wn/detail/tracker/MergeAndWrite.h"
#include "wn/precalc/Loader.h"
#include "wn/tracker/ExecutorClients.h"

namespace wn::detail::tracker {
namespace {

// Where a call reads its frames from, and the clip's frames as it sees them.
struct FrameSource {
    // Drives tracking and refining runs for a provider. Each run first opens the frame source,
    // from an analysis file if the provider names one and otherwise from its image provider, and
    // that source fixes the clip. Bounds then turns the request and the keyframes into one span or
    // a list of keyframe intervals. track makes one executor pass that writes directly through
    // TrackExecutorClient. Refining runs each interval forward and backward into separate Tracks,
    // merges the two by their quality measures and writes the result, stopping at the first
    // interval that does not finish.
    std::shared_ptr<wn::precalc::Loader> loader;
    std::shared_ptr<::tracking::ImageProviderI> imageProvider;
    RefineInterval clip;
};

FrameSource openFrames(wn::tracker::ProviderI const& provider)
{
    FrameSource source;
    // An analysis file takes precedence over the image provider, and the clip is the file's first
    // to last frame.
    if (auto const& path = provider.analysisFilename()) {
        source.loader = std::make_shared<wn::precalc::Loader>(*path);
        const wn::precalc::PrecalcInfo info = source.loader->loadInfo();
        source.clip = {info.firstFrame, info.lastFrame};
    } else {
        source.imageProvider = provider.imageProvider();
        if (!source.imageProvider) {
            // With neither an analysis file nor an image provider there are no frames to read,
            // which is reported as a logic error.
            throw std::logic_error("a tracker provider without an analysis file must give its frames");
        }
        source.clip = {source.imageProvider->firstFrame(), source.imageProvider->lastFrame()};
    }
    return source;
}

ot::tracking::Executor makeExecutor(wn::tracker::ProviderI const& provider, wn::precalc::Loader* loader,
                                    ::tracking::ImageProviderI* imageProvider)
{
    return ot::tracking::Executor(provider.getImageFormat(), provider.ignorableFaces(),
                                  provider.doFocalLengthEstimation(), provider.doBackFaceCulling(),
                                  provider.smoothingCoeffs(), provider.fixedDoF(), provider.sceneHolder(),
                                  provider.faceModel(), loader, imageProvider, provider.isPatchModelEnabled(),
                                  provider.patchModelSolverParams(), provider.experimentalProvider());
}

int clampedTarget(int frame, int offset)
{
    // The sum is formed in 64 bits and clamped, so a frame near the int limits saturates instead
    // of overflowing.
    const std::int64_t target = std::int64_t(frame) + offset;
    return int(std::clamp<std::int64_t>(target, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

bool Tracker::track(int start, int target, TrackerProgressCallback const& callback)
{
    const FrameSource source = openFrames(provider);
    const std::vector<int> keyframes = provider.keyframes();
    const auto bounds = getTrackBounds(start, target, directedRange(start, target, source.clip), keyframes);
    // No span means the start is outside the clip or the span is too short. The call then returns
    // false before progress is touched.
    if (!bounds) {
        return false;
    }
    callback.setTotalFrames(reportCount(*bounds));
    const TrackerProgressCallbackWrapper wrapper(callback);
    wn::tracker::TrackExecutorClient client(provider, bounds->start, bounds->stop, wrapper);
    const ot::tracking::Executor executor = makeExecutor(provider, source.loader.get(), source.imageProvider.get());
    if (!executor.doTracking(bounds->start, bounds->stop, client, provider.isKeyAt(bounds->stop), false).finished) {
        // A run that does not finish returns false and skips the final progress report.
        return false;
    }
    // The stop is exclusive, so the last tracked frame is one short of it in the run's direction.
    // For example, the span {10, 21} ends at 20.
    const int lastTracked = bounds->stop > bounds->start ? bounds->stop - 1 : bounds->stop + 1;
    callback.setProgressAndCheckAbort(lastTracked);
    return true;
}

bool Tracker::track(int start, bool forward, TrackerProgressCallback const& callback)
{
    // Extreme targets let the clip end or the next keyframe decide where tracking stops.
    return track(start, forward ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min(), callback);
}

bool Tracker::trackFrame(int frame, bool forward)
{
    // A target two frames away is the nearest one getTrackBounds accepts. Frame 10 forward gives
    // the span {10, 12}, whose last tracked frame is 11.
    return track(frame, clampedTarget(frame, forward ? 2 : -2), NoProgressTrackerCallback());
}

bool Tracker::refine(int frame, RefineProgressCallback const& callback)
{
    return detectAndRefineIntervals(frame, callback);
}

bool Tracker::refineAll(RefineProgressCallback const& callback)
{
    return detectAndRefineIntervals(std::nullopt, callback);
}

bool Tracker::detectAndRefineIntervals(std::optional<int> frame, RefineProgressCallback const& callback)
{
    const FrameSource source = openFrames(provider);
    const std::vector<int> keyframes = provider.keyframes();
    // Given a frame, only the intervals around it are used. Without one, every keyframe interval
    // in the clip is used.
    const std::vector<RefineInterval> intervals =
        frame ? getRefineIntervals(*frame, source.clip, keyframes) : getRefineIntervals(source.clip, keyframes);
    if (intervals.empty()) {
        return false;
    }
    callback.setTotalStages(intervals.size());
    bool refined = false;
    for (RefineInterval const& interval : intervals) {
        // All intervals share the opened source. The first failing interval stops the loop and
        // returns false, while earlier intervals stay written.
        refined = doRefine(interval, callback, source.loader.get(), source.imageProvider.get());
        if (!refined) {
            break;
        }
    }
    return refined;
}

bool Tracker::doRefine(RefineInterval const& interval, RefineProgressCallback const& callback,
                       wn::precalc::Loader* loader, ::tracking::ImageProviderI* imageProvider)
{
    const int a = interval.first;
    const int b = interval.last;
    // An interval from 10 to 20 sets the stage value to 2 * (10 - 1) = 18.
    callback.setProgressStage(2 * (reportCount({a, b}) - 1));
    const ot::tracking::Executor executor = makeExecutor(provider, loader, imageProvider);
    const RefineProgressCallbackWrapper wrapper(callback);

    // Each pass fills its own Track, and each client is scoped so it is destroyed before the next
    // pass or the merge.
    wn::tracker::Track forward;
    {
        wn::tracker::RefineExecutorClient client(provider, forward, a, b, wrapper);
        if (!executor.doTracking(a, b, client, true, false).finished) {
            return false;
        }
    }
    wn::tracker::Track backward;
    {
        wn::tracker::RefineExecutorClient client(provider, backward, b, a, wrapper);
        if (!executor.doTracking(b, a, client, true, false).finished) {
            return false;
        }
    }

    const math::AABBoxI box = provider.getImageFormat();
    // The box edges are widened to 64 bits before subtracting.
    const std::uint64_t pixels =
        std::uint64_t(std::int64_t(box.x1) - box.x0) * std::uint64_t(std::int64_t(box.y1) - box.y0);
    // Face tracking preprocesses the measures without the pixel count. The returned threshold
    // feeds every merge below.
    const double threshold = provider.faceTracking()
        ? ::tracking::merging::preprocessMeasures(forward.measures, backward.measures)
        : ::tracking::merging::preprocessMeasures(forward.measures, backward.measures, pixels);
    const MergedTransforms transforms = mergeTransformations(provider, a, forward.transforms, backward.transforms,
                                                             forward.measures, backward.measures, threshold);
    const auto faceModelArgs = mergeFaceModelArgs(provider, forward.faceModelArgs, backward.faceModelArgs,
                                                  forward.measures, backward.measures, threshold);
    std::vector<float> focalLengths;
    if (provider.doFocalLengthEstimation()) {
        focalLengths = ::tracking::merging::mergeFocalLengths(forward.focalLengths, forward.measures,
                                                              backward.focalLengths, backward.measures, 0.0, threshold);
    }
    // Writing happens only after both passes finished and all merges are done.
    writeMergedInterval(provider, a, b, transforms, faceModelArgs, focalLengths);
    return true;
}

// Turns lists indexed [list][frame] into rows indexed [frame][list], so 3 lists of 11 frames give
// 11 rows of 3. Every list needs at least as many entries as the first, because at() throws
// otherwise.
std::vector<std::vector<glm::mat4>> transposeTransforms(std::vector<std::vector<glm::mat4>> const& transforms)
{
    if (transforms.empty()) {
        return {};
    }
    std::vector<std::vector<glm::mat4>> perFrame(transforms.front().size());
    for (std::size_t i = 0; i < perFrame.size(); ++i) {
        perFrame[i].reserve(transforms.size());
        for (auto const& list : transforms) {
            perFrame[i].push_back(list.at(i));
        }
    }
    return perFrame;
}

} // namespace wn::detail::tracker
