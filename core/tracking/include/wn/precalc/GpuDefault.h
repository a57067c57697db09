// Whether corner flow runs on the GPU unless a caller says otherwise.
#pragma once

namespace wn::precalc {

// OpenCL can run and the process is not translated on an Arm Mac. Asked once per process.
bool useGpuDefault();

} // namespace wn::precalc
