// The general plug-in's start-up.
#include "library/AEGPMain.h"

#include "components/geo/GeoManager.h"
#include "components/surfaceMaskPaint/SurfaceMaskPaintManager.h"
#include "framework/ComplexUIPluginDriver.h"
#include "framework/EffectScheduler.h"
#include "corvane/wn/CoreLog.h"
#include "framework/IdleManager.h"
#include "framework/tessary/Tessary.h"
#include "solidwatch/components/analysis/AnalysisManager.h"

#include "ae/HostErrors.h"
#include "ae/SuitesProvider.h"
#include "ae/aegp/HostCall.h"
#include "ae/aegp/Hooks.h"
#include "ae/aegp/Script.h"
#include "appkit/AppKit.h"
#include "corvane/wn_errors.h"
#include "log/ExceptionText.h"
#include "log/Logger.h"
#include "log/SinkWriter.h"
#include "utils/Exceptions.h"
#include "utils/StableReference.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <regex>

namespace framework {
namespace {

// Converts through unsigned char because std::toupper on a negative char is undefined.
std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Used for the case-insensitive matches of the console flag and of "beta" in the executable name.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string text(std::string_view view)
{
    return std::string(view);
}

// The host's text type for a NUL-terminated UTF-8 text.
const A_char* hostText(const std::string& utf8)
{
    // The pointer lives only as long as the string; every caller here passes a temporary that
    // lasts until the host call in the same expression has returned.
    return reinterpret_cast<const A_char*>(utf8.c_str());
}

// Fails unless every character is a digit consumed by from_chars and the value fits std::int32_t;
// e.g. "99999999999" exceeds 2147483647, so it fails, naming the whole version text.
std::int32_t decimal(const std::string& digits, const std::string& versionText)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        throw utils::IllegalStateException("Can't parse version: " + versionText);
    }
    return value;
}

// An empty name holds no "beta", so a missing name counts as a non-beta host once the error is
// logged.
std::string executableNameOrEmpty()
{
    if (const std::optional<std::string> name = appkit::executableName()) {
        return *name;
    }
    logging::Logger::withTag("io.corvane.utils.Utils").error("Can't retrieve executable name.");
    return {};
}

// Step 15: the host version, or none with the failure logged.
void determineHostVersion(const ae::SuitesProvider& suites, AEGP_PluginID pluginId, const logging::Logger& logger)
{
    // A failure of the script call itself lies outside the try below and goes on to start-up.
    const std::string versionText = ae::aegp::executeScript(suites, pluginId, "app.version");
    const std::string executable = executableNameOrEmpty();
    try {
        setAeVersion(parseHostVersion(versionText, executable));
    } catch (...) {
        // Only ordinary failures become a logged error; anything else still aborts start-up.
        if (!utils::isOrdinaryFailure(std::current_exception())) {
            throw;
        }
        logger.error("Can't parse version: " + versionText);
        logger.error(std::current_exception());
        // The version is left unset, so later reads of aeVersion() fail, as the start-up tests
        // expect.
        setAeVersion(std::nullopt);
    }
}

// The death function's reference: the host may call the hook until the process ends, so it lives as
// long as the plug-in's code and is freed when the library is unloaded (or replaced by a later
// start-up's).
class DeathHookRefcon {
public:
    // Runs at static destruction and frees whichever reference is current.
    ~DeathHookRefcon() { utils::disposeStableReference(refcon); }
    void replace(void* next)
    {
        // The earlier reference is freed before the new one is stored, so repeated start-ups in
        // one process keep at most one alive here.
        utils::disposeStableReference(refcon);
        refcon = next;
    }

private:
    void* refcon = nullptr;
};

DeathHookRefcon& deathHookRefcon()
{
    // A function-local static: built on first use, destroyed with the other statics.
    static DeathHookRefcon instance;
    return instance;
}

} // namespace

bool consoleFlagOf(const char* value)
{
    // Case-insensitive match of the whole text: "True" and "TRUE" turn the console on; "1", "yes",
    // "truth" and null do not.
    return value != nullptr && lower(value) == "true";
}

