// The effect command dispatch.
#include "framework/Main.h"

#include "framework/AegpGlobals.h"

#include "ae/HostErrors.h"
#include "ae/OutFlags.h"
#include "log/Logger.h"
#include "utils/Exceptions.h"

namespace framework {
namespace {

const logging::Logger& effectLogger()
{
    // Built once on first use and shared by every command of the effect.
    static const logging::Logger logger = logging::Logger::withTag("io.corvane.ae.Effect");
    return logger;
}

void requireExtra(const void* extra)
{
    // Guards the commands that cast `extra` to a specific structure before handing it to the
    // driver.
    if (!extra) {
        throw utils::NullReferenceException();
    }
}

// Unlisted commands fall to the default case and do nothing, so main reports success for them.
void route(EcwPluginDriver& driver, PF_Cmd command, const ae::InData& in, const ae::OutData& out, PF_ParamDef** params,
           const ae::Output& output, void* extra, const utils::Lifetime& lifetime)
{
    ae::DirectParams direct(params);
    switch (command) {
    case PF_Cmd_ABOUT:
        driver.about(in, out, lifetime);
        break;
    case PF_Cmd_GLOBAL_SETUP:
        driver.globalSetup(in, out, lifetime);
        break;
    case PF_Cmd_GLOBAL_SETDOWN:
        driver.globalSetdown(in, out, lifetime);
        break;
    case PF_Cmd_PARAMS_SETUP:
        driver.paramsSetup(in, out, lifetime);
        break;
    case PF_Cmd_SEQUENCE_SETUP:
        driver.sequenceSetup(in, out, lifetime);
        break;
    case PF_Cmd_SEQUENCE_RESETUP:
        driver.sequenceResetup(in, out, lifetime);
        break;
    case PF_Cmd_SEQUENCE_FLATTEN:
        driver.sequenceFlatten(in, out, lifetime);
        break;
    case PF_Cmd_SEQUENCE_SETDOWN:
        driver.sequenceSetdown(in, out, lifetime);
        break;
    case PF_Cmd_RENDER:
        // Reaching this case is an illegal state: the effect is expected to render only through
        // the smart pre-render and smart render commands.
        throw utils::IllegalStateException(
            "PF_Cmd_RENDER should not be called with PF_OutFlag2_SUPPORTS_SMART_RENDER flag enabled");
    case PF_Cmd_USER_CHANGED_PARAM:
        requireExtra(extra);
        driver.userChangedParam(in, out, direct, output, static_cast<PF_UserChangedParamExtra*>(extra), lifetime);
        break;
    case PF_Cmd_UPDATE_PARAMS_UI:
        driver.updateParamsUI(in, out, direct, output, lifetime);
        break;
    case PF_Cmd_EVENT:
        requireExtra(extra);
        driver.event(in, out, direct, output, static_cast<PF_EventExtra*>(extra), lifetime);
        break;
    case PF_Cmd_COMPLETELY_GENERAL:
        // Passed through without requireExtra, so the handler may receive a null `extra`.
        driver.completelyGeneral(in, out, direct, extra, lifetime);
        break;
    case PF_Cmd_ARBITRARY_CALLBACK:
        requireExtra(extra);
        driver.arbitrary(in, out, direct, output, static_cast<PF_ArbParamsExtra*>(extra), lifetime);
        break;
    case PF_Cmd_SMART_PRE_RENDER:
        requireExtra(extra);
        driver.smartPreRender(in, out, ae::PreRenderExtra(static_cast<PF_PreRenderExtra*>(extra)), lifetime);
        break;
    case PF_Cmd_SMART_RENDER:
        requireExtra(extra);
        driver.smartRender(in, out, ae::SmartRenderExtra(static_cast<PF_SmartRenderExtra*>(extra)), lifetime);
        break;
    case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA:
        driver.getFlattenedData(in, out, lifetime);
        break;
    default:
        break;
    }
}

// The message a failure shows the user; empty when it has none.
std::string messageOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

// The plugin may turn the failure into another one; if processException itself throws an ordinary
// failure that failure is reported instead, while any other kind leaves report unhandled.
PF_Err report(EcwPluginDriver& driver, std::exception_ptr failure, const ae::OutData& out)
{
    const logging::Logger& logger = effectLogger();
    std::exception_ptr reported;
    try {
        logger.debug("exception while command processing:");
        logger.debug(failure);
        reported = driver.plugin().processException(failure);
    } catch (...) {
        if (!utils::isOrdinaryFailure(std::current_exception())) {
            throw;
        }
        reported = std::current_exception();
    }
    try {
        std::rethrow_exception(reported);
    } catch (const ae::AfterEffectsPFException& e) {
        // A host error code goes back to the host as the command's result; a cancel is only logged
        // as a warning.
        if (e.code() == PF_Interrupt_CANCEL) {
            logger.warn(reported);
        } else {
            logger.error(reported);
        }
        return e.code();
    } catch (...) {}
    // Any other failure is shown to the user as a message and the command returns no error code,
    // with a fixed text when the failure carries no message.
    out.addOutFlag(ae::OutFlags::DisplayErrorMessage);
    const std::string message = messageOf(reported);
    out.returnMessage.setValue(message.empty() ? std::string("Unknown error. See logs for details.") : message);
    logger.error(reported);
    return PF_Err_NONE;
}

} // namespace

std::string commandLogName(PF_Cmd command)
{
    switch (command) {
    case PF_Cmd_ABOUT:
        return "About";
    case PF_Cmd_GLOBAL_SETUP:
        return "Global Setup";
    case PF_Cmd_GLOBAL_SETDOWN:
        return "Global Setdown";
    case PF_Cmd_PARAMS_SETUP:
        return "Params";
    case PF_Cmd_SEQUENCE_SETUP:
        return "Sequence Setup";
    case PF_Cmd_SEQUENCE_RESETUP:
        return "Sequence Resetup";
    case PF_Cmd_SEQUENCE_FLATTEN:
        return "Sequence Flatten";
    case PF_Cmd_SEQUENCE_SETDOWN:
        return "Sequence Setdown";
    case PF_Cmd_RENDER:
        return "Render";
    case PF_Cmd_USER_CHANGED_PARAM:
        return "Changed Param";
    case PF_Cmd_UPDATE_PARAMS_UI:
        return "Update marams UI";
    case PF_Cmd_EVENT:
        return "Event";
    case PF_Cmd_COMPLETELY_GENERAL:
        return "Completely General";
    case PF_Cmd_ARBITRARY_CALLBACK:
        return "Arbitrary";
    case PF_Cmd_SMART_PRE_RENDER:
        return "Smart PreRender";
    case PF_Cmd_SMART_RENDER:
        return "Smart Render";
    case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA:
        return "Sequence Get Flattened";
    default:
        return "Unknown " + std::to_string(command);
    }
}

// Refuses other applications and too-old hosts before any handler runs, then routes the command,
// ends its lifetime and reports a failure if there was one.
PF_Err main(EcwPluginDriver& driver, PF_Cmd command, PF_InData* inData, PF_OutData* outData, PF_ParamDef** params,
            PF_LayerDef* output, void* extra)
{
    const logging::Logger& logger = effectLogger();
    logger.debug([&] { return commandLogName(command); });
    const ae::InData in(inData);
    if (in.applId() != acceptedApplicationId) {
        logger.error("Unsupported application " + std::to_string(in.applId()));
        // Both refusals return before a lifetime is created or the driver is reached.
        return refusedCommand;
    }
    const ae::OutData out(outData);
    const ae::Output world(output);
    const AEVersion version = aeVersion();
    if (version.major < lowestHostMajorVersion) {
        logger.error("Unsupported ae version " + std::to_string(version.major));
        out.returnMessage.setValue("Corvane " + driver.pluginName() +
                                   " doesn't support the current version of After Effects. Please use After Effects "
                                   "2020 (17.0) and newer.");
        return refusedCommand;
    }
    // Handlers defer their cleanup on this lifetime; terminate below runs that cleanup whether or
    // not the command failed.
    utils::LifetimeDefinition definition;
    std::exception_ptr failure;
    try {
        route(driver, command, in, out, params, world, extra, definition.lifetime());
    } catch (...) {
        failure = std::current_exception();
    }
    // The command's resources are released before its failure is handled. A failure of the release is
    // reported like the command's own; after a failed command, the command's failure is the one reported.
    try {
        definition.terminate();
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (!failure) {
        return PF_Err_NONE;
    }
    // Only ordinary failures are turned into a host result; any other kind propagates out of main.
    if (!utils::isOrdinaryFailure(failure)) {
        std::rethrow_exception(failure);
    }
    return report(driver, failure, out);
}

} // namespace framework
