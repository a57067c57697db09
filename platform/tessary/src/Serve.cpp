// One connection from its first byte to its end: the HTTP request is read within the handshake
// deadline and answered, or, for a WebSocket handshake on "/" from a loopback page, the connection
// becomes a panel that sends texts to the waiting queue and receives the texts the server sends.
#include "Serve.h"

#include "HandshakeRules.h"
#include "PanelFiles.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace libtessary::detail {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Request = http::request<http::empty_body>;

// What an answered connection may still send before it is closed: the rest of a refused request.
constexpr std::size_t maxDrainBytes = 64 * 1024;

Clock::duration duration(std::chrono::milliseconds milliseconds)
{
    return std::chrono::duration_cast<Clock::duration>(milliseconds);
}

std::string_view view(beast::string_view text)
{
    return std::string_view(text.data(), text.size());
}

beast::string_view beastView(std::string_view text)
{
    return beast::string_view(text.data(), text.size());
}

std::string peerOf(const tcp::socket& socket)
{
    beast::error_code error;
    const tcp::endpoint endpoint = socket.remote_endpoint(error);
    if (error) {
        return "an unknown peer";
    }
    return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

// The target's path: the part before the query.
std::string_view pathOf(const Request& request)
{
    const std::string_view target = view(request.target());
    return target.substr(0, target.find('?'));
}

// Exactly one Host header, naming a loopback host.
bool namesLoopbackHost(const Request& request)
{
    const auto [first, last] = request.equal_range(http::field::host);
    return first != last && std::next(first) == last && isLoopbackHost(view(first->value()));
}

// No Origin header (a client that is not a browser), or exactly one from a loopback page.
bool comesFromLoopbackPage(const Request& request)
{
    const auto [first, last] = request.equal_range(http::field::origin);
    return first == last || (std::next(first) == last && isLoopbackOrigin(view(first->value())));
}

// The status that answers a request that could not be read, or none when the connection just ends.
std::optional<http::status> statusOfUnreadable(const beast::error_code& error)
{
    if (error == http::error::header_limit || error == http::error::buffer_overflow) {
        return http::status::request_header_fields_too_large;
    }
    if (error == http::error::body_limit || error == http::error::unexpected_body) {
        return http::status::payload_too_large;
    }
    if (error.category() == beast::error_code(http::error::end_of_stream).category() &&
        error != http::error::end_of_stream &&
        error != http::error::partial_message) {
        return http::status::bad_request;
    }
    return std::nullopt;
}

// Only the page's own files and its WebSocket.
std::string contentSecurityPolicy(std::string_view host)
{
    return "default-src 'none'; script-src 'self'; style-src 'self'; connect-src ws://" + std::string(host) +
        "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

class Session final : public Connection, public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Connections& connections, bool admitted)
        : connections_(connections), options_(connections.options()), log_(connections.logging()),
          peer_(peerOf(socket)), admitted_(admitted),
          deadline_(Clock::now() + (admitted ? options_.handshakeTimeout
                                             : std::min(options_.handshakeTimeout, options_.refusalTimeout))),
          stream_(std::move(socket)), buffer_(options_.maxRequestHead)
    {}

    void start()
    {
        stream_.expires_at(deadline_);
        if (!admitted_) {
            log_.debug([&] { return "refusing " + peer_ + ": " + std::to_string(options_.maxConnections) +
                                 " connections are open"; });
            answer(http::status::service_unavailable);
            return;
        }
        log_.debug([&] { return "connection from " + peer_; });
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(options_.maxRequestHead));
        parser_->body_limit(0);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->onRequest(error); });
    }

    void sendText(const std::shared_ptr<const std::string>& text) override
    {
        if (!panel_ || closing_ || ended_) {
            return;
        }
        if (unsent_ + text->size() > options_.maxUnsentBytes) {
            log_.line("disconnecting " + peer_ + ": more than " + std::to_string(options_.maxUnsentBytes) +
                      " bytes wait to be sent");
            end("too much unsent");
            return;
        }
        outgoing_.push_back(text);
        unsent_ += text->size();
        if (!writing_) {
            writeNext();
        }
    }

    void goAway() override
    {
        if (panel_) {
            closePanel(websocket::close_code::going_away);
        } else {
            end("the server stops");
        }
    }

    std::size_t unsentBytes() const override { return unsent_; }

    void cutUnanswered() override
    {
        if (!ended_) {
            log_.line(noAnswerToTheClose());
            end("no answer to the close");
        }
    }

