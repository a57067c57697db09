// Stand-in of the host's script engine: scripts are recognised by their final statement and answered
// from a registry; every script is logged whole so tests can compare exact texts. An answer may act:
// it is then given the whole script and the engine's globals, which it may read and change.
#pragma once

#include "hostsdk/Basic.h"
#include "hostsdk/ExternalObject.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

// A library that scripts create with `new ExternalObject("lib:" + path)`: opened with dlopen, its
// ESInitialize run, and kept for the engine's life. Its calls are logged with their result codes.
class ExternalObject {
public:
    struct Call {
        std::string function;
        std::int64_t code;
    };

    // Throws std::runtime_error with the loader's text when the library does not load or lacks
    // ESInitialize.
    explicit ExternalObject(const std::string& path);
    ~ExternalObject();
    ExternalObject(const ExternalObject&) = delete;
    ExternalObject& operator=(const ExternalObject&) = delete;

    // The functions ESInitialize named.
    const std::vector<std::string>& functions() const { return functions_; }
    // Calls a named function with the argument records; throws std::runtime_error for a name that
    // ESInitialize did not give or the library does not define.
    std::int64_t call(const std::string& function, std::vector<TaggedData> arguments);
    const std::vector<Call>& calls() const { return calls_; }

private:
    void* library_;
    std::vector<std::string> functions_;
    std::vector<Call> calls_;
};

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

    // The external object under the script global `global`: while the global is undefined, the library
    // at `path` is loaded and kept there, as `if (typeof g === "undefined") g = new ExternalObject(...)`
    // does; later scripts get the same object.
    ExternalObject& externalObject(const std::string& global, const std::string& path);
    // The object under the global, or null while it is undefined.
    ExternalObject* findExternalObject(const std::string& global) const;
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
    std::map<std::string, std::unique_ptr<ExternalObject>> externalObjects_;
};

} // namespace hostsim
