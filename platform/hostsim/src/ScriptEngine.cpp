// Registry-driven answers of host scripts.
#include "hostsim/ScriptEngine.h"

namespace hostsim {
namespace {

std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

ScriptEngine::ScriptEngine()
{
    answer("app.version", "17.0x28");
    answer("app.version;", "17.0x28");
}

void ScriptEngine::answer(const std::string& finalStatement, Answer a)
{
    answers_[finalStatement] = std::move(a);
}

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
    scripts_.push_back(script);
    auto it = answers_.find(finalStatement(script));
    if (it == answers_.end())
        return Answer{"", "Error: unknown script"};
    return it->second;
}

} // namespace hostsim