private:
    beast::tcp_stream& tcpStream() { return ws_ ? beast::get_lowest_layer(*ws_) : stream_; }

    // --- the request ---

    void onRequest(const beast::error_code& error)
    {
        if (error) {
            if (const std::optional<http::status> status = statusOfUnreadable(error)) {
                answer(*status);
            } else {
                end("no request: " + describe(error));
            }
            return;
        }
        request_ = parser_->release();
        const std::string_view path = pathOf(request_);
        if (!namesLoopbackHost(request_)) {
            answer(http::status::forbidden);
        } else if (websocket::is_upgrade(request_)) {
            if (path != "/") {
                answer(http::status::not_found);
            } else if (!comesFromLoopbackPage(request_)) {
                answer(http::status::forbidden);
            } else {
                acceptPanel();
            }
        } else if (const PanelFile* file = panelFile(path); !file) {
            answer(http::status::not_found);
        } else if (request_.method() != http::verb::get) {
            answer(http::status::method_not_allowed);
        } else {
            answer(http::status::ok, file);
        }
    }

    // Answers the request (or, unread, the connection) and closes the connection.
    void answer(http::status status, const PanelFile* file = nullptr)
    {
        auto response = std::make_shared<http::response<http::string_body>>(status, 11);
        response->set(http::field::cache_control, "no-store");
        response->set("X-Content-Type-Options", "nosniff");
        if (file) {
            response->set(http::field::content_type, beastView(file->contentType));
            response->set("Content-Security-Policy",
                          contentSecurityPolicy(view(request_[http::field::host])));
            response->body() = std::string(file->content);
        } else {
            response->set(http::field::content_type, "text/plain; charset=utf-8");
            response->body() = std::string(view(http::obsolete_reason(status))) + "\n";
        }
        if (status == http::status::method_not_allowed) {
            response->set(http::field::allow, "GET");
        }
        response->keep_alive(false);
        response->prepare_payload();
        log_.debug([&] {
            return peer_ + " " + std::string(view(request_.method_string())) + " " +
                std::string(view(request_.target())) + ": " + std::to_string(static_cast<unsigned>(status));
        });
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                              if (error) {
                                  self->end("answer not sent: " + self->describe(error));
                              } else {
                                  self->finishAnswer();
                              }
                          });
    }

    // Ends the sending side and reads what the client still sends, so that closing does not reset
    // the connection before the client has read the answer.
    void finishAnswer()
    {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        drain();
    }

    void drain()
    {
        drained_.consume(drained_.size());
        stream_.async_read_some(drained_.prepare(4096), [self = shared_from_this()](beast::error_code error,
                                                                                      std::size_t read) {
            self->drainedBytes_ += read;
            if (error || self->drainedBytes_ > maxDrainBytes) {
                self->end("answered");
            } else {
                self->drain();
            }
        });
    }

    // --- the panel ---

    void acceptPanel()
    {
        const auto remaining = std::chrono::duration_cast<Clock::duration>(deadline_ - Clock::now());
        if (remaining <= Clock::duration::zero()) {
            end("the handshake timed out");
            return;
        }
        stream_.expires_never();
        ws_.emplace(std::move(stream_));
        ws_->set_option(websocket::stream_base::timeout{remaining, websocket::stream_base::none(), false});
        ws_->read_message_max(options_.maxMessageBytes);
        ws_->async_accept(request_, [self = shared_from_this()](beast::error_code error) { self->onAccepted(error); });
    }

    void onAccepted(const beast::error_code& error)
    {
        if (error || ended_) {
            end("handshake failed: " + describe(error));
            return;
        }
        // From now on the handshake deadline bounds the close handshake, and a panel that sends
        // nothing is pinged halfway through the idle time and dropped at its end: a browser answers
        // pings by itself, a panel that no longer does would hold a connection for ever.
        ws_->set_option(websocket::stream_base::timeout{duration(options_.closeTimeout), duration(options_.idleTimeout),
                                                        true});
        panel_ = true;
        log_.debug([&] { return "panel " + peer_ + " connected"; });
        connections_.panelOpened(*this);
        readMessage();
    }

    void readMessage()
    {
        ws_->async_read(message_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->onMessage(error);
        });
    }

    void onMessage(const beast::error_code& error)
    {
        if (error) {
            // The deadline of a close handshake also ends the read, whose handler may run before the
            // close's own: whichever hears of it first logs it.
            if (error == beast::error::timeout && !ended_) {
                log_.line(closing_ ? noAnswerToTheClose()
                                   : "disconnecting " + peer_ + ": it answered no ping for " +
                                         std::to_string(options_.idleTimeout.count()) + " ms");
            }
            end(describe(error));
            return;
        }
        if (!ws_->got_text()) {
            closePanel(websocket::close_code::unknown_data);
            return;
        }
        connections_.received(beast::buffers_to_string(message_.data()), peer_);
        message_.clear();
        readMessage();
    }

    void writeNext()
    {
        writing_ = true;
        ws_->text(true);
        ws_->async_write(asio::buffer(*outgoing_.front()),
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->onWritten(error); });
    }

    void onWritten(const beast::error_code& error)
    {
        writing_ = false;
        unsent_ -= outgoing_.front()->size();
        outgoing_.pop_front();
        if (error) {
            end("send failed: " + describe(error));
        } else if (!closing_ && !outgoing_.empty()) {
            writeNext();
        }
    }

    // Starts the close handshake; texts not yet being written are dropped.
    void closePanel(websocket::close_code code)
    {
        if (closing_ || ended_) {
            return;
        }
        closing_ = true;
        while (outgoing_.size() > (writing_ ? 1u : 0u)) {
            unsent_ -= outgoing_.back()->size();
            outgoing_.pop_back();
        }
        ws_->async_close(code, [self = shared_from_this(), code](beast::error_code error) {
            // The stop's close timer may have cut it between the timeout and this call.
            if (error == beast::error::timeout && !self->ended_) {
                self->log_.line(self->noAnswerToTheClose());
            }
            self->end("closed by the server with " + std::to_string(static_cast<unsigned>(code)) +
                      (error ? " (" + self->describe(error) + ")" : ""));
        });
    }

    // --- the end ---

    // Closes the socket at once (every pending operation ends with an error) and not when the last
    // handler lets the session go: the server counts the sockets it holds.
    void end(const std::string& reason)
    {
        if (ended_) {
            return;
        }
        ended_ = true;
        tcpStream().close();
        connections_.remove(*this);
        log_.debug([&] { return "connection " + peer_ + " ended: " + reason; });
    }

    std::string noAnswerToTheClose() const
    {
        return "disconnecting " + peer_ + ": no answer to the close within " +
            std::to_string(options_.closeTimeout.count()) + " ms";
    }

    std::string describe(const beast::error_code& error) const
    {
        if (error == websocket::error::closed && ws_) {
            return "closed by the panel with " + std::to_string(ws_->reason().code);
        }
        return error.message();
    }

    Connections& connections_;
    const ServerOptions& options_;
    const Logging& log_;
    const std::string peer_;
    const bool admitted_;
    const Clock::time_point deadline_;

    beast::tcp_stream stream_; // until the connection becomes a panel
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    Request request_;
    beast::flat_buffer drained_;
    std::size_t drainedBytes_ = 0;

    std::optional<websocket::stream<beast::tcp_stream>> ws_;
    beast::flat_buffer message_;
    std::deque<std::shared_ptr<const std::string>> outgoing_;
    std::size_t unsent_ = 0;
    bool panel_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool ended_ = false;
};

} // namespace

void serve(tcp::socket socket, Connections& connections)
{
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const bool admitted = connections.hasRoom();
    auto session = std::make_shared<Session>(std::move(socket), connections, admitted);
    connections.add(session, admitted);
    session->start();
}

} // namespace libtessary::detail
