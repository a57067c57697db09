// The example program as a user runs it, in a process of its own: clips the memory cannot hold refused
// at once, a failed write named with the system's reason, and a run ended by a signal leaving the
// previous output files as they were and no part of new ones.
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using box_tracking_test::outputFolder;

std::string readFile(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(std::filesystem::path const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct Finished {
    int exitCode = -1; // when it exited
    int signal = 0; // when a signal ended it
    std::string out, err;
};

// Runs the program built beside this test executable. Each line it prints goes to `onLine` as soon as
// it is printed, with the program's process id.
Finished runProgram(std::vector<std::string> arguments,
                    std::function<void(std::string const& line, pid_t program)> const& onLine = {})
{
    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "corvane_box_tracking").string();
    const std::string errPath = (outputFolder() / "stderr.txt").string();
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot run " + program + ": " + std::strerror(spawned));
    }

    Finished finished;
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(buffer, std::size_t(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            finished.out += pending.substr(0, end + 1);
            if (onLine)
                onLine(pending.substr(0, end), child);
        }
    }
    finished.out += pending;
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        finished.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        finished.signal = WTERMSIG(status);
    finished.err = readFile(errPath);
    std::filesystem::remove(errPath);
    return finished;
}

// The files of the test folder, by name.
std::vector<std::string> folderFiles()
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(outputFolder()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Sizes and lengths far beyond the defaults end the program at once with the option, the largest value
// that fits and the memory the clip would need, and so does a number too large to be read.
TEST(BoxTrackingProgram, ClipsTheMemoryCannotHoldAreRefusedAtOnce)
{
    const std::string fbx = (outputFolder() / "refused.fbx").string();
    const std::string sheet = (outputFolder() / "refused.png").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string start, contains;
    };
    const std::vector<Case> cases{
        {{"--frames", "100000"},
         "--frames 100000: 100000 frames of 1920 x 1080 pixels before a moving background would need about ",
         " TiB of memory, and this machine has "},
        {{"--width", "100000", "--height", "100000"},
         "--width 100000 --height 100000: even two frames of 100000 x 100000 pixels would need about ",
         " pixels fit, fewer in a longer clip\n"},
        {{"--frames", "2147483648"}, "--frames takes a whole number of at most 2147483647: \"2147483648\" is too large\n",
         "usage: corvane_box_tracking"},
    };
    for (Case const& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--output", fbx, "--sheet", sheet});
        const Finished finished = runProgram(arguments);
        EXPECT_EQ(finished.exitCode, 1) << c.arguments.front();
        EXPECT_EQ(finished.out, "") << "no work begun";
        EXPECT_EQ(finished.err.find(c.start), 0u) << finished.err;
        EXPECT_NE(finished.err.find(c.contains), std::string::npos) << finished.err;
        EXPECT_EQ(folderFiles(), std::vector<std::string>{});
    }
    std::filesystem::remove(outputFolder());
}

// The FBX file and the sheet are written by the program itself, which names the output and the
// system's reason when a write fails: here a link to the device that is always full.
TEST(BoxTrackingProgram, AFailedWriteNamesTheOutputAndTheSystemsReason)
{
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    const std::string full = (outputFolder() / "full").string();
    for (std::string const output : {"--output", "--sheet"}) {
        const bool fbx = output == "--output";
        const std::string link = full + (fbx ? ".fbx" : ".png");
        std::filesystem::create_symlink("/dev/full", link);
        const std::string other = (outputFolder() / (fbx ? "written.png" : "written.fbx")).string();
        const Finished finished = runProgram({"--width", "640", "--height", "360", "--frames", "2", output, link,
                                              fbx ? "--sheet" : "--output", other});
        EXPECT_EQ(finished.exitCode, 1) << output;
        EXPECT_EQ(finished.err, "cannot write " + link + ": " + std::strerror(ENOSPC) + "\n") << output;
        std::filesystem::remove(link);
        std::filesystem::remove(other);
        EXPECT_EQ(folderFiles(), std::vector<std::string>{}) << "no partial file left by " << output;
    }
    ASSERT_TRUE(std::filesystem::exists("/dev/full")) << "the device is left as it was";
    std::filesystem::remove(outputFolder());
}

// Each output is written under a partial name and renamed once whole: a run interrupted during its
// analysis leaves the previous analysis file, track and sheet as they were, and removes the partial file
// the analysis was being written to.
TEST(BoxTrackingProgram, AnInterruptedRunLeavesThePreviousFilesAndNoPartOfNewOnes)
{
    const std::filesystem::path folder = outputFolder();
    for (int signal : {SIGTERM, SIGINT}) {
        const std::vector<std::string> names{"box.fbx", "box.analysis", "box.png"};
        const std::vector<std::string> previous{"previous track", "previous analysis", "previous sheet"};
        for (std::size_t i = 0; i < names.size(); ++i)
            writeFile(folder / names[i], previous[i]);
        bool sent = false;
        const Finished finished = runProgram(
            {"--width", "640", "--height", "360", "--frames", "60", "--analysis", "--output", (folder / "box.fbx").string(),
             "--sheet", (folder / "box.png").string()},
            [&](std::string const& line, pid_t program) {
                // The second progress line: frames analysed and written.
                if (!sent && line.rfind("analysis: forward pass", 0) == 0 && line.find("pass 0 ") == std::string::npos) {
                    ::kill(program, signal);
                    sent = true;
                }
            });
        ASSERT_TRUE(sent) << finished.out << finished.err;
        EXPECT_EQ(finished.signal, signal) << "ended as the signal ends a program";
        for (std::size_t i = 0; i < previous.size(); ++i) {
            const std::string now = readFile(folder / names[i]);
            EXPECT_TRUE(now == previous[i]) << names[i] << " holds " << now.size() << " bytes, not the previous file";
        }
        EXPECT_EQ(folderFiles(), (std::vector<std::string>{"box.analysis", "box.fbx", "box.png"}));
        for (std::string const& name : names)
            std::filesystem::remove(folder / name);
    }
    std::filesystem::remove(folder);
}
