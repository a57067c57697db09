// The five C functions over the servers of this process. Handles are tokens, never addresses, and
// never reused: a deleted or unknown handle finds no server and the call does nothing.
#include "tessary/tessary.h"

#include "tessary/Logging.h"
#include "tessary/Server.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace libtessary {
namespace {

// Maps tokens to running servers under one mutex. A token is the counter after a step of 16, and
// the counter only grows, so a taken token never maps to a server again.
class Servers {
public:
    TessaryServer* add(std::shared_ptr<Server> server)
    {
        const std::lock_guard lock(mutex_);
        // From the starting value, the first token is 0x7e55a010 and the next is 0x7e55a020.
        next_ += tokenStep;
        servers_.emplace(next_, std::move(server));
        return reinterpret_cast<TessaryServer*>(next_);
    }

    // Returns a shared copy, so a server taken by a concurrent delete stays alive until this
    // caller is done with it.
    std::shared_ptr<Server> find(TessaryServer* handle) const
    {
        const std::lock_guard lock(mutex_);
        const auto entry = servers_.find(reinterpret_cast<std::uintptr_t>(handle));
        return entry == servers_.end() ? nullptr : entry->second;
    }

    // Removes the entry under the lock and hands over the server, which is destroyed when its last
    // shared copy goes.
    std::shared_ptr<Server> take(TessaryServer* handle)
    {
        const std::lock_guard lock(mutex_);
        const auto entry = servers_.find(reinterpret_cast<std::uintptr_t>(handle));
        if (entry == servers_.end()) {
            return nullptr;
        }
        std::shared_ptr<Server> server = std::move(entry->second);
        servers_.erase(entry);
        return server;
    }

private:
    static constexpr std::uintptr_t tokenStep = 16;

    mutable std::mutex mutex_;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Server>> servers_;
    std::uintptr_t next_ = 0x7e55a000;
};

Servers& servers()
{
    // Never destroyed: a handle may still be used while the process exits.
    static Servers* const all = new Servers;
    return *all;
}

// Rethrows the failure to get its message; any non-standard exception reads "an unknown failure".
// A failure while building or passing the line is swallowed.
void logStartFailure(std::uint16_t port, const std::exception_ptr& failure) noexcept
{
    try {
        std::string reason = "an unknown failure";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
        processLogging().line("can't serve the panel on 127.0.0.1:" + std::to_string(port) + ": " + reason);
    } catch (...) {
        // The line is lost.
    }
}

} // namespace
} // namespace libtessary

using libtessary::processLogging;
using libtessary::servers;

extern "C" {

void Tessary_init_logging(Tessary_log_callback callback, void* user_data, bool debug)
{
    try {
        processLogging().configure(callback, user_data, debug);
    } catch (...) {
        // Logging stays as it was.
    }
}

TessaryServer* Tessary_new(uint16_t port)
{
    try {
        // Port 0 is refused here, although Server itself would take it as a port the system picks.
        if (port == 0) {
            processLogging().line("can't serve the panel on port 0");
            return nullptr;
        }
        // The constructor listens before returning or throws; a throw reaches the catch below,
        // which logs the reason and returns null.
        auto server = std::make_shared<libtessary::Server>(port, libtessary::ServerOptions{}, processLogging());
        processLogging().debug([&] { return "serving the panel on 127.0.0.1:" + std::to_string(port); });
        return servers().add(std::move(server));
    } catch (...) {
        libtessary::logStartFailure(port, std::current_exception());
        return nullptr;
    }
}

void Tessary_delete(TessaryServer* server)
{
    try {
        // The server leaves the map before stop runs, so later calls with this handle find
        // nothing. Stop also runs outside the map's mutex, which other handles' calls need.
        if (const std::shared_ptr<libtessary::Server> taken = servers().take(server)) {
            taken->stop();
        }
    } catch (...) {
        // Nothing is left to report to.
    }
}

const char* Tessary_poll(TessaryServer* server)
{
    try {
        const std::shared_ptr<libtessary::Server> found = servers().find(server);
        return found ? found->poll() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

void Tessary_send(TessaryServer* server, const char* text)
{
    try {
        // A null text is ignored; otherwise the conversion to std::string copies it before send
        // runs.
        if (!text) {
            return;
        }
        if (const std::shared_ptr<libtessary::Server> found = servers().find(server)) {
            found->send(text);
        }
    } catch (...) {
        // The text is lost.
    }
}

} // extern "C"
