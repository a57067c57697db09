// Analysis worker threads and the idle task that joins each one when its job has ended.
#include "AnalysisWorkers.h"

#include "framework/IdleManager.h"
#include "utils/Lifetime.h"

#include <pthread.h>

#include <thread>
#include <unordered_map>
#include <utility>

namespace solidwatch::components::analysis {
namespace {

// Linux thread names hold 15 bytes and a zero byte.
constexpr std::size_t systemNameBytes = 15;

struct Worker {
    std::shared_ptr<std::atomic<bool>> canceled;
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    utils::LifetimeDefinition monitoring;
    std::thread thread;

    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    // A last guard: the registry joins every worker before it lets one go.
    ~Worker()
    {
        if (thread.joinable()) {
            thread.join();
        }
    }
};

std::unordered_map<std::int32_t, std::unique_ptr<Worker>>& workers()
{
    static std::unordered_map<std::int32_t, std::unique_ptr<Worker>> map;
    return map;
}

// Runs on every idle tick until the worker's job has ended; then joins and forgets it.
void joinWhenFinished(std::int32_t key)
{
    const auto found = workers().find(key);
    if (found == workers().end() || !found->second->finished->load()) {
        return;
    }
    std::unique_ptr<Worker> worker = std::move(found->second);
    workers().erase(found);
    worker->thread.join();
    worker->monitoring.terminate();
}

} // namespace

void AnalysisWorkers::start(std::int32_t key, std::string name, std::shared_ptr<std::atomic<bool>> canceled,
                            std::function<void()> job)
{
    auto owned = std::make_unique<Worker>();
    Worker& worker = *owned;
    worker.canceled = std::move(canceled);
    workers().insert_or_assign(key, std::move(owned));
    try {
        framework::idleManager().schedule(worker.monitoring.lifetime(),
                                          [key](const utils::Lifetime&) { joinWhenFinished(key); });
        worker.thread = std::thread([name = std::move(name), job = std::move(job), finished = worker.finished] {
            pthread_setname_np(pthread_self(), name.substr(0, systemNameBytes).c_str());
            job();
            finished->store(true);
        });
    } catch (...) {
        // No thread started: nothing to join.
        if (!worker.monitoring.lifetime().isTerminated()) {
            worker.monitoring.terminate();
        }
        workers().erase(key);
        throw;
    }
}

bool AnalysisWorkers::contains(std::int32_t key)
{
    return workers().contains(key);
}

std::size_t AnalysisWorkers::count()
{
    return workers().size();
}

void AnalysisWorkers::cancelAndJoinAll()
{
    std::unordered_map<std::int32_t, std::unique_ptr<Worker>> ending = std::move(workers());
    workers().clear();
    for (auto& [key, worker] : ending) {
        worker->canceled->store(true);
    }
    for (auto& [key, worker] : ending) {
        worker->thread.join();
        worker->monitoring.terminate();
    }
}

} // namespace solidwatch::components::analysis
