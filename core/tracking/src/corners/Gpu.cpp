// OpenCL availability for corner flow, answered once per process.
#include "corners/Gpu.h"

#include "logging/Logging.h"

namespace corners {
namespace {

// An OpenCV exception thrown while probing is logged and counted as no GPU.
bool gpuAvailableForOptflowImpl()
{
    try {
        return gpuOclContext().has_value();
    } catch (cv::Exception const& e) {
        WN_LOG_WARN << "an exception occured while checking for available GPU for precalc: " << e.what();
        return false;
    }
}

} // namespace

// A context is created over all device types. The result is empty when OpenCL is missing, when
// creation fails, or when the context has no device.
std::optional<cv::ocl::Context> gpuOclContext()
{
    if (!cv::ocl::haveOpenCL()) {
        WN_LOG_DEBUG << "No OpenCL is available.";
        return std::nullopt;
    }
    cv::ocl::Context context;
    if (context.create(cv::ocl::Device::TYPE_ALL) && context.ndevices() > 0) {
        for (std::size_t i = 0; i < context.ndevices(); ++i)
            WN_LOG_DEBUG << "available device " << context.device(i).name();
        return context;
    }
    WN_LOG_DEBUG << "No GPU for precalc calculation is available.";
    return std::nullopt;
}

bool gpuAvailableForOptflow()
{
    // A function-local static is initialised once, with thread-safe initialisation. Every later
    // call returns that first answer, even if devices appear or vanish afterwards.
    static const bool available = gpuAvailableForOptflowImpl();
    return available;
}

std::optional<cv::ocl::OpenCLExecutionContext> getOclContext()
{
    cv::ocl::OpenCLExecutionContext const& current = cv::ocl::OpenCLExecutionContext::getCurrentRef();
    // A context already bound to this thread is returned as it is.
    if (!current.empty())
        return current;
    const std::optional<cv::ocl::Context> context = gpuOclContext();
    if (!context)
        return std::nullopt;
    // A new execution context is made on the first device and bound to the calling thread, so
    // later calls on the same thread take the branch above.
    cv::ocl::Device const& device = context->device(0);
    WN_LOG_DEBUG << "empty ocl context in thread. Creating new with device " << device.name();
    cv::ocl::OpenCLExecutionContext created = cv::ocl::OpenCLExecutionContext::create(*context, device);
    created.bind();
    return created;
}

} // namespace corners
