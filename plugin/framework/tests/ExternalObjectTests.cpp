/*
 * Checks the answer an external object gives on initialisation: its function names joined by
 * commas in a NUL-terminated buffer released with esFreeMem. Also checks the library file name,
 * the logger tag and the empty error text.
 */
#include "framework/js/ExternalObject.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ExternalObjectTest, InitialisationAnswerJoinsTheNamesWithCommas)
{
    struct Case {
        std::vector<std::string> names;
        std::string text; // its bytes; the allocation holds them and one NUL
    };
    const Case cases[] = {
        {{"download", "pause", "skip"}, "download,pause,skip"},
        {{}, ""},
        {{"ünïcode", "x"}, "ünïcode,x"},
        {{"", ""}, ","},
    };
    for (const Case& c : cases) {
        char* answer = js::esInitialize(c.names);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(std::string(answer), c.text);
        js::esFreeMem(answer);
    }
    // Freeing a null answer must be accepted.
    js::esFreeMem(nullptr);
}

TEST(ExternalObjectTest, LibraryFileNameAndLogger)
{
    EXPECT_EQ(js::externalObjLib("SolidWatchUpdater"), "SolidWatchUpdater.bundle");
    EXPECT_EQ(js::externalObjLib(""), ".bundle");
    EXPECT_EQ(js::logger().tag(), "io.corvane.js.utils");
    EXPECT_STREQ(js::InvalidArgumentList().what(), "");
}

} // namespace
