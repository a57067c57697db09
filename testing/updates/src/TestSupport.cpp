// Test helpers of the update module.
#include "updates_testing/TestSupport.h"

#include "testsupport/BuildTree.h"
#include "testsupport/PrivateHome.h"

#include "logging/Logging.h"
#include "networking/SslTcpClient.h"
#include "wn/detail/UpdatesCheckerImpl.h"
#include "wn/utils/Settings.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <openssl/ssl.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace updates_test {
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Creates the shared test certificates with the openssl command under a file lock, installs or
// trusts the test CA, and writes the update service's address setting. It also runs a small HTTP
// or HTTPS server that handles one connection at a time on a background thread, and gathers the
// core's log lines into one list per process. TestServer's State is shared between the test
// thread's accessors and the serving thread. Its mutex guards the reply, the requests and the
// server-name flag; the ending and the TLS context are set before the thread starts and are only
// read afterwards.
void run(const std::string& command)
{
    // Output is discarded; any nonzero status, including a shell that could not run the command,
    // raises.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("command failed: " + command);
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

void makeServerCertificate(const std::filesystem::path& dir, const std::string& name, const std::string& san)
{
    const std::string base = (dir / name).string();
    const std::string ca = (dir / "ca").string();
    // The extension file gives openssl x509 the SAN, a non-CA constraint and server-auth usage.
    writeText(dir / (name + ".ext"),
              "subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=" + name + " -keyout " +
        base + ".key -out " + base + ".csr");
    run("openssl x509 -req -in " + base + ".csr -CA " + ca + ".pem -CAkey " + ca + ".key -set_serial " +
        std::to_string(name.size() + 1000) + " -sha256 -days 3650 -extfile " + base + ".ext -out " + base + ".pem");
}

Certificates makeCertificates()
{
    const std::filesystem::path dir = testsupport::buildTreePath(UPDATES_TEST_CERT_DIR);
    std::filesystem::create_directories(dir);
    Certificates certs{dir / "ca.pem", dir / "local.pem", dir / "local.key", dir / "other.pem", dir / "other.key"};
    // Every test process shares one CA, since all of them install it beside the library.
    const int lock = ::open((dir / "lock").c_str(), O_RDWR | O_CREAT, 0644);
    // The exclusive flock blocks until other test processes release the folder, so only one of
    // them generates at a time.
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock the certificate folder");
    // The marker is written only after all three certificates exist, so a process that stopped
    // midway leaves no marker and the next one regenerates everything.
    if (!std::filesystem::exists(dir / "complete")) {
        const std::string ca = (dir / "ca").string();
        run("openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 -days 3650 "
            "-subj /CN=CorvaneTestCA -keyout " +
            ca + ".key -out " + ca +
            ".pem "
            "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
        makeServerCertificate(dir, "local", "IP:127.0.0.1,DNS:localhost");
        makeServerCertificate(dir, "other", "DNS:other.invalid");
        writeText(dir / "complete", "");
    }
    ::close(lock);
    return certs;
}

} // namespace

const Certificates& certificates()
{
    // A function-local static is initialised once per process; if makeCertificates throws, the
    // next call tries again.
    static const Certificates certs = makeCertificates();
    return certs;
}

void installBundledCa()
{
    const std::filesystem::path target = networking::bundledCertificatesPath();
    // The process id keeps parallel processes off each other's temporary file. Because the
    // temporary sits beside the target, the rename replaces the target in one step, and readers
    // see either the old file or the new one.
    const std::filesystem::path temporary = target.string() + ".tmp" + std::to_string(::getpid());
    std::filesystem::copy_file(certificates().ca, temporary, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(temporary, target);
}

void trustTestCaByDefaultFile()
{
    // Overwrites any existing value; it affects this process and the children it starts
    // afterwards.
    if (::setenv("SSL_CERT_FILE", certificates().ca.c_str(), 1) != 0) {
        throw std::runtime_error("cannot set SSL_CERT_FILE");
    }
}

void useServiceAddress(const std::string& address)
{
    if (!wn::utils::saveSettings(wn::detail::UPDATER_SETTINGS_NAME, {{wn::detail::SERVICE_ADDRESS_KEY, address}})) {
        throw std::runtime_error("cannot save the update service's address");
    }
}

void usePrivateHome()
{
    testsupport::usePrivateHome();
}

struct TestServer::State {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::optional<asio::ssl::context> tls;
    Ending ending = Ending::CloseDown;
    // Atomic because the destructor sets it on the test thread while serve() reads it after each
    // accept.
    std::atomic<bool> stopping{false};
    // Mutable so the const accessors can lock it.
    mutable std::mutex mutex;
    std::string reply;
    std::vector<std::string> requests;
    bool sawServerName = false;
};

namespace {

// Reads one request: the head, then as many body bytes as its Content-Length names.
template <class Stream>
std::string readRequest(Stream& stream)
{
    asio::streambuf buffer;
    boost::system::error_code error;
    // headSize counts the bytes up to and including the blank line, but the buffer may already
    // hold some body bytes read in the same pass.
    const std::size_t headSize = asio::read_until(stream, buffer, "\r\n\r\n", error);
    if (error)
        return {};
    std::string data(asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data()));
    // A lowercased copy of the head makes the header search case-insensitive, while the returned
    // data keeps the original case.
    std::string head = data.substr(0, headSize);
    for (char& c : head)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t length = 0;
    // The leading CRLF matches only a header at the start of a line, and 17 is the length of that
    // search text. stoul skips the space, so "Content-Length: 12" gives 12.
    const auto at = head.find("\r\ncontent-length:");
    if (at != std::string::npos)
        length = std::stoul(head.substr(at + 17));
    // Only the missing bytes are read. With a 100-byte head, a length of 12 and 105 bytes already
    // buffered, 7 more are read.
    if (data.size() < headSize + length) {
        std::string rest(headSize + length - data.size(), '\0');
        asio::read(stream, asio::buffer(rest), error);
        data += rest;
    }
    return data;
}

template <class Stream>
void waitForClientToClose(Stream& stream)
{
    // Reads one byte at a time until the peer closes or an error occurs.
    char byte;
    boost::system::error_code error;
    while (!error)
        stream.read_some(asio::buffer(&byte, 1), error);
}

} // namespace

TestServer::TestServer(std::optional<TlsIdentity> tls, std::string reply, Ending ending)
    : state_(std::make_unique<State>())
{
    state_->reply = std::move(reply);
    state_->ending = ending;
    if (tls) {
        state_->tls.emplace(asio::ssl::context::tls_server);
        state_->tls->use_certificate_chain_file(tls->certificate.string());
        state_->tls->use_private_key_file(tls->key.string(), asio::ssl::context::pem);
    }
    // Port 0 lets the kernel choose a port, which local_endpoint then reads back into port_.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    port_ = state_->acceptor.local_endpoint().port();
    // The thread starts last, once the state and port_ are complete.
    thread_ = std::thread([this] { serve(); });
}

TestServer::~TestServer()
{
    // The flag is set before the wake-up connection, so the accept it completes sees it and
    // returns. A session still waiting on a NeverAnswer client delays the join until that client
    // closes.
    state_->stopping = true;
    // Wake the blocking accept with a connection of our own.
    boost::system::error_code ignored;
    tcp::socket wake(state_->io);
    wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ignored);
    thread_.join();
}

