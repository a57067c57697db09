// The host parameters of the camera topic's rows, for the code that hands them to the host itself.
#pragma once

#include "framework/effect/PFEffect.h"
#include "params/ParamId.h"

#include <cstdint>

namespace components::camera {

// The host index of a declared row; an undeclared one is a null-reference error.
std::int32_t hostIndexOf(framework::effect::Effect& effect, const params::ParamId& id);
// The command's own record of a declared row.
PF_ParamDef& commandRecordOf(framework::effect::PFEffect& effect, const params::ParamId& id);

} // namespace components::camera
