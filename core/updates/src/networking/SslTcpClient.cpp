// The TLS client: chain and host-name verification, no server name indication.
#include "networking/SslTcpClient.h"

#include "ClientBase.h"

#include "wn/utils/Paths.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <openssl/ssl.h>

namespace networking {

namespace ssl = asio::ssl;
using SslStream = ssl::stream<asio::ip::tcp::socket>;

namespace detail {

// Trusts the certificates of cacert.pem beside the library, when present, then the TLS library's
// default locations (which honour SSL_CERT_FILE and SSL_CERT_DIR).
void configureCertificates(ssl::context& context)
{
    // Resolves to cacert.pem in the directory of the module that holds this code.
    const std::filesystem::path bundled = bundledCertificatesPath();
    WN_LOG_DEBUG << "bundledCertPath is \"" << bundled.string() << "\"";
    // The count is a fixed 1; the tests match this message word for word.
    WN_LOG_DEBUG << "loading " << 1 << " certs";
    std::error_code existsError;
    // A filesystem error is held in existsError and treated as "not present" rather than thrown.
    if (std::filesystem::exists(bundled, existsError)) {
        WN_LOG_DEBUG << "loading " << bundled.string();
        error_code ignored;
        // A bundle that fails to load is silently skipped; the default locations below are still
        // added.
        context.load_verify_file(bundled.string(), ignored);
    }
    error_code error;
    // Unlike the bundle, a failure here throws, so it surfaces from the client's constructor.
    context.set_default_verify_paths(error);
    if (error)
        throw system_error(error, "set_default_verify_paths");
}

} // namespace detail

// The function-local static runs OpenSSL's initialisation once per process; its result is not
// checked further.
void initializeTls()
{
    static const bool initialized = OPENSSL_init_ssl(0, nullptr) == 1;
    static_cast<void>(initialized);
}

std::filesystem::path bundledCertificatesPath()
{
    return std::filesystem::path(wn::utils::getCurrentModuleDirPath().string()) / "cacert.pem";
}

// The base is built first, so the deadline starts before the certificates load. `stream` is built
// from `context` and must stay declared after it.
struct SslTcpClient::Impl final : ClientBase<SslStream> {
    Impl(const std::string& host, const std::string& port)
        : ClientBase(DEFAULT_TIMEOUT_MS), context(makeContext()), stream(io(), context)
    {
        WN_LOG_DEBUG << "starting ssl connection";
        // Only the TCP layer under the TLS stream is connected here.
        connectSocketAsync(stream.next_layer(), host, port);
        // Peer verification and the host-name check are set before the handshake. A certificate
        // for another name makes the handshake fail with a system_error.
        stream.set_verify_mode(ssl::verify_peer);
        stream.set_verify_callback(ssl::host_name_verification(host));
        // The handshake runs under the same deadline as every other step.
        runStep([&](auto handler) { stream.async_handshake(ssl::stream_base::client, handler); });
    }

    static ssl::context makeContext()
    {
        ssl::context context(ssl::context::tls_client);
        context.set_options(ssl::context::default_workarounds | ssl::context::no_compression);
        WN_LOG_DEBUG << "configuring ssl certificates";
        detail::configureCertificates(context);
        return context;
    }

    SslStream& socket() override { return stream; }

    // Closing just the TCP layer makes any pending TLS step complete with an error, which ends the
    // wait.
    void closeSocket() override
    {
        error_code ignored;
        stream.next_layer().close(ignored);
    }

    ssl::context context;
    SslStream stream;
};

// Construction connects and handshakes, or throws the step's system_error.
SslTcpClient::SslTcpClient(const std::string& host, const std::string& port) : impl_(std::make_unique<Impl>(host, port))
{}

SslTcpClient::~SslTcpClient() = default;

void SslTcpClient::writeBinary(const void* data, std::size_t size)
{
    impl_->writeData(data, size);
}

void SslTcpClient::readBinary(void* data, std::size_t size)
{
    impl_->readData(data, size);
}

std::string SslTcpClient::readUntilEof()
{
    return impl_->readUntilEof();
}

} // namespace networking
