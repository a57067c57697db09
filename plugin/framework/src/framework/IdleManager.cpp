// The idle loop: one-shot tasks, recurring tasks, then cross-thread evaluations.
#include "framework/IdleManager.h"

#include "framework/AegpGlobals.h"
#include "framework/KeepForTheProcess.h"
#include "framework/RandomId.h"

#include "ae/HostErrors.h"
#include "ae/SuitesProvider.h"
#include "ae/aegp/HostCall.h"
#include "ae/aegp/Hooks.h"
#include "utils/RecordText.h"
#include "utils/StableReference.h"

#include <chrono>
#include <optional>

namespace framework {
namespace {

// How long a waiting worker sleeps between two looks at its evaluation.
constexpr auto evaluationPollInterval = std::chrono::microseconds(10000);

template <class Set>
std::vector<IdleManager::Task> tasksOf(const Set& set)
{
    std::vector<IdleManager::Task> tasks;
    tasks.reserve(set.size());
    for (const auto& entry : set) {
        tasks.push_back(entry.second);
    }
    return tasks;
}

void runWithOwnLifetime(const IdleManager::TaskFunction& task)
{
    ae::aegp::withTemporaryLifetime([&task](const utils::Lifetime& lifetime) { task(lifetime); });
}

// The failure every evaluation meets once the host's idle calls have ended.
std::exception_ptr idleCallsEndedFailure()
{
    return std::make_exception_ptr(
        utils::IllegalStateException("The host's idle calls have ended; the evaluation can't run."));
}

// Throws from inside the catch block, so `cause` is the exception being handled when
// ComputationException is built with it.
[[noreturn]] void raiseComputationException(const std::exception_ptr& cause)
{
    try {
        std::rethrow_exception(cause);
    } catch (...) {
        throw IdleManager::ComputationException(cause);
    }
}

} // namespace

std::string IdleManager::ComputationKey::toString() const
{
    return utils::RecordText("ComputationKey").field("key", key).str();
}

IdleManager::IdleManager() : computations_(Computations{})
{
    computations_.access([](Computations& c) { c.entries.reserve(8); });
}

// Records the calling thread as the idle thread, registers a host idle hook whose refcon calls
// idle(), and ties endIdleCalls to the end of `lifetime`, so tasks and evaluations only live while
// the hook is registered.
void IdleManager::start(const utils::Lifetime& lifetime)
{
    const SPBasicSuite& basicSuite = aegpPicaBasicP();
    const AEGP_PluginID pluginId = aegpPluginIdAtomic.load();
    idleThread_.store(std::this_thread::get_id());
    ae::aegp::withTemporaryLifetime([&](const utils::Lifetime& local) {
        const ae::SuitesProvider suites(basicSuite, local);
        const auto registerIdleHook = AE_SUITE_CALL(suites.aegpRegisterSuite5(), AEGP_RegisterIdleHook);
        void* refcon = ae::aegp::newHookRefcon([this] { idle(); });
        // On a failed registration the refcon is disposed before checkAErr throws, since the host
        // never received it; on success it is kept for the rest of the process.
        const A_Err result = registerIdleHook(pluginId, ae::aegp::idleHookCallback, refcon);
        if (result != A_Err_NONE) {
            utils::disposeStableReference(refcon);
            ae::checkAErr(result);
        }
        keepForTheProcess(refcon);
        // Reopens evaluations after an earlier end, so post accepts actions again.
        computations_.access([](Computations& c) { c.idleCallsEnded = false; });
        lifetime.defer([this] { endIdleCalls(); });
    });
}

// Every entry still holding an Action becomes an Error, so a thread waiting in evaluate wakes with
// a failure instead of polling forever; entries already holding a Result or Error keep their
// answer for their waiter.
void IdleManager::endIdleCalls()
{
    recurringTasks_.clear();
    // The queued steps of jobs dropped at the same time must never be resumed.
    oneShotTasks_.clear();
    const std::exception_ptr failure = idleCallsEndedFailure();
    computations_.access([&failure](Computations& c) {
        c.idleCallsEnded = true;
        for (auto& [key, computation] : c.entries) {
            if (std::holds_alternative<Action>(computation)) {
                computation = Error{failure};
            }
        }
    });
}

// Tasks are keyed by the address of their shared function, so scheduling the same Task twice keeps
// one entry, and the first of the two lifetimes to end removes it.
void IdleManager::schedule(const utils::Lifetime& lifetime, Task task)
{
    if (!task) {
        throw utils::NullReferenceException("A recurring task can't be null.");
    }
    // The deferred removal captures only this address, not the task, so the lifetime holds no
    // reference that keeps the function alive.
    const TaskFunction* identity = task.get();
    lifetime.defer([this, identity] { recurringTasks_.erase(identity); });
    recurringTasks_.insertOrAssign(identity, std::move(task));
}

IdleManager::Task IdleManager::schedule(const utils::Lifetime& lifetime, TaskFunction function)
{
    Task task = std::make_shared<const TaskFunction>(std::move(function));
    schedule(lifetime, task);
    return task;
}

// Unlike a recurring task, a one-shot task takes no lifetime: it stays in the set until
// runOneShotTasks has started it, or until endIdleCalls clears the set.
void IdleManager::addOneShot(Task task)
{
    if (!task) {
        throw utils::NullReferenceException("A one-shot task can't be null.");
    }
    const TaskFunction* identity = task.get();
    oneShotTasks_.insertOrAssign(identity, std::move(task));
}

IdleManager::Task IdleManager::addOneShot(TaskFunction function)
{
    Task task = std::make_shared<const TaskFunction>(std::move(function));
    addOneShot(task);
    return task;
}

// The thread is recorded on each call, so evaluate can refuse to wait on the thread that would
// have to answer it.
void IdleManager::idle()
{
    idleThread_.store(std::this_thread::get_id());
    runOneShotTasks();
    runRecurringTasks();
    runComputations();
}

// Runs a snapshot: tasks added while it runs wait for the next idle call. `started` counts the
// throwing task too, so for three tasks where the second throws, started is 2, the first two leave
// the set and the third stays for the next call.
void IdleManager::runOneShotTasks()
{
    const std::vector<Task> copy = tasksOf(oneShotTasks_);
    std::size_t started = 0;
    const auto removeStarted = [&] {
        for (std::size_t i = 0; i < started; ++i) {
            oneShotTasks_.erase(copy[i].get());
        }
    };
    try {
        for (const Task& task : copy) {
            ++started;
            runWithOwnLifetime(*task);
        }
    } catch (...) {
        removeStarted();
        throw;
    }
    removeStarted();
}

// Recurring tasks stay in the set after running; the snapshot keeps the loop valid while a task
// schedules or removes others.
void IdleManager::runRecurringTasks()
{
    for (const Task& task : tasksOf(recurringTasks_)) {
        // A task whose lifetime ended earlier in this call has left the set and must not run.
        if (recurringTasks_.contains(task.get())) {
            runWithOwnLifetime(*task);
        }
    }
}

// Three phases: collect the pending actions under the lock, run them with the lock released so an
// action may itself post or read entries, then write the answers back under the lock.
void IdleManager::runComputations()
{
    std::vector<std::pair<ComputationKey, ActionFunction>> actions = computations_.access([](Computations& c) {
        std::vector<std::pair<ComputationKey, ActionFunction>> pending;
        for (const auto& [key, computation] : c.entries) {
            if (const auto* action = std::get_if<Action>(&computation)) {
                pending.emplace_back(key, action->function);
            }
        }
        return pending;
    });
    std::vector<std::pair<ComputationKey, Computation>> results;
    results.reserve(actions.size());
    for (auto& [key, function] : actions) {
        try {
            // Whatever the action returns becomes the Result; any exception it throws becomes the
            // Error its waiter rethrows.
            results.emplace_back(key, Result{ae::aegp::withTemporaryLifetime(function)});
        } catch (...) {
            results.emplace_back(key, Error{std::current_exception()});
        }
    }
    computations_.access([&results](Computations& c) {
        for (auto& [key, computation] : results) {
            // A waiter that has given up took its key away; nothing is left to answer.
            if (const auto found = c.entries.find(key); found != c.entries.end()) {
                found->second = std::move(computation);
            }
        }
    });
}

// Throws ComputationException once idle calls have ended, since no idle call would ever answer the
// new entry.
IdleManager::ComputationKey IdleManager::post(ActionFunction function)
{
    return computations_.access([&function](Computations& c) {
        if (c.idleCallsEnded) {
            raiseComputationException(idleCallsEndedFailure());
        }
        // A key already pending is drawn again, so two waiters never share one entry.
        ComputationKey key{randomInt32()};
        while (c.entries.contains(key)) {
            key = ComputationKey{randomInt32()};
        }
        c.entries.emplace(key, Action{std::move(function)});
        return key;
    });
}

// Polls its entry every evaluationPollInterval until an idle call replaces the Action; the entry
// is erased when `local` ends, on return and on a throw alike, so a finished or failed evaluation
// leaves nothing behind.
IdleManager::Value IdleManager::evaluate(ActionFunction function)
{
    if (idleThread_.load() == std::this_thread::get_id()) {
        throw utils::IllegalStateException(
            "threadSafeEval can't wait on the thread that runs the idle calls: nothing would answer it.");
    }
    return ae::aegp::withTemporaryLifetime([&](const utils::Lifetime& local) -> Value {
        const ComputationKey key = post(std::move(function));
        local.defer([this, key] { computations_.access([key](Computations& c) { c.entries.erase(key); }); });
        for (;;) {
            const auto finished = computations_.access([key](Computations& c) -> std::optional<Computation> {
                // The entry is still present here: only this waiter's own deferred erase removes
                // it, and keys are never shared.
                const Computation& computation = c.entries.at(key);
                if (std::holds_alternative<Action>(computation)) {
                    return std::nullopt;
                }
                return computation;
            });
            if (!finished) {
                std::this_thread::sleep_for(evaluationPollInterval);
            } else if (const auto* error = std::get_if<Error>(&*finished)) {
                raiseComputationException(error->failure);
            } else {
                return std::get<Result>(*finished).value;
            }
        }
    });
}

std::size_t IdleManager::computationCount() const
{
    return computations_.access([](const Computations& c) { return c.entries.size(); });
}

// One function-local static manager serves the whole process.
IdleManager& idleManager()
{
    static IdleManager manager;
    return manager;
}

} // namespace framework
