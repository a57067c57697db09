// The test clients over Boost.Beast. Each runs its own io_context on the calling thread, one
// operation at a time; the stream's expiry bounds every operation.
#include "panelclient/PanelClient.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <cctype>

namespace panelclient {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

tcp::endpoint endpointOf(const std::string& address, std::uint16_t port)
{
    // make_address parses a literal IP address only and throws on anything else; no name lookup is
    // done.
    return tcp::endpoint(asio::ip::make_address(address), port);
}

// Starts one operation with a completion handler and runs the io_context until it completed.
template <class Start>
beast::error_code complete(asio::io_context& io, Start&& start)
{
    beast::error_code result;
    // The handler keeps only the error and drops any byte count. With a single operation pending,
    // run() returns as soon as it completes; the deadline comes from the stream's expiry, not from
    // here.
    start([&result](beast::error_code error, auto&&...) { result = error; });
    // A previous run() left the io_context stopped, and without restart the next run() would
    // return at once.
    io.restart();
    io.run();
    return result;
}

[[noreturn]] void raise(const beast::error_code& error, const std::string& what)
{
    // beast::tcp_stream reports a passed expiry as this timeout code. Every other error is thrown
    // as a system_error that carries its code.
    if (error == beast::error::timeout) {
        throw WaitExpired(what + ": no answer in time");
    }
    throw beast::system_error(error, what);
}

void connect(asio::io_context& io, beast::tcp_stream& stream, const tcp::endpoint& endpoint,
             std::chrono::milliseconds wait)
{
    // The expiry is set again before each operation, so every step gets the full wait.
    stream.expires_after(wait);
    if (const beast::error_code error =
            complete(io, [&](auto handler) { stream.async_connect(endpoint, std::move(handler)); })) {
        raise(error, "connect");
    }
    // Turning off Nagle's algorithm sends small frames at once instead of holding them back.
    stream.socket().set_option(tcp::no_delay(true));
}

std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

} // namespace

// --- WebSocket ---

class PanelClient::Impl {
public:
    explicit Impl(const Options& options) : wait_(options.wait)
    {
        connect(io_, beast::get_lowest_layer(ws_), endpointOf(options.address, options.port), wait_);
        // The decorator runs on the handshake request and adds Origin only when the options give
        // one.
        ws_.set_option(websocket::stream_base::decorator([origin = options.origin](websocket::request_type& request) {
            if (origin) {
                request.set(http::field::origin, *origin);
            }
        }));
        const std::string host = options.host.value_or(options.address + ":" + std::to_string(options.port));
        websocket::response_type response;
        beast::get_lowest_layer(ws_).expires_after(wait_);
        const beast::error_code error = complete(io_, [&](auto handler) {
            ws_.async_handshake(response, host, options.target, std::move(handler));
        });
        // The server answered the upgrade with another status; the response holds it, e.g. 403.
        if (error == websocket::error::upgrade_declined) {
            throw HandshakeRefused(static_cast<int>(response.result_int()));
        }
        if (error) {
            raise(error, "WebSocket handshake");
        }
    }

