// The process-wide source of the head's face data.
#include "solidwatch/components/geo/HeadFaceData.h"

#include "corvane/wn/HeadPrimitive.h"

#include <mutex>

namespace solidwatch::components::geo {
namespace {

std::mutex& dataMutex()
{
    // Guards every read and replacement of the current face data.
    static std::mutex mutex;
    return mutex;
}

HeadFaceData& current()
{
    // Starts as the core's data on first use.
    static HeadFaceData data = coreHeadFaceData();
    return data;
}

} // namespace

HeadFaceData coreHeadFaceData()
{
    return HeadFaceData{[] { return corvane::wn::faceGeoPrimitiveMaskNames(); },
                        [] { return corvane::wn::defaultHeadPrimitiveSizes(); }};
}

HeadFaceData headFaceData()
{
    const std::lock_guard lock(dataMutex());
    // A copy is returned under the lock.
    return current();
}

void setHeadFaceData(HeadFaceData data)
{
    // Missing callables are filled from the core before locking, so the stored data always has
    // both.
    const HeadFaceData core = coreHeadFaceData();
    if (!data.maskNames) {
        data.maskNames = core.maskNames;
    }
    if (!data.defaultSizes) {
        data.defaultSizes = core.defaultSizes;
    }
    const std::lock_guard lock(dataMutex());
    current() = std::move(data);
}

} // namespace solidwatch::components::geo
