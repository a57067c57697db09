// Playing the update dialog's script: the parts it needs are read from the script text.
#include "hostsim/UpdateDialog.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <regex>
#include <stdexcept>

namespace hostsim {
namespace {

// Matches a double-quoted script string with backslash escapes and captures it with its quotes, so
// unquoted() can decode it as a JSON string.
const std::string literal = R"(("(?:[^"\\]|\\.)*"))";

// Gives capture group 1 of the first match. A miss throws, and playUpdateDialog's action turns
// that into an "Error: " answer.
std::string firstMatch(const std::string& script, const std::regex& pattern, const char* what)
{
    std::smatch match;
    if (!std::regex_search(script, match, pattern)) {
        throw std::runtime_error(std::string("the dialog script has no ") + what);
    }
    return match[1].str();
}

// JSON parsing decodes the escapes and throws when the text is not a valid JSON string.
std::string unquoted(const std::string& scriptLiteral)
{
    return nlohmann::json::parse(scriptLiteral).get<std::string>();
}

// The button keys of `uiStrings` by their labels.
std::map<std::string, std::string> buttonsByLabel(const std::string& script)
{
    // Group 1 is the button key and group 2 its quoted label. When two entries share a label, the
    // later one wins.
    const std::regex entry(R"(\b(download|pause|skip|close):\s*)" + literal);
    std::map<std::string, std::string> keys;
    for (std::sregex_iterator it(script.begin(), script.end(), entry), end; it != end; ++it) {
        keys[unquoted((*it)[2].str())] = (*it)[1].str();
    }
    return keys;
}

// A Double argument is the handle plus the fraction: handle 42 with 0.25 gives 42.25. Any other
// setting passes the handle as an integer.
TaggedData effectArgument(std::int64_t handle, const UpdateDialogPresses& presses)
{
    TaggedData argument{};
    if (presses.number == UpdateDialogPresses::Number::Double) {
        argument.type = kTaggedDataDouble;
        argument.data.fltval = static_cast<double>(handle) + presses.addedFraction;
    } else {
        argument.type = kTaggedDataInteger;
        argument.data.intval = handle;
    }
    return argument;
}

ScriptEngine::Answer play(ScriptEngine& engine, const std::string& script, const UpdateDialogPresses& presses)
{
    // Reads, in order, the library global, the library path, the effect number and the buttons. A
    // missing part throws before any button is pressed.
    const std::string global =
        firstMatch(script, std::regex(R"(typeof\s+(\w+)\s*===\s*"undefined")"), "library global");
    const std::string path = unquoted(
        firstMatch(script, std::regex(R"(=\s*loadSolidWatchUpdaterObject\()" + literal + R"(\))"), "library path"));
    const std::int64_t handle =
        std::stoll(firstMatch(script, std::regex(R"(\bvar effectPtr = (-?\d+);)"), "effect number"));
    const std::map<std::string, std::string> keys = buttonsByLabel(script);

    ExternalObject& updater = engine.externalObject(global, path);
    // Presses are played in order. Any button other than close calls the updater method named by
    // its key. Only download keeps the dialog open, so the labels after any other button are
    // ignored.
    for (const std::string& label : presses.labels) {
        const auto key = keys.find(label);
        if (key == keys.end()) {
            throw std::runtime_error("the dialog has no button " + label);
        }
        if (key->second != "close") {
            updater.call(key->second, {effectArgument(handle, presses)});
        }
        if (key->second != "download") {
            break; // the dialog closed
        }
    }
    return {"undefined", ""};
}

} // namespace

ScriptEngine::Action playUpdateDialog(ScriptEngine& engine, UpdateDialogPresses presses)
{
    // The engine is captured by reference and must outlive the action. The presses are copied into
    // it.
    return [&engine, presses](const std::string& script, ScriptEngine::Globals&) -> ScriptEngine::Answer {
        try {
            return play(engine, script, presses);
        } catch (const std::exception& failure) {
            // Any std::exception becomes an answer with an empty first field and the text "Error:
            // " plus the message.
            return {"", std::string("Error: ") + failure.what()};
        }
    };
}

} // namespace hostsim
