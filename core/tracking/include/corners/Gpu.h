// Whether corner flow can run on an OpenCL device, and the OpenCL context it runs in.
#pragma once

#include <optional>

#include <opencv2/core/ocl.hpp>

namespace corners {

// A context over all OpenCL devices; none (with a debug line saying why) when OpenCL is missing or
// has no device.
std::optional<cv::ocl::Context> gpuOclContext();

// Whether the OpenCL flow can run: asked once per process, thread-safe. An OpenCV error on the way
// is logged and answers false.
bool gpuAvailableForOptflow();

// The calling thread's OpenCL execution context; when the thread has none, one is made over device 0
// of gpuOclContext and bound to the thread for good. None when no context can be made.
std::optional<cv::ocl::OpenCLExecutionContext> getOclContext();

} // namespace corners
