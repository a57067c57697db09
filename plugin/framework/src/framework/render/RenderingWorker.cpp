// The worker thread: its queue, its loop and the report of a failed job.
#include "framework/render/RenderingWorker.h"

#include "framework/PrintFailure.h"
#include "log/Facade.h"

#include <pthread.h>

namespace framework {
namespace {

constexpr const char* loggerTag = "io.corvane.framework.RenderingWorker";

} // namespace

RenderingWorker::RenderingWorker()
{
    thread_ = std::thread([this] { run(); });
}

void RenderingWorker::enqueue(Task task)
{
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back(std::move(task));
            queued_.notify_one();
            return;
        }
    }
    // Nothing would ever run it: its waiter would block for ever.
    task(true);
}

void RenderingWorker::stop()
{
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    queued_.notify_one();
    for (Task& task : dropped) {
        task(true);
    }
    if (!thread_.joinable()) {
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void RenderingWorker::run()
{
    // The system keeps at most 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), std::string(name).substr(0, 15).c_str());
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                return;
            }
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // A task reports its own job's failure; nothing escapes it.
        task(false);
    }
}

void RenderingWorker::reportFailure(const std::exception_ptr& failure) noexcept
{
    static const std::string message = std::string("Job has thrown an exception on the ") + name;
    printFailure(message.c_str(), failure);
    try {
        logging::write(logging::Severity::Error, loggerTag, message, failure);
    } catch (...) {
        // Standard error already has it.
    }
}

} // namespace framework
