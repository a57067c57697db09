// Clip analysis: the whole analysis in one call with progress reported to the host, or as a job that
// the host resumes and reads progress from.
#include "frame/Conversions.h"
#include "frame/Frame.h"
#include "frame/Paths.h"
#include "frame/RunningJob.h"
#include "inputs/HostCallbacks.h"
#include "values/ValueHandles.h"

#include "wn/precalc/Calculation.h"
#include "wn/precalc/PrecalcComputation.h"

#include <memory>

// The job, and what of the client it uses.
struct wn_PrecalcComputation {
    // The job's loader lambda captures this and reads data and loadImage through it, so those two
    // fields are declared before job and are set before job is built. A copy or move of this
    // struct would leave the lambda calling through the old object's address. Each frame the job
    // asks for goes to the host's loadImage with the host's data pointer, and takeHostImage turns
    // the returned image into what the job reads.
    wn_PrecalcComputation(void* data, wn_img3f* (*loadImage)(void*, wn_frame_t), boost::filesystem::path path,
                          std::uint64_t width, std::uint64_t height, std::int32_t first, std::int32_t last, bool useGpu)
        : data(data), loadImage(loadImage),
          job(
              std::move(path), width, height, first, last,
              [this](int frame) { return wn::c::detail::takeHostImage(this->loadImage(this->data, frame)); }, useGpu)
    {}

    // The host's opaque pointer, handed back unchanged as the first argument of every loadImage
    // call.
    void* data;
    // Checked by requireCallback in wn_precalc_calculate_async before this struct is built, so it
    // is never null once the job exists.
    wn_img3f* (*loadImage)(void*, wn_frame_t);
    // The analysis itself. The resume, progress, progressMessage, cancel and isFinished exports
    // below all reach it through the handle.
    wn::precalc::PrecalcComputation job;
    // Each resume runs through running.resume, and delete calls running.requireStopped on it
    // before freeing the handle, so a job is not freed in the middle of a resume.
    wn::c::detail::RunningJob running;
};

namespace wn::c::detail {
WN_C_HANDLE_NAME(wn_PrecalcComputation);
} // namespace wn::c::detail

using namespace wn::c::detail;

namespace {

// The argument name that nonNull and requireCallback use in their reports about the client struct.
constexpr char CLIENT[] = "client";

// The analysis's client over a copy of the host's struct. The progress text is not passed on.
class CalculationClient : public wn::precalc::RgbCalculationClient {
public:
    // Takes a copy of the host's struct, so the struct itself may go away once this constructor
    // returns. The callbacks and the data pointer it holds must stay valid for the whole
    // calculation. Both callbacks are checked here, so a missing one fails before the analysis
    // starts.
    explicit CalculationClient(wn_precalc_CalculationClient const* client) : host(*nonNull(client, CLIENT))
    {
        requireCallback(host.loadImage, CLIENT, "loadImage");
        requireCallback(host.onProgress, CLIENT, "onProgress");
    }

    // Returns true only when the host answers wn_precalc_ProgressStatus_CONTINUE; any other status
    // gives false. The host's answer is cast to int before the comparison.
    bool onProgress(double progress, std::string const&) override
    {
        return static_cast<int>(host.onProgress(host.data, progress)) == wn_precalc_ProgressStatus_CONTINUE;
    }

    // The frame index goes to the host's loadImage as is, and takeHostImage converts the returned
    // image into the optional matrix that the analysis reads.
    std::optional<cv::Mat_<cv::Vec3f>> loadImageAt(int frame) override
    {
        return takeHostImage(host.loadImage(host.data, frame));
    }

private:
    wn_precalc_CalculationClient host;
};

} // namespace

extern "C" {

WN_API void wn_precalc_calculate(const char* path, size_t width, size_t height, wn_frame_t first, wn_frame_t last,
                                 const wn_precalc_CalculationClient* client, wn_bool useGpu) noexcept
{
    guarded<void>([&] {
        // The adapter lives on the stack for this call only, and calculateRgbInput runs to the end
        // before the export returns.
        CalculationClient adapter(client);
        // Any non-zero useGpu means true. For example, 2 enables the GPU just as 1 does.
        wn::precalc::calculateRgbInput(pathArgument(path), width, height, first, last, adapter, useGpu != 0);
    });
}

// Only data and loadImage are copied out of client; onProgress is neither required nor called
// here. The host polls progress through wn_precalc_PrecalcComputation_progress instead. Because
// the handle outlives this call, data and loadImage must stay valid until the job is deleted.
WN_API wn_PrecalcComputation* wn_precalc_calculate_async(const char* path, size_t width, size_t height,
                                                         wn_frame_t first, wn_frame_t last,
                                                         const wn_precalc_CalculationClient* client,
                                                         wn_bool useGpu) noexcept
{
    return guarded<wn_PrecalcComputation*>([&] {
        // Checked before client->data and client->loadImage are read, because reading through a
        // null client would be undefined.
        nonNull(client, CLIENT);
        return newHandle<wn_PrecalcComputation>(client->data, requireCallback(client->loadImage, CLIENT, "loadImage"),
                                                pathArgument(path), width, height, first, last, useGpu != 0);
    });
}

WN_API void wn_precalc_PrecalcComputation_resume(wn_PrecalcComputation* job) noexcept
{
    guarded<void>([&] {
        wn_PrecalcComputation& computation = handle(job);
        // The job runs on the caller's thread inside running.resume. This is the state that delete
        // checks.
        computation.running.resume([&] { computation.job.resume(); });
    });
}

WN_API double wn_precalc_PrecalcComputation_progress(wn_PrecalcComputation* job) noexcept
{
    return guarded<double>([&] { return handle(job).job.progress(); });
}

WN_API wn_string* wn_precalc_PrecalcComputation_progressMessage(wn_PrecalcComputation* job) noexcept
{
    // The message is copied into a new wn_string, which the caller frees with wn_string_delete.
    return guarded<wn_string*>([&] { return newString(handle(job).job.progressMessage()); });
}

WN_API void wn_precalc_PrecalcComputation_cancel(wn_PrecalcComputation* job) noexcept
{
    guarded<void>([&] { handle(job).job.cancel(); });
}

WN_API wn_bool wn_precalc_PrecalcComputation_isFinished(wn_PrecalcComputation* job) noexcept
{
    // Maps the job's bool to 1 or 0 for the C side.
    return guarded<wn_bool>([&] { return handle(job).job.isFinished() ? 1 : 0; });
}

WN_API void wn_precalc_PrecalcComputation_delete(wn_PrecalcComputation* job) noexcept
{
    guarded<void>([&] {
        // A null job skips the running check and goes straight to deleteHandle. A non-null job
        // that is still inside resume makes requireStopped throw, so the handle is not freed.
        if (job != nullptr)
            handle(job).running.requireStopped(
                "An analysis job can't be deleted while it runs; delete it after its resume has returned.");
        deleteHandle(job);
    });
}

} // extern "C"
