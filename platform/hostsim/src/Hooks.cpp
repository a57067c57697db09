// The general entry point and the idle and death hooks the plug-in registers.
#include "HostInternals.h"

namespace hostsim {

A_Err Host::startGeneral(AEGP_PluginInitFuncPtr entry)
{
    AEGP_GlobalRefcon refcon = nullptr;
    return entry(basicSuite(), 1, 0, pluginId, &refcon);
}

void Host::tick()
{
    const auto hooks = internals_->idleHooks;
    for (const Hook& hook : hooks) {
        A_long sleep = 0;
        reinterpret_cast<AEGP_IdleHook>(hook.function)(nullptr, hook.refcon, &sleep);
    }
}

void Host::shutdown()
{
    const auto hooks = internals_->deathHooks;
    internals_->idleHooks.clear();
    internals_->deathHooks.clear();
    for (const Hook& hook : hooks)
        reinterpret_cast<AEGP_DeathHook>(hook.function)(nullptr, hook.refcon);
}

} // namespace hostsim
