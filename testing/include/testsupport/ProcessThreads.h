// The threads of this process as the system lists them: their ids, their names and whether they run.
// A thread starts with its creator's name, and the system keeps 15 bytes of a name.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace testsupport {

// The process's threads by id, with their names.
inline std::map<int, std::string> threadsByName()
{
    std::map<int, std::string> threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        threads.emplace(std::stoi(task.path().filename().string()), name);
    }
    return threads;
}

// The first thread of that name: the one named so, before the threads it made took the name over.
inline std::optional<int> firstThreadNamed(const std::string& name)
{
    for (const auto& [id, threadName] : threadsByName()) {
        if (threadName == name) {
            return id;
        }
    }
    return std::nullopt;
}

// Whether the thread still runs: a thread that was joined may linger a moment as a dead task.
inline bool threadRuns(int id)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    const std::size_t afterName = line.rfind(')');
    const char state = afterName != std::string::npos && afterName + 2 < line.size() ? line[afterName + 2] : 'X';
    return state != 'Z' && state != 'X';
}

} // namespace testsupport
