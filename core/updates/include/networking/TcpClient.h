// A plain TCP client, connected when its constructor returns. Failures throw
// boost::system::system_error with the failing step's code.
#pragma once

#include <memory>
#include <string>

#include "networking/Client.h"

namespace networking {

class TcpClient final : public Client {
public:
    // `port` is a service name ("http") or decimal digits.
    TcpClient(const std::string& host, const std::string& port);
    ~TcpClient() override;

    void writeBinary(const void* data, std::size_t size) override;
    void readBinary(void* data, std::size_t size) override;
    std::string readUntilEof() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace networking
