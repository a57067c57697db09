// The general plug-in's start-up: logging into the host, the idle hook, the clean-up of process-wide
// caches at shutdown, the panel link, the host version and the death hook.
#pragma once

#include "framework/AegpGlobals.h"

#include "hostsdk/General.h"
#include "log/LogLevel.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace framework {

// The log settings read from CORVANE_AE_CONSOLE_LOG and CORVANE_AE_LOG_LEVEL.
bool consoleFlagOf(const char* value);
logging::LogLevel logLevelOf(const char* value);

// The host version in "app.version" (digits.digits[.digits]x digits, matched whole); beta when the
// executable's name holds "beta" in any letter case. A text that does not match, or a number that
// does not fit, fails with "Can't parse version: " and the text.
AEVersion parseHostVersion(const std::string& text, const std::string& executableName);

// The host's two log functions.
struct HostLogFunctions {
    A_Err (*writeToOSConsole)(const A_char* text) = nullptr;
    A_Err (*writeToDebugLog)(const A_char* subsystem, const A_char* eventType, const A_char* info) = nullptr;
};

// The writer of the core library's and the panel library's lines: "[tag] line" on the console when
// the flag is on; always the debug log with subsystem "[tag]", an empty event type and the line.
using LogLineWriter = std::function<void(std::string_view message, std::string_view tag)>;
LogLineWriter writeLogLine(bool console, HostLogFunctions host);

// The sink of the plug-in's own messages: "[tag] [Level] message" on the console when the flag is
// on; always the debug log with subsystem tag, event type "[Level]" and the message. A failure adds a
// second line and entry with its text. A non-zero host answer raises the host error to the logger.
using PluginLogSink =
    std::function<void(logging::LogLevel, std::string_view tag, std::string_view message, const std::exception_ptr&)>;
PluginLogSink pluginLogSink(bool console, HostLogFunctions host);

// 0 when start-up completed, 13 when the command suite could not be acquired. Any other failure
// ends start-up and is raised to the caller.
A_Err AEGPMain(SPBasicSuite* basicSuite, AEGP_PluginID pluginId);

} // namespace framework
