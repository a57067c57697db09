// Script execution and undo groups through the host's utility suite.
#include "ae/aegp/Script.h"

#include "ae/HostErrors.h"
#include "ae/NativeScope.h"
#include "ae/aegp/HostCall.h"
#include "ae/aegp/Lock.h"

#include "log/Logger.h"
#include "utils/Whitespace.h"

#include <exception>

namespace ae::aegp {
namespace {

const logging::Logger& logger()
{
    static const logging::Logger instance = logging::Logger::withTag("io.corvane.ae.aegp");
    return instance;
}

// The NUL-terminated UTF-8 text behind a memory handle, read under a lock.
std::string lockedText(const AEGP_MemorySuite1& memory, AEGP_MemHandle handle)
{
    return lock<char>(memory, handle, [](const char* text) { return std::string(text); });
}

} // namespace

std::string executeScript(const SuitesProvider& suites, AEGP_PluginID pluginId, std::string_view script)
{
    const AEGP_UtilitySuite6& utility = suites.aegpUtilitySuite6();
    // Taken before the host call, so that nothing can keep the handles it returns from going back.
    const AEGP_MemorySuite1& memory = suites.aegpMemorySuite1();
    NativeScope scratch;
    auto* resultH = scratch.allocate<AEGP_MemHandle>();
    auto* errorH = scratch.allocate<AEGP_MemHandle>();
    checkAErr(AE_SUITE_CALL(utility, AEGP_ExecuteScript)(pluginId, scratch.cString(script), 0, resultH, errorH));

    const auto [result, error] = readAndFreeBoth(memory, *resultH, *errorH, lockedText);
    if (!utils::isBlank(error)) {
        throw JSScriptException(error);
    }
    return result;
}

void undo(const SuitesProvider& suites, std::string_view name, const std::function<void()>& block)
{
    const AEGP_UtilitySuite6& utility = suites.aegpUtilitySuite6();
    {
        NativeScope scratch;
        checkAErr(AE_SUITE_CALL(utility, AEGP_StartUndoGroup)(scratch.cString(name)));
    }
    try {
        block();
    } catch (...) {
        if (!utils::isOrdinaryFailure(std::current_exception())) {
            // The fatal failure is the one to report; the group's own end result is of no interest then.
            if (utility.AEGP_EndUndoGroup) {
                utility.AEGP_EndUndoGroup();
            }
            throw;
        }
        logger().error(std::current_exception());
    }
    checkAErr(AE_SUITE_CALL(utility, AEGP_EndUndoGroup)());
}

} // namespace ae::aegp
