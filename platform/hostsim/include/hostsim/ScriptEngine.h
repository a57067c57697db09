// Stand-in of the host's script engine: scripts are recognised by their final statement and answered
// from a registry; every script is logged whole so tests can compare exact texts.
#pragma once

#include "hostsdk/Basic.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

class ScriptEngine {
public:
    struct Answer {
        std::string result;
        std::string error; // non-empty: the engine reports this error
    };

    ScriptEngine();

    // Answers scripts whose final statement (last non-blank line, trimmed) is `finalStatement`.
    void answer(const std::string& finalStatement, Answer answer);
    void answer(const std::string& finalStatement, const std::string& result)
    {
        answer(finalStatement, Answer{result, ""});
    }
    // Answer of a script, or the error text "Error: unknown script" when none is registered.
    Answer run(const std::string& script);
    static std::string finalStatement(const std::string& script);

    const std::vector<std::string>& scripts() const { return scripts_; }

    // Edge cases of the host call itself, each for the next script only.
    A_Err failNextWith = 0;
    bool leaveNextResultNull = false;
    bool leaveNextErrorNull = false;

private:
    std::map<std::string, Answer> answers_;
    std::vector<std::string> scripts_;
};

} // namespace hostsim
