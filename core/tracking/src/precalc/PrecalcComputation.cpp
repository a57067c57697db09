// The resumable analysis build: the build runs on a fiber, and its client hands control back to the
// caller of `resume` at every progress report.
#include "wn/precalc/PrecalcComputation.h"

#include <exception>
#include <utility>

#include "precalc/CalculateImpl.h"
#include "wn/precalc/Exceptions.h"

namespace wn::precalc {
namespace {

// The build's client inside the job: frames from the job's loader, progress kept in the job.
class PrecalcClient : public RgbCalculationClient {
public:
    PrecalcClient(PrecalcComputation::ImageLoader const& loader, threading::Fiber::Suspender& suspend, double& progress,
                  std::string& message, std::atomic<bool> const& cancelRequested)
        : loader(loader), suspend(suspend), progress(progress), message(message), cancelRequested(cancelRequested)
    {}

    bool onProgress(double value, std::string const& text) override
    {
        progress = value;
        message = text;
        if (cancelRequested)
            return false;
        suspend();
        return !cancelRequested;
    }

    std::optional<cv::Mat_<cv::Vec<float, 3>>> loadImageAt(int frame) override { return loader(frame); }

private:
    PrecalcComputation::ImageLoader const& loader;
    threading::Fiber::Suspender& suspend;
    double& progress;
    std::string& message;
    std::atomic<bool> const& cancelRequested;
};

} // namespace

// `checkFrameRange` runs through the comma operator inside the initializer of `first`, so a bad
// range throws before `first`, `last`, the loader or the fiber are set up.
PrecalcComputation::PrecalcComputation(boost::filesystem::path path, std::uint64_t width, std::uint64_t height,
                                       std::int32_t first, std::int32_t last, ImageLoader imageLoader, bool useGpu)
    : path(std::move(path)), width(width), height(height), first((detail::checkFrameRange(first, last), first)),
      last(last), imageLoader(std::move(imageLoader)), useGpu(useGpu),
      fiber([this](threading::Fiber::Suspender& suspend) { run(suspend); })
{}

PrecalcComputation::~PrecalcComputation() = default;

void PrecalcComputation::run(threading::Fiber::Suspender& suspend)
{
    PrecalcClient client(imageLoader, suspend, lastProgress, lastMessage, cancelRequested);
    // A failure inside the build is caught here and kept in `error`, so it never leaves the fiber;
    // `resume` rethrows it on the caller's side.
    try {
        detail::calculateImpl(path, width, height, first, last, client, useGpu, wn::math::ImageInputMode::LINEAR_RGB);
    } catch (std::exception const& failure) {
        error = failure.what();
    }
}

void PrecalcComputation::resume()
{
    fiber.resume();
    // `std::exchange` clears the stored failure as it is thrown, so a later `resume` does not
    // report the same failure again.
    if (error)
        throw PrecalcComputationException(*std::exchange(error, std::nullopt));
}

void PrecalcComputation::cancel()
{
    // Only a flag is set here; the build sees it at its next progress report, through the client's
    // `onProgress`.
    cancelRequested = true;
}

} // namespace wn::precalc
