/*
 * Tests the environment and path helpers. ScopedEnv sets or clears one variable for the length of
 * a scope and puts back what was there, so cases can run in a loop without leaking into later
 * tests. The cases cover four things: readEnvVar telling an empty variable from an unset one, the
 * module file and folder, the data path read from CORVANE_DATA_PATH on each call, and the user
 * folders built from HOME. The last test checks that UTF-8 path text survives a round trip byte
 * for byte.
 */
#include "wn/utils/Environment.h"
#include "wn/utils/Paths.h"
#include "testsupport/BuildTree.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <optional>

namespace wn::utils {
namespace {

// Sets or unsets a variable for one test and restores it afterwards.
class ScopedEnv {
public:
    // The earlier value is read before apply runs, because the destructor restores exactly that
    // value; an unset variable leaves previous empty, so the destructor unsets it again.
    ScopedEnv(char const* name, std::optional<std::string> value) : name(name)
    {
        if (char const* old = std::getenv(name)) {
            previous = old;
        }
        apply(value);
    }
    ~ScopedEnv() { apply(previous); }

private:
    // An empty optional unsets the variable, while an empty string sets it to "", which readEnvVar
    // must report as present.
    void apply(std::optional<std::string> const& value)
    {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    char const* name;
    std::optional<std::string> previous;
};

TEST(Environment, ReadEnvVarTellsEmptyFromAbsent)
{
    std::string value = "untouched";
    {
        ScopedEnv env("CORVANE_TEST_VARIABLE", std::nullopt);
        // On an absent variable the out parameter keeps whatever it held before.
        EXPECT_FALSE(readEnvVar("CORVANE_TEST_VARIABLE", value));
        EXPECT_EQ(value, "untouched");
    }
    {
        ScopedEnv env("CORVANE_TEST_VARIABLE", "");
        EXPECT_TRUE(readEnvVar("CORVANE_TEST_VARIABLE", value));
        EXPECT_EQ(value, "");
    }
    EXPECT_FALSE(isRunningMacosArm());
}

TEST(Paths, ModuleIsTheFileHoldingTheLibraryCode)
{
    const auto& module = getCurrentModulePath();
    EXPECT_TRUE(boost::filesystem::is_regular_file(module)) << module;
    EXPECT_EQ(getCurrentModuleDirPath(), module.parent_path());
}

// Started by a relative name, the helper moves to "/" before asking: the folder must still be the
// one the program was loaded from, not a folder relative to wherever the process went.
TEST(Paths, ModuleFolderIsAbsoluteEvenWhenLoadedByARelativeName)
{
    const boost::filesystem::path helper = testsupport::buildTreePath(FOUNDATION_TEST_HELPER).string();
    // Changing into the helper's folder and starting it as "./name" gives it a relative argv[0].
    const std::string command =
        "cd '" + helper.parent_path().string() + "' && ./" + helper.filename().string() + " folder";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 4096> line{};
    const bool read = std::fgets(line.data(), int(line.size()), pipe) != nullptr;
    // pclose runs before the read result is checked, so the child is reaped even when nothing was
    // printed.
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_TRUE(read);
    std::string folder = line.data();
    // Strips the trailing newline; a line of only newlines becomes empty, since npos + 1 wraps to
    // 0.
    folder.erase(folder.find_last_not_of('\n') + 1);
    EXPECT_EQ(folder, boost::filesystem::canonical(helper.parent_path()).string());
}

TEST(Paths, DataPathFollowsTheEnvironmentOnEveryCall)
{
    const auto dir = getCurrentModuleDirPath();
    // Unset and empty both fall back to "../data" beside the module folder, a relative value is
    // joined to the module folder, and an absolute value is used as it stands.
    const struct {
        std::optional<std::string> value;
        boost::filesystem::path expected;
    } cases[] = {
        {std::nullopt, dir / ".." / "data"},
        {"", dir / ".." / "data"},
        {"models", dir / "models"},
        {"/opt/corvane/data", "/opt/corvane/data"},
    };
    for (auto const& c : cases) {
        ScopedEnv env("CORVANE_DATA_PATH", c.value);
        EXPECT_EQ(getCurrentDataPath(), c.expected) << c.value.value_or("<unset>");
    }
}

TEST(Paths, UserFoldersUnderHome)
{
    // A fresh folder under the temp directory stands in as HOME, so the folders the helpers create
    // never touch the real home; it is removed after ScopedEnv has restored HOME.
    const boost::filesystem::path home =
        boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("corvane-home-%%%%%%");
    {
        ScopedEnv env("HOME", home.string());
        EXPECT_EQ(getCorvaneDir(), home / ".config" / ".corvane");
        const auto cache = determineCorvaneCachesDir();
        EXPECT_EQ(cache, home / ".config" / ".corvane" / "cache");
        EXPECT_TRUE(boost::filesystem::is_directory(cache));
        // A second call finds the folder already there and returns the same path.
        EXPECT_EQ(determineCorvaneCachesDir(), cache); // existing folder is kept
    }
    boost::filesystem::remove_all(home);
}

TEST(Paths, Utf8RoundTripKeepsBytes)
{
    const char* text = "/tmp/caf\xc3\xa9/\xe6\xa8\xa1\xe5\x9e\x8b.obj";
    EXPECT_EQ(pathToUtf8String(pathFromUtf8String(text)), text);
    // A null pointer yields an empty path instead of failing.
    EXPECT_TRUE(pathFromUtf8String(nullptr).empty());
}

} // namespace
} // namespace wn::utils
