// Stand-in of the host's script engine: scripts are recognised by their final statement and answered
// from a registry; every script is logged whole so tests can compare exact texts. An answer may act:
// it is then given the whole script and the engine's globals, which it may read and change.
#pragma once

#include "hostsdk/Basic.h"

#include <functional>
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
    // Script globals by name, each value as script text (e.g. "10234").
    using Globals = std::map<std::string, std::string>;
    // An answer that acts on the script it is given.
    using Action = std::function<Answer(const std::string& script, Globals& globals)>;

    // Knows "app.version", "broadcastPort();" (publishes the panel port: sets `wnPort` from the
    // script's "wnPort = <digits>;" only while it is undefined) and "openPanel();", all answered with
    // success.
    ScriptEngine();

    // Answers scripts whose final statement (last non-blank line, trimmed) is `finalStatement`,
    // replacing an earlier answer.
    void answer(const std::string& finalStatement, Action action);
    void answer(const std::string& finalStatement, Answer answer);
    void answer(const std::string& finalStatement, const std::string& result)
    {
        answer(finalStatement, Answer{result, ""});
    }
    // Answers scripts whose final statement calls `function` ("function(...);") and that no exact
    // final statement answers, whatever the arguments.
    void answerCall(const std::string& function, Action action);
    // Answer of a script, or the error text "Error: unknown script" when none is registered.
    Answer run(const std::string& script);
    static std::string finalStatement(const std::string& script);

    const std::vector<std::string>& scripts() const { return scripts_; }
    // A global as the scripts left it; none while it is undefined.
    std::optional<std::string> global(const std::string& name) const;

    // Edge cases of the host call itself, each for the next script only.
    A_Err failNextWith = 0;
    bool leaveNextResultNull = false;
    bool leaveNextErrorNull = false;

private:
    std::map<std::string, Action> answers_;
    std::map<std::string, Action> calls_;
    std::vector<std::string> scripts_;
    Globals globals_;
};

} // namespace hostsim
