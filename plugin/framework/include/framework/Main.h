// The dispatch of one effect command to its effect's driver: host and version checks, a fresh
// lifetime per command, and every failure turned into a host error code or a message for the user.
#pragma once

#include "framework/EcwPluginDriver.h"

#include "hostsdk/Effect.h"

#include <string>

namespace framework {

// The host's application id that is accepted: 'FXTC'.
inline constexpr std::int32_t acceptedApplicationId = 1180193859;
inline constexpr std::int32_t lowestHostMajorVersion = 17;
// The result of a refused command.
inline constexpr PF_Err refusedCommand = 514;

// The log name of a command number ("Unknown " and the number for numbers without a handler).
std::string commandLogName(PF_Cmd command);

PF_Err main(EcwPluginDriver& driver, PF_Cmd command, PF_InData* inData, PF_OutData* outData, PF_ParamDef** params,
            PF_LayerDef* output, void* extra);

} // namespace framework
