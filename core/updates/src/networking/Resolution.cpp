// Resolving threads, and the wait for them when the library goes away.
#include "Resolution.h"

#include <boost/asio/post.hpp>

#include <condition_variable>
#include <thread>

namespace networking::detail {
namespace {

// Counts resolving threads still running. Its destructor (at exit, or when the library is unloaded)
// waits for them: they run code and touch state of this library until they end.
class RunningResolutions {
public:
    ~RunningResolutions()
    {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return count_ == 0; });
    }

    void started()
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }

    void ended()
    {
        std::lock_guard lock(mutex_);
        if (--count_ == 0)
            ended_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int count_ = 0;
};

RunningResolutions running;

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
    running.started();
    try {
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
            running.ended();
        }).detach();
    } catch (...) {
        running.ended();
        throw;
    }
    return resolution;
}

} // namespace networking::detail
