// Script execution and undo groups through the host's utility suite.
#include "ae/aegp/Script.h"

#include "Required.h"
#include "ae/HostErrors.h"
#include "ae/NativeScope.h"

#include "log/Logger.h"
#include "utils/Whitespace.h"

#include <cstring>
#include <exception>
#include <new>

namespace ae::aegp {
namespace {

const logging::Logger& logger()
{
    static const logging::Logger instance = logging::Logger::withTag("io.corvane.ae.aegp");
    return instance;
}

// The NUL-terminated UTF-8 text behind a memory handle, read under a lock that is always undone; a
// failing unlock replaces the failure of the read.
std::string lockedText(const AEGP_MemorySuite1& memory, AEGP_MemHandle handle)
{
    NativeScope scratch;
    void** address = scratch.allocate<void*>();
    checkAErr(detail::required(memory.AEGP_LockMemHandle, "AEGP_LockMemHandle")(handle, address));
    std::string text;
    std::exception_ptr failure;
    try {
        text = static_cast<const char*>(detail::requiredOut(*address, "AEGP_LockMemHandle"));
    } catch (...) {
        failure = std::current_exception();
    }
    checkAErr(detail::required(memory.AEGP_UnlockMemHandle, "AEGP_UnlockMemHandle")(handle));
    if (failure) {
        std::rethrow_exception(failure);
    }
    return text;
}

} // namespace

namespace detail {
bool isOrdinary(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::exception&) {
        return true;
    } catch (...) {
        return false;
    }
}
} // namespace detail

std::string executeScript(const SuitesProvider& suites, AEGP_PluginID pluginId, std::string_view script)
{
    const AEGP_UtilitySuite6& utility = suites.aegpUtilitySuite6();
    NativeScope scratch;
    auto* resultH = scratch.allocate<AEGP_MemHandle>();
    auto* errorH = scratch.allocate<AEGP_MemHandle>();
    checkAErr(detail::required(utility.AEGP_ExecuteScript, "AEGP_ExecuteScript")(
        pluginId, detail::hostChars(scratch.cString(script)), 0, resultH, errorH));

    // Whatever happens while reading, both handles the host gave go back, the result first.
    const AEGP_MemorySuite1& memory = suites.aegpMemorySuite1();
    std::string result;
    std::string error;
    std::exception_ptr failure;
    try {
        result = lockedText(memory, detail::requiredOut(*resultH, "AEGP_ExecuteScript result"));
        error = lockedText(memory, detail::requiredOut(*errorH, "AEGP_ExecuteScript error"));
    } catch (...) {
        failure = std::current_exception();
    }
    for (AEGP_MemHandle handle : {*resultH, *errorH}) {
        if (!handle) {
            continue;
        }
        try {
            checkAErr(detail::required(memory.AEGP_FreeMemHandle, "AEGP_FreeMemHandle")(handle));
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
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
        checkAErr(detail::required(utility.AEGP_StartUndoGroup, "AEGP_StartUndoGroup")(detail::hostChars(scratch.cString(name))));
    }
    try {
        block();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!detail::isOrdinary(failure)) {
            // The group is closed before the fatal failure goes on; its own failure is of no interest then.
            if (utility.AEGP_EndUndoGroup) {
                utility.AEGP_EndUndoGroup();
            }
            throw;
        }
        logger().error(failure);
    }
    checkAErr(detail::required(utility.AEGP_EndUndoGroup, "AEGP_EndUndoGroup")());
}

} // namespace ae::aegp
