// The general entry point and the idle and death hooks the plug-in registers.
#include "HostInternals.h"

#include <chrono>
#include <thread>

namespace hostsim {

A_Err Host::startGeneral(AEGP_PluginInitFuncPtr entry)
{
    AEGP_GlobalRefcon refcon = nullptr;
    // Passes the basic suite, version 1.0 and the host's plug-in id. The refcon the plug-in writes
    // back is dropped when the entry returns.
    return entry(basicSuite(), 1, 0, pluginId, &refcon);
}

void Host::tick()
{
    // Iterates a copy, so a hook that adds or removes idle hooks during its call can't invalidate
    // this loop.
    const auto hooks = internals_->idleHooks;
    for (const Hook& hook : hooks) {
        A_long sleep = 0;
        reinterpret_cast<AEGP_IdleHook>(hook.function)(nullptr, hook.refcon, &sleep);
    }
}

bool Host::tickUntil(const std::function<bool()>& done, int limit)
{
    // Checks `done` before each tick and once more after the last one. A limit of 0 just returns
    // done(), and a limit of 3 gives up to 3 ticks and 4 checks.
    for (int i = 0; i < limit; ++i) {
        if (done()) {
            return true;
        }
        tick();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return done();
}

std::vector<void*> Host::deathHookRefcons() const
{
    std::vector<void*> refcons;
    for (const Hook& hook : internals_->deathHooks)
        refcons.push_back(hook.refcon);
    return refcons;
}

void Host::shutdown()
{
    // Both lists are cleared before any death hook runs. A hook registered during a death hook is
    // stored but not called by this shutdown.
    const auto hooks = internals_->deathHooks;
    internals_->idleHooks.clear();
    internals_->deathHooks.clear();
    for (const Hook& hook : hooks)
        reinterpret_cast<AEGP_DeathHook>(hook.function)(nullptr, hook.refcon);
}

} // namespace hostsim
