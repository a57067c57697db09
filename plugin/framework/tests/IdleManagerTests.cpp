/*
 * Exercises the idle manager: each idle call runs queued one-shot tasks, then recurring tasks
 * bound to lifetimes, plus evaluations posted from other threads, whether the call comes from the
 * host's hook or is made directly. Each one-shot runs on its own lifetime, which ends after it. A
 * failing task ends the call and leaves the rest queued. Worker threads block in threadSafeEval
 * until an idle call runs their function, then get its value or a ComputationException. Tests poll
 * computationCount to know a worker has posted.
 */
#include "framework/IdleManager.h"

#include "FrameworkFixture.h"
#include "ae/HostErrors.h"
#include "log/ExceptionText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using framework::IdleManager;

// Waits (without a deadline: the test runner has one) until `done` holds.
template <class F>
void waitUntil(F&& done)
{
    // Busy-waits with yield; used to learn that a worker has posted before the idle call that
    // should run its evaluation.
    while (!done()) {
        std::this_thread::yield();
    }
}

std::string textOf(const std::exception_ptr& failure)
{
    return logging::exceptionText(failure);
}

// Starts one evaluation on a worker thread; `cause` receives the cause of its ComputationException.
std::thread evaluateOnWorker(IdleManager& manager, std::exception_ptr& cause)
{
    // The thread captures both by reference, so the caller must keep manager and cause alive until
    // it joins.
    return std::thread([&manager, &cause] {
        try {
            manager.threadSafeEval([](const utils::Lifetime&) { return 1; });
        } catch (const IdleManager::ComputationException& e) {
            cause = e.cause();
        }
    });
}

class IdleManagerTest : public frameworktest::FrameworkFixture {
protected:
    IdleManager manager;
    std::vector<std::string> ran;

    IdleManager::TaskFunction record(std::string name)
    {
        // Captures this, so the task may only run while the fixture lives.
        return [this, name](const utils::Lifetime&) { ran.push_back(name); };
    }
};

TEST_F(IdleManagerTest, StartRegistersTheHookThatRunsIdleCalls)
{
    manager.start(lifetime.lifetime());
    const auto registrations = host.log().calls("AEGP_RegisterIdleHook");
    ASSERT_EQ(registrations.size(), 1u);
    // The registration carries the plug-in id 7 that the fixture stores.
    EXPECT_EQ(registrations[0].args[0], "7");

    manager.addOneShot(record("first tick"));
    // Two ticks make two idle calls, but the one-shot appears only once.
    host.tick();
    host.tick();
    EXPECT_EQ(ran, std::vector<std::string>{"first tick"});
}

TEST_F(IdleManagerTest, FailedRegistrationRaisesTheHostErrorAndDefersNothing)
{
    // Registration fails with host error 13, which start raises with the same code.
    host.log().failOn("AEGP_RegisterIdleHook", 13);
    try {
        manager.start(lifetime.lifetime());
        FAIL() << "the registration's failure was not raised";
    } catch (const ae::AfterEffectsAEGPException& e) {
        EXPECT_EQ(e.code(), 13);
    }
    utils::LifetimeDefinition taskLifetime;
    manager.schedule(taskLifetime.lifetime(), record("recurring"));
    // After the failed start, ending its lifetime does not clear the recurring task: a direct idle
    // call still runs it.
    lifetime.terminate();
    manager.idle();
    EXPECT_EQ(ran, std::vector<std::string>{"recurring"});
    taskLifetime.terminate();
}

TEST_F(IdleManagerTest, EndOfTheStartLifetimeClearsTheRecurringTasks)
{
    manager.start(lifetime.lifetime());
    utils::LifetimeDefinition taskLifetime;
    manager.schedule(taskLifetime.lifetime(), record("recurring"));
    manager.idle();
    // The task ran once before this; after the start lifetime ends it is gone, though its own
    // lifetime is still alive.
    lifetime.terminate();
    manager.idle();
    EXPECT_EQ(ran, std::vector<std::string>{"recurring"});
    taskLifetime.terminate();
}

