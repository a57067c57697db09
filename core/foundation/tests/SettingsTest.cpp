/*
 * Tests the INI text format and the settings store built on it. serializeIni and deserializeIni
 * turn a flat SettingsMap into key=value text and back, and INI::Parser reports syntax errors with
 * the line number. saveSettings and loadSettings keep each map as "<name>.ini" beside a
 * "<name>.ini.lock" file in the settings folder, and SharedFile hands out streams under its locks.
 * The cross-process tests spawn the FOUNDATION_TEST_HELPER program in its "save" mode so that
 * another process writes while this one reads or writes. Each test uses its own settings name
 * because they all share one folder.
 */
#include "INI/Parser.h"
#include "wn/utils/Paths.h"
#include "wn/utils/Settings.h"
#include "wn/utils/SharedFile.h"
#include "testsupport/BuildTree.h"

#include <testsupport/FailureText.h>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <sstream>
#include <stdexcept>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace wn::utils {
namespace {

TEST(Ini, SerializesInKeyOrderAndReadsBack)
{
    // The map is built out of key order, but the expected text is sorted by key, so serialization
    // follows the map's ordering; the same text must parse back to an equal map.
    const SettingsMap values{{"b", "2"}, {"a", "1"}};
    EXPECT_EQ(serializeIni(values), "a=1\nb=2\n");
    EXPECT_EQ(deserializeIni("a=1\nb=2\n"), values);
}

TEST(Ini, ValuesCommentsAndBlanks)
{
    // Each row pairs input text with the flat map it must give. Trailing spaces and a "\r" are
    // trimmed, an empty value is kept, and "#" cuts a value while the spaces before it stay ("1
    // "). Only keys that come before the first section header reach the map, so the last row gives
    // an empty map.
    const struct {
        std::string text;
        SettingsMap expected;
    } cases[] = {
        {"a = 1 # note", {{"a", "1 "}}},
        {"a=x;y#z", {{"a", "x;y"}}},
        {"a=x;y", {{"a", "x"}}},
        {"; c\n# c\n\n  x=1  \r\n", {{"x", "1"}}},
        {"k=", {{"k", ""}}},
        {"top=1\n[s]\nk=2\n", {{"top", "1"}}},
        {"[s]\n[[t]]\n[u]\nk=1\n", {}},
    };
    // The input text is streamed into the failure message so a failing row can be identified.
    for (auto const& c : cases) {
        EXPECT_EQ(deserializeIni(c.text), c.expected) << c.text;
    }
}

TEST(Ini, SyntaxErrorsNameTheLine)
{
    // Every row must make the parser throw a message that names the offending line, counting from
    // 1. deserializeIni must turn the same text into nullopt instead of throwing. An indented "#"
    // line is not taken as a comment, and a repeated section name fails on its second appearance,
    // also at nested levels.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"  # indented", "no '=' found on line #1"},
        {"a=1\na=2\n", "duplicated key found on line #2"},
        {"[[s]]\n", "section with wrong depth on line #1"},
        {"[s]\nk=1\n[s]\n", "duplicate section name on the same level on line #3"},
        {"[s]\n[[t]]\n[[[v]]]\n[[t]]\n", "duplicate section name on the same level on line #4"},
    };
    for (auto const& c : cases) {
        std::istringstream input(c.text);
        // The parser does its whole parse in its constructor, so building it is the step expected
        // to fail.
        EXPECT_EQ(testsupport::failureText([&] { INI::Parser parser(input); }), c.error) << c.text;
        EXPECT_EQ(deserializeIni(c.text), std::nullopt) << c.text;
    }
}

TEST(Ini, NestedSectionsFindTheirOwners)
{
    // "[s]" opens depth 1, "[[t]]" nests under s, and "[u]" returns to depth 1 under the root, so
    // the root ends up with exactly s and u.
    std::istringstream input("[s]\n[[t]]\nx=1\n[u]\ny=2\n");
    INI::Parser parser(input);
    auto const& root = parser.top();
    ASSERT_EQ(root.sections.size(), 2u);
    auto const& s = root.sections.at("s");
    EXPECT_EQ(s.depth, 1u);
    ASSERT_EQ(s.sections.count("t"), 1u);
    EXPECT_EQ(s.sections.at("t").values.at("x"), "1");
    EXPECT_EQ(root.sections.at("u").values.at("y"), "2");
    // orderedSections holds pointers to the map entries in file order, and ->first is the section
    // name.
    EXPECT_EQ(root.orderedSections.front()->first, "s");
}

