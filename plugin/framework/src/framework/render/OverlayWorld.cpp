// Copying the overlay's pixel buffer into a host world with the host's 8-bit pixel iteration.
#include "framework/render/OverlayWorld.h"

#include "ae/HostErrors.h"
#include "ae/aegp/HostCall.h"

namespace framework {
namespace {

// The host's pixel callback; nothing thrown crosses back into the host.
PF_Err copyPixel(void* refcon, A_long x, A_long y, PF_Pixel8*, PF_Pixel8* out) noexcept
{
    try {
        return (*static_cast<const BGRABufferPixels*>(refcon))(x, y, *out);
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

} // namespace

PF_LayerDef* convertBGRAToWorld(const ae::SuitesProvider& suites, const ae::InData& inData, ae::NativeScope& scope,
                                const utils::Lifetime& lifetime, const std::uint8_t* buffer, std::int32_t width,
                                std::int32_t height)
{
    const PF_WorldSuite2& worlds = suites.pfWorldSuite2();
    PF_LayerDef* world = scope.allocate<PF_LayerDef>();
    ae::checkPFErr(AE_SUITE_CALL(worlds, new_world)(inData.effectRef(), width, height, 0, PF_PixelFormat_BGRA32, world));
    // The function itself is kept: the suite may be released before the lifetime ends.
    lifetime.defer([dispose = AE_SUITE_CALL(worlds, dispose_world), effectRef = inData.effectRef(), world] {
        ae::checkPFErr(dispose(effectRef, world));
    });
    const BGRABufferPixels pixels{buffer, width};
    ae::checkPFErr(AE_SUITE_CALL(suites.pfIterate8Suite1(), iterate)(
        inData.record(), 0, height, world, nullptr, const_cast<BGRABufferPixels*>(&pixels), copyPixel, world));
    return world;
}

} // namespace framework