    ~Impl()
    {
        // Errors on closing are ignored, so the destructor never throws.
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    bool send(std::string_view data, bool binary)
    {
        // This sets the opcode used by the writes that follow.
        ws_.binary(binary);
        beast::get_lowest_layer(ws_).expires_after(wait_);
        const beast::error_code error = complete(
            io_, [&](auto handler) { ws_.async_write(asio::buffer(data.data(), data.size()), std::move(handler)); });
        // Only a timeout raises. Other failures return false, so a test can see that the server
        // dropped the connection.
        if (error == beast::error::timeout) {
            raise(error, "send");
        }
        return !error;
    }

    std::variant<Message, Closed> read()
    {
        beast::flat_buffer buffer;
        beast::get_lowest_layer(ws_).expires_after(wait_);
        const beast::error_code error =
            complete(io_, [&](auto handler) { ws_.async_read(buffer, std::move(handler)); });
        if (error == beast::error::timeout) {
            raise(error, "read");
        }
        if (error) {
            // A close frame counts even when the answer to it could not be sent any more.
            const int code = static_cast<int>(ws_.reason().code);
            return Closed{code != 0 ? code : 1006};
        }
        // got_binary tells the type of the message that was just read.
        return Message{beast::buffers_to_string(buffer.data()), ws_.got_binary()};
    }

    void close(int code)
    {
        beast::get_lowest_layer(ws_).expires_after(wait_);
        // The outcome of the close handshake is not reported; a timeout or failure here passes
        // silently.
        complete(io_, [&](auto handler) {
            ws_.async_close(websocket::close_reason(static_cast<std::uint16_t>(code)), std::move(handler));
        });
    }

private:
    std::chrono::milliseconds wait_;
    asio::io_context io_;
    // ws_ is declared after io_, so it is built with it and destroyed before it.
    websocket::stream<beast::tcp_stream> ws_{io_};
};

PanelClient::PanelClient(const Options& options) : impl_(std::make_unique<Impl>(options)) {}

PanelClient::~PanelClient() = default;

bool PanelClient::sendText(std::string_view text)
{
    return impl_->send(text, false);
}

bool PanelClient::sendBinary(std::string_view bytes)
{
    return impl_->send(bytes, true);
}

std::variant<Message, Closed> PanelClient::read()
{
    return impl_->read();
}

std::string PanelClient::readText()
{
    std::variant<Message, Closed> next = read();
    if (const Closed* closed = std::get_if<Closed>(&next)) {
        throw std::runtime_error("closed with " + std::to_string(closed->code) + " instead of a text");
    }
    Message& message = std::get<Message>(next);
    if (message.binary) {
        throw std::runtime_error("a binary message instead of a text");
    }
    return std::move(message.data);
}

void PanelClient::close(int code)
{
    impl_->close(code);
}

// --- HTTP ---

std::optional<std::string> HttpAnswer::header(std::string_view name) const
{
    // Answer headers are stored in lower case, so the name asked for is lowered to match any
    // spelling.
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers) {
        if (key == wanted) {
            return value;
        }
    }
    return std::nullopt;
}

HttpAnswer request(std::uint16_t port, const HttpRequest& request, std::chrono::milliseconds wait)
{
    asio::io_context io;
    beast::tcp_stream stream(io);
    connect(io, stream, endpointOf("127.0.0.1", port), wait);

    http::request<http::string_body> message;
    message.method_string(beast::string_view(request.method.data(), request.method.size()));
    message.target(beast::string_view(request.target.data(), request.target.size()));
    message.version(11);
    bool hasHost = false;
    for (const auto& [name, value] : request.headers) {
        // insert keeps duplicate names. The Host check ignores case, so "HOST" also stops the
        // default from being added.
        message.insert(name, value);
        hasHost = hasHost || lower(name) == "host";
    }
    if (!hasHost) {
        message.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    }
    if (!request.body.empty()) {
        message.body() = request.body;
        // prepare_payload sets Content-Length. A request without a body is sent without one.
        message.prepare_payload();
    }
    stream.expires_after(wait);
    // The server may answer and close before it has read everything: only the answer counts.
    const beast::error_code written = complete(io, [&](auto handler) { http::async_write(stream, message, handler); });
    // Write errors other than a timeout are ignored, and the answer is still read.
    if (written == beast::error::timeout) {
        raise(written, "HTTP request");
    }

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // A body larger than 16 MiB makes the read fail, and that failure is raised as an error.
    parser.body_limit(16 * 1024 * 1024);
    stream.expires_after(wait);
    if (const beast::error_code error =
            complete(io, [&](auto handler) { http::async_read(stream, buffer, parser, std::move(handler)); })) {
        raise(error, "HTTP answer");
    }
    HttpAnswer answer;
    const auto& response = parser.get();
    answer.status = static_cast<int>(response.result_int());
    for (const auto& field : response) {
        answer.headers.emplace_back(lower(std::string_view(field.name_string().data(), field.name_string().size())),
                                    std::string(field.value().data(), field.value().size()));
    }
    answer.body = response.body();
    return answer;
}

// --- raw TCP ---

