// The core library's log lines in the plug-in: a handler registered once per process receives every
// line the core writes, on the thread that writes it.
#pragma once

#include <functional>
#include <string>

namespace corvane::wn {

// Receives one core line: "[date time.ms][SEVERITY][thread] message" and its final line feed. Called
// from any thread the core logs on, possibly from several at once.
using CoreLogHandler = std::function<void(const std::string& line)>;

// Hands every core line from now on to `handler`. The core keeps its first handler until the library
// is unloaded, so the handler is kept alive for the rest of the process. A failure the core reports
// is raised as its exception.
void installCoreLogHandler(CoreLogHandler handler);

// The C function the core calls for each line; `userData` is the stable reference made by
// installCoreLogHandler. A null reference or line, and a handler that fails, lose that line: nothing
// unwinds into the core's logging.
void coreLogLine(void* userData, const char* line) noexcept;

} // namespace corvane::wn
