// Resolving threads, which nobody waits for: a lookup that hangs must not hold up a quitting host.
#include "Resolution.h"

#include <boost/asio/post.hpp>

#include <dlfcn.h>

#include <thread>

namespace networking::detail {
namespace {

// A resolving thread outlives its client, and may outlive everything but its own shared state: its
// late answer is dropped. So that it never returns into unmapped code, the library that holds this
// code stays loaded for the rest of the process once a lookup has started (a no-op when this code is
// part of the executable).
void keepThisLibraryLoaded()
{
    static const bool kept = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<const void*>(&keepThisLibraryLoaded), &info) != 0 && info.dli_fname) {
            // The reference taken here is never given back, and NODELETE keeps the library mapped even so.
            static_cast<void>(dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE));
        }
        return true;
    }();
    static_cast<void>(kept);
}

} // namespace

bool Resolution::finished(boost::system::error_code& error, boost::asio::ip::tcp::resolver::results_type& endpoints)
{
    std::lock_guard lock(mutex_);
    if (!done_)
        return false;
    error = error_;
    endpoints = endpoints_;
    return true;
}

void Resolution::abandon()
{
    std::lock_guard lock(mutex_);
    wake_ = nullptr;
}

void Resolution::complete(boost::system::error_code error, boost::asio::ip::tcp::resolver::results_type endpoints)
{
    std::lock_guard lock(mutex_);
    error_ = error;
    endpoints_ = std::move(endpoints);
    done_ = true;
    if (!wake_)
        return;
    try {
        boost::asio::post(*wake_, [] {});
    } catch (...) {
        // The client then sees the result when its deadline wakes it.
    }
}

std::shared_ptr<Resolution> startResolution(boost::asio::io_context& wake, const std::string& host,
                                            const std::string& port)
{
    auto resolution = std::make_shared<Resolution>();
    resolution->wake_ = &wake;
    keepThisLibraryLoaded();
    // Detached with its own share of the outcome: whoever waits may give up and go.
    std::thread([resolution, host, port] {
        boost::system::error_code error;
        boost::asio::ip::tcp::resolver::results_type endpoints;
        try {
            // A context of the thread's own: the synchronous resolve needs no thread of it.
            boost::asio::io_context local;
            boost::asio::ip::tcp::resolver resolver(local);
            endpoints = resolver.resolve(host, port, error);
        } catch (...) {
            error = boost::asio::error::no_memory;
        }
        resolution->complete(error, std::move(endpoints));
    }).detach();
    return resolution;
}

} // namespace networking::detail
