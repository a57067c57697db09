// Name resolution that a client's deadline can give up on: getaddrinfo cannot be interrupted, so
// it runs on a thread of its own that may outlive the client.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <memory>
#include <mutex>
#include <string>

namespace networking::detail {

// The outcome of one resolution, shared by the waiting client and the resolving thread.
class Resolution {
public:
    // Whether the resolution has finished; its error and endpoints are then set.
    bool finished(boost::system::error_code& error, boost::asio::ip::tcp::resolver::results_type& endpoints);
    // The client stops waiting: the resolving thread will no longer wake its context.
    void abandon();

private:
    friend std::shared_ptr<Resolution> startResolution(boost::asio::io_context&, const std::string&,
                                                       const std::string&);
    void complete(boost::system::error_code error, boost::asio::ip::tcp::resolver::results_type endpoints);

    std::mutex mutex_;
    boost::asio::io_context* wake_ = nullptr; // the waiting client's context, posted to on completion
    bool done_ = false;
    boost::system::error_code error_;
    boost::asio::ip::tcp::resolver::results_type endpoints_;
};

// Starts resolving `host`:`port`; when it finishes, a no-op handler is posted to `wake` (unless the
// resolution was abandoned by then), so that a client running `wake` sees the result at once.
std::shared_ptr<Resolution> startResolution(boost::asio::io_context& wake, const std::string& host,
                                            const std::string& port);

} // namespace networking::detail
