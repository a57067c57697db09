// The C function through which the core hands its log lines to the plug-in's handler.
#include "corvane/wn/CoreLog.h"
#include "utils/StableReference.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using corvane::wn::CoreLogHandler;
using corvane::wn::coreLogLine;

// A stable reference to a handler that records its lines, disposed with the fixture.
class CoreLogLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reference = utils::newStableReference(std::make_shared<CoreLogHandler>([this](const std::string& line) {
            if (line.starts_with("fail")) {
                throw std::runtime_error("handler failed");
            }
            lines.push_back(line);
        }));
    }
    void TearDown() override { utils::disposeStableReference(reference); }

    void* reference = nullptr;
    std::vector<std::string> lines;
};

TEST_F(CoreLogLineTest, TheLineReachesTheHandlerWholeWithItsLineFeed)
{
    const std::string line = "[2024-01-02 03:04:05.678][WARN][1234] Grüße, 東京 ✓\n";
    coreLogLine(reference, line.c_str());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], line);
}

TEST_F(CoreLogLineTest, MissingPointersAndFailingHandlersLoseTheLineQuietly)
{
    EXPECT_NO_THROW(coreLogLine(nullptr, "line\n"));
    EXPECT_NO_THROW(coreLogLine(reference, nullptr));
    EXPECT_NO_THROW(coreLogLine(reference, "fail here\n"));

    // A reference to something that is not a handler.
    void* stranger = utils::newStableReference(std::make_shared<int>(5));
    EXPECT_NO_THROW(coreLogLine(stranger, "line\n"));
    utils::disposeStableReference(stranger);

    // An empty handler function.
    void* empty = utils::newStableReference(std::make_shared<CoreLogHandler>());
    EXPECT_NO_THROW(coreLogLine(empty, "line\n"));
    utils::disposeStableReference(empty);

    EXPECT_TRUE(lines.empty());
    coreLogLine(reference, "after\n");
    EXPECT_EQ(lines, std::vector<std::string>{"after\n"});
}

} // namespace