std::vector<std::string> TestServer::requests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

bool TestServer::sawServerName() const
{
    std::lock_guard lock(state_->mutex);
    return state_->sawServerName;
}

void TestServer::setReply(std::string reply)
{
    std::lock_guard lock(state_->mutex);
    state_->reply = std::move(reply);
}

void TestServer::serve()
{
    State& s = *state_;
    while (true) {
        tcp::socket socket(s.io);
        boost::system::error_code error;
        s.acceptor.accept(socket, error);
        if (s.stopping)
            return;
        if (error)
            continue;
        // The server waits for the first bytes, then closes with zero linger, which sends a reset
        // instead of a normal close.
        if (s.ending == Ending::ResetWhileReceiving) {
            char first[16];
            socket.read_some(asio::buffer(first), error);
            socket.set_option(asio::socket_base::linger(true, 0), error);
            socket.close(error);
            continue;
        }
        // The lambda is generic, so it serves both the plain socket and the TLS stream.
        const auto session = [&](auto& stream) {
            const std::string request = readRequest(stream);
            std::string reply;
            {
                // The request is recorded and the reply copied under the lock, so setReply from
                // the test thread takes effect from the next connection on.
                std::lock_guard lock(s.mutex);
                s.requests.push_back(request);
                reply = s.reply;
            }
            if (s.ending == Ending::NeverAnswer) {
                waitForClientToClose(stream);
                return;
            }
            asio::write(stream, asio::buffer(reply), error);
        };
        if (!s.tls) {
            session(socket);
            // For plain TCP, CloseDown and DropConnection end alike. The server half-closes so the
            // client sees the end of the reply, then waits for the client to close.
            socket.shutdown(tcp::socket::shutdown_send, error);
            waitForClientToClose(socket);
            continue;
        }
        asio::ssl::stream<tcp::socket&> stream(socket, *s.tls);
        stream.handshake(asio::ssl::stream_base::server, error);
        // A failed handshake, for example a client rejecting the certificate, drops the connection
        // without recording a request.
        if (error)
            continue;
        // Returns null when the client's hello named no server.
        if (SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name) != nullptr) {
            std::lock_guard lock(s.mutex);
            s.sawServerName = true;
        }
        session(stream);
        // Only CloseDown sends the TLS close-down; the other endings close the TCP socket
        // directly.
        if (s.ending == Ending::CloseDown)
            stream.shutdown(error);
        socket.close(error);
    }
}

namespace {
// One list per process, appended to from whatever thread logs.
std::mutex logMutex;
std::vector<std::string> logLines;

std::string messageOf(const std::string& line)
{
    // "[time][SEVERITY][thread] message\n"
    const auto start = line.find("] ");
    // Takes the text after the first "] ", so "[t][INFO][1] ready\n" gives "ready"; a line without
    // that text is kept whole.
    std::string message = start == std::string::npos ? line : line.substr(start + 2);
    if (!message.empty() && message.back() == '\n')
        message.pop_back();
    return message;
}
} // namespace

void LogCapture::install()
{
    // The lambda runs once per process, so calling install again never adds a second appender.
    static const bool installed = [] {
        wn::initLoggingWithHandlerAppender([](const std::string& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        });
        return true;
    }();
    (void)installed;
}

void LogCapture::clear()
{
    std::lock_guard lock(logMutex);
    logLines.clear();
}

std::vector<std::string> LogCapture::messages()
{
    // The lines are converted under the lock; the has* functions then search the returned copy
    // without holding it.
    std::lock_guard lock(logMutex);
    std::vector<std::string> result;
    for (const std::string& line : logLines)
        result.push_back(messageOf(line));
    return result;
}

bool LogCapture::hasMessage(const std::string& message)
{
    for (const std::string& m : messages())
        if (m == message)
            return true;
    return false;
}

bool LogCapture::hasMessageStartingWith(const std::string& prefix)
{
    for (const std::string& m : messages())
        if (m.rfind(prefix, 0) == 0)
            return true;
    return false;
}

} // namespace updates_test
