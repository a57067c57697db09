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

// A new world of width x height in the host's 8-bit BGRA format whose pixel (x, y) takes the buffer's
// four bytes at (y × width + x) × 4 unchanged; its descriptor lives in `scope`, and the world is
// disposed when `lifetime` ends (also when filling it fails). A host failure raises its effect error.
PF_LayerDef* convertBGRAToWorld(const ae::SuitesProvider& suites, const ae::InData& inData, ae::NativeScope& scope,
                                const utils::Lifetime& lifetime, const std::uint8_t* buffer, std::int32_t width,
                                std::int32_t height);

} // namespace framework
