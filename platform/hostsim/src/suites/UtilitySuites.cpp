// Scripts, undo groups, logs, hooks, preferences and commands.
#include "../HostInternals.h"
#include "../SuiteCommon.h"

#include <cstring>

namespace hostsim {
namespace {
using namespace detail;

HostInternals& in()
{
    return host().internals();
}
// A null pointer becomes an empty string, so every name, key, text and fallback below accepts
// null; the cast is needed because A_char is a distinct character type.
std::string str(const A_char* s)
{
    return s ? reinterpret_cast<const char*>(s) : "";
}

} // namespace

void installUtilitySuites(HostSuites& s)
{
    // An injected code from the call log wins before anything else; next comes the engine's
    // one-shot failNextWith.
    s.utility.AEGP_ExecuteScript =
        guard<AegpCodes>([](AEGP_PluginID pid, const A_char* script, const A_Boolean platform, AEGP_MemHandle* result,
                            AEGP_MemHandle* error) -> A_Err {
            auto o = record("AEGP_ExecuteScript", pid, script, platform, result, error);
            ScriptEngine& engine = host().scripts();
            if (o.code)
                return o.code;
            // The one-shot code is cleared before the script runs, so it applies to this call
            // only. The script still runs, so its effects happen as on success, but result and
            // error are not written. The leave-null flags are not reset on this path, so they
            // carry over to the next successful call.
            if (engine.failNextWith) {
                const A_Err code = engine.failNextWith;
                engine.failNextWith = 0;
                engine.run(str(script));
                return code;
            }
            // Each output pointer is optional. Each one given gets a new memory handle holding the
            // engine's answer, unless its leave-null flag asks for a null handle with a success
            // code.
            const ScriptEngine::Answer answer = engine.run(str(script));
            if (result)
                *result = engine.leaveNextResultNull ? nullptr : host().newMemHandle(answer.result);
            if (error)
                *error = engine.leaveNextErrorNull ? nullptr : host().newMemHandle(answer.error);
            // Both flags reset after every successful run, so each one affects a single call.
            engine.leaveNextResultNull = engine.leaveNextErrorNull = false;
            return A_Err_NONE;
        });
    // Each start pushes the name, opens an undo step and adds an "undo group" ledger entry. The
    // matching end removes that entry, so a start without an end shows as outstanding in the
    // ledger.
    s.utility.AEGP_StartUndoGroup = guard<AegpCodes>([](const A_char* name) -> A_Err {
        auto o = record("AEGP_StartUndoGroup", name);
        if (o.code)
            return o.code;
        host().undoGroups.push_back(str(name));
        openUndoStep(host(), str(name));
        host().ledger().add("undo group", nullptr);
        return A_Err_NONE;
    });
    s.utility.AEGP_EndUndoGroup = guard<AegpCodes>([]() -> A_Err {
        auto o = record("AEGP_EndUndoGroup");
        if (o.code)
            return o.code;
        // When closeUndoStep returns false, the call fails and the ledger entry stays. The name
        // pushed onto undoGroups is not popped here in either case.
        if (!closeUndoStep(host()))
            return A_Err_GENERIC;
        host().ledger().remove("undo group", nullptr);
        return A_Err_NONE;
    });
    s.utility.AEGP_WriteToOSConsole = guard<AegpCodes>([](const A_char* text) -> A_Err {
        auto o = record("AEGP_WriteToOSConsole", text);
        if (o.code)
            return o.code;
        std::lock_guard lock(host().internals().mutex); // the core logs from its own threads
        host().osConsole.push_back(str(text));
        return A_Err_NONE;
    });
    s.utility.AEGP_WriteToDebugLog =
        guard<AegpCodes>([](const A_char* subsystem, const A_char* event, const A_char* info) -> A_Err {
            auto o = record("AEGP_WriteToDebugLog", subsystem, event, info);
            if (o.code)
                return o.code;
            // This takes the same mutex as the console, so both lists are appended under one lock.
            // Null parts become empty fields: (null, "e", "i") is stored as "|e|i".
            std::lock_guard lock(host().internals().mutex);
            host().debugLog.push_back(str(subsystem) + "|" + str(event) + "|" + str(info));
            return A_Err_NONE;
        });

    s.registerSuite.AEGP_RegisterIdleHook =
        guard<AegpCodes>([](AEGP_PluginID pid, AEGP_IdleHook hook, AEGP_IdleRefcon refcon) -> A_Err {
            auto o = record("AEGP_RegisterIdleHook", pid, reinterpret_cast<void*>(hook), refcon);
            if (o.code)
                return o.code;
            // The call is logged even when the hook is null, because the check comes after record.
            // The plug-in id is not stored. Registering the same hook twice adds two entries.
            if (!hook)
                return A_Err_PARAMETER;
            in().idleHooks.push_back(Hook{reinterpret_cast<void*>(hook), refcon});
            return A_Err_NONE;
        });
    s.registerSuite.AEGP_RegisterDeathHook =
        guard<AegpCodes>([](AEGP_PluginID pid, AEGP_DeathHook hook, AEGP_DeathRefcon refcon) -> A_Err {
            auto o = record("AEGP_RegisterDeathHook", pid, reinterpret_cast<void*>(hook), refcon);
            if (o.code)
                return o.code;
            if (!hook)
                return A_Err_PARAMETER;
            // Death hooks keep their own list, separate from idle hooks, in the same Hook shape.
            in().deathHooks.push_back(Hook{reinterpret_cast<void*>(hook), refcon});
            return A_Err_NONE;
        });

    s.persistentData.AEGP_GetApplicationBlob =
        guard<AegpCodes>([](AEGP_PersistentType type, AEGP_PersistentBlobH* blob) -> A_Err {
            // The type is ignored: every request gets the address of the one persistentBlob in the
            // internals.
            return answer(record("AEGP_GetApplicationBlob", type, blob), blob,
                          [] { return reinterpret_cast<AEGP_PersistentBlobH>(&in().persistentBlob); });
        });
    s.persistentData.AEGP_GetLong = guard<AegpCodes>([](AEGP_PersistentBlobH blob, const A_char* section,
                                                        const A_char* key, A_long fallback, A_long* value) -> A_Err {
        // The blob handle is not used for the lookup; only section and key pick the preference.
        auto o = record("AEGP_GetLong", blob, section, key, fallback, value);
        if (o.code)
            return o.code;
        if (!value)
            return A_Err_PARAMETER;
        const Preferences::Value* found = host().preferences().find(str(section), str(key));
        *value = found && std::holds_alternative<A_long>(*found) ? std::get<A_long>(*found) : fallback;
        return A_Err_NONE;
    });
    s.persistentData.AEGP_GetString =
        guard<AegpCodes>([](AEGP_PersistentBlobH blob, const A_char* section, const A_char* key, const A_char* fallback,
                            A_u_long size, A_char* buffer, A_u_long* actual) -> A_Err {
            auto o = record("AEGP_GetString", blob, section, key, fallback, size, actual);
            if (o.code)
                return o.code;
            const Preferences::Value* found = host().preferences().find(str(section), str(key));
            const std::string text =
                found && std::holds_alternative<std::string>(*found) ? std::get<std::string>(*found) : str(fallback);
            // The actual size counts the terminating NUL; a short buffer gets what fits, still terminated.
            if (actual)
                *actual = static_cast<A_u_long>(text.size() + 1);
            if (buffer && size > 0) {
                // With text "abc" and size 2, n is 1, so the buffer gets "a" plus a NUL while
                // actual reports 4. With size 0 or no buffer, only actual is written.
                const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
                std::memcpy(buffer, text.data(), n);
                buffer[n] = 0;
            }
            return A_Err_NONE;
        });

    s.command.AEGP_DoCommand = guard<AegpCodes>([](A_long command) -> A_Err {
        auto o = record("AEGP_DoCommand", command);
        // The command runs only when no code is injected; the injected code, or zero, is returned
        // either way.
        if (!o.code)
            host().doCommand(command);
        return o.code;
    });
}

} // namespace hostsim
