// The panel server's reading of one connection: the HTTP request head and, after a WebSocket
// handshake, the panel's frames. The input's first byte picks how the client sends the rest: all at
// once, or (odd) its request head first and the rest once the server answered, as a WebSocket client
// must; then it ends its side. The server serves it over one end of a socket pair, in this process.
// Every connection ends holding nothing, answers with an HTTP status line or not at all, and what
// waits to be polled is within its bounds.
#include "FuzzSupport.h"

#include "Connections.h"
#include "Serve.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/write.hpp>

#include <sys/socket.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace asio = boost::asio;
using boost::system::error_code;

// Small limits, so short inputs reach every bound.
libtessary::ServerOptions smallLimits()
{
    libtessary::ServerOptions options;
    options.maxRequestHead = 1024;
    options.maxMessageBytes = 512;
    options.maxWaitingTexts = 4;
    options.maxUnsentBytes = 4096;
    // A request whose body the server waits for while the client waits for the answer ends here.
    options.handshakeTimeout = std::chrono::milliseconds(100);
    return options;
}

// Debug lines too, so their texts are made; they go nowhere.
const libtessary::Logging& debugLogging()
{
    static libtessary::Logging* const logging = [] {
        auto* made = new libtessary::Logging;
        made->configure([](void*, const char*) {}, nullptr, true);
        return made;
    }();
    return *logging;
}

// The client's side. What the server sends is read and dropped.
class Client {
public:
    Client(asio::local::stream_protocol::socket& socket, std::string_view input, bool waitForAnswer)
        : socket_(socket)
    {
        const std::size_t headEnd = waitForAnswer ? input.find("\r\n\r\n") : std::string_view::npos;
        const std::size_t split = headEnd == std::string_view::npos ? input.size() : headEnd + 4;
        head_ = input.substr(0, split);
        rest_ = input.substr(split);
    }

    void start()
    {
        asio::async_write(socket_, asio::buffer(head_.data(), head_.size()), [](const error_code&, std::size_t) {});
        if (rest_.empty()) {
            endSending();
        }
        read();
    }

    // The head of the server's answer, as far as it came.
    const std::string& answer() const { return answer_; }

private:
    void read()
    {
        socket_.async_read_some(asio::buffer(chunk_), [this](const error_code& error, std::size_t count) {
            if (!answered_) {
                answer_.append(chunk_.data(), std::min(count, maxAnswerHead - std::min(maxAnswerHead, answer_.size())));
                if (answer_.find("\r\n\r\n") != std::string::npos || answer_.size() >= maxAnswerHead || error) {
                    answered_ = true;
                    sendRest();
                }
            }
            if (!error) {
                read();
            }
        });
    }

    void sendRest()
    {
        if (rest_.empty()) {
            return;
        }
        asio::async_write(socket_, asio::buffer(rest_.data(), rest_.size()),
                          [this](const error_code&, std::size_t) { endSending(); });
    }

    void endSending()
    {
        error_code ignored;
        socket_.shutdown(asio::socket_base::shutdown_send, ignored);
    }

    static constexpr std::size_t maxAnswerHead = 4096;

    asio::local::stream_protocol::socket& socket_;
    std::string_view head_;
    std::string_view rest_;
    std::array<char, 4096> chunk_{};
    std::string answer_;
    bool answered_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const libtessary::ServerOptions options = smallLimits();
    asio::io_context io(1);
    libtessary::detail::Connections connections(options, debugLogging());
    // A panel is sent the last state as it connects.
    connections.broadcast(std::make_shared<const std::string>("{\"type\":\"state\"}"));

    int ends[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
    asio::ip::tcp::socket served(io);
    served.assign(asio::ip::tcp::v4(), ends[0]);
    asio::local::stream_protocol::socket client(io);
    client.assign(asio::local::stream_protocol(), ends[1]);

    libtessary::detail::serve(std::move(served), connections);
    Client sender(client, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), (data[0] & 1) != 0);
    sender.start();

    // Every input ends at once: the client's side is closed once it has been written.
    io.run_for(std::chrono::seconds(10));
    FUZZ_CHECK(io.stopped());
    FUZZ_CHECK(connections.openSockets() == 0);
    FUZZ_CHECK(sender.answer().empty() || sender.answer().rfind("HTTP/1.1 ", 0) == 0);
    FUZZ_CHECK(connections.waiting().size() <= options.maxWaitingTexts);
    while (const std::optional<std::string> text = connections.waiting().pop()) {
        FUZZ_CHECK(text->size() <= options.maxMessageBytes);
    }
    return 0;
}
