// Forward-backward pyramidal Lucas-Kanade flow on the CPU or on an OpenCL device.
#include "corners/SparseFlow.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <opencv2/core/ocl.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/video/tracking.hpp>

#include "corners/Gpu.h"

namespace corners {
namespace {

// The same level count builds the cached pyramids and drives the flow, so a cached pyramid fits
// every call.
constexpr int MAX_PYRAMID_LEVEL = 4;
constexpr double MIN_EIGEN_THRESHOLD = 1e-4;

// Points a job of the CPU flow follows through both passes.
constexpr int POINTS_PER_JOB = 32;

// Both passes over points [begin, end), written into their places in `passes`.
void followPoints(std::vector<cv::Mat> const& fromPyramid, std::vector<cv::Mat> const& toPyramid,
                  std::vector<cv::Point2f> const& prev, int begin, int end, cv::Size window, int flags,
                  detail::FlowPasses& passes)
{
    // Each job works on copies of its slice. With OPTFLOW_USE_INITIAL_FLOW, next and back hold the
    // seeds for the two passes.
    const auto span = [begin, end](auto& values) { return std::vector(values.begin() + begin, values.begin() + end); };
    const std::vector<cv::Point2f> start = span(prev);
    std::vector<cv::Point2f> next = span(passes.next);
    std::vector<cv::Point2f> back = span(passes.back);
    std::vector<std::uint8_t> status;
    std::vector<std::uint8_t> backStatus;
    std::vector<float> error;
    std::vector<float> backError;
    cv::calcOpticalFlowPyrLK(fromPyramid, toPyramid, start, next, status, error, window, MAX_PYRAMID_LEVEL, TERM_CRIT,
                             flags, MIN_EIGEN_THRESHOLD);
    // The backward pass starts from the forward results and should return each point near its
    // start.
    cv::calcOpticalFlowPyrLK(toPyramid, fromPyramid, next, back, backStatus, backError, window, MAX_PYRAMID_LEVEL,
                             TERM_CRIT, flags, MIN_EIGEN_THRESHOLD);
    // The slices are disjoint, so parallel jobs write separate ranges of the shared vectors. The
    // backward error is not kept.
    std::copy(next.begin(), next.end(), passes.next.begin() + begin);
    std::copy(back.begin(), back.end(), passes.back.begin() + begin);
    std::copy(status.begin(), status.end(), passes.status.begin() + begin);
    std::copy(backStatus.begin(), backStatus.end(), passes.backStatus.begin() + begin);
    std::copy(error.begin(), error.end(), passes.error.begin() + begin);
}

void runCpuFlow(cv::Mat const& from, cv::Mat const& to, std::vector<cv::Point2f> const& prev, bool withPrediction,
                int windowSide, FlowPyramidCache& pyramids, detail::FlowPasses& passes)
{
    const cv::Size window(windowSide, windowSide);
    const int flags = withPrediction ? cv::OPTFLOW_USE_INITIAL_FLOW : 0;
    // Both passes read the same two pyramids, with the derivatives the flow would otherwise compute
    // per level and pass; prebuilt, they give the passes' results unchanged.
    std::vector<cv::Mat> const& fromPyramid = pyramids.pyramidOf(from, window);
    std::vector<cv::Mat> const& toPyramid = pyramids.pyramidOf(to, window);
    // Each point is followed on its own, so groups of points can take both passes in one job: one
    // parallel loop instead of one per pass and level, each group's windows still in cache on its
    // way back. The flow's own loops run serially inside.
    const int count = static_cast<int>(prev.size());
    // The vectors are sized before the parallel loop, so no job reallocates them. next and back
    // are sized by the caller.
    passes.status.resize(prev.size());
    passes.backStatus.resize(prev.size());
    passes.error.resize(prev.size());
    // The job count is the ceiling of count / 32. Zero points make no jobs.
    const int jobs = (count + POINTS_PER_JOB - 1) / POINTS_PER_JOB;
    cv::parallel_for_(cv::Range(0, jobs), [&](cv::Range const& range) {
        for (int job = range.start; job < range.end; ++job)
            followPoints(fromPyramid, toPyramid, prev, job * POINTS_PER_JOB,
                         std::min(count, (job + 1) * POINTS_PER_JOB), window, flags, passes);
    });
}

// OpenCL use on for the call, switched off and the thread's earlier context bound again on every
// way out.
class OclScope {
public:
    // The thread's current context is saved before the given one is bound and OpenCL is switched
    // on.
    explicit OclScope(cv::ocl::OpenCLExecutionContext const& context)
        : previous(cv::ocl::OpenCLExecutionContext::getCurrentRef())
    {
        context.bind();
        cv::ocl::setUseOpenCL(true);
    }
    ~OclScope()
    {
        // OpenCL is always switched off on exit, but the previous context is rebound only if there
        // was one.
        cv::ocl::setUseOpenCL(false);
        if (!previous.empty())
            previous.bind();
    }
    // Copying is forbidden so the restore runs exactly once.
    OclScope(OclScope const&) = delete;
    OclScope& operator=(OclScope const&) = delete;

private:
    cv::ocl::OpenCLExecutionContext previous;
};

// False, with nothing run, when no OpenCL context can be made.
bool runOclFlow(cv::Mat const& from, cv::Mat const& to, std::vector<cv::Point2f> const& prev, int windowSide,
                detail::FlowPasses& passes)
{
    const std::optional<cv::ocl::OpenCLExecutionContext> context = getOclContext();
    if (!context)
        return false;
    const OclScope scope(*context);
    const cv::Size window(windowSide, windowSide);
    const cv::UMat fromGpu = from.getUMat(cv::ACCESS_READ);
    const cv::UMat toGpu = to.getUMat(cv::ACCESS_READ);
    cv::UMat prevGpu;
    // The points are wrapped as a 1 × N two-channel float matrix over prev's memory, then copied
    // to the device. The const_cast only serves the Mat constructor.
    cv::Mat(1, static_cast<int>(prev.size()), CV_32FC2, const_cast<cv::Point2f*>(prev.data())).copyTo(prevGpu);
    cv::UMat nextGpu, statusGpu, errorGpu, backGpu, backStatusGpu, backErrorGpu;
    // No initial flow is used here; the caller takes this path only without a prediction.
    cv::calcOpticalFlowPyrLK(fromGpu, toGpu, prevGpu, nextGpu, statusGpu, errorGpu, window, MAX_PYRAMID_LEVEL,
                             TERM_CRIT, 0, MIN_EIGEN_THRESHOLD);
    cv::calcOpticalFlowPyrLK(toGpu, fromGpu, nextGpu, backGpu, backStatusGpu, backErrorGpu, window, MAX_PYRAMID_LEVEL,
                             TERM_CRIT, 0, MIN_EIGEN_THRESHOLD);
    // Each output is reshaped to one row so it copies straight into the vectors of passes.
    nextGpu.reshape(2, 1).copyTo(passes.next);
    statusGpu.reshape(1, 1).copyTo(passes.status);
    errorGpu.reshape(1, 1).copyTo(passes.error);
    backGpu.reshape(2, 1).copyTo(passes.back);
    backStatusGpu.reshape(1, 1).copyTo(passes.backStatus);
    return true;
}

} // namespace

namespace detail {

double flowDistanceLimit(int rows, int cols)
{
    // The limit is at least 1 pixel. For example, 1920 × 1080 gives sqrt(2073600) / 64 = 1440 / 64
    // = 22.5.
    return std::max(1.0, std::sqrt(static_cast<double>(rows) * static_cast<double>(cols)) / 64.0);
}

std::vector<wn::math::FeatureInfo> collectSurvivors(std::vector<wn::math::FeatureInfo> const& features,
                                                    FlowPasses const& passes, double limit)
{
    std::vector<wn::math::FeatureInfo> survivors;
    survivors.reserve(features.size());
    for (std::size_t i = 0; i < features.size(); ++i) {
        // The round-trip gap is the distance from the backward result to the feature's original
        // position.
        const float dx = passes.back[i].x - features[i].x;
        const float dy = passes.back[i].y - features[i].y;
        // The distance is computed in double, then narrowed to float.
        const float distance = static_cast<float>(
            std::sqrt(static_cast<double>(dx) * static_cast<double>(dx) + static_cast<double>(dy) * dy));
        // A feature survives only if both passes succeed, the round trip stays within the limit,
        // and the forward error is within MAX_FLOW_ERROR. Survivors keep their order and all other
        // fields.
        if (passes.status[i] != 0 && distance <= limit && passes.backStatus[i] != 0 &&
            passes.error[i] <= MAX_FLOW_ERROR) {
            wn::math::FeatureInfo moved = features[i];
            moved.x = passes.next[i].x;
            moved.y = passes.next[i].y;
            // The recorded flow quality is the round-trip distance and the forward error.
            moved.flowQuality = {distance, passes.error[i], true};
            survivors.push_back(moved);
        }
    }
    return survivors;
}

} // namespace detail

std::vector<cv::Mat> const& FlowPyramidCache::pyramidOf(cv::Mat const& image, cv::Size window)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry const& entry = entries[i];
        // Entries match by buffer address, size, stride, type and window, not by pixel content. An
        // entry with no levels never matches.
        if (entry.image.data == image.data && entry.image.size() == image.size() &&
            entry.image.step[0] == image.step[0] && entry.image.type() == image.type() && entry.window == window &&
            !entry.levels.empty()) {
            lastUsed = i;
            return entry.levels;
        }
    }
    // The other entry goes: the one used last may be the other image of the same step.
    lastUsed = 1 - lastUsed;
    Entry& entry = entries[lastUsed];
    // The entry is cleared before building, so if the build throws, its empty levels keep it from
    // matching later.
    entry = Entry{};
    // Derivatives are stored with the pyramid, as the CPU flow reads them.
    cv::buildOpticalFlowPyramid(image, entry.levels, window, MAX_PYRAMID_LEVEL, true);
    // Assigning a cv::Mat shares the buffer, so the cached image stays alive and its address stays
    // valid for matching.
    entry.image = image;
    entry.window = window;
    return entry.levels;
}