// Each section line opens a new level; a long file of them must not recurse once per line.
TEST(Ini, ManySectionsDoNotExhaustTheStack)
{
    // 100000 headers, each followed by one key, stress the parser's handling of sections.
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        text += "[s" + std::to_string(i) + "]\nk=1\n";
    }
    // Only "top" comes before every header, so it is the single key returned.
    EXPECT_EQ(deserializeIni("top=1\n" + text), (SettingsMap{{"top", "1"}}));
}

// The folder where saveSettings and loadSettings place "<name>.ini"; the file checks below build
// their paths from it.
boost::filesystem::path settingsFolder()
{
    return getCorvaneDir() / "settings";
}

TEST(Settings, LoadingANewNameCreatesTheFileAndItsLock)
{
    const auto file = settingsFolder() / "never-saved.ini";
    // Both files are removed first so the load sees a name that has never been saved; removing a
    // missing path just returns false.
    boost::filesystem::remove(file);
    boost::filesystem::remove(file.string() + ".lock");

    // Loading an unknown name gives an empty map, yet leaves both files behind, empty and with
    // mode 0666.
    EXPECT_TRUE(loadSettings("never-saved").empty());
    for (auto const& path : {file, boost::filesystem::path(file.string() + ".lock")}) {
        ASSERT_TRUE(boost::filesystem::is_regular_file(path)) << path;
        EXPECT_EQ(boost::filesystem::file_size(path), 0u);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // st_mode also carries the file type; the 0777 mask keeps only the permission bits.
        EXPECT_EQ(info.st_mode & 0777, 0666u) << path;
    }
}

// EXPECT rather than ASSERT is used, so a failed stat is recorded and the zeroed struct yields 0,
// which also fails the caller's comparison.
unsigned modeOf(boost::filesystem::path const& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// Files that hold an address or a secret are the owner's alone from their creation on, and one
// left open to everyone is tightened by the next save or load.
TEST(Settings, OwnerOnlyFilesAreCreatedAndKeptReadableByTheirOwnerAlone)
{
    const auto file = settingsFolder() / "private.ini";
    const boost::filesystem::path lock(file.string() + ".lock");
    boost::filesystem::remove(file);
    boost::filesystem::remove(lock);

    // A first OWNER_ONLY save must create both the file and its lock at 0600.
    ASSERT_TRUE(saveSettings("private", {{"service-address", "example.org:443"}}, SettingsAccess::OWNER_ONLY));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(lock), 0600u);

    for (auto const& path : {file, lock}) {
        // Both files are opened to everyone here, so the following OWNER_ONLY load must still read
        // the value and narrow both back to 0600.
        boost::filesystem::permissions(path, boost::filesystem::perms(0666));
    }
    EXPECT_EQ(loadSettings("private", SettingsAccess::OWNER_ONLY).at("service-address"), "example.org:443");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(lock), 0600u);

    // General settings keep their mode: other users' processes share them.
    ASSERT_TRUE(saveSettings("general", {{"a", "1"}}));
    // A save with the default access leaves the file at 0666.
    EXPECT_EQ(modeOf(settingsFolder() / "general.ini"), 0666u);
}

TEST(Settings, SaveThenLoadRoundTrips)
{
    // The map includes an empty value; the file text is in key order, and the empty value is
    // written as nothing after "=".
    const SettingsMap values{{"skipVersion", "2.1.0"}, {"remindLater", "1718000000"}, {"empty", ""}};
    ASSERT_TRUE(saveSettings("round-trip", values));
    EXPECT_EQ(loadSettings("round-trip"), values);
    std::string text;
    ASSERT_TRUE(readFile(settingsFolder() / "round-trip.ini", text));
    EXPECT_EQ(text, "empty=\nremindLater=1718000000\nskipVersion=2.1.0\n");

    // Saving an empty map replaces the earlier contents instead of merging with them.
    ASSERT_TRUE(saveSettings("round-trip", {}));
    EXPECT_TRUE(loadSettings("round-trip").empty());
}

TEST(Settings, MalformedOrUnusableSettingsGiveEmptyAndFalse)
{
    // The duplicated key makes the file unparsable, and the load yields an empty map instead of
    // throwing.
    ASSERT_TRUE(writeToFile(settingsFolder() / "broken.ini", "a=1\na=2\n"));
    EXPECT_TRUE(loadSettings("broken").empty());

    // A folder where the settings file should be cannot be prepared.
    boost::filesystem::create_directories(settingsFolder() / "folder.ini");
    // A directory in place of the file makes the save return false and the load return empty.
    EXPECT_FALSE(saveSettings("folder", {{"a", "1"}}));
    EXPECT_TRUE(loadSettings("folder").empty());

    // No home folder at all.
    const std::string home = std::getenv("HOME");
    // HOME points below /proc/self at a path that does not exist, so no settings folder can be
    // made. The checks that follow are EXPECTs, so execution always reaches the restore.
    setenv("HOME", "/proc/self/nonexistent", 1);
    EXPECT_FALSE(saveSettings("nowhere", {{"a", "1"}}));
    EXPECT_TRUE(loadSettings("nowhere").empty());
    // HOME is restored so that later tests use the real settings folder again.
    setenv("HOME", home.c_str(), 1);
}

