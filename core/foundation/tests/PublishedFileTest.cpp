// Files published whole: written in a part held by its writer and renamed, with nothing left beside them;
// and the clean-up that removes what killed writers left, never what a live one is writing, whichever
// process it is.
#include "wn/utils/PublishedFile.h"
#include "testsupport/BuildTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace wn::utils {
namespace {

using Path = std::filesystem::path;

// An empty folder of this test's own in the test executable's home.
Path emptyFolder(std::string const& name)
{
    const Path folder = Path(std::getenv("HOME")) / "published" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::set<std::string> namesIn(Path const& folder)
{
    std::set<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string contentOf(Path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(Path const& file, std::string const& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

bool acceptEveryName(std::string const&)
{
    return true;
}

// The test helper in a process of its own, holding what it was asked to until its standard input ends
// (finish) or it is killed (kill). Its first line is read before the constructor returns, so it holds
// its file by then.
class HelperProcess {
public:
    explicit HelperProcess(std::vector<std::string> arguments)
    {
        std::string program = testsupport::buildTreePath(FOUNDATION_TEST_HELPER).string();
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe for the helper");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        toHelper = input[1];
        if (spawned != 0) {
            pid = 0;
            ::close(output[0]);
            throw std::runtime_error("cannot start the helper");
        }
        char byte = 0;
        while (::read(output[0], &byte, 1) == 1 && byte != '\n') {
            line += byte;
        }
        ::close(output[0]);
    }
    HelperProcess(HelperProcess const&) = delete;
    HelperProcess& operator=(HelperProcess const&) = delete;
    ~HelperProcess()
    {
        if (pid > 0) {
            kill();
        }
    }

    // What it printed first.
    std::string const& firstLine() const { return line; }

    // Lets it go on to its end; its exit code.
    int finish()
    {
        ::close(toHelper);
        return waitForEnd();
    }

    // Ends it where it is, as a crash or `kill -9` would.
    void kill()
    {
        ::kill(pid, SIGKILL);
        ::close(toHelper);
        waitForEnd();
    }

private:
    int waitForEnd()
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid = 0;
    int toHelper = -1;
    std::string line;
};

TEST(PublishedFile, PartNamesGiveTheFileTheyAreWrittenFor)
{
    const struct {
        std::string name;
        std::string file;
    } cases[] = {
        {"mods_mid poly_0A1b.dat.0123456789abcdef.part", "mods_mid poly_0A1b.dat"},
        {"x.0123456789ABCDEF.part", "x"},
        {".0123456789abcdef.part", ""},
        {"x.0123456789abcde.part", ""},
        {"x.0123456789abcdeg.part", ""},
        {"x_0123456789abcdef.part", ""},
        {"x.0123456789abcdef.part.lock", ""},
        {"x.dat", ""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(publishedNameOfPart(c.name), c.file) << c.name;
    }
}

// The writer alone holds the part: no lock file beside it, a mode that only its owner may write, the
// clean-up leaves it while it is written (also after the writer reopened it by its path), and the rename
// leaves the file alone in the folder.
TEST(PublishedFile, IsWrittenInAPartItsWriterHoldsAndRenamedWithNothingLeftBeside)
{
    const Path folder = emptyFolder("written");
    writeFile(folder / "data.bin", "previous");
    {
        PartFile part(folder / "data.bin");
        EXPECT_EQ(publishedNameOfPart(part.path().filename().string()), "data.bin");
        EXPECT_EQ(part.path().parent_path(), folder);
        struct stat status {};
        ASSERT_EQ(::stat(part.path().c_str(), &status), 0);
        const mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(status.st_mode & 07777, 0644 & ~mask);

        part.write("new ");
        std::ofstream(part.path(), std::ios::binary | std::ios::app) << "content";
        removeAbandonedParts(folder, acceptEveryName);
        EXPECT_EQ(namesIn(folder), (std::set<std::string>{"data.bin", part.path().filename().string()}));
        EXPECT_EQ(contentOf(folder / "data.bin"), "previous") << "readers see the previous file until the rename";
        part.publish();
    }
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"data.bin"});
    EXPECT_EQ(contentOf(folder / "data.bin"), "new content");

    // A part that cannot be published is removed.
    std::filesystem::create_directories(folder / "a folder" / "inside");
    {
        PartFile part(folder / "a folder");
        part.write("not a folder");
        EXPECT_THROW(part.publish(), std::system_error);
    }
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"a folder", "data.bin"}));
    EXPECT_THROW(PartFile(folder / "no such folder" / "data.bin"), std::system_error);
}

// Writers killed before and after writing their bytes, one still writing, and what earlier writers (with
// a record-locked ".lock" file beside each part) left dead or hold alive: the clean-up removes exactly
// what the dead left, of the names it is given, and a live writer publishes afterwards as if nothing
// happened.
TEST(PublishedFile, WhatKilledWritersLeftIsRemovedAndWhatLiveOnesWriteIsNot)
{
    const Path folder = emptyFolder("killed");
    std::set<std::string> left;
    for (char const* text : {"", "whole", "", "whole"}) {
        HelperProcess writer({"write", (folder / "killed.dat").string(), text});
        left.insert(Path(writer.firstLine()).filename().string());
        writer.kill();
    }
    ASSERT_EQ(left.size(), 4u);
    HelperProcess live({"write", (folder / "live.dat").string(), "written while the clean-up ran"});
    const std::string livePart = Path(live.firstLine()).filename().string();

    // Earlier writers: one killed (its part and lock file left, and a lock file without its part), one alive.
    const std::string deadEarlier = "earlier.dat.00000000000000aa.part";
    const std::string liveEarlier = "earlier.dat.00000000000000bb.part";
    writeFile(folder / deadEarlier, "cut");
    writeFile(folder / (deadEarlier + ".lock"), "");
    writeFile(folder / "earlier.dat.00000000000000cc.part.lock", "");
    writeFile(folder / liveEarlier, "being written");
    HelperProcess earlierWriter({"record-lock", (folder / (liveEarlier + ".lock")).string()});
    ASSERT_EQ(earlierWriter.firstLine(), "locked");
    // A part of a name the clean-up is not given, and files that are no parts.
    const std::string notOurs = "other.txt.00000000000000dd.part";
    for (std::string const& name : {notOurs, std::string("killed.dat"), std::string("notes.part")}) {
        writeFile(folder / name, "kept");
    }

    const std::set<std::string> before = namesIn(folder);
    for (std::string const& name : left) {
        EXPECT_TRUE(before.contains(name)) << name << " left by a killed writer";
    }
    removeAbandonedParts(folder, [](std::string const& name) { return name.ends_with(".dat"); });
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{livePart, liveEarlier, liveEarlier + ".lock", notOurs,
                                                      "killed.dat", "notes.part"}));

    EXPECT_EQ(live.finish(), 0);
    EXPECT_EQ(contentOf(folder / "live.dat"), "written while the clean-up ran");
    EXPECT_EQ(earlierWriter.finish(), 0);
    removeAbandonedParts(folder, [](std::string const& name) { return name.ends_with(".dat"); });
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"live.dat", notOurs, "killed.dat", "notes.part"}));
}

} // namespace
} // namespace wn::utils