class RawConnection::Impl {
public:
    Impl(std::uint16_t port, const std::string& address)
    {
        // This connect blocks without a deadline and throws std::system_error on failure, e.g.
        // when the connection is refused.
        socket_.connect(endpointOf(address, port));
        socket_.set_option(tcp::no_delay(true));
    }

    bool write(std::string_view bytes, std::chrono::milliseconds wait)
    {
        // A socket that failed once is not written again: the reactor would wait for it forever.
        if (!writable_) {
            return false;
        }
        const beast::error_code error = within(wait, "write", [&](auto handler) {
            asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()), std::move(handler));
        });
        // After one failed write, every later call returns false at once.
        writable_ = !error;
        return writable_;
    }

    // Reads until `enough` holds of what came, or the connection ended; raises when the wait ends first.
    template <class Enough>
    std::string readUntil(Enough&& enough, std::chrono::milliseconds wait, std::size_t limit)
    {
        std::string received;
        char chunk[4096];
        const auto end = std::chrono::steady_clock::now() + wait;
        while (readable_ && !enough(received)) {
            std::size_t count = 0;
            // The time left can fall below zero after a slow read; within() clamps it to zero.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            const beast::error_code error = within(left, "read", [&](auto handler) {
                // The wrapper carries the byte count out, because within() hands back only the
                // error.
                socket_.async_read_some(asio::buffer(chunk), [&count, handler](beast::error_code e, std::size_t n) mutable {
                    count = n;
                    handler(e);
                });
            });
            // Bytes past `limit` are dropped, but reading goes on. With limit 10, 8 bytes already
            // kept and 5 new ones, only 2 are appended.
            received.append(chunk, std::min(count, limit - std::min(limit, received.size())));
            // End of stream or a reset stops the loop, and later reads return at once with
            // nothing.
            readable_ = !error;
        }
        return received;
    }

private:
    // Runs one operation for at most `wait`; raises WaitExpired when it did not complete.
    template <class Start>
    beast::error_code within(std::chrono::milliseconds wait, const char* what, Start&& start)
    {
        std::optional<beast::error_code> result;
        start([&result](beast::error_code error, auto&&...) { result = error; });
        io_.restart();
        // run_for returns when the operation completes or when the wait is over, whichever comes
        // first.
        io_.run_for(std::max(wait, std::chrono::milliseconds(0)));
        if (!result) {
            beast::error_code ignored;
            // Cancelling completes the pending operation with operation_aborted. Running until it
            // is done makes sure its handler, which refers to `result` and the caller's locals,
            // has run before they go out of scope.
            socket_.cancel(ignored);
            io_.restart();
            io_.run();
            throw WaitExpired(std::string(what) + ": no answer in time");
        }
        return *result;
    }

    asio::io_context io_;
    tcp::socket socket_{io_};
    bool writable_ = true;
    bool readable_ = true;
};

RawConnection::RawConnection(std::uint16_t port, const std::string& address)
    : impl_(std::make_unique<Impl>(port, address))
{}

RawConnection::~RawConnection() = default;

bool RawConnection::write(std::string_view bytes, std::chrono::milliseconds wait)
{
    return impl_->write(bytes, wait);
}

std::string RawConnection::readUntilClosed(std::chrono::milliseconds wait, std::size_t limit)
{
    // The condition never holds, so only the end of the connection stops the read; a server that
    // keeps the connection open raises WaitExpired.
    return impl_->readUntil([](const std::string&) { return false; }, wait, limit);
}

std::string RawConnection::readAtLeast(std::size_t count, std::chrono::milliseconds wait)
{
    return impl_->readUntil([count](const std::string& received) { return received.size() >= count; }, wait,
                            std::max<std::size_t>(count, 1 << 20));
}

bool isRefused(std::uint16_t port, const std::string& address)
{
    asio::io_context io;
    tcp::socket socket(io);
    beast::error_code error;
    // The overload that takes an error_code does not throw. A successful connect, or any other
    // error, gives false.
    socket.connect(endpointOf(address, port), error);
    return error == asio::error::connection_refused;
}

} // namespace panelclient
