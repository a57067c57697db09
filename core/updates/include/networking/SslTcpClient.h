// A TLS client over TCP that verifies the server's chain (cacert.pem beside the library, then the
// TLS library's default locations) and its host name by the rules of RFC 2818. It sends no server
// name indication and no close-down message on release. Failures throw boost::system::system_error.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "networking/Client.h"

namespace networking {

class SslTcpClient final : public Client {
public:
    // `port` is a service name ("https") or decimal digits.
    SslTcpClient(const std::string& host, const std::string& port);
    ~SslTcpClient() override;

    void writeBinary(const void* data, std::size_t size) override;
    void readBinary(void* data, std::size_t size) override;
    std::string readUntilEof() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Initialises the TLS library once. A pool whose threads use TLS clients is created after this, so
// that the library's per-thread state is still released when those threads end at exit.
void initializeTls();

// The optional file of trusted certificates: "cacert.pem" in the folder of the library file.
std::filesystem::path bundledCertificatesPath();

} // namespace networking
