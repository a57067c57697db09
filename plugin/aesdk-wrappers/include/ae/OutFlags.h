// The bits of the first out-flag word that the plug-in sets. A command adds one to the flags others
// set before it with `ae::OutData::addOutFlag`.
#pragma once

#include <cstdint>

namespace ae {

enum class OutFlags : std::int32_t {
    DisplayErrorMessage = 0x100,
    DeepColorAware = 0x2000000,
    UseOutputExtent = 0x40,
    CustomUI = 0x8000,
    PixIndependent = 0x400,
    RefreshUI = 0x20000,
    SendUpdateParamsUI = 0x4000000,
    WideTimeInput = 0x2,
    ForceRerender = 0x400000, // the host redraws the composition window (and the tool's overlay)
};

constexpr std::int32_t value(OutFlags flag)
{
    return static_cast<std::int32_t>(flag);
}

} // namespace ae
