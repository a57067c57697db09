// The server: the listening socket, the I/O thread and the way both end.
#include "tessary/Server.h"

#include "Connections.h"
#include "Serve.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace libtessary {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// How long accepting pauses after a failure (out of descriptors, say) before it tries again.
constexpr std::chrono::milliseconds acceptRetryPause{100};
// How much longer than the close timeout stopping waits for an I/O thread that does not end.
constexpr std::chrono::seconds stuckMargin{1};
// How long statistics wait for the I/O thread.
constexpr std::chrono::seconds statisticsWait{10};

} // namespace

class Server::Impl {
public:
    Impl(std::uint16_t port, const ServerOptions& options, const Logging& logging)
        : connections_(options, logging), logging_(logging), closeTimeout_(options.closeTimeout)
    {
        const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(tcp::acceptor::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen(asio::socket_base::max_listen_connections);
        port_ = acceptor_.local_endpoint().port();
        connections_.onEnded([this] { connectionEnded(); });
        accept();
        ioEnded_ = ioEndedPromise_.get_future();
        thread_ = std::thread([this] { runIo(); });
    }

    ~Impl() { stop(); }

    std::uint16_t port() const { return port_; }

    const char* poll()
    {
        const std::lock_guard lock(pollMutex_);
        std::optional<std::string> text = connections_.waiting().pop();
        if (!text) {
            return nullptr;
        }
        lastPolled_ = std::move(*text);
        return lastPolled_.c_str();
    }

    void send(std::string text)
    {
        auto shared = std::make_shared<const std::string>(std::move(text));
        asio::post(io_, [this, shared] {
            if (!stopping_) {
                connections_.broadcast(shared);
            }
        });
    }

    void stop()
    {
        std::call_once(stopOnce_, [this] {
            asio::post(io_, [this] {
                stopping_ = true;
                error_code ignored;
                acceptor_.close(ignored);
                retryTimer_.cancel();
                connections_.goAwayAll();
                if (connections_.openSockets() == 0) {
                    return;
                }
                // Cuts the panels whose close handshake outlasts the close timeout, also those that
                // have not even sent their close frame (a write to a panel that reads nothing).
                closeTimer_.expires_after(closeTimeout_);
                closeTimer_.async_wait([this](const error_code& waited) {
                    if (!waited) {
                        connections_.cutAll();
                    }
                });
            });
            // The I/O thread runs out of work once every connection has ended, at the latest when the
            // close timer cuts the last ones; the I/O thread is only stopped when it is stuck.
            if (ioEnded_.wait_for(closeTimeout_ + stuckMargin) != std::future_status::ready) {
                io_.stop();
            }
            thread_.join();
            stopped_ = true;
        });
    }

    Statistics statistics()
    {
        if (stopped_) {
            return Statistics{0, connections_.waiting().size(), 0};
        }
        auto promise = std::make_shared<std::promise<Statistics>>();
        std::future<Statistics> future = promise->get_future();
        asio::post(io_, [this, promise] {
            promise->set_value(Statistics{connections_.countedConnections(), connections_.waiting().size(),
                                          connections_.mostUnsentBytes()});
        });
        if (future.wait_for(statisticsWait) != std::future_status::ready) {
            throw std::runtime_error("the I/O thread did not answer");
        }
        return future.get();
    }

private:
    void runIo()
    {
        for (;;) {
            try {
                io_.run();
                break;
            } catch (...) {
                // A failing handler (out of memory) loses its connection, not the server.
                logging_.line("a connection failed unexpectedly");
            }
        }
        ioEndedPromise_.set_value();
    }

    // Accepts the next connection while fewer sockets than the limit are open; at the limit, waits
    // for one to end (the connections beyond it wait in the system's listen queue, holding none of
    // the host's descriptors).
    void accept()
    {
        if (stopping_) {
            return;
        }
        if (!connections_.hasSocketRoom()) {
            waitingForRoom_ = true;
            return;
        }
        waitingForRoom_ = false;
        acceptor_.async_accept([this](const error_code& error, tcp::socket socket) {
            if (stopping_ || error == asio::error::operation_aborted) {
                return;
            }
            if (error) {
                logging_.line("can't accept a connection on port " + std::to_string(port_) + ": " + error.message());
                retryTimer_.expires_after(acceptRetryPause);
                retryTimer_.async_wait([this](const error_code& waited) {
                    if (!waited && !stopping_) {
                        accept();
                    }
                });
                return;
            }
            detail::serve(std::move(socket), connections_);
            accept();
        });
    }

    void connectionEnded()
    {
        if (stopping_) {
            if (connections_.openSockets() == 0) {
                closeTimer_.cancel();
            }
        } else if (waitingForRoom_) {
            accept();
        }
    }

    // Declared first, destroyed last: the connections and the listening socket belong to it.
    asio::io_context io_{1};
    tcp::acceptor acceptor_{io_};
    asio::steady_timer retryTimer_{io_};
    asio::steady_timer closeTimer_{io_};
    detail::Connections connections_;
    const Logging& logging_;
    const std::chrono::milliseconds closeTimeout_;
    std::uint16_t port_ = 0;
    bool stopping_ = false; // I/O thread only
    bool waitingForRoom_ = false; // I/O thread only

    std::mutex pollMutex_;
    std::string lastPolled_;

    std::once_flag stopOnce_;
    std::atomic<bool> stopped_{false};
    std::promise<void> ioEndedPromise_;
    std::future<void> ioEnded_;
    std::thread thread_;
};

Server::Server(std::uint16_t port, const ServerOptions& options, const Logging& logging)
    : impl_(std::make_unique<Impl>(port, options, logging))
{}

Server::~Server() = default;

std::uint16_t Server::port() const
{
    return impl_->port();
}

const char* Server::poll()
{
    return impl_->poll();
}

void Server::send(std::string text)
{
    impl_->send(std::move(text));
}

void Server::stop()
{
    impl_->stop();
}

Server::Statistics Server::statistics() const
{
    return impl_->statistics();
}

} // namespace libtessary
