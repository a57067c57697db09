// The idle and death hooks: run the plug-in function behind the refcon, never let a failure reach
// the host.
#include "ae/aegp/Hooks.h"

#include "log/ExceptionText.h"
#include "utils/Exceptions.h"
#include "utils/StableReference.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace ae::aegp {
namespace {

// Reports a failure on stderr without ever throwing. The inner try catches anything raised while
// describing or printing the failure and falls back to a fixed line.
void printFailure(const std::exception_ptr& failure) noexcept
{
    try {
        const std::string text = logging::exceptionText(failure);
        std::fprintf(stderr, "%s\n", text.c_str());
    } catch (...) {
        std::fputs("A hook function failed, and its failure could not be described.\n", stderr);
    }
    std::fflush(stderr);
}

// Runs the HookFunction that newHookRefcon stored behind the refcon and returns A_Err_NONE in
// every case. Any failure, including a null refcon, is only printed.
A_Err runHook(const void* refcon) noexcept
{
    try {
        if (!refcon) {
            throw utils::IllegalStateException("Function in Idle Hook can't be null");
        }
        // Holding the shared_ptr keeps the function alive while it runs.
        const std::shared_ptr<HookFunction> function = utils::resolveStableReference<HookFunction>(refcon);
        (*function)();
    } catch (...) {
        printFailure(std::current_exception());
    }
    return A_Err_NONE;
}

} // namespace

void* newHookRefcon(HookFunction function)
{
    // The returned pointer is the refcon to register with the host; each callback hands it back to
    // runHook.
    return utils::newStableReference(std::make_shared<HookFunction>(std::move(function)));
}

// The global refcon and the third argument are left untouched.
A_Err idleHookCallback(AEGP_GlobalRefcon, AEGP_IdleRefcon refcon, A_long*)
{
    return runHook(refcon);
}

A_Err deathHookCallback(AEGP_GlobalRefcon, AEGP_DeathRefcon refcon)
{
    return runHook(refcon);
}

} // namespace ae::aegp
