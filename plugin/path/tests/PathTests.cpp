// Canonical texts, parents, extensions, joins, equality, hash codes and the existence query.
#include "path/Path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using path::toPath;

TEST(PathTest, TextsBecomeCanonical)
{
    struct Case {
        const char* text;
        const char* canonical;
    };
    // The cases show that repeated separators and "." segments are dropped, ".." directly under
    // the root is dropped while any other ".." stays, and the first separator in the text (slash
    // or backslash) is used for the whole path.
    for (const Case c : {
             Case{"/Users//me/./file.fbx", "/Users/me/file.fbx"},
             Case{"a/../b", "a/../b"},
             Case{"/../a", "/a"},
             Case{"/../../a/..", "/a/.."},
             Case{"../a/", "../a"},
             Case{"", "."},
             Case{"./", "."},
             Case{"/", "/"},
             Case{"//", "/"},
             Case{"a\\b/c", "a\\b\\c"},
             Case{"\\x//y", "\\x\\y"},
             Case{"a/b\\c", "a/b/c"},
             Case{"/ü/ñ.fbx", "/ü/ñ.fbx"},
         }) {
        EXPECT_EQ(toPath(c.text).text(), c.canonical) << c.text;
        EXPECT_EQ(toPath(c.text).toString(), c.canonical) << c.text;
        // Canonicalizing a canonical text must give it back unchanged, so "" → "." → "." holds.
        EXPECT_EQ(toPath(toPath(c.text).text()).text(), c.canonical) << "canonical form of " << c.text;
    }
}

TEST(PathTest, ParentDropsTheLastSegment)
{
    struct Case {
        const char* text;
        std::optional<std::string> parent;
    };
    for (const Case& c : {
             Case{"/", std::nullopt},
             Case{"/a", "/"},
             Case{"/a/b", "/a"},
             Case{"a", "."},
             Case{".", std::nullopt},
             Case{"a/..", std::nullopt},
             Case{"a\\b\\c", "a\\b"},
             Case{"\\a", "\\"},
         }) {
        // "." and any path ending in ".." have no parent, while a single relative segment such as
        // "a" has "." as its parent.
        const std::optional<path::Path> parent = toPath(c.text).parent();
        ASSERT_EQ(parent.has_value(), c.parent.has_value()) << c.text;
        if (parent) {
            EXPECT_EQ(parent->text(), *c.parent) << c.text;
        }
    }
}

TEST(PathTest, ExtensionFollowsTheLastDotOfTheWholeText)
{
    struct Case {
        const char* text;
        std::optional<std::string> extension;
    };
    // The search runs over the whole text and ignores separators, so "/a.b/c" gives "b/c"; a
    // trailing dot gives none rather than an empty extension.
    for (const Case& c : {
             Case{"/x/model.FBX", "FBX"},
             Case{"/x/model", std::nullopt},
             Case{"/x/model.", std::nullopt},
             Case{"/x/.hidden", "hidden"},
             Case{"/a.b/c", "b/c"},
             Case{"archive.tar.gz", "gz"},
         }) {
        EXPECT_EQ(path::getExtension(toPath(c.text)), c.extension) << c.text;
    }
}

TEST(PathTest, EqualityAndHashCodeFollowTheCanonicalText)
{
    EXPECT_EQ(toPath("/a//b"), toPath("/a/b"));
    EXPECT_EQ(toPath("/a//b").hashCode(), toPath("/a/b").hashCode());
    EXPECT_EQ(std::hash<path::Path>()(toPath("/a//b")), std::hash<path::Path>()(toPath("/a/b")));
    // Equality compares canonical texts, so a rooted path differs from a relative one, and the
    // separator kind is part of the text.
    EXPECT_NE(toPath("/a/b"), toPath("a/b"));
    EXPECT_NE(toPath("a/b"), toPath("a\\b"));

    // 1, then 31 * h + each byte as a signed number.
    EXPECT_EQ(toPath("/a/b").hashCode(), ((((31 + '/') * 31 + 'a') * 31 + '/') * 31 + 'b'));
    // Trace: 31+47=78, 78·31+97=2515, 2515·31+47=78012, 78012·31+98=2418470.
    EXPECT_EQ(toPath("/a/b").hashCode(), 2418470);
    // "ü" is the bytes 0xC3 0xBC, taken as -61 and -68.
    EXPECT_EQ(toPath("ü").hashCode(), (31 - 61) * 31 - 68);
    // The empty text hashes as its canonical form ".": 31+46=77.
    EXPECT_EQ(toPath("").hashCode(), 31 + '.');
}

TEST(PathTest, JoiningAppendsARelativeChildAndTakesARootedOne)
{
    struct Case {
        const char* parent;
        const char* child;
        const char* joined;
    };
    // A rooted child replaces the parent, a "." parent yields the child alone, and the child is
    // canonicalized in the parent's separator before it is appended.
    for (const Case c : {
             Case{"/a", "b.fbx", "/a/b.fbx"},
             Case{"/a", "/c", "/c"},
             Case{"/", "b", "/b"},
             Case{".", "b", "b"},
             Case{"/a", "./b//c/", "/a/b/c"},
             Case{"/a", "../b", "/a/../b"},
             Case{"a\\b", "c/d", "a\\b\\c\\d"},
             Case{"/a", "", "/a"},
         }) {
        EXPECT_EQ((toPath(c.parent) / c.child).text(), c.joined) << c.parent << " / " << c.child;
    }
}

TEST(PathTest, ExistenceIsAskedOfTheFileSystem)
{
    // The non-ASCII folder and file names test the existence query on UTF-8 names.
    const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / "existence-ü";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "model ñ.fbx";
    std::ofstream(file) << "x";

    EXPECT_TRUE(path::FileSystem::exists(toPath(folder.string())));
    EXPECT_TRUE(path::FileSystem::exists(toPath(file.string())));
    // The query receives the canonical form, so the extra "//." does not stop the file being
    // found.
    EXPECT_TRUE(path::FileSystem::exists(toPath(folder.string() + "//./model ñ.fbx")));
    EXPECT_FALSE(path::FileSystem::exists(toPath(folder.string() + "/missing.fbx")));

    // The EXPECT checks don't abort on failure, so this clean-up runs even after one of them
    // fails.
    std::filesystem::remove_all(folder);
}

} // namespace
