// The analysis build: a forward and a backward pass over the frame range. Each pass is pipelined so
// that loading, preparation, flow, detection and saving overlap: while the step from frame f to the
// next runs on the pool, this thread loads frame f + 3 and the preparation pool prepares f + 2; a
// frame's save runs in the background until the next frame is saved. Frames are loaded and progress
// is reported on the calling thread only.
#include "wn/precalc/Calculation.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "PreparationPool.h"
#include "corners/Features.h"
#include "logging/Logging.h"
#include "precalc/CalculateImpl.h"
#include "threading/PoolTask.h"
#include "wn/precalc/Exceptions.h"
#include "wn/precalc/detail/Saver.h"

namespace wn::precalc {
namespace {

using threading::PoolTask;
using wn::math::FeatureInfoList;
using wn::math::ImageInputMode;
using GrayImage = cv::Mat_<unsigned char>;

// The client stopped the build or could not deliver a frame: the build ends quietly.
struct StopIteration : std::exception {};

struct PrecalcContext {
    std::uint64_t width;
    std::uint64_t height;
    std::int32_t first;
    std::int32_t last;
    // One detector for both passes, so that ids keep counting up.
    corners::Features detector;
    detail::Saver saver;
    CalculationClient& client;
};

// One pass: start, end and step.
struct Pass {
    std::int64_t start;
    std::int64_t end;
    std::int64_t step;