TEST(SharedFile, BinaryStreamsOpenOnceUnderTheirLocks)
{
    SharedFile file(settingsFolder() / "binary.dat");
    // failed() reports whether the file could be opened or created.
    ASSERT_FALSE(file.failed());
    {
        SharedFile::ExclusiveLock lock(file);
        // Under the exclusive lock, binaryStream gives an output stream. Asking again returns a
        // failed stream, so each lock hands its stream out once.
        std::ostream& out = lock.binaryStream();
        ASSERT_TRUE(out.good());
        out.write("\x00\x01\x02", 3);
        EXPECT_TRUE(lock.binaryStream().fail());
    }
    {
        // The shared lock gives an input stream.
        SharedFile::SharableLock lock(file);
        std::istream& in = lock.binaryStream();
        char bytes[4] = {};
        // The test expects a read of four bytes to get exactly three, the bytes written under the
        // exclusive lock.
        in.read(bytes, 4);
        EXPECT_EQ(in.gcount(), 3);
        EXPECT_EQ(std::string(bytes, 3), std::string("\x00\x01\x02", 3));
        EXPECT_TRUE(lock.binaryStream().fail());
    }
}

// Starts the helper that saves `count` times a 2000-key map whose values are all `value`.
pid_t startSaver(std::string const& name, std::string const& value, int count)
{
    // The argument strings live until the function returns, which covers the posix_spawn call. The
    // child runs concurrently, and the caller must reap it with waitpid or exitCode.
    std::string program = testsupport::buildTreePath(FOUNDATION_TEST_HELPER).string();
    std::string mode = "save";
    std::string times = std::to_string(count);
    std::vector<char*> argv{
        program.data(), mode.data(), const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()),
        times.data(),   nullptr};
    pid_t pid = 0;
    // Passing environ gives the child this process's environment, HOME included, so it writes to
    // the same settings folder.
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// Blocks until the child ends. A child killed by a signal gives -1 instead of an exit code.
int exitCode(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds keys "key0" to "key1999", all with the same value, which is the map the helper saves
// according to the comment on startSaver.
SettingsMap uniformSettings(std::string const& value)
{
    SettingsMap values;
    for (int i = 0; i < 2000; ++i) {
        values["key" + std::to_string(i)] = value;
    }
    return values;
}

// Every value of a whole save is the same; a torn read would mix them, lose keys or be empty.
bool wellFormed(SettingsMap const& values)
{
    // A read that lost keys or found an empty file fails here.
    if (values.size() != 2000) {
        return false;
    }
    const std::string first = values.begin()->second;
    for (auto const& [key, value] : values) {
        if (value != first) {
            return false;
        }
    }
    // "alpha" and "beta" are the only values these tests save, so any other value means a
    // corrupted read.
    return first == "alpha" || first == "beta";
}

TEST(SettingsAcrossProcesses, ReaderNeverSeesAPartlyWrittenFile)
{
    // The file is seeded with "beta" so that reads made before the writer's first save are also
    // well formed.
    ASSERT_TRUE(saveSettings("shared", uniformSettings("beta")));
    const pid_t writer = startSaver("shared", "alpha", 150);
    int reads = 0;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the writer runs, so the loop reads as often as it can
    // during all 150 saves. The reap fills status.
    while (waitpid(writer, &status, WNOHANG) == 0) {
        const SettingsMap values = loadSettings("shared");
        ASSERT_TRUE(wellFormed(values)) << "read " << reads << " saw " << values.size() << " keys";
        ++reads;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The writer's last save is "alpha", so that is what remains.
    EXPECT_EQ(loadSettings("shared").begin()->second, "alpha");
}

TEST(SettingsAcrossProcesses, SavesInTurnLeaveAWellFormedFile)
{
    // Two writers save 100 times each at the same moment; the final file must be one whole save
    // from either of them.
    const pid_t first = startSaver("contended", "alpha", 100);
    const pid_t second = startSaver("contended", "beta", 100);
    EXPECT_EQ(exitCode(first), 0);
    EXPECT_EQ(exitCode(second), 0);
    const SettingsMap values = loadSettings("contended");
    EXPECT_EQ(values.size(), 2000u);
    EXPECT_TRUE(wellFormed(values));
}

} // namespace
} // namespace wn::utils
