// The host parameters of the camera topic's rows: their records for the code that hands them to the host
// itself, and the declaration they share.
#pragma once

#include "framework/EcwElements.h"
#include "framework/effect/PFEffect.h"
#include "params/ParamId.h"

#include <cstdint>
#include <string_view>

namespace components::camera {

// The command's own record of a declared row.
PF_ParamDef& commandRecordOf(framework::effect::PFEffect& effect, const params::ParamId& id);

// A greyed twin of an editable row, under the same label: not keyable, greyed from its declaration on,
// and its value rewritten from the camera in use at every parameter UI update.
inline void declareTwin(framework::EcwSetupProps& props, std::string_view label)
{
    props.name = label;
    props.timeVarying = false;
    props.disabled = true;
    props.valueUpdatable = true;
}

} // namespace components::camera