logging::LogLevel logLevelOf(const char* value)
{
    // A null variable becomes the empty text, which falls through to Warning like any unknown name
    // such as "warn" or "VERBOSE".
    const std::string level = value ? upper(value) : std::string();
    if (level == "ERROR") {
        return logging::LogLevel::Error;
    }
    if (level == "INFO") {
        return logging::LogLevel::Info;
    }
    if (level == "DEBUG") {
        return logging::LogLevel::Debug;
    }
    return logging::LogLevel::Warning;
}

AEVersion parseHostVersion(const std::string& versionText, const std::string& executableName)
{
    // regex_match needs the whole text to match; the digits after x are required but not kept.
    // E.g. "23.6.2x5" gives 23, 6 and 2, while "17.0x24" has no third group and gets patch 0.
    static const std::regex pattern(R"((\d+)\.(\d+)(?:\.(\d+))?x\d+)");
    std::smatch match;
    if (!std::regex_match(versionText, match, pattern)) {
        throw utils::IllegalStateException("Can't parse version: " + versionText);
    }
    AEVersion version;
    version.major = decimal(match[1].str(), versionText);
    version.minor = decimal(match[2].str(), versionText);
    version.patch = match[3].matched ? decimal(match[3].str(), versionText) : 0;
    // Substring search on the lower-cased name, so "After Effects (Beta)" and "AFTER EFFECTS BETA"
    // both count.
    version.beta = lower(executableName).find("beta") != std::string::npos;
    return version;
}

LogLineWriter writeLogLine(bool console, HostLogFunctions host)
{
    // Captures the flag and the function pointers by value, so the writer stays usable after this
    // call returns.
    return [console, host](std::string_view message, std::string_view tag) {
        if (console) {
            // checkAErr turns a non-zero host answer into a failure; a failing console write
            // therefore skips the debug-log entry below.
            ae::checkAErr(host.writeToOSConsole(hostText("[" + text(tag) + "] " + text(message))));
        }
        // The bracketed tag is the subsystem and the event type is empty; e.g. tag CorvaneC and
        // line "core line" give the entry "[CorvaneC]", "", "core line".
        ae::checkAErr(host.writeToDebugLog(hostText("[" + text(tag) + "]"), hostText(""), hostText(text(message))));
    };
}

PluginLogSink pluginLogSink(bool console, HostLogFunctions host)
{
    return [console, host](logging::LogLevel level, std::string_view tag, std::string_view message,
                           const std::exception_ptr& failure) {
        const std::string levelName = text(logging::toString(level));
        const std::string subsystem = text(tag);
        const std::string eventType = "[" + levelName + "]";
        // The failure's text is built once and reused for both the console and the debug log.
        const std::string failureText = failure ? logging::exceptionText(failure) : std::string();
        if (console) {
            ae::checkAErr(host.writeToOSConsole(hostText("[" + subsystem + "] " + eventType + " " + text(message))));
            if (failure) {
                // Written as a line of its own, without the tag or level.
                ae::checkAErr(host.writeToOSConsole(hostText(failureText)));
            }
        }
        ae::checkAErr(host.writeToDebugLog(hostText(subsystem), hostText(eventType), hostText(text(message))));
        if (failure) {
            ae::checkAErr(host.writeToDebugLog(hostText(subsystem), hostText(eventType), hostText(failureText)));
        }
    };
}

