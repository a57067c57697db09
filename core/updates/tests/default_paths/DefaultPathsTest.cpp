// Without cacert.pem beside the library, only the TLS library's default locations can trust a
// server: here the test CA is named by SSL_CERT_FILE. This executable lives in a folder of its own.
#include "http/Http.h"
#include "networking/SslTcpClient.h"

#include "updates_testing/TestSupport.h"

#include <testsupport/CoreDebugLogging.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(DefaultVerifyPaths, TrustComesFromSslCertFileWhenNoBundledFileExists)
{
    const std::filesystem::path bundled = networking::bundledCertificatesPath();
    std::filesystem::remove(bundled);
    updates_test::LogCapture::install();
    updates_test::TestServer server(
        updates_test::TlsIdentity{updates_test::certificates().localCert, updates_test::certificates().localKey},
        "HTTP/1.1 204 No Content\r\n\r\n");
    const std::string address = "https://localhost:" + std::to_string(server.port()) + "/";

    // Verification stays on: the system's own locations do not know the test CA.
    ::setenv("SSL_CERT_FILE", "/nonexistent/cacert.pem", 1);
    EXPECT_THROW(http::post(address, {}, ""), http::Exception);

    ::setenv("SSL_CERT_FILE", updates_test::certificates().ca.c_str(), 1);
    EXPECT_EQ(http::post(address, {}, "").statusCode, http::Response::NoContent);
    EXPECT_TRUE(updates_test::LogCapture::hasMessage("bundledCertPath is \"" + bundled.string() + "\""));
    EXPECT_FALSE(updates_test::LogCapture::hasMessage("loading " + bundled.string()));
    EXPECT_FALSE(std::filesystem::exists(bundled));
}

} // namespace
