// The machinery shared by the TCP and TLS clients: a private I/O context run on the calling thread,
// one deadline counted from the client's creation, and blocking forms of the asynchronous steps.
#pragma once

#include "networking/Client.h"

#include "Resolution.h"

#include "logging/Logging.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/system/system_error.hpp>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace networking {

namespace asio = boost::asio;
using boost::system::error_code;
using boost::system::system_error;

namespace detail {

// Runs the context one handler at a time until the step's handler has replaced the would-block code
// that marks it as pending. Deadline handlers run inside this loop too.
inline void waitForAsyncOpToComplete(asio::io_context& io, const error_code& stepError)
{
    while (stepError == asio::error::would_block) {
        error_code runError;
        const std::size_t handled = io.run_one(runError);
        if (runError)
            throw system_error(runError);
        // Nothing left to run although the step is still marked pending: it can never complete.
        if (handled == 0 && stepError == asio::error::would_block)
            throw system_error(asio::error::operation_aborted);
    }
}

} // namespace detail

template <class Socket>
class ClientBase {
public:
    ClientBase(const ClientBase&) = delete;
    ClientBase& operator=(const ClientBase&) = delete;
    virtual ~ClientBase() = default;

protected:
    explicit ClientBase(int timeoutMs) : ClientBase(std::make_shared<asio::io_context>(), timeoutMs) {}

    ClientBase(std::shared_ptr<asio::io_context> io, int timeoutMs) : io_(std::move(io)), deadline_(*io_)
    {
        deadline_.expires_at(boost::posix_time::microsec_clock::universal_time() +
                             boost::posix_time::milliseconds(timeoutMs));
        deadline_.async_wait([this](const error_code& error) { checkTimeout(error); });
    }

    virtual Socket& socket() = 0;
    virtual void closeSocket() = 0;

    asio::io_context& io() { return *io_; }

    // Resolves `host`:`port` and connects `tcpSocket` to the first endpoint that accepts, within the
    // deadline.
    void connectSocketAsync(asio::ip::tcp::socket& tcpSocket, const std::string& host, const std::string& port)
    {
        WN_LOG_DEBUG << "resolving " << host << ":" << port;
        asio::ip::tcp::resolver::results_type endpoints;
        error_code error = asio::error::would_block;
        const std::shared_ptr<detail::Resolution> resolution = detail::startResolution(*io_, host, port);
        // The deadline gives up on a resolution that takes too long; its thread finishes alone.
        cancelPendingStep_ = [&error] { error = asio::error::operation_aborted; };
        try {
            waitForResolution(*resolution, error, endpoints);
        } catch (...) {
            cancelPendingStep_ = nullptr;
            resolution->abandon();
            throw;
        }
        cancelPendingStep_ = nullptr;
        resolution->abandon();
        if (error)
            throw system_error(error);

        // Connecting would reopen a socket that the deadline has closed.
        if (timedOut_)
            throw system_error(asio::error::operation_aborted);
        WN_LOG_DEBUG << "connecting";
        error = asio::error::would_block;
        asio::async_connect(tcpSocket, endpoints,
                            [&](const error_code& e, const asio::ip::tcp::endpoint&) { error = e; });
        detail::waitForAsyncOpToComplete(*io_, error);
        if (error)
            throw system_error(error);
        if (!tcpSocket.is_open())
            throw system_error(asio::error::operation_aborted);
        WN_LOG_DEBUG << "connected";
    }

    // Runs an asynchronous step started by `start` (which gets the completion handler) to its end and
    // throws its error.
    template <class Start>
    void runStep(Start&& start)
    {
        error_code error = asio::error::would_block;
        start([&error](const error_code& e, std::size_t = 0) { error = e; });
        detail::waitForAsyncOpToComplete(*io_, error);
        if (error)
            throw system_error(error);
    }

public:
    void writeData(const void* data, std::size_t size)
    {
        runStep([&](auto handler) { asio::async_write(socket(), asio::buffer(data, size), handler); });
    }

    void readData(void* data, std::size_t size)
    {
        runStep([&](auto handler) { asio::async_read(socket(), asio::buffer(data, size), handler); });
    }

    // Reads until the peer closes the connection. A TLS peer that closes TCP without the TLS
    // close-down (stream_truncated) ends the stream normally too. Replies above MAX_REPLY_SIZE fail.
    std::string readUntilEof()
    {
        std::string result;
        std::array<char, 16 * 1024> buffer;
        error_code error;
        for (;;) {
            std::size_t received = 0;
            error = asio::error::would_block;
            socket().async_read_some(asio::buffer(buffer), [&](const error_code& e, std::size_t n) {
                error = e;
                received = n;
            });
            detail::waitForAsyncOpToComplete(*io_, error);
            if (received == 0)
                break;
            if (result.size() + received > MAX_REPLY_SIZE)
                throw system_error(asio::error::message_size);
            result.append(buffer.data(), received);
        }
        if (error == asio::error::eof || error == asio::ssl::error::stream_truncated)
            return result;
        throw system_error(error);
    }

private:
    // Runs the context (the deadline's handler and the resolution's wake-up) until the resolution
    // has finished or the deadline has set `error`.
    void waitForResolution(detail::Resolution& resolution, error_code& error,
                           asio::ip::tcp::resolver::results_type& endpoints)
    {
        while (error == asio::error::would_block && !resolution.finished(error, endpoints)) {
            error_code runError;
            const std::size_t handled = io_->run_one(runError);
            if (runError)
                throw system_error(runError);
            if (handled == 0 && error == asio::error::would_block && !resolution.finished(error, endpoints))
                throw system_error(asio::error::operation_aborted);
        }
    }

    void checkTimeout(const error_code& error)
    {
        if (error == asio::error::operation_aborted)
            return;
        WN_LOG_DEBUG << "checking socket timeout";
        if (boost::posix_time::microsec_clock::universal_time() < deadline_.expires_at()) {
            deadline_.async_wait([this](const error_code& e) { checkTimeout(e); });
            return;
        }
        WN_LOG_DEBUG << "closing socket by timeout";
        timedOut_ = true;
        closeSocket();
        if (cancelPendingStep_)
            cancelPendingStep_();
        deadline_.cancel();
        deadline_.expires_at(boost::posix_time::pos_infin);
    }

    std::shared_ptr<asio::io_context> io_;
    asio::deadline_timer deadline_;
    std::function<void()> cancelPendingStep_;
    bool timedOut_ = false;
};

} // namespace networking
