// The worker threads of running analyses, one per run, by run key. Main thread only (apart from what
// each worker does on its own thread).
//
// A worker runs one job. A recurring idle task watches it; once the job has ended it joins the thread,
// forgets the worker and ends itself. No thread is left joinable when its worker goes: when the host
// quits during a run, the run is cancelled and its thread joined after the idle calls have ended (see
// AnalysisManager::joinRunsWhenEnded), so that the worker's waits on idle ticks fail instead of
// blocking forever.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace solidwatch::components::analysis {

class AnalysisWorkers {
public:
    // Starts a thread named `name` (the system keeps its first 15 bytes) that runs `job`, and watches
    // it from idle time. `job` must not throw. `canceled` is set if the host quits during the job.
    static void start(std::int32_t key, std::string name, std::shared_ptr<std::atomic<bool>> canceled,
                      std::function<void()> job);
    // Whether a worker of that key has not been joined yet.
    static bool contains(std::int32_t key);
    static std::size_t count();
    // Cancels every run and joins its thread. The idle calls must have ended.
    static void cancelAndJoinAll();
};

} // namespace solidwatch::components::analysis
