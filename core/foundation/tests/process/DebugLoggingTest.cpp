// The logger with CORVANE_ENABLE_DEBUG_LOGGING present (set for this executable).
#include "logging/Logging.h"
#include "testsupport/BuildTree.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <regex>
#include <sys/wait.h>

namespace {

// The handler stays installed for the rest of the process, so what it writes to must too.
std::vector<std::string> lines;

TEST(DebugLogging, DebugRecordsReachTheHandlerButVerboseOnesDoNot)
{
    wn::initLoggingWithHandlerAppender([](std::string const& line) { lines.push_back(line); });
    WN_LOG_DEBUG << "debug record";
    WN_LOG_VERB << "verbose record";
    // Written at start-up, before the handler existed.
    for (auto const& line : lines) {
        EXPECT_EQ(line.find("initialized Corvane logging"), std::string::npos);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("][DEBUG]["), std::string::npos);
    EXPECT_NE(lines[0].find("] debug record\n"), std::string::npos);
}

// A fresh process (the helper, which inherits the switch) prints the initialisation line first on
// its console, then its debug and error records, uncoloured since its output is a pipe.
TEST(DebugLogging, ConsoleStartsWithTheInitialisationLine)
{
    FILE* pipe = popen((testsupport::buildTreePath(FOUNDATION_TEST_HELPER).string() + " log").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        output += buffer.data();
    }
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::string stamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\])";
    const std::regex expected(stamp + R"(\[DEBUG\]\[\d+\] initialized Corvane logging with DEBUG severity\n)" + stamp +
                              R"(\[DEBUG\]\[\d+\] debug record\n)" + stamp + R"(\[ERROR\]\[\d+\] error record\n)");
    EXPECT_TRUE(std::regex_match(output, expected)) << output;
}

} // namespace
