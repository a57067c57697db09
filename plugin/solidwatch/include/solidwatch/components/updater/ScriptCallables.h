// What the dialog's buttons call through the external-object library: the argument records are read,
// the effect handle resolved and the button's action run; every failure is logged on the script glue's
// logger and answered with a result code, none leaves.
#pragma once

#include "solidwatch/components/updater/Updater.h"

#include "framework/effect/PFEffect.h"
#include "hostsdk/ExternalObject.h"

#include <cstdint>
#include <memory>

namespace solidwatch::components::updater {

// Result codes of the callable functions.
inline constexpr std::int64_t scriptCallSucceeded = 0;
inline constexpr std::int64_t scriptCallInvalidArguments = 20;
inline constexpr std::int64_t scriptCallFailed = -29;

// The effect view that a handle record names. A double is truncated toward zero (NaN as 0, beyond the
// 64-bit range saturated), an integer taken as it is; another type code raises
// js::InvalidArgumentList. No record, 0 and a number that names no live effect view are null
// references: the number is looked up, never followed.
std::shared_ptr<framework::effect::PFEffect> getEffectArg(const TaggedData* argument);

// Runs `button` for the effect of the first argument record.
std::int64_t callFromScript(void (Updater::*button)(framework::effect::PFEffect&) const, const TaggedData* argv,
                            std::int64_t argc) noexcept;

} // namespace solidwatch::components::updater
