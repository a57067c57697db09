#include "js/ExternalObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ExternalObjectTest, InitialisationAnswerJoinsTheNamesWithCommas)
{
    struct Case {
        std::vector<std::string> names;
        std::string text;  // its bytes; the allocation holds them and one NUL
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
        EXPECT_EQ(std::strlen(answer) + 1, c.text.size() + 1);
        js::esFreeMem(answer);
    }
    EXPECT_EQ(std::string("download,pause,skip").size() + 1, 20u);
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
