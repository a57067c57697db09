// Registry-driven answers of host scripts.
#include "hostsim/ScriptEngine.h"

#include <regex>

namespace hostsim {
namespace {

// Empty or whitespace-only text trims to an empty string.
std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// What the engine answers for a function that returns nothing.
const ScriptEngine::Answer undefinedResult{"undefined", ""};

// The panel port's publication: the script assigns `wnPort` only while it is undefined.
ScriptEngine::Answer publishPort(const std::string& script, ScriptEngine::Globals& globals)
{
    // Matches an assignment such as "wnPort = 8123;" and captures its digits; the regex is built
    // once.
    static const std::regex assignment(R"(\bwnPort\s*=\s*(\d+)\s*;)");
    std::smatch match;
    // Only the first published value is kept: once the global exists, later scripts leave it
    // unchanged.
    if (!globals.count("wnPort") && std::regex_search(script, match, assignment))
        globals["wnPort"] = match[1].str();
    return undefinedResult;
}

} // namespace

ScriptEngine::ScriptEngine()
{
    // Final statements are matched as exact text, so the version is registered with and without
    // the semicolon.
    answer("app.version", "17.0x28");
    answer("app.version;", "17.0x28");
    answer("broadcastPort();", Action(&publishPort));
    answer("openPanel();", undefinedResult);
}

void ScriptEngine::answer(const std::string& finalStatement, Action action)
{
    answers_[finalStatement] = std::move(action);
}

void ScriptEngine::answer(const std::string& finalStatement, Answer fixed)
{
    // The fixed answer is copied into an action that ignores the script and the globals.
    answer(finalStatement, [fixed](const std::string&, Globals&) { return fixed; });
}

void ScriptEngine::answerCall(const std::string& function, Action action)
{
    calls_[function] = std::move(action);
}

// Splits on newlines, trims each line and keeps the last non-empty one: "a();\nfoo(1);\n\n" gives
// "foo(1);". The loop runs up to start == size so text after the last newline is read too.
std::string ScriptEngine::finalStatement(const std::string& script)
{
    std::string last;
    std::size_t start = 0;
    while (start <= script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string::npos)
            end = script.size();
        std::string line = trim(script.substr(start, end - start));
        if (!line.empty())
            last = line;
        start = end + 1;
    }
    return last;
}

ScriptEngine::Answer ScriptEngine::run(const std::string& script)
{
    // Every script is recorded, whether or not it gets an answer.
    scripts_.push_back(script);
    const std::string last = finalStatement(script);
    // An exact final-statement answer wins over a call answer.
    if (auto it = answers_.find(last); it != answers_.end())
        return it->second(script, globals_);
    const auto open = last.find('(');
    // A call is a final statement that has a "(" and ends in ");", looked up by the text before
    // its first "(": "foo(1, 2);" uses the action for "foo".
    if (open != std::string::npos && last.size() >= 2 && last.compare(last.size() - 2, 2, ");") == 0)
        if (auto it = calls_.find(last.substr(0, open)); it != calls_.end())
            return it->second(script, globals_);
    // Anything else gets an empty result with an error message.
    return Answer{"", "Error: unknown script"};
}

std::optional<std::string> ScriptEngine::global(const std::string& name) const
{
    const auto it = globals_.find(name);
    if (it == globals_.end())
        return std::nullopt;
    return it->second;
}

} // namespace hostsim
