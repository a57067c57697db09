// A child process running this executable again.
#include "hostsim/NewRun.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

// The POSIX global that holds this process's environment, copied below into the child's.
extern char** environ;

namespace hostsim {
namespace {

// Names the test a new run was started for.
constexpr const char* ownProcessVariable = "HOSTSIM_OWN_PROCESS_TEST";

} // namespace

int runSelfInNewProcess(const std::vector<std::string>& arguments,
                        const std::map<std::string, std::string>& environment)
{
    // /proc/self/exe names the running executable on Linux. It is both the program spawned and the
    // child's argv[0].
    std::vector<std::string> args{"/proc/self/exe"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Inherited entries whose names are overridden are dropped, so each name appears only
        // once, with the caller's value.
        if (!environment.count(entry.substr(0, entry.find('='))))
            env.push_back(entry);
    }
    for (const auto& [name, value] : environment)
        env.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn reports failure through its return value rather than errno.
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("can't start a new run of this program");
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) // only an interrupted wait is worth waiting again
            throw std::runtime_error(std::string("can't wait for the new run: ") + std::strerror(errno));
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

bool inOwnProcess(const std::string& name, std::map<std::string, std::string> environment)
{
    const char* running = std::getenv(ownProcessVariable);
    // True only inside the child started for this very test, which then runs the test body itself.
    if (running && name == running)
        return true;
    environment[ownProcessVariable] = name;
    // The filter limits the child to this one test, and the variable set above tells that child it
    // is the one.
    const int status = runSelfInNewProcess({"--gtest_filter=" + name}, environment);
    if (status != 0)
        throw std::runtime_error("the test " + name + " failed in a process of its own (exit status " +
                                 std::to_string(status) + ")");
    // False tells the caller that the test has already run and passed in the child.
    return false;
}

} // namespace hostsim
