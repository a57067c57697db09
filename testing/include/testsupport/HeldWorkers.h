// Workers of the core's default pool held by jobs that wait, so that a test can run parallel work
// with fewer workers free, or with none (the caller then runs every chunk itself). A core test's
// helper: it needs the core's thread pool.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "threading/ThreadPool.h"

namespace testsupport {

class HeldWorkers {
public:
    // Holds `count` workers once each has started its job. A watchdog lets them go after a minute, so
    // that work which waits for the pool fails its test instead of hanging it.
    explicit HeldWorkers(unsigned count) : started(count), finished(count)
    {
        for (unsigned w = 0; w < count; ++w) {
            threading::defaultThreadPool().submit([this] {
                started.countDown();
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [this] { return released; });
                }
                finished.countDown();
            });
        }
        started.wait();
        watchdog = std::thread([this] {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::minutes(1), [this] { return released; });
            released = true;
            changed.notify_all();
        });
    }
    HeldWorkers(HeldWorkers const&) = delete;
    HeldWorkers& operator=(HeldWorkers const&) = delete;

    ~HeldWorkers()
    {
        release();
        watchdog.join();
        // The workers use this object's mutex and condition until they have finished.
        finished.wait();
    }

    // Lets the workers go; false when the watchdog had already done so.
    bool release()
    {
        bool wasHeld = false;
        {
            std::lock_guard lock(mutex);
            wasHeld = !released;
            released = true;
        }
        changed.notify_all();
        return wasHeld;
    }

private:
    threading::Latch started;
    threading::Latch finished;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::thread watchdog;
};

} // namespace testsupport
