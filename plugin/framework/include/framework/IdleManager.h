// The plug-in's loop on the host's idle hook. Every idle call runs, in this order, the one-shot tasks
// queued since the last call, the recurring tasks, and the functions that worker threads asked to run
// on the main thread (cross-thread evaluations), each with a lifetime of its own.
//
// The task sets belong to the main thread and have no lock; the evaluations are the only state shared
// with other threads and are touched only under a mutex, which is never held while anything runs.
#pragma once

#include "log/ExceptionText.h"
#include "utils/Exceptions.h"
#include "utils/HashCode.h"
#include "utils/Lifetime.h"
#include "utils/LinkedHashMap.h"
#include "utils/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace framework {

// Proof that the code holding it runs inside an idle call; functions that may only run there take
// it as their first parameter.
struct IdleRequired {};
inline constexpr IdleRequired idleRequired{};

class IdleManager {
public:
    using TaskFunction = std::function<void(const utils::Lifetime&)>;
    // Tasks are compared by identity: one task object is in a set at most once.
    using Task = std::shared_ptr<const TaskFunction>;

    struct ComputationKey {
        std::int32_t key = 0;

        friend bool operator==(const ComputationKey&, const ComputationKey&) = default;
        std::int32_t hashCode() const { return key; }
        // "ComputationKey(key=5)".
        std::string toString() const;
    };

    // An evaluation's value is type-erased; a function without a value answers null.
    using Value = std::shared_ptr<void>;
    using ActionFunction = std::function<Value(const utils::Lifetime&)>;

    // Posted by a worker, not run yet.
    struct Action {
        ActionFunction function;
    };
    // Run on the main thread and finished normally.
    struct Result {
        Value value;
    };
    // Run on the main thread and failed (the function or the end of its lifetime).
    struct Error {
        std::exception_ptr failure;
    };
    using Computation = std::variant<Action, Result, Error>;

    // Raised on the waiting thread when its evaluation failed: the message describes the failure
    // (logging::exceptionText), which is attached as the nested cause.
    class ComputationException : public utils::Exception, public std::nested_exception {
    public:
        // Must be made while `cause` is the exception being handled.
        explicit ComputationException(const std::exception_ptr& cause) : utils::Exception(logging::exceptionText(cause))
        {}
        std::exception_ptr cause() const { return nested_ptr(); }
    };

    IdleManager();
    IdleManager(const IdleManager&) = delete;
    IdleManager& operator=(const IdleManager&) = delete;

    // Registers the host idle hook through the basic suite and plug-in id kept at start-up. Its refcon
    // lives for the rest of the process and the hook is never unregistered. When the lifetime ends
    // (the host's death hook), the recurring and one-shot tasks are cleared and evaluations fail from
    // then on, since no idle call will answer them. A non-zero host result raises the host error and defers
    // nothing.
    void start(const utils::Lifetime& lifetime);

    // Adds a recurring task until `lifetime` ends. On an ended lifetime nothing is added and the call
    // fails with "Can't defer on terminated lifetime.".
    void schedule(const utils::Lifetime& lifetime, Task task);
    Task schedule(const utils::Lifetime& lifetime, TaskFunction function);

    // Queues a task for the next idle call (main thread only).
    void addOneShot(Task task);
    Task addOneShot(TaskFunction function);

    // Worker threads only: runs `function` on the main thread in the next idle call and returns its
    // value, or raises ComputationException when it failed. Called on the thread that runs idle calls,
    // it fails at once with an illegal-state error instead of waiting for itself.
    template <class F>
    auto threadSafeEval(F&& function) -> std::remove_cvref_t<std::invoke_result_t<F&, const utils::Lifetime&>>;

    // One host idle call. A failing task ends the call with its failure (its lifetime still ended):
    // the one-shot tasks run so far, the failing one included, are removed and the others stay
    // queued; the evaluations wait for the next call.
    void idle();

    // The number of evaluations posted and not yet collected by their waiting threads.
    std::size_t computationCount() const;

private:
    struct Computations {
        std::unordered_map<ComputationKey, Computation, utils::HashCodeHasher> entries;
        // Set when the start lifetime ended: no idle call will come any more.
        bool idleCallsEnded = false;
    };

    Value evaluate(ActionFunction function);
    ComputationKey post(ActionFunction function);
    void runOneShotTasks();
    void runRecurringTasks();
    void runComputations();
    void endIdleCalls();

    utils::LinkedHashMap<const TaskFunction*, Task> oneShotTasks_;
    utils::LinkedHashMap<const TaskFunction*, Task> recurringTasks_;
    mutable utils::Mutex<Computations> computations_;
    // The thread of the latest start or idle call: the host's main thread.
    std::atomic<std::thread::id> idleThread_;
};

// The process-wide manager, made on first use.
IdleManager& idleManager();

template <class F>
auto IdleManager::threadSafeEval(F&& function) -> std::remove_cvref_t<std::invoke_result_t<F&, const utils::Lifetime&>>
{
    using T = std::remove_cvref_t<std::invoke_result_t<F&, const utils::Lifetime&>>;
    auto held = std::make_shared<std::decay_t<F>>(std::forward<F>(function));
    Value value = evaluate([held](const utils::Lifetime& lifetime) -> Value {
        if constexpr (std::is_void_v<T>) {
            (*held)(lifetime);
            return nullptr;
        } else {
            return std::make_shared<T>((*held)(lifetime));
        }
    });
    if constexpr (!std::is_void_v<T>) {
        return std::move(*std::static_pointer_cast<T>(value));
    }
}

} // namespace framework