TEST_F(IdleManagerTest, OneShotTasksRunOnceInInsertionOrderEachOnItsOwnLifetime)
{
    std::vector<utils::Lifetime> lifetimes;
    bool previousEnded = true;
    // Records each run's lifetime and whether the previous run's lifetime had ended when this run
    // began; defer must succeed, so the lifetime is live during the task.
    const auto task = [&](const utils::Lifetime& taskLifetime) {
        previousEnded = previousEnded && (lifetimes.empty() || lifetimes.back().isTerminated());
        lifetimes.push_back(taskLifetime);
        taskLifetime.defer([] {});
    };
    const IdleManager::Task shared = manager.addOneShot(task);
    manager.addOneShot(record("second"));
    // Re-adding the returned handle queues nothing, while adding task again makes a new entry: two
    // runs of it in all, plus second.
    manager.addOneShot(shared); // the same task object is queued once
    manager.addOneShot(task); // an equal function is another task

    manager.idle();
    // The second call finds nothing left, so each one-shot ran once.
    manager.idle();

    EXPECT_EQ(lifetimes.size(), 2u);
    EXPECT_EQ(ran, std::vector<std::string>{"second"});
    EXPECT_TRUE(previousEnded);
    EXPECT_TRUE(lifetimes.back().isTerminated());
    EXPECT_FALSE(lifetimes.front() == lifetimes.back());
}

TEST_F(IdleManagerTest, EmptyIdleCallChangesNothing)
{
    manager.idle();
    EXPECT_EQ(manager.computationCount(), 0u);
    manager.addOneShot(record("later"));
    manager.idle();
    EXPECT_EQ(ran, std::vector<std::string>{"later"});
}