A_Err AEGPMain(SPBasicSuite* basicSuite, AEGP_PluginID pluginId)
{
    // The environment is read and the minimum severity set before the first message is logged.
    const bool console = consoleFlagOf(std::getenv("CORVANE_AE_CONSOLE_LOG"));
    const logging::LogLevel level = logLevelOf(std::getenv("CORVANE_AE_LOG_LEVEL"));
    logging::setMinimumSeverity(logging::toSeverity(level));
    const logging::Logger logger = logging::Logger::withTag("io.corvane.framework.AEGP");
    // The host-writing sink is installed only further down, and the tests find this line absent
    // from the host's debug log even at Debug.
    logger.debug([&] { return "Register Corvane AEGP (plugin id: " + std::to_string(pluginId) + ")"; });

    // The plug-in id and basic suite are stored before the null check; a null suite fails here,
    // and the export turns that into A_Err_GENERIC.
    aegpPluginIdAtomic.store(pluginId);
    setAegpPicaBasicP(basicSuite);
    if (!basicSuite) {
        throw utils::NullReferenceException("The host gave no basic suite.");
    }

    // Suites taken during start-up belong to this lifetime and are released when it ends, on every
    // path below.
    utils::LifetimeDefinition startUp;
    try {
        const ae::SuitesProvider suites(*basicSuite, startUp.lifetime());
        try {
            // Only probed; its absence is the one failure answered with a code instead of being
            // raised.
            suites.aegpCommandSuite1();
        } catch (...) {
            if (!utils::isOrdinaryFailure(std::current_exception())) {
                throw;
            }
            logger.error(std::current_exception());
            // The outer catch does not see this return, so the start-up lifetime is ended here.
            startUp.terminate();
            return A_Err_MISSING_SUITE;
        }
        const AEGP_UtilitySuite6& utility = suites.aegpUtilitySuite6();
        const HostLogFunctions host{AE_SUITE_CALL(utility, AEGP_WriteToOSConsole),
                                    AE_SUITE_CALL(utility, AEGP_WriteToDebugLog)};
        const LogLineWriter writer = writeLogLine(console, host);
        // The writer is copied into the handler, which outlives this function.
        corvane::wn::installCoreLogHandler([writer](const std::string& line) { writer(line, "CorvaneC"); });
        logging::setSink(pluginLogSink(console, host));
        logger.debug([] {
            return std::string("Initialized logging. Core version: ") + wn_versionString() + " - " +
                wn_buildTimestampString();
        });

        // Deferred actions run in reverse order of registration when the global lifetime ends, so
        // each one below ends before the ones registered above it.
        const utils::Lifetime& global = utils::globalMainThreadLifetime();
        // Registered first so that it runs last: after the death hook no code may reach the host.
        global.defer([] { setAegpPicaBasicP(nullptr); });
        // Analysis workers are joined once the idle manager has stopped answering them.
        solidwatch::components::analysis::AnalysisManager::joinRunsWhenEnded(global);
        idleManager().start(global);
        // Before the idle manager stops: every track ends meanwhile, writing back while the host is there.
        dropJobsWhenEnded(global);
        // Geometry starts before the paints and the panel, so at the death hook the panel ends
        // first, then the paints, then the geometry.
        geo::geoManager().start(global);
        surfaceMaskPaint::surfaceMaskPaintManager().start(global);
        try {
            // The third argument turns on the library's own debug output only at Debug.
            tessary::Tessary::companion().init(
                global, [writer](std::string_view line) { writer(line, "Tessary"); },
                level == logging::LogLevel::Debug);
        } catch (...) {
            if (!utils::isOrdinaryFailure(std::current_exception())) {
                throw;
            }
            // A panel that cannot start is logged, and start-up goes on without it.
            logger.error("Can't start Tessary.");
            logger.error(std::current_exception());
        }
        // Installed whether or not init succeeded, so the companion has a handler either way.
        tessary::Tessary::companion().onReceive(&ComplexUIPluginDriver::subscribe);
        determineHostVersion(suites, pluginId, logger);

        // The hook ends the global main-thread lifetime, which runs every deferred action
        // registered above in reverse.
        void* death = ae::aegp::newHookRefcon([] { utils::globalMainThreadLifetimeDefinition().terminate(); });
        try {
            ae::checkAErr(AE_SUITE_CALL(suites.aegpRegisterSuite5(),
                                        AEGP_RegisterDeathHook)(pluginId, &ae::aegp::deathHookCallback, death));
        } catch (...) {
            // The host did not take the reference, so it is freed here before the failure goes on.
            utils::disposeStableReference(death);
            throw;
        }
        // Stored only once the host has accepted it; the previous start-up's reference is freed
        // here.
        deathHookRefcon().replace(death);
    } catch (...) {
        // Ends the start-up lifetime at most once, whatever failed; the failure is then raised to
        // the export.
        if (!startUp.lifetime().isTerminated()) {
            startUp.terminate();
        }
        throw;
    }
    startUp.terminate();
    return A_Err_NONE;
}

} // namespace framework
