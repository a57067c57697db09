// The panel link over the WebSocket library.
#include "framework/tessary/Tessary.h"

#include "framework/AegpGlobals.h"
#include "framework/KeepForTheProcess.h"
#include "framework/RandomId.h"
#include "framework/cep/PanelJson.h"

#include "ae/SuitesProvider.h"
#include "ae/aegp/Script.h"
#include "log/Logger.h"
#include "utils/StableReference.h"

namespace tessary {
namespace {

const logging::Logger& logger()
{
    static const logging::Logger tagged = logging::Logger::withTag("io.corvane.tessary");
    return tagged;
}

const logging::Logger& protocolLogger()
{
    static const logging::Logger tagged = logging::Logger::withTag("io.corvane.framework.protocol");
    return tagged;
}

// A panel message from the text, or none when the text is no event message (logged). Reading fails
// only with the plug-in's JSON, unknown-field and missing-field errors.
std::optional<framework::EventMessage> readEvent(const std::string& text)
{
    try {
        return framework::proto().readEvent(text);
    } catch (const utils::Exception&) {
        protocolLogger().error(std::current_exception());
        return std::nullopt;
    }
}

} // namespace

// Writes the state as protocol text and sends it on this server's handle; the string outlives the
// send call, so the pointer passed in stays valid for that call.
void TessaryImpl::send(const framework::EffectStateMessage& state)
{
    TessaryServer* const handle = server();
    const std::string text = framework::proto().writeState(state);
    library_.send(handle, text.c_str());
}

// Built on the first call from the library table and the idle manager; every later call returns
// the same Companion.
Tessary::Companion& Tessary::companion()
{
    // Never destroyed: idle tasks and the library's log bridge refer to it until the process ends.
    static Companion* const link = new Companion(library(), framework::idleManager());
    return *link;
}

// The order is needed: logging is wired first so the library's lines during startup reach the
// sink, then the server starts, its port is broadcast and polling is scheduled. Throws
// IllegalStateException when no drawn port works.
void Tessary::Companion::init(const utils::Lifetime& lifetime, LogSink logSink, bool debug)
{
    // The library may pass lines for the rest of the process, so the sink is never released.
    void* const sinkHandle = utils::newStableReference(std::make_shared<LogSink>(std::move(logSink)));
    framework::keepForTheProcess(sinkHandle);
    library_.initLogging(&logBridge, sinkHandle, debug);

    std::optional<std::pair<std::shared_ptr<TessaryImpl>, std::uint16_t>> started = startServer(lifetime);
    if (!started) {
        throw utils::IllegalStateException("Can't start Tessary server after " + std::to_string(tries) + " tries.");
    }
    // Named apart: a lambda below uses the port, and clang captures no structured binding.
    const std::shared_ptr<TessaryImpl>& server = started->first;
    const std::uint16_t port = started->second;
    logger().debug([&] { return "started Tessary on port " + std::to_string(port); });
    // Stored before the port broadcast and the polling task, because onReceive, send and
    // processMessages do nothing while it is empty.
    tessaryServer_ = server;
    broadcastPort(port);
    idle_.schedule(lifetime, [this](const utils::Lifetime& run) { processMessages(run); });
    logger().debug("Tessary ready");
}

// A handler given before init has stored a server is dropped without notice.
void Tessary::Companion::onReceive(MessageHandler handler)
{
    if (tessaryServer_) {
        tessaryServer_->onReceive(std::move(handler));
    }
}

void Tessary::Companion::send(const framework::EffectStateMessage& state)
{
    if (tessaryServer_) {
        tessaryServer_->send(state);
    }
}

std::optional<std::pair<std::shared_ptr<TessaryImpl>, std::uint16_t>>
Tessary::Companion::startServer(const utils::Lifetime& lifetime)
{
    // Draws a fresh port for each of the `tries` attempts. A null from newServer becomes
    // CantStartTessaryException, is logged, and the next port is tried; any other exception
    // propagates.
    for (int attempt = 1; attempt <= tries; ++attempt) {
        const std::uint16_t port = drawPort();
        logger().debug([&] { return "starting Tessary on port " + std::to_string(port); });
        try {
            // The lifetime owns the new server, and deleteServer is its release action; the
            // function pointer is captured by value, so releasing does not go back through
            // library_.
            utils::Allocated<TessaryServer*> server = lifetime.allocate(
                [&]() -> TessaryServer* {
                    TessaryServer* const created = library_.newServer(port);
                    if (!created) {
                        throw CantStartTessaryException();
                    }
                    return created;
                },
                [deleteServer = library_.deleteServer](TessaryServer* created) { deleteServer(created); });
            return std::pair{std::make_shared<TessaryImpl>(library_, std::move(server)), port};
        } catch (const CantStartTessaryException&) {
            logger().error("Can't start Tessary on port " + std::to_string(port) + ".");
        }
    }
    return std::nullopt;
}

// Runs the broadcast later as an idle one-shot task, which hands it its own lifetime for the host
// suites.
void Tessary::Companion::broadcastPort(std::uint16_t port)
{
    idle_.addOneShot([this, port](const utils::Lifetime& lifetime) { broadcast(port, lifetime); });
}

void Tessary::Companion::broadcast(std::uint16_t port, const utils::Lifetime& lifetime)
{
    try {
        const ae::SuitesProvider suites(framework::aegpPicaBasicP(), lifetime);
        ae::aegp::executeScript(suites, framework::aegpPluginIdAtomic.load(), broadcastScript(port));
    } catch (...) {
        // Only ordinary failures are retried: a warning is logged and broadcastPort is queued
        // again, so the broadcast repeats on later idle passes until the script runs; other
        // exceptions are rethrown.
        if (!utils::isOrdinaryFailure(std::current_exception())) {
            throw;
        }
        logger().warn("broadcast Tessary port failed");
        logger().debug(std::current_exception());
        idle_.addOneShot([this, port](const utils::Lifetime&) { broadcastPort(port); });
    }
}

// Runs on each scheduled idle pass and takes at most one message from the library per call. It
// does nothing when there is no server, no pending text, or text that is not a readable event.
void Tessary::Companion::processMessages(const utils::Lifetime& lifetime)
{
    if (!tessaryServer_) {
        return;
    }
    const char* const received = library_.poll(tessaryServer_->server());
    if (!received) {
        return;
    }
    const std::optional<framework::EventMessage> message = readEvent(std::string(received));
    if (!message) {
        return;
    }
    // A copy: the handler may register another one while it runs.
    if (const std::optional<MessageHandler> handler = tessaryServer_->handler()) {
        (*handler)(framework::idleRequired, *message, lifetime);
    }
}

// The bounds keep the value well inside uint16_t, so the cast loses nothing.
std::uint16_t drawPort()
{
    return static_cast<std::uint16_t>(framework::randomInt32Between(10000, 11999));
}

// The script sets the global wnPort only while it is undefined, so a port set earlier keeps its
// value; port 10500 puts "wnPort = 10500;" in the script.
std::string broadcastScript(std::uint16_t port)
{
    return "function broadcastPort() {\n"
           "   if (typeof(wnPort) === \"undefined\") {\n"
           "       wnPort = " +
        std::to_string(port) +
        ";\n"
        "   }\n"
        "}\n"
        "broadcastPort();\n";
}

// Resolves the sink from the stable reference created in init. A reference that no longer
// resolves, or a null line, drops the line.
void logBridge(void* userData, const char* line) noexcept
{
    try {
        const std::shared_ptr<Tessary::Companion::LogSink> sink =
            utils::resolveStableReference<Tessary::Companion::LogSink>(userData);
        if (!sink || !line) {
            return;
        }
        (*sink)(std::string_view(line));
    } catch (...) {
        // The line is lost; the library's logging call must return normally.
    }
}

} // namespace tessary
