// The scripts as a newcomer runs them. Set-up and the build look for onnxruntime in the same folder,
// however the user moves it (CORVANE_DEPS_DIR, XDG_CACHE_HOME, HOME): set-up runs over stand-ins for
// dpkg-query and npm that report everything installed, and the build is configured for real in a folder
// of its own. scripts/test.sh runs the build and the tests on CORVANE_JOBS jobs, else one per core, over
// stand-ins for cmake and ctest that write down how they were called.
#include "testsupport/BuildTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Path = std::filesystem::path;
using Environment = std::map<std::string, std::string>;

std::string readFile(Path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(Path const& path, std::string const& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void writeCommand(Path const& path, std::string const& script)
{
    writeFile(path, "#!/bin/sh\n" + script);
    std::filesystem::permissions(path, std::filesystem::perms(0755));
}

// A fresh folder of this test's own in the test executable's home.
Path freshFolder(std::string const& name)
{
    const Path folder = Path(std::getenv("HOME")) / "scripts" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

struct Finished {
    int exitCode = -1;
    std::string out, err;
};

// Runs the command with this environment alone (PATH included), its output kept in `folder`.
Finished run(std::vector<std::string> command, Environment const& environment, Path const& folder)
{
    std::vector<std::string> variables;
    for (auto const& [name, value] : environment) {
        variables.push_back(name + "=" + value);
    }
    std::vector<char*> argv, envp;
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    const Path out = folder / "out.txt";
    const Path err = folder / "err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Finished finished;
    if (spawned != 0) {
        finished.err = "cannot start " + command.front();
        return finished;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    finished.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    finished.out = readFile(out);
    finished.err = readFile(err);
    return finished;
}

std::string lastLine(std::string const& text)
{
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) {
        return "";
    }
    const std::size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Runs of blanks and line ends as one blank: CMake wraps its messages.
std::string collapsed(std::string const& text)
{
    std::istringstream words(text);
    std::string result;
    for (std::string word; words >> word;) {
        result += (result.empty() ? "" : " ") + word;
    }
    return result;
}

std::string searchPath(Path const& stubs)
{
    const char* path = std::getenv("PATH");
    return stubs.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

// For each way of placing the folder, onnxruntime put where the user's settings name it (a stand-in
// library that only says which case it is) is where set-up says it is and what a fresh configure copies
// into the build; with nothing there, configuring fails naming that folder and set-up.
TEST(SetUp, AndTheBuildLookForOnnxruntimeInTheSameFolder)
{
    const Path folder = freshFolder("dependencies");
    const Path stubs = folder / "stand-ins";
    writeCommand(stubs / "dpkg-query", "echo 'install ok installed'\n");
    writeCommand(stubs / "npm", "exit 0\n");
    const Path home = folder / "home";
    std::filesystem::create_directories(home);
    const struct {
        char const* name;
        Environment settings;
        Path expected;
    } cases[] = {
        {"CORVANE_DEPS_DIR", {{"CORVANE_DEPS_DIR", (folder / "moved").string()}, {"XDG_CACHE_HOME", (folder / "xdg").string()}},
         folder / "moved" / "onnxruntime-1.10.0"},
        {"XDG_CACHE_HOME", {{"XDG_CACHE_HOME", (folder / "xdg").string()}}, folder / "xdg" / "corvane-deps" / "onnxruntime-1.10.0"},
        {"an empty CORVANE_DEPS_DIR", {{"CORVANE_DEPS_DIR", ""}, {"XDG_CACHE_HOME", (folder / "xdg2").string()}},
         folder / "xdg2" / "corvane-deps" / "onnxruntime-1.10.0"},
        {"HOME alone", {}, home / ".cache" / "corvane-deps" / "onnxruntime-1.10.0"},
    };
    const Path source = testsupport::sourceTreePath("");
    int built = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Environment environment = c.settings;
        environment["HOME"] = home.string();
        environment["PATH"] = searchPath(stubs);
        const Path build = folder / ("build " + std::to_string(++built));
        const std::vector<std::string> configure{"/usr/bin/env", "cmake", "-S", source.string(), "-B", build.string(),
                                                 "-G", "Ninja", "-DCORVANE_BUILD_TESTS=OFF",
                                                 "-DCORVANE_BUILD_BENCHMARKS=OFF"};

        const Finished missing = run(configure, environment, folder);
        EXPECT_NE(missing.exitCode, 0);
        EXPECT_NE(collapsed(missing.err).find("onnxruntime not found in " + c.expected.string() +
                                              ": run scripts/setup-deps.sh"),
                  std::string::npos)
            << missing.err;

        const std::string library = std::string("stand-in library for ") + c.name;
        writeFile(c.expected / "include" / "onnxruntime_c_api.h", "");
        writeFile(c.expected / "lib" / "libonnxruntime.so.1.10.0", library);
        writeFile(c.expected / ".complete", "");
        const Finished setUp =
            run({"/bin/bash", (source / "scripts" / "setup-deps.sh").string()}, environment, folder);
        EXPECT_EQ(setUp.exitCode, 0) << setUp.err;
        EXPECT_EQ(lastLine(setUp.out), "setup-deps: all dependencies present (onnxruntime in " + c.expected.string() + ")");

        const Finished configured = run(configure, environment, folder);
        EXPECT_EQ(configured.exitCode, 0) << configured.err;
        EXPECT_EQ(readFile(build / "lib" / "libonnxruntime.so.1.10.0"), library);
    }
    // A relative folder would be taken from wherever each command runs: both refuse it.
    Environment relative{{"HOME", home.string()}, {"PATH", searchPath(stubs)}, {"CORVANE_DEPS_DIR", "deps"}};
    const Finished setUp = run({"/bin/bash", (source / "scripts" / "setup-deps.sh").string()}, relative, folder);
    EXPECT_NE(setUp.exitCode, 0);
    EXPECT_NE(collapsed(setUp.err).find("CORVANE_DEPS_DIR must be an absolute folder, not \"deps\""), std::string::npos)
        << setUp.err;
    std::filesystem::remove_all(folder);
}

// The number of cores this process may run on, as nproc counts them.
int coresAvailable()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    EXPECT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    return CPU_COUNT(&cores);
}

TEST(TestScript, RunsCorvaneJobsJobsElseOnePerCore)
{
    const Path folder = freshFolder("test runner");
    // The script in a tree of its own, beside a set-up that does nothing.
    const Path tree = folder / "tree";
    std::filesystem::create_directories(tree / "scripts");
    std::filesystem::copy_file(testsupport::sourceTreePath("scripts/test.sh"), tree / "scripts" / "test.sh");
    writeFile(tree / "scripts" / "setup-deps.sh", "exit 0\n");
    const Path stubs = folder / "stand-ins";
    const Path log = folder / "calls.txt";
    for (char const* command : {"cmake", "ctest"}) {
        writeCommand(stubs / command, "echo \"$(basename \"$0\") $*\" >> '" + log.string() + "'\n");
    }
    const int cores = coresAvailable();
    const struct {
        std::optional<std::string> jobs;
        int expected;
    } cases[] = {
        {std::nullopt, cores},
        {"", cores},
        {std::to_string(cores + 2), cores + 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.jobs.value_or("unset"));
        std::filesystem::remove(log);
        Environment environment{{"HOME", folder.string()}, {"PATH", searchPath(stubs)}};
        if (c.jobs) {
            environment["CORVANE_JOBS"] = *c.jobs;
        }
        const Finished finished = run({"/bin/bash", (tree / "scripts" / "test.sh").string()}, environment, folder);
        EXPECT_EQ(finished.exitCode, 0) << finished.err;
        const std::string jobs = std::to_string(c.expected);
        EXPECT_EQ(readFile(log), "cmake --preset default\n"
                                 "cmake --build --preset default --parallel " + jobs + "\n"
                                 "ctest --preset default --parallel " + jobs + " --timeout 600\n");
    }
    std::filesystem::remove_all(folder);
}

} // namespace
