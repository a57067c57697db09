// Servers and resolvers that never answer: the client's deadline, counted from its creation, closes
// the socket and the step under way fails.
#include "http/Http.h"

#include "updates_testing/TestSupport.h"

#include <testsupport/CoreDebugLogging.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <netdb.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A name whose resolution hangs for nine seconds, as a resolver that never gets an answer does.
constexpr const char* SLOW_NAME = "slow-resolver.invalid";
// A name whose resolution never ends.
constexpr const char* ENDLESS_NAME = "endless-resolver.invalid";

} // namespace

// Stands in for the system resolver in this executable: SLOW_NAME sleeps, every other name goes to
// the real one.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) noexcept
{
    if (node != nullptr && std::strcmp(node, SLOW_NAME) == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(9));
        return EAI_NONAME;
    }
    while (node != nullptr && std::strcmp(node, ENDLESS_NAME) == 0) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
    using Resolve = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Resolve>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}

namespace {

TEST(Deadline, ServerThatNeverAnswersFailsTheReadAfterFiveSeconds)
{
    updates_test::installBundledCa();
    updates_test::LogCapture::install();
    updates_test::TestServer server(
        updates_test::TlsIdentity{updates_test::certificates().localCert, updates_test::certificates().localKey}, "",
        updates_test::Ending::NeverAnswer);
    const std::string port = std::to_string(server.port());

    const auto start = std::chrono::steady_clock::now();
    std::string text;
    try {
        http::post("https://127.0.0.1:" + port + "/x", {}, "abc");
    } catch (const http::Exception& error) {
        text = error.what();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(text,
              "Failed to read data from 127.0.0.1:" + port +
                  ". Please check your internet connection. Internal error message: Operation canceled");
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(updates_test::LogCapture::hasMessage("closing socket by timeout"));
    // The deadline did not fire early, and it did fire.
    EXPECT_GE(elapsed, std::chrono::milliseconds(4900));
    EXPECT_LT(elapsed, std::chrono::seconds(30));
}

TEST(Deadline, HandshakeThatNeverCompletesFailsToConnectAfterFiveSeconds)
{
    updates_test::installBundledCa();
    // A plain server waits for a request line and never answers the TLS client's hello.
    updates_test::TestServer server(std::nullopt, "");
    const std::string port = std::to_string(server.port());
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    try {
        http::post("https://127.0.0.1:" + port + "/x", {}, "");
    } catch (const http::Exception& error) {
        text = error.what();
    }
    EXPECT_EQ(text,
              "Failed to connect to 127.0.0.1:" + port +
                  ". Please check your internet connection. Internal error message: Operation canceled");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
}

// The deadline bounds name resolution too, although getaddrinfo itself cannot be interrupted.
TEST(Deadline, ResolverThatHangsFailsToConnectAfterFiveSeconds)
{
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    try {
        http::post(std::string("https://") + SLOW_NAME + "/x", {}, "");
    } catch (const http::Exception& error) {
        text = error.what();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(text,
              std::string("Failed to connect to ") + SLOW_NAME +
                  ":https. Please check your internet connection. Internal error message: Operation canceled");
    EXPECT_GE(elapsed, std::chrono::milliseconds(4900));
    EXPECT_LT(elapsed, std::chrono::milliseconds(7000));
}

// A quitting process does not wait for a lookup that never ends: its thread is left behind, and its
// answer would be dropped.
TEST(Deadline, AProcessQuitsWhileALookupNeverEnds)
{
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        int code = 1;
        try {
            http::post(std::string("https://") + ENDLESS_NAME + "/x", {}, "");
        } catch (const http::Exception&) {
            code = 0; // the deadline gave up on the lookup
        }
        std::exit(code); // static destructors run: nothing may wait for the lookup's thread
    }
    // Generous: the deadline takes five seconds, the exit itself none.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the process waited for a lookup that never ends";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
