// The analysis build as a resumable job: each `resume` runs it on its own stack, on the caller's
// thread, until the next progress report (about one frame) or its end.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <boost/filesystem/path.hpp>
#include <opencv2/core/mat.hpp>

#include "threading/Fiber.h"

namespace wn::precalc {

class PrecalcComputation {
public:
    // Gives the frame as linear RGB, or none to stop the build.
    using ImageLoader = std::function<std::optional<cv::Mat_<cv::Vec<float, 3>>>(int)>;

    // Prepares the build; computes nothing and touches no file. std::invalid_argument for first > last.
    PrecalcComputation(boost::filesystem::path path, std::uint64_t width, std::uint64_t height, std::int32_t first,
                       std::int32_t last, ImageLoader imageLoader, bool useGpu);
    // A build that has not ended is unwound: its pool jobs are waited for and the file is left a valid
    // archive of the frames saved so far, without header.
    ~PrecalcComputation();
    PrecalcComputation(PrecalcComputation const&) = delete;
    PrecalcComputation& operator=(PrecalcComputation const&) = delete;

    // Runs the build to its next progress report or its end. A build that failed throws
    // PrecalcComputationException with the failure's text from the call in which it failed; a stopped
    // build ends without an error. Returns at once once the build has ended.
    void resume();
    // Asks the build to stop at its next progress report; safe from any thread.
    void cancel();

    // The last report (0 and empty before the first); read between calls of `resume`.
    double progress() const { return lastProgress; }
    std::string progressMessage() const { return lastMessage; }
    bool isFinished() const { return fiber.finished(); }

private:
    void run(threading::Fiber::Suspender& suspend);

    boost::filesystem::path path;
    std::uint64_t width;
    std::uint64_t height;
    std::int32_t first;
    std::int32_t last;
    ImageLoader imageLoader;
    bool useGpu;

    double lastProgress = 0.0;
    std::string lastMessage;
    std::atomic<bool> cancelRequested{false};
    std::optional<std::string> error;
    // Last, so that it is unwound while everything its build refers to still exists.
    threading::Fiber fiber;
};

} // namespace wn::precalc
