// Test helpers of the update module: test certificates, one-connection-at-a-time servers on
// 127.0.0.1, per-process settings folders and a capture of the core's log lines.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace updates_test {

struct Certificates {
    std::filesystem::path ca; // the test CA
    std::filesystem::path localCert; // SAN IP:127.0.0.1 and DNS:localhost
    std::filesystem::path localKey;
    std::filesystem::path otherCert; // SAN DNS:other.invalid only
    std::filesystem::path otherKey;
};

// Made once with the openssl command (P-256, SHA-256) and shared by every test process.
const Certificates& certificates();
// Puts the test CA beside the library as cacert.pem (temporary file, then rename).
void installBundledCa();
// Has the test CA trusted through the TLS library's default file (SSL_CERT_FILE), which a checker in
// a shared library consults after the cacert.pem beside it; nothing is written beside a built library,
// where a CA left behind would be trusted by every later use of the build tree.
void trustTestCaByDefaultFile();
// Points the update service's address setting at host:port (e.g. a closed port, or a TestServer).
void useServiceAddress(const std::string& address);

// Points HOME at a folder of this process alone, so parallel test processes keep separate settings.
void usePrivateHome();

// What the server does once it has read a request.
enum class Ending {
    CloseDown, // answer, TLS close-down (if any), close
    DropConnection, // answer, close TCP without TLS close-down
    NeverAnswer, // keep the connection open until the client gives up
    ResetWhileReceiving, // reset the connection once the first bytes of the request have arrived
};

struct TlsIdentity {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

class TestServer {
public:
    // Serves connections one at a time until destroyed: plain TCP without an identity, TLS with one.
    TestServer(std::optional<TlsIdentity> tls, std::string reply, Ending ending = Ending::CloseDown);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    unsigned short port() const { return port_; }
    // The raw bytes of every request read so far.
    std::vector<std::string> requests() const;
    // Whether any TLS client named a server in its hello (server name indication).
    bool sawServerName() const;
    void setReply(std::string reply);

private:
    void serve();

    struct State;
    std::unique_ptr<State> state_;
    unsigned short port_ = 0;
    std::thread thread_;
};

// Collects the core's log lines (installed once per process).
class LogCapture {
public:
    static void install();
    static void clear();
    // Whether some line's message (the text after the "[..][..][..] " prefix) equals `message`.
    static bool hasMessage(const std::string& message);
    // Whether some line's message starts with `prefix`.
    static bool hasMessageStartingWith(const std::string& prefix);
    static std::vector<std::string> messages();
};

} // namespace updates_test
