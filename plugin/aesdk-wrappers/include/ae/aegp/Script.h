// Host scripts and undo groups: running script text in the host's script engine, and running work
// inside one named undo group of the host's history.
#pragma once

#include "ae/SuitesProvider.h"

#include "hostsdk/General.h"
#include "utils/Exceptions.h"

#include <functional>
#include <string>
#include <string_view>

namespace ae::aegp {

// An error the script engine reported; the message is the engine's text, unchanged.
class JSScriptException : public utils::Exception {
public:
    explicit JSScriptException(const std::string& message) : Exception(message) {}
};

// Runs `script` (UTF-8) for the plug-in and returns the script's result text. A non-blank error text
// from the engine raises JSScriptException; a failing host call raises its host error; a result or
// error handle the host leaves null is a null-reference error. Both handles are freed on every path.
std::string executeScript(const SuitesProvider& suites, AEGP_PluginID pluginId, std::string_view script);

// Runs `block` inside the undo group `name`. Ordinary failures of the block are logged under
// "io.corvane.ae.aegp" and swallowed, and the group is ended; a fatal failure ends the group too
// (its code ignored) and goes on to the caller unchanged.
void undo(const SuitesProvider& suites, std::string_view name, const std::function<void()>& block);

} // namespace ae::aegp
