// The three host entry points. Each builds the effect registry on the first call of any of them and
// lets no failure cross into the host.
#include "library/AEGPMain.h"
#include "library/Registry.h"

#include "framework/Main.h"

#include "log/Logger.h"

#define CORVANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const logging::Logger& entryLogger()
{
    static const logging::Logger logger = logging::Logger::withTag("io.corvane.framework.AEGP");
    return logger;
}

// Logs a failure that is about to be turned into a code; the logging itself may fail too.
void logEscaped(const std::exception_ptr& failure) noexcept
{
    try {
        entryLogger().error(failure);
    } catch (...) {
        // The host's log refused the line: the code is all the host gets.
    }
}

// A failure that left framework::main: a host error code of our choosing.
constexpr PF_Err escapedEffectFailure = PF_Err_INTERNAL_STRUCT_DAMAGED;

PF_Err effectMain(framework::EcwPluginDriver& (*driver)(), PF_Cmd cmd, PF_InData* in, PF_OutData* out,
                  PF_ParamDef** params, PF_LayerDef* output, void* extra) noexcept
{
    try {
        return framework::main(driver(), cmd, in, out, params, output, extra);
    } catch (...) {
        logEscaped(std::current_exception());
        return escapedEffectFailure;
    }
}

framework::EcwPluginDriver& solidWatch()
{
    return *framework::registry().solidWatch;
}

framework::EcwPluginDriver& mienWatch()
{
    return *framework::registry().mienWatch;
}

} // namespace

CORVANE_EXPORT A_Err AEGPMainWN(SPBasicSuite* basicSuite, A_long, A_long, AEGP_PluginID pluginId,
                                AEGP_GlobalRefcon*) noexcept
{
    try {
        framework::registry();
        return framework::AEGPMain(basicSuite, pluginId);
    } catch (...) {
        logEscaped(std::current_exception());
        return A_Err_GENERIC;
    }
}

CORVANE_EXPORT PF_Err SolidWatchEffectMainWn(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params,
                                             PF_LayerDef* output, void* extra) noexcept
{
    return effectMain(&solidWatch, cmd, in, out, params, output, extra);
}

CORVANE_EXPORT PF_Err MienWatchEffectMainWn(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params,
                                            PF_LayerDef* output, void* extra) noexcept
{
    return effectMain(&mienWatch, cmd, in, out, params, output, extra);
}
