// The computer's name: the system's host name as one path segment, and its replacement in tests.
#include "appkit/AppKit.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Restores the system's name after each test, so a name set by one test never reaches the next.
struct HostName : ::testing::Test {
    void TearDown() override { appkit::reset(); }
};

TEST_F(HostName, IsTheSystemsHostNameUntilReplacedAndAgainAfterReset)
{
    // Zeroed, and gethostname gets one byte less than the buffer, so the string still ends if the
    // name is cut short.
    char buffer[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(buffer, sizeof buffer - 1), 0);
    const std::string system(buffer);
    // A '/' would come back as '-', so the raw name would no longer match.
    ASSERT_EQ(system.find('/'), std::string::npos) << "this machine's name needs no repair";
    ASSERT_FALSE(system.empty());

    EXPECT_EQ(appkit::localizedHostName(), system);
    appkit::setLocalizedHostName("Studio Mac");
    EXPECT_EQ(appkit::localizedHostName(), "Studio Mac");
    // Only reset brings the system's name back; setting no name keeps no name.
    appkit::setLocalizedHostName(std::nullopt);
    EXPECT_EQ(appkit::localizedHostName(), std::nullopt);
    appkit::reset();
    EXPECT_EQ(appkit::localizedHostName(), system);
}

TEST_F(HostName, BecomesOnePathSegmentAndAnEmptyNameIsNone)
{
    struct Case {
        std::string given;
        std::optional<std::string> name;
    };
    // Slash, backslash, tab, newline and DEL become '-'; spaces, apostrophes and non-ASCII letters
    // stay.
    for (const Case& c : {Case{"Anna's Mac", "Anna's Mac"}, Case{"a/b\\c", "a-b-c"}, Case{"tab\there\n", "tab-here-"},
                          Case{"del\x7f", "del-"}, Case{"Zoë", "Zoë"}, Case{"", std::nullopt}}) {
        appkit::setLocalizedHostName(c.given);
        EXPECT_EQ(appkit::localizedHostName(), c.name) << c.given;
    }
}

} // namespace