    Pass(PrecalcContext const& context, bool forward)
        : start(forward ? context.first : context.last), end(forward ? context.last : context.first),
          step(forward ? 1 : -1)
    {}
};

[[noreturn]] void throwSavingException()
{
    throw CalculationException("Failed to save the analysis. Please check the file name");
}

threading::ThreadPool& stepPool()
{
    return threading::defaultThreadPool();
}

// Reports progress and loads the frame; false when the client stops or has no frame.
bool performChecksAndLoadInputImg(cv::Mat& image, PrecalcContext& context, std::int64_t frame, bool forward,
                                  ImageInputMode mode)
{
    WN_LOG_DEBUG << "loading input image from frame " << frame;
    const std::int64_t frames = std::int64_t(context.last) - context.first + 1;
    const std::int64_t index = std::abs(frame - (forward ? context.first : context.last));
    const std::int64_t done = index + (forward ? 0 : frames);
    const std::string message = std::to_string(2 * frames - done) + " frames left. " +
        (forward ? "Forward" : "Backward") + " pass: " + std::to_string(index) + "/" + std::to_string(frames);
    if (!context.client.onProgress(double(done) / double(2 * frames), message)) {
        WN_LOG_INFO << "precalc canceled by user";
        return false;
    }
    const int frameNumber = static_cast<int>(frame);
    bool loaded = false;
    if (mode == ImageInputMode::GRAYSCALE) {
        std::optional<cv::Mat_<float>> gray = context.client.loadGrayscaleImageAt(frameNumber);
        if ((loaded = gray.has_value()))
            image = std::move(*gray);
    } else {
        std::optional<cv::Mat_<cv::Vec<float, 3>>> rgb = context.client.loadImageAt(frameNumber);
        if ((loaded = rgb.has_value()))
            image = std::move(*rgb);
    }
    if (!loaded)
        WN_LOG_INFO << "precalc canceled. Failed to load input image";
    return loaded;
}

cv::Mat loadOrStop(PrecalcContext& context, std::int64_t frame, bool forward, ImageInputMode mode)
{
    cv::Mat image;
    if (!performChecksAndLoadInputImg(image, context, frame, forward, mode))
        throw StopIteration();
    return image;
}

GrayImage loadInputImageAndPreprocess(PrecalcContext& context, std::int64_t frame, bool forward, ImageInputMode mode)
{
    return wn::math::preprocessInputImageForPrecalc(loadOrStop(context, frame, forward, mode), mode);
}

PoolTask<GrayImage> loadInputImageAndStartPreprocess(PrecalcContext& context, std::int64_t frame, bool forward,
                                                     ImageInputMode mode)
{
    cv::Mat image = loadOrStop(context, frame, forward, mode);
    return PoolTask<GrayImage>(
        [image = std::move(image), mode] { return wn::math::preprocessInputImageForPrecalc(image, mode); },
        tracking::detail::preparationPool());
}

// One frame step: follows the features from prev into cur while cur's corners are detected, rates
// the followed features by cur's corner quality and merges both lists into `features`.
void trackAndDetectNewFeatures(PrecalcContext& context, GrayImage const& prev, GrayImage const& cur,
                               FeatureInfoList& features, bool useGpu)
{
    PoolTask<std::pair<FeatureInfoList, cv::Mat_<float>>> detection(
        [&context, &cur] { return context.detector.detectFeaturesAndCorners(cur); }, stepPool());
    FeatureInfoList followed =
        corners::moveFeaturesBySparseFlow(prev, cur, features, useGpu, {}, corners::OptflowSettings{31, 23});
    auto [detected, quality] = detection.get();
    if (!quality.empty()) {
        for (wn::math::FeatureInfo& feature : followed) {
            const long row = std::clamp(std::lround(feature.y), 0L, long(quality.rows) - 1);
            const long column = std::clamp(std::lround(feature.x), 0L, long(quality.cols) - 1);
            feature.quality = quality(int(row), int(column));
        }
    }
    features = context.detector.mergeFeatureLists(followed, detected, cv::Size(cur.cols, cur.rows));
}

// Saves a copy of the list in the background; a failed save comes out of the task's `get`.
PoolTask<void> saveFeatureInfos(FeatureInfoList const& features, detail::Saver& saver, std::int64_t frame, bool forward)
{
    return PoolTask<void>(
        [copy = features, &saver, frame, forward] {
            if (!saver.save(double(frame), copy, forward))
                throwSavingException();
        },
        stepPool());
}

void executeCycle(PrecalcContext& context, bool forward, bool useGpu, ImageInputMode mode)
{
    const Pass pass(context, forward);
    const std::int64_t d = pass.step;
    // The jobs are declared after the images and features they use, so that leaving the pass by any
    // path waits for them first.
    GrayImage prev;
    GrayImage cur;
    GrayImage next;
    FeatureInfoList features;
    PoolTask<void> pendingSave;
    PoolTask<GrayImage> preparation;
    PoolTask<void> step;

    prev = loadInputImageAndPreprocess(context, pass.start, forward, mode);
    features = context.detector.detectFeaturesAndCorners(prev).first;
    pendingSave = saveFeatureInfos(features, context.saver, pass.start, forward);
    if (pass.start != pass.end) {
        cur = loadInputImageAndPreprocess(context, pass.start + d, forward, mode);
        if (pass.start + d != pass.end)
            preparation = loadInputImageAndStartPreprocess(context, pass.start + 2 * d, forward, mode);
        for (std::int64_t f = pass.start; f != pass.end;) {
            step = PoolTask<void>([&] { trackAndDetectNewFeatures(context, prev, cur, features, useGpu); }, stepPool());
            const bool moreFrames = f + d != pass.end;
            if (moreFrames) {
                PoolTask<GrayImage> started;
                if (f + 2 * d != pass.end)
                    started = loadInputImageAndStartPreprocess(context, f + 3 * d, forward, mode);
                next = preparation.get();
                preparation = std::move(started);
            }
            // A failure of the step comes out here rather than saving the previous frame's list again.
            step.get();
            pendingSave.get();
            f += d;
            pendingSave = saveFeatureInfos(features, context.saver, f, forward);
            if (moreFrames) {
                prev = cur;
                cur = next;
            }
        }
    }
    pendingSave.get();
}

} // namespace

namespace detail {

void checkFrameRange(std::int32_t first, std::int32_t last)
{
    if (first > last)
        throw std::invalid_argument("the analysed range starts at frame " + std::to_string(first) +
                                    ", after its last frame " + std::to_string(last));
}

void calculateImpl(boost::filesystem::path const& path, std::uint64_t width, std::uint64_t height, std::int32_t first,
                   std::int32_t last, CalculationClient& client, bool useGpu, ImageInputMode mode)
{
    WN_LOG_DEBUG << "starting precalc for file " << path << ", frame range " << first << "-" << last << ' '
                 << (useGpu ? "with" : "without") << " GPU";
    checkFrameRange(first, last);
    PrecalcContext context{width, height, first, last, corners::Features(width * height), Saver(path), client};
    try {
        executeCycle(context, true, useGpu, mode);
        executeCycle(context, false, useGpu, mode);
        // The archive is completed here, where a failure to write it (a full disk) can still be reported.
        if (!context.saver.isOpen() || !context.saver.saveHeader({width, height, first, last}) ||
            !context.saver.finish())
            throwSavingException();
    } catch (StopIteration const&) {
        // Stopped by the client: the saver completes the archive without header.
    }
}

} // namespace detail

void calculateRgbInput(boost::filesystem::path const& path, std::uint64_t width, std::uint64_t height,
                       std::int32_t first, std::int32_t last, RgbCalculationClient& client, bool useGpu)
{
    detail::calculateImpl(path, width, height, first, last, client, useGpu, ImageInputMode::LINEAR_RGB);
}

} // namespace wn::precalc
