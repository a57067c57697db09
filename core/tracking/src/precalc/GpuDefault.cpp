// The default GPU choice of corner flow.
#include "wn/precalc/GpuDefault.h"

#include "corners/Gpu.h"
#include "wn/utils/Environment.h"

namespace wn::precalc {

bool useGpuDefault()
{
    static const bool useGpu = corners::gpuAvailableForOptflow() && !wn::utils::isRunningMacosArm();
    return useGpu;
}

} // namespace wn::precalc
