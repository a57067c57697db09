// Environment variables and process facts.
#pragma once

#include <string>

namespace wn::utils {

// Name of the operating system as the library reports it to its peers.
inline constexpr char const* CURRENT_OS_NAME = "OS X";

// True and `value` set when the variable exists (even empty); false and `value` untouched otherwise.
bool readEnvVar(std::string const& name, std::string& value);

// Whether the process runs translated on an Arm Mac (never on other systems).
bool isRunningMacosArm();

} // namespace wn::utils
