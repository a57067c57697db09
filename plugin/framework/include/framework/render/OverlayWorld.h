// The output-frame overlay as a host world: an 8-bit premultiplied BGRA pixel buffer (rows tightly
// packed, row 0 on top) copied into a new 'bgra' world, which the effect framework's Smart Render lays
// over the input.
#pragma once

#include "ae/InData.h"
#include "ae/NativeScope.h"
#include "ae/SuitesProvider.h"
#include "utils/Lifetime.h"

#include "hostsdk/Effect.h"

#include <cstdint>

namespace framework {

// The per-pixel function of the copy: the buffer's bytes blue, green, red, alpha at (y × width + x) × 4
// become the world pixel as they are. The index is computed in 64 bits: in 32 it overflows past
// 23170 x 23170 pixels.
struct BGRABufferPixels {
    const std::uint8_t* buffer;
    std::int32_t width;

    PF_Err operator()(A_long x, A_long y, PF_Pixel8& out) const
    {
        const std::int64_t i = (static_cast<std::int64_t>(y) * width + x) * 4;
        out.blue = buffer[i];
        out.green = buffer[i + 1];
        out.red = buffer[i + 2];
        out.alpha = buffer[i + 3];
        return PF_Err_NONE;
    }
};

// A new world of width x height in the host's 8-bit BGRA format whose pixel (x, y) takes the buffer's
// four bytes at (y × width + x) × 4 unchanged; its descriptor lives in `scope`, and the world is
// disposed when `lifetime` ends (also when filling it fails). A host failure raises its effect error.
PF_LayerDef* convertBGRAToWorld(const ae::SuitesProvider& suites, const ae::InData& inData, ae::NativeScope& scope,
                                const utils::Lifetime& lifetime, const std::uint8_t* buffer, std::int32_t width,
                                std::int32_t height);

} // namespace framework
