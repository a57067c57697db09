#include "path/Path.h"

#include <gtest/gtest.h>

namespace {

TEST(PathTest, TextIsKeptUnchangedAndDecidesEqualityAndHash)
{
    EXPECT_EQ(path::toPath("/a/../b/").text(), "/a/../b/");
    EXPECT_EQ(path::toPath("x"), path::toPath("x"));
    EXPECT_NE(path::toPath("x"), path::toPath("x/"));
    EXPECT_EQ(path::toPath("").hashCode(), 1);
    EXPECT_EQ(path::toPath("ab").hashCode(), (31 + 'a') * 31 + 'b');
    // Bytes count as signed: 0xC3 0xBC ("ü") are -61 and -68.
    EXPECT_EQ(path::toPath("ü").hashCode(), (31 - 61) * 31 - 68);
}

} // namespace