std::vector<wn::math::FeatureInfo> moveFeaturesBySparseFlow(cv::Mat_<unsigned char> const& from,
                                                            cv::Mat_<unsigned char> const& to,
                                                            std::vector<wn::math::FeatureInfo> const& features,
                                                            bool useGpu, std::vector<glm::vec2> const& predicted,
                                                            OptflowSettings const& settings)
{
    // This cache lives only for this call, so nothing carries over between calls.
    FlowPyramidCache pyramids;
    return moveFeaturesBySparseFlow(from, to, features, useGpu, predicted, settings, pyramids);
}

std::vector<wn::math::FeatureInfo> moveFeaturesBySparseFlow(cv::Mat_<unsigned char> const& from,
                                                            cv::Mat_<unsigned char> const& to,
                                                            std::vector<wn::math::FeatureInfo> const& features,
                                                            bool useGpu, std::vector<glm::vec2> const& predicted,
                                                            OptflowSettings const& settings, FlowPyramidCache& pyramids)
{
    // Without features there is no flow to run, and the prediction is not checked.
    if (features.empty())
        return {};
    const bool withPrediction = !predicted.empty();
    // A prediction must give exactly one point per feature.
    if (withPrediction && predicted.size() != features.size())
        throw std::invalid_argument("moveFeaturesBySparseFlow: " + std::to_string(predicted.size()) +
                                    " predicted points for " + std::to_string(features.size()) + " features");

    std::vector<cv::Point2f> prev;
    prev.reserve(features.size());
    for (wn::math::FeatureInfo const& feature : features)
        prev.emplace_back(feature.x, feature.y);
    detail::FlowPasses passes;
    passes.next.assign(features.size(), cv::Point2f(0.0f, 0.0f));
    passes.back.assign(features.size(), cv::Point2f(0.0f, 0.0f));
    // With a prediction, the forward pass starts at the predicted points, and the backward pass
    // starts at the original positions.
    if (withPrediction) {
        for (std::size_t i = 0; i < predicted.size(); ++i)
            passes.next[i] = cv::Point2f(predicted[i].x, predicted[i].y);
        passes.back = prev;
    }

    // The GPU is used only when asked for, with no prediction, when a device is available, and
    // when an OpenCL context could be made. Otherwise the CPU path runs.
    const bool onGpu = useGpu && !withPrediction && gpuAvailableForOptflow() &&
        runOclFlow(from, to, prev, settings.oclWindowSide, passes);
    if (!onGpu)
        runCpuFlow(from, to, prev, withPrediction, settings.cpuWindowSide, pyramids, passes);
    // The round-trip limit comes from the size of the `from` image.
    return detail::collectSurvivors(features, passes, detail::flowDistanceLimit(from.rows, from.cols));
}

} // namespace corners