TEST_F(IdleManagerTest, OneShotAddedByAOneShotRunsInTheNextCall)
{
    manager.addOneShot([&](const utils::Lifetime&) {
        ran.push_back("outer");
        // Added while one-shots run, so it waits for the next call, as the first check shows.
        manager.addOneShot(record("inner"));
    });
    manager.idle();
    EXPECT_EQ(ran, std::vector<std::string>{"outer"});
    manager.idle();
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(IdleManagerTest, RecurringTaskScheduledByAOneShotRunsInTheSameCallAndUntilItsLifetimeEnds)
{
    utils::LifetimeDefinition taskLifetime;
    manager.addOneShot([&](const utils::Lifetime&) {
        ran.push_back("one-shot");
        // Scheduled during the one-shot phase, it still runs in this call because recurring tasks
        // run afterwards; it runs again in the second call and not in the third, after
        // termination.
        manager.schedule(taskLifetime.lifetime(), record("recurring"));
    });
    manager.idle();
    manager.idle();
    taskLifetime.terminate();
    manager.idle();
    EXPECT_EQ(ran, (std::vector<std::string>{"one-shot", "recurring", "recurring"}));
}

TEST_F(IdleManagerTest, RecurringTaskWhoseLifetimeEndedEarlierInTheCallDoesNotRun)
{
    utils::LifetimeDefinition endedByOneShot;
    utils::LifetimeDefinition endedByRecurring;
    utils::LifetimeDefinition enderLifetime;
    // Recurring tasks run in scheduling order, and each one's lifetime is checked just before it
    // runs. The one-shot ends the first task's lifetime before the recurring phase, and the ender
    // ends the third's before its turn, so only the ender runs.
    manager.schedule(endedByOneShot.lifetime(), record("ended by one-shot"));
    manager.schedule(enderLifetime.lifetime(), [&](const utils::Lifetime&) {
        ran.push_back("ender");
        if (!endedByRecurring.lifetime().isTerminated()) {
            endedByRecurring.terminate();
        }
    });
    manager.schedule(endedByRecurring.lifetime(), record("ended by recurring"));
    manager.addOneShot([&](const utils::Lifetime&) { endedByOneShot.terminate(); });

    manager.idle();

    EXPECT_EQ(ran, std::vector<std::string>{"ender"});
    enderLifetime.terminate();
}

TEST_F(IdleManagerTest, ScheduleOnAnEndedLifetimeAddsNothingAndFails)
{
    utils::LifetimeDefinition ended;
    ended.terminate();
    try {
        // The lifetime rejects the deferral and nothing is queued, so the later idle call runs
        // nothing.
        manager.schedule(ended.lifetime(), record("never"));
        FAIL() << "scheduling on an ended lifetime succeeded";
    } catch (const utils::LifetimeException& e) {
        EXPECT_STREQ(e.what(), "Can't defer on terminated lifetime.");
    }
    manager.idle();
    EXPECT_TRUE(ran.empty());
}

TEST_F(IdleManagerTest, FailingTaskEndsTheCallAndLeavesTheRestForTheNextOne)
{
    // A placeholder until the failing task stores its own lifetime.
    utils::Lifetime failingLifetime = lifetime.lifetime();
    utils::LifetimeDefinition recurringLifetime;
    manager.schedule(recurringLifetime.lifetime(), record("recurring"));
    manager.addOneShot(record("before"));
    manager.addOneShot([&](const utils::Lifetime& taskLifetime) {
        ran.push_back("failing");
        failingLifetime = taskLifetime;
        throw std::runtime_error("task failed");
    });
    manager.addOneShot(record("after"));
    std::optional<int> answer;
    std::thread worker([&] { answer = manager.threadSafeEval([](const utils::Lifetime&) { return 42; }); });
    // Ensures the evaluation is queued before the call that fails.
    waitUntil([&] { return manager.computationCount() == 1; });

    // The task's exception leaves idle after before has run, while after, the recurring task and
    // the evaluation stay queued; the failed task's lifetime has still ended.
    EXPECT_THROW(manager.idle(), std::runtime_error);
    EXPECT_EQ(ran, (std::vector<std::string>{"before", "failing"}));
    EXPECT_TRUE(failingLifetime.isTerminated());

    // The next call resumes with after, then the recurring task, and answers the evaluation;
    // failing is not retried.
    manager.idle();
    worker.join();
    EXPECT_EQ(ran, (std::vector<std::string>{"before", "failing", "after", "recurring"}));
    EXPECT_EQ(answer, 42);
    recurringLifetime.terminate();
}

TEST_F(IdleManagerTest, TwoEvaluationsPostedBeforeOneCallBothRunInIt)
{
    std::optional<std::string> first;
    // A move-only result type, handed to the worker intact.
    std::optional<std::unique_ptr<int>> second;
    std::thread a([&] { first = manager.threadSafeEval([](const utils::Lifetime&) { return std::string("one"); }); });
    std::thread b(
        [&] { second = manager.threadSafeEval([](const utils::Lifetime&) { return std::make_unique<int>(2); }); });
    // Both evaluations are posted before the single idle call.
    waitUntil([&] { return manager.computationCount() == 2; });

    manager.idle();
    a.join();
    b.join();

    EXPECT_EQ(first, "one");
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(**second, 2);
    // Each key is removed once its result is handed back.
    EXPECT_EQ(manager.computationCount(), 0u);
}

TEST_F(IdleManagerTest, EvaluationPostedWhileEvaluationsRunWaitsForTheNextCall)
{
    std::atomic<bool> laterRan = false;
    std::thread later;
    std::thread early([&] {
        manager.threadSafeEval([&](const utils::Lifetime&) {
            // Posted from inside a running evaluation. The wait for a count of 2 shows the running
            // one still counts, and it keeps the early function from returning before the later
            // one is posted.
            later = std::thread([&] { manager.threadSafeEval([&](const utils::Lifetime&) { laterRan = true; }); });
            waitUntil([&] { return manager.computationCount() == 2; });
        });
    });
    waitUntil([&] { return manager.computationCount() == 1; });

    manager.idle();
    early.join();
    // The call runs only the evaluations posted when it began, so the later one waits.
    EXPECT_FALSE(laterRan);

    manager.idle();
    later.join();
    EXPECT_TRUE(laterRan);
}

TEST_F(IdleManagerTest, EmptyValueArrivesEmpty)
{
    std::optional<int> empty = 5;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        // An empty optional result must arrive empty rather than leave the initial 5; the void
        // evaluation after it marks when the worker is done.
        empty = manager.threadSafeEval([](const utils::Lifetime&) { return std::optional<int>(); });
        manager.threadSafeEval([](const utils::Lifetime&) {});
        done = true;
    });
    // The worker posts two evaluations in sequence with no count to wait on between them, so idle
    // is called until it finishes.
    while (!done) {
        manager.idle();
    }
    worker.join();
    EXPECT_EQ(empty, std::nullopt);
}

