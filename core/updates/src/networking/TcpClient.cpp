// The plain TCP client.
#include "networking/TcpClient.h"

#include "ClientBase.h"

namespace networking {

// The socket lives on the base's private context. Once construction returns it is connected, and
// no other setup follows.
struct TcpClient::Impl final : ClientBase<asio::ip::tcp::socket> {
    Impl(const std::string& host, const std::string& port)
        : ClientBase(DEFAULT_TIMEOUT_MS), tcpSocket(std::make_shared<asio::ip::tcp::socket>(io()))
    {
        WN_LOG_DEBUG << "starting tcp connection";
        connectSocketAsync(*tcpSocket, host, port);
    }

    asio::ip::tcp::socket& socket() override { return *tcpSocket; }

    // Called from the deadline handler; errors are ignored so a timeout never throws there.
    void closeSocket() override
    {
        error_code ignored;
        tcpSocket->close(ignored);
    }

    std::shared_ptr<asio::ip::tcp::socket> tcpSocket;
};

// Construction resolves and connects, or throws system_error.
TcpClient::TcpClient(const std::string& host, const std::string& port) : impl_(std::make_unique<Impl>(host, port)) {}

TcpClient::~TcpClient() = default;

void TcpClient::writeBinary(const void* data, std::size_t size)
{
    impl_->writeData(data, size);
}

void TcpClient::readBinary(void* data, std::size_t size)
{
    impl_->readData(data, size);
}

std::string TcpClient::readUntilEof()
{
    return impl_->readUntilEof();
}

} // namespace networking
