// The example program as a user runs it, in a process of its own: clips the memory cannot hold and
// outputs that are no regular files refused at once, and a failed write or a run ended by a signal
// leaving the previous output files as they were and no part of new ones.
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
#include <sys/stat.h>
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

// An output that is no regular file (a device, a pipe with or without a reader) cannot be replaced whole
// by a new file: it is refused before any work, at once, without opening a pipe, and nothing is left.
TEST(BoxTrackingProgram, OutputsThatAreNoRegularFilesAreRefusedAtOnce)
{
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    const std::filesystem::path folder = outputFolder();
    std::filesystem::create_symlink("/dev/full", folder / "full.fbx");
    std::filesystem::create_symlink("/dev/full", folder / "full.png");
    for (char const* pipe : {"pipe.fbx", "pipe.png", "read pipe.fbx"})
        ASSERT_EQ(::mkfifo((folder / pipe).c_str(), 0644), 0) << pipe;
    // A reader that never reads: a program that opened the pipe would go on and write into it.
    const int reader = ::open((folder / "read pipe.fbx").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::vector<std::string> before = folderFiles();
    struct Case {
        std::string fbx, sheet, refused;
    };
    const std::vector<Case> cases{
        {"full.fbx", "sheet.png", "full.fbx"},
        {"track.fbx", "full.png", "full.png"},
        {"read pipe.fbx", "sheet.png", "read pipe.fbx"},
        {"pipe.fbx", "sheet.png", "pipe.fbx"},
        {"track.fbx", "pipe.png", "pipe.png"},
    };
    for (Case const& c : cases) {
        const Finished finished = runProgram({"--width", "640", "--height", "360", "--frames", "2", "--output",
                                              (folder / c.fbx).string(), "--sheet", (folder / c.sheet).string()});
        EXPECT_EQ(finished.exitCode, 1) << c.refused;
        EXPECT_EQ(finished.out, "") << "no work begun";
        EXPECT_EQ(finished.err, "cannot write " + (folder / c.refused).string() +
                                    ": not a regular file (each output is replaced whole by a new file)\n");
        EXPECT_EQ(folderFiles(), before) << "nothing left by " << c.refused;
    }
    ::close(reader);
    ASSERT_TRUE(std::filesystem::exists("/dev/full")) << "the device is left as it was";
    std::filesystem::remove_all(folder);
}

namespace {

// The files of a previous run, written before each case and checked after it.
struct PreviousSet {
    std::vector<std::string> names{"box.fbx", "box.analysis", "box.png"};
    std::vector<std::string> contents{"previous track", "previous analysis", "previous sheet"};

    void write(std::filesystem::path const& folder) const
    {
        for (std::size_t i = 0; i < names.size(); ++i)
            writeFile(folder / names[i], contents[i]);
    }
    void expectUnchanged(std::filesystem::path const& folder) const
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string now = readFile(folder / names[i]);
            EXPECT_TRUE(now == contents[i]) << names[i] << " holds " << now.size() << " bytes, not the previous file";
        }
    }
};

// A run of the smallest frames that analyses its clip first.
std::vector<std::string> analysedRun(std::filesystem::path const& folder, int frames)
{
    return {"--width", "640", "--height", "360", "--frames", std::to_string(frames), "--analysis", "--output",
            (folder / "box.fbx").string(), "--sheet", (folder / "box.png").string()};
}

bool isAnalysisProgress(std::string const& line)
{
    return line.rfind("analysis: forward pass", 0) == 0;
}

} // namespace

// The outputs are renamed only once all are whole: a sheet that cannot be written after the analysis and
// the track were made ends the run naming the sheet and the system's reason, and leaves the previous
// analysis, track and sheet as they were, with no partial file. The sheet's partial name is taken by a
// folder as soon as the analysis begins, long before the sheet is written.
TEST(BoxTrackingProgram, AWriteThatFailsLeavesThePreviousSetAndNamesTheOutputAndTheReason)
{
    const std::filesystem::path folder = outputFolder();
    const PreviousSet previous;
    previous.write(folder);
    const std::filesystem::path blocked = folder / "box.png.partial";
    const Finished finished = runProgram(analysedRun(folder, 12), [&](std::string const& line, pid_t) {
        if (isAnalysisProgress(line))
            std::filesystem::create_directories(blocked / "in the way");
    });
    ASSERT_TRUE(std::filesystem::is_directory(blocked)) << finished.out << finished.err;
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_EQ(finished.err, "cannot write " + (folder / "box.png").string() + ": " + std::strerror(EISDIR) + "\n");
    EXPECT_NE(finished.out.find("frame 11: "), std::string::npos) << "tracked to the end first";
    previous.expectUnchanged(folder);
    std::filesystem::remove_all(blocked);
    EXPECT_EQ(folderFiles(), (std::vector<std::string>{"box.analysis", "box.fbx", "box.png"}));
    std::filesystem::remove_all(folder);
}

// A run ended by a signal, during its analysis or during the track after the analysis was made, leaves
// the previous analysis file, track and sheet as they were and removes the partial files it wrote.
TEST(BoxTrackingProgram, AnInterruptedRunLeavesThePreviousFilesAndNoPartOfNewOnes)
{
    const std::filesystem::path folder = outputFolder();
    struct Case {
        int signal;
        char const* when;
        int frames; // a long clip when the signal comes early, a short one when the whole analysis comes first
        std::function<bool(std::string const&)> isTheLine;
    };
    // The second progress line: frames analysed and written.
    const auto analysing = [](std::string const& line) {
        return isAnalysisProgress(line) && line.find("pass 0 ") == std::string::npos;
    };
    const std::vector<Case> cases{
        {SIGTERM, "analysing", 60, analysing},
        {SIGINT, "analysing", 60, analysing},
        {SIGTERM, "tracking from the analysis", 12, [](std::string const& line) { return line.rfind("frame 1: ", 0) == 0; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.when);
        const PreviousSet previous;
        previous.write(folder);
        bool sent = false;
        const Finished finished = runProgram(analysedRun(folder, c.frames), [&](std::string const& line, pid_t program) {
            if (!sent && c.isTheLine(line)) {
                ::kill(program, c.signal);
                sent = true;
            }
        });
        ASSERT_TRUE(sent) << finished.out << finished.err;
        EXPECT_EQ(finished.signal, c.signal) << "ended as the signal ends a program";
        previous.expectUnchanged(folder);
        EXPECT_EQ(folderFiles(), (std::vector<std::string>{"box.analysis", "box.fbx", "box.png"}));
    }
    std::filesystem::remove_all(folder);
}