TEST_F(IdleManagerTest, FailureArrivesAsComputationExceptionAndTheKeyIsGone)
{
    struct Case {
        const char* name;
        std::function<int(const utils::Lifetime&)> function;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {"function", [](const utils::Lifetime&) -> int { throw utils::IllegalArgumentException("bad input"); },
         "bad input"},
        {"end of its lifetime",
         [](const utils::Lifetime& evaluation) {
             // Throws when the evaluation's lifetime ends, after the function has returned 1, so
             // the failure replaces the result.
             evaluation.defer([] { throw utils::IllegalStateException("release failed"); });
             return 1;
         },
         "release failed"},
    };
    for (const Case& c : cases) {
        std::exception_ptr caught;
        std::thread worker([&] {
            try {
                manager.threadSafeEval(c.function);
            } catch (const IdleManager::ComputationException& e) {
                caught = std::current_exception();
                // what() is the exception text of the cause, and the cause rethrows as the
                // original exception with its message.
                EXPECT_EQ(std::string(e.what()), textOf(e.cause())) << c.name;
                try {
                    std::rethrow_exception(e.cause());
                } catch (const utils::Exception& cause) {
                    EXPECT_STREQ(cause.what(), c.cause) << c.name;
                }
            }
        });
        waitUntil([&] { return manager.computationCount() == 1; });
        manager.idle();
        worker.join();
        EXPECT_NE(caught, nullptr) << c.name;
        // The failed evaluation's key is removed as well.
        EXPECT_EQ(manager.computationCount(), 0u) << c.name;
    }
}

TEST_F(IdleManagerTest, EvaluationOnTheIdleThreadFailsInsteadOfWaitingForItself)
{
    // One idle call first, making this the thread that runs idle calls.
    manager.idle();
    // Waiting here would block the very thread that must run the evaluation, so the call fails at
    // once, here and inside a task, and posts nothing.
    EXPECT_THROW(manager.threadSafeEval([](const utils::Lifetime&) { return 1; }), utils::IllegalStateException);
    bool failedInsideTask = false;
    manager.addOneShot([&](const utils::Lifetime&) {
        try {
            manager.threadSafeEval([](const utils::Lifetime&) {});
        } catch (const utils::IllegalStateException&) {
            failedInsideTask = true;
        }
    });
    manager.idle();
    EXPECT_TRUE(failedInsideTask);
    EXPECT_EQ(manager.computationCount(), 0u);
}

TEST_F(IdleManagerTest, EvaluationsFailOnceTheIdleCallsHaveEnded)
{
    manager.start(lifetime.lifetime());
    std::exception_ptr pendingFailure;
    std::thread pending = evaluateOnWorker(manager, pendingFailure);
    waitUntil([&] { return manager.computationCount() == 1; });

    // Ending the start lifetime fails the pending evaluation with an IllegalStateException cause,
    // and later evaluations fail the same way instead of waiting.
    lifetime.terminate(); // the host's death hook
    pending.join();
    std::exception_ptr laterFailure;
    evaluateOnWorker(manager, laterFailure).join();

    EXPECT_THROW(std::rethrow_exception(pendingFailure), utils::IllegalStateException);
    EXPECT_THROW(std::rethrow_exception(laterFailure), utils::IllegalStateException);
    EXPECT_EQ(manager.computationCount(), 0u);
}

TEST(ComputationKeyTest, TextAndEquality)
{
    // Equal keys compare equal, and hashCode is the key value itself.
    EXPECT_EQ(IdleManager::ComputationKey{-5}.toString(), "ComputationKey(key=-5)");
    EXPECT_EQ(IdleManager::ComputationKey{3}, IdleManager::ComputationKey{3});
    EXPECT_EQ(IdleManager::ComputationKey{3}.hashCode(), 3);
}

} // namespace
