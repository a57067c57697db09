// The plug-in's four log levels and their correspondence with the facade's severities.
#pragma once

#include "log/Facade.h"

#include <string_view>

namespace logging {

// In declaration order; the position is the ordinal.
enum class LogLevel { Error, Warning, Info, Debug };

// "Error", "Warning", "Info", "Debug".
std::string_view toString(LogLevel level);

// verbose and debug give Debug; assert and error give Error.
LogLevel toLogLevel(Severity severity);

// Error to error, Warning to warn, Info to info, Debug to debug.
Severity toSeverity(LogLevel level);

} // namespace logging
