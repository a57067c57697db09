/*
 * Drives the effect scheduler through an idle manager to check how jobs are stored, stepped,
 * cancelled and logged. Each test keeps one effect instance's resetable extra data as a map. Every
 * scheduler() call builds a fresh EffectScheduler over the sub-map kept under the scheduler key,
 * so state is shared between calls. The job id lives in that map and the job itself in the global
 * jobs storage. Jobs advance only when manager.idle() is called, or host.tick() once the manager
 * is started, one step per call up to the next yieldToIdle. A capturing log writer lets tests
 * count errors, and teardown fails if any job is still stored.
 */
#include "framework/EffectScheduler.h"

#include "FrameworkFixture.h"
#include "log/ExceptionText.h"
#include "log/Facade.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using framework::EffectScheduler;
using framework::Task;
using utils::Dynamic;

// One logged error: its tag, its message text and the exception rendered as "type: what".
struct LoggedError {
    std::string tag;
    std::string message;
    std::string exception;
};

class ErrorWriter : public logging::Writer {
public:
    // Keeps only Error-severity entries; the lock serialises concurrent writes to the list.
    void write(logging::Severity severity, std::string_view message, std::string_view tag,
               const std::exception_ptr& exception) override
    {
        std::lock_guard lock(mutex);
        if (severity == logging::Severity::Error) {
            errors.push_back({std::string(tag), std::string(message), logging::exceptionText(exception)});
        }
    }
    std::mutex mutex;
    std::vector<LoggedError> errors;
};

// Suspends once before returning the sum, so awaiting it costs the caller one idle call.
Task<int> sumAfterAYield(int a, int b)
{
    co_await framework::yieldToIdle();
    co_return a + b;
}

// Throws only after one suspension, so the failure reaches the awaiting block on a later idle
// call.
Task<> failAfterAYield()
{
    co_await framework::yieldToIdle();
    throw std::runtime_error("nested failure");
}

// Completes without suspending, so an awaiting block continues in the same step.
Task<int> valueAtOnce(int value)
{
    co_return value;
}

// Awaits only the cancellation check; once the job has been cancelled it throws
// CancellationException, as the cases below expect.
Task<> checkCancellation()
{
    co_await framework::ensureActive();
}

// One effect instance's resetable extra data, with schedulers over it as the effect views make them.
class EffectSchedulerTest : public frameworktest::FrameworkFixture {
protected:
    // Makes the capturing writer the only writer, so each test sees just its own errors.
    void SetUp() override
    {
        writer = std::make_shared<ErrorWriter>();
        logging::setWriters({writer});
    }
    void TearDown() override
    {
        logging::setWriters({logging::defaultWriter()});
        // Jobs live in a storage shared by all tests, so one left running would carry into the
        // next test.
        EXPECT_TRUE(framework::jobsStorage().empty()) << "a job was left running";
        FrameworkFixture::TearDown();
    }

    EffectScheduler scheduler(const Dynamic::Map& resetableExtra)
    {
        // getOrPut creates the scheduler map only on the first call for an instance. Later calls
        // get the same map, which is why separately built schedulers agree on the current job.
        const Dynamic schedulerMap =
            resetableExtra.getOrPut(EffectScheduler::Companion::effectSchedulerKey(), [] { return Dynamic::Map(); });
        return EffectScheduler(schedulerMap.toMap(), manager);
    }
    EffectScheduler scheduler() { return scheduler(instance); }

    Dynamic::Map schedulerMap() const
    {
        // Needs an earlier scheduler() call for this instance, which creates the entry read here.
        return instance.get(EffectScheduler::Companion::effectSchedulerKey())->toMap();
    }

    framework::IdleManager manager;
    Dynamic::Map instance;
    std::shared_ptr<ErrorWriter> writer;
};

TEST(JobIDTest, TextAndEquality)
{
    EXPECT_EQ(framework::JobID{5}.toString(), "JobID(id=5)");
    EXPECT_EQ(framework::JobID{-5}, framework::JobID{-5});
    // hashCode is the raw id, so JobID{-5} hashes to -5.
    EXPECT_EQ(framework::JobID{-5}.hashCode(), -5);
}

TEST_F(EffectSchedulerTest, InstanceWithoutALiveJobIsIdleAndKeepsAnEmptyJobIDEntry)
{
    struct Case {
        const char* name;
        std::optional<Dynamic> stored;
    };
    // Both a missing entry and an id that no stored job carries must read as idle.
    const std::vector<Case> cases = {
        {"never scheduled", std::nullopt},
        {"stale id", Dynamic::Primitive::ofInt(123456)},
    };
    for (const Case& c : cases) {
        instance.clear();
        if (c.stored) {
            scheduler(); // creates the scheduler map
            schedulerMap().put(EffectScheduler::Companion::jobIDKey(), *c.stored);
        }
        EXPECT_EQ(scheduler().currentJobID(), std::nullopt) << c.name;
        EXPECT_NO_THROW(scheduler().checkIfBusy()) << c.name;
        EXPECT_NO_THROW(scheduler().cancelCurrent()) << c.name;
        // After any of these calls the key is present with an empty value: the stale id is
        // cleared, not kept.
        EXPECT_TRUE(schedulerMap().containsKey(EffectScheduler::Companion::jobIDKey())) << c.name;
        EXPECT_EQ(schedulerMap().get(EffectScheduler::Companion::jobIDKey()), std::nullopt) << c.name;
    }
}

TEST_F(EffectSchedulerTest, JobIDThatIsNotAPrimitiveFails)
{
    scheduler();
    // A map stored where a primitive job id belongs.
    schedulerMap().put(EffectScheduler::Companion::jobIDKey(), Dynamic::Map());
    // Each entry point reads the stored id first, so each one fails with the same cast error.
    const std::vector<std::function<void()>> operations = {
        [&] { scheduler().currentJobID(); },
        [&] { scheduler().checkIfBusy(); },
        [&] { scheduler().cancelCurrent(); },
        [&] { scheduler().schedule([](const utils::Lifetime&) -> Task<> { co_return; }); },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            ADD_FAILURE() << "a map was taken for a job id";
        } catch (const utils::IllegalStateException& e) {
            EXPECT_STREQ(e.what(), "Can't cast to Primitive.");
        }
    }
}

TEST_F(EffectSchedulerTest, BlockThatNeverSuspendsRunsWholeInTheFirstIdleCall)
{
    std::vector<std::string> ran;
    std::optional<utils::Lifetime> jobLifetime;
    scheduler().schedule([&](const utils::Lifetime& lifetime) -> Task<> {
        jobLifetime = lifetime;
        ran.push_back("block");
        co_return;
    });

    // schedule only registers the job; its first step waits for an idle call.
    EXPECT_TRUE(ran.empty()) << "the block ran in the scheduling call's stack";
    const std::optional<framework::JobID> id = scheduler().currentJobID();
    ASSERT_TRUE(id);
    // The id is stored in the instance's map as an int primitive, and the job under that id in
    // jobsStorage.
    EXPECT_EQ(schedulerMap().get(EffectScheduler::Companion::jobIDKey()), Dynamic(Dynamic::Primitive::ofInt(id->id)));
    EXPECT_TRUE(framework::jobsStorage().contains(*id));

    // The block has no suspension point, so one idle call runs it to the end, terminates its
    // lifetime and drops the job.
    manager.idle();

    EXPECT_EQ(ran, std::vector<std::string>{"block"});
    ASSERT_TRUE(jobLifetime);
    EXPECT_TRUE(jobLifetime->isTerminated());
    EXPECT_TRUE(framework::jobsStorage().empty());
    EXPECT_EQ(scheduler().currentJobID(), std::nullopt);
    EXPECT_TRUE(writer->errors.empty());
}

TEST_F(EffectSchedulerTest, SecondScheduleInOneCommandFailsAndLeavesTheJobAlone)
{
    std::vector<std::string> ran;
    scheduler().schedule([&](const utils::Lifetime&) -> Task<> {
        ran.push_back("first");
        co_return;
    });
    const std::optional<framework::JobID> first = scheduler().currentJobID();
    try {
        scheduler().schedule([&](const utils::Lifetime&) -> Task<> {
            ran.push_back("second");
            co_return;
        });
        FAIL() << "a second job was scheduled";
    } catch (const framework::ConflictingSchedulingException& e) {
        EXPECT_STREQ(e.what(), "Can't schedule more than one computation.");
    }
    EXPECT_THROW(scheduler().checkIfBusy(), framework::ConflictingSchedulingException);
    EXPECT_EQ(scheduler().currentJobID(), first);
    EXPECT_EQ(framework::jobsStorage().size(), 1u);

    // The first job finishes in the first of these calls; the rejected block never runs.
    manager.idle();
    manager.idle();
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
}

TEST_F(EffectSchedulerTest, SuspendingBlockRunsOneStepPerIdleCallWithItsLifetimeAlive)
{
    std::vector<std::string> steps;
    // Placeholder only; the block replaces it with a value bound to the job's lifetime.
    utils::Allocated<int> resource = utils::LifetimeDefinition().lifetime().bind([] { return 0; });
    scheduler().schedule([&](const utils::Lifetime& lifetime) -> Task<> {
        // Binding to the job's lifetime keeps 7 readable across suspensions and releases it when
        // the job ends.
        resource = lifetime.bind([] { return 7; });
        steps.push_back("first");
        co_await framework::yieldToIdle();
        steps.push_back("second: " + std::to_string(resource.resource()));
        co_await framework::yieldToIdle();
        steps.push_back("third");
    });

    // Each idle call runs to the next yieldToIdle: "first" now, "second: 7" on the next call,
    // "third" and the job's end on the third.
    manager.idle();
    EXPECT_EQ(steps, std::vector<std::string>{"first"});
    manager.idle();
    EXPECT_EQ(steps, (std::vector<std::string>{"first", "second: 7"}));
    EXPECT_TRUE(scheduler().currentJobID());
    manager.idle();
    EXPECT_EQ(steps, (std::vector<std::string>{"first", "second: 7", "third"}));
    EXPECT_TRUE(resource.isReleased());
    EXPECT_EQ(scheduler().currentJobID(), std::nullopt);
}

TEST_F(EffectSchedulerTest, CancellingASuspendedBlockLogsOneErrorAndLeavesTheInstanceIdle)
{
    std::vector<std::string> steps;
    std::optional<utils::Lifetime> jobLifetime;
    scheduler().schedule([&](const utils::Lifetime& lifetime) -> Task<> {
        jobLifetime = lifetime;
        steps.push_back("before");
        co_await framework::yieldToIdle();
        steps.push_back("after");
    });
    manager.idle();
    // Only marks the job; the suspended block is not resumed or ended here.
    scheduler().cancelCurrent();
    EXPECT_TRUE(scheduler().currentJobID()) << "cancellation is noticed at the next step, not at once";

    // This step throws CancellationException at the yield instead of resuming, so "after" never
    // runs. The lifetime ends, and one error is logged under the scheduler's tag with an empty
    // message.
    manager.idle();

    EXPECT_EQ(steps, std::vector<std::string>{"before"});
    EXPECT_TRUE(jobLifetime->isTerminated());
    EXPECT_EQ(scheduler().currentJobID(), std::nullopt);
    ASSERT_EQ(writer->errors.size(), 1u);
    EXPECT_EQ(writer->errors[0].tag, "io.corvane.framework.EffectScheduler");
    EXPECT_EQ(writer->errors[0].message, "");
    EXPECT_EQ(writer->errors[0].exception, "framework::CancellationException: Job was cancelled");
}

TEST_F(EffectSchedulerTest, CancellationReachesTheBlockAtItsNextSuspensionPoint)
{
    struct Case {
        const char* name;
        std::function<Task<>()> suspensionPoint;
        bool handled;
        std::vector<std::string> expected;
    };
    // In the first two cases the exception escapes the block and one error is logged. In the third
    // the block catches it, finishes normally and logs nothing.
    const std::vector<Case> cases = {
        {"cancellation test", [] { return checkCancellation(); }, false, {"step"}},
        {"yield", []() -> Task<> { co_await framework::yieldToIdle(); }, false, {"step"}},
        {"handled by the block", [] { return checkCancellation(); }, true, {"step", "handled"}},
    };
    for (const Case& c : cases) {
        writer->errors.clear();
        std::vector<std::string> steps;
        scheduler().schedule([&](const utils::Lifetime&) -> Task<> {
            co_await framework::yieldToIdle();
            steps.push_back("step");
            scheduler().cancelCurrent(); // from inside the block, as a panel event would between steps
            try {
                // The cancellation was marked just before, so in every case this point throws and
                // "went on" is never reached.
                co_await c.suspensionPoint();
                steps.push_back("went on");
            } catch (const framework::CancellationException&) {
                if (!c.handled) {
                    throw;
                }
                steps.push_back("handled");
            }
        });
        // The first call runs to the first yield. The second records "step" and hits the cancelled
        // point. The third leaves room for the job to end.
        manager.idle();
        manager.idle();
        manager.idle();
        EXPECT_EQ(steps, c.expected) << c.name;
        EXPECT_EQ(writer->errors.size(), c.handled ? 0u : 1u) << c.name;
        EXPECT_EQ(scheduler().currentJobID(), std::nullopt) << c.name;
    }
}

TEST_F(EffectSchedulerTest, JobCancelledBeforeItsFirstStepNeverStartsItsBlock)
{
    bool started = false;
    scheduler().schedule([&](const utils::Lifetime&) -> Task<> {
        started = true;
        co_return;
    });
    // Cancelled before any idle call: the first step ends the job without entering the block, and
    // still logs one error.
    scheduler().cancelCurrent();
    manager.idle();
    EXPECT_FALSE(started);
    EXPECT_EQ(writer->errors.size(), 1u);
    EXPECT_EQ(scheduler().currentJobID(), std::nullopt);
}

TEST_F(EffectSchedulerTest, FailuresOfTheBlockAndOfItsLifetimeAreLoggedAndTheLifetimeStillEnds)
{
    struct Case {
        const char* name;
        bool blockFails;
        bool endFails;
        std::vector<std::string> logged;
    };
    // The block's exception is logged before the failing lifetime ending, each as its own error.
    const std::vector<Case> cases = {
        {"block", true, false, {"std::runtime_error: block failed"}},
        {"end of lifetime", false, true, {"utils::IllegalStateException: release failed"}},
        {"both", true, true, {"std::runtime_error: block failed", "utils::IllegalStateException: release failed"}},
    };
    for (const Case& c : cases) {
        writer->errors.clear();
        bool released = false;
        scheduler().schedule([&](const utils::Lifetime& lifetime) -> Task<> {
            // The test checks that this ending still runs when the other ending throws.
            lifetime.defer([&] { released = true; });
            if (c.endFails) {
                lifetime.defer([] { throw utils::IllegalStateException("release failed"); });
            }
            co_await framework::yieldToIdle();
            if (c.blockFails) {
                throw std::runtime_error("block failed");
            }
        });
        // The first call registers the endings and yields; the second finishes or throws, then
        // ends the lifetime.
        manager.idle();
        manager.idle();
        EXPECT_TRUE(released) << c.name;
        std::vector<std::string> logged;
        for (const LoggedError& error : writer->errors) {
            EXPECT_EQ(error.tag, "io.corvane.framework.EffectScheduler") << c.name;
            logged.push_back(error.exception);
        }
        EXPECT_EQ(logged, c.logged) << c.name;
        EXPECT_EQ(scheduler().currentJobID(), std::nullopt) << c.name;
    }
}

TEST_F(EffectSchedulerTest, JobsOfTwoInstancesAdvanceTogetherAndCancellingOneLeavesTheOther)
{
    Dynamic::Map other;
    std::vector<std::string> steps;
    // Each block records its name and step and yields after each of its three steps, so it needs
    // four idle calls to finish.
    const auto block = [&steps](std::string name) {
        return [&steps, name](const utils::Lifetime&) -> Task<> {
            for (int step = 1; step <= 3; ++step) {
                steps.push_back(name + std::to_string(step));
                co_await framework::yieldToIdle();
            }
        };
    };
    // Two separate maps, so two independent job ids under one manager.
    scheduler(instance).schedule(block("a"));
    scheduler(other).schedule(block("b"));
    ASSERT_TRUE(scheduler(instance).currentJobID());
    ASSERT_TRUE(scheduler(other).currentJobID());
    EXPECT_NE(scheduler(instance).currentJobID(), scheduler(other).currentJobID());

    // One idle call advances every stored job by a step, here in the order they were scheduled.
    manager.idle();
    EXPECT_EQ(steps, (std::vector<std::string>{"a1", "b1"}));
    // Only a's job is marked; the next call ends it, giving the one logged error, while b takes
    // step 2.
    scheduler(instance).cancelCurrent();
    manager.idle();
    EXPECT_EQ(steps, (std::vector<std::string>{"a1", "b1", "b2"}));
    EXPECT_EQ(scheduler(instance).currentJobID(), std::nullopt);
    EXPECT_TRUE(scheduler(other).currentJobID());
    // b3 runs, then b's return after its last yield ends the job.
    manager.idle();
    manager.idle();
    EXPECT_EQ(steps, (std::vector<std::string>{"a1", "b1", "b2", "b3"}));
    EXPECT_EQ(scheduler(other).currentJobID(), std::nullopt);
    EXPECT_EQ(writer->errors.size(), 1u);
}

TEST_F(EffectSchedulerTest, NestedTasksHandBackValuesAndFailuresAcrossIdleCalls)
{
    std::vector<std::string> steps;
    scheduler().schedule([&](const utils::Lifetime&) -> Task<> {
        const int sum = co_await sumAfterAYield(2, 3);
        steps.push_back("sum " + std::to_string(sum));
        try {
            co_await failAfterAYield();
        } catch (const std::runtime_error& e) {
            steps.push_back(e.what());
        }
        steps.push_back("at once " + std::to_string(co_await valueAtOnce(9)));
    });
    // The first step stops inside sumAfterAYield's yield, so nothing is recorded yet.
    manager.idle();
    EXPECT_TRUE(steps.empty());
    // Second step: the sum 5 comes back, then failAfterAYield suspends.
    manager.idle();
    EXPECT_EQ(steps, std::vector<std::string>{"sum 5"});
    // Third step: the nested throw is caught inside the block, and valueAtOnce(9) completes in the
    // same step.
    manager.idle();
    EXPECT_EQ(steps, (std::vector<std::string>{"sum 5", "nested failure", "at once 9"}));
    EXPECT_EQ(scheduler().currentJobID(), std::nullopt);
    EXPECT_TRUE(writer->errors.empty());
}

TEST_F(EffectSchedulerTest, LongChainsOfAwaitsDoNotGrowTheStack)
{
    long long total = 0;
    scheduler().schedule([&](const utils::Lifetime&) -> Task<> {
        // A million awaits that complete at once run within one idle call; the test relies on
        // resumptions not nesting on the stack.
        for (int i = 0; i < 1'000'000; ++i) {
            total += co_await valueAtOnce(1);
        }
    });
    manager.idle();
    EXPECT_EQ(total, 1'000'000);
}

TEST_F(EffectSchedulerTest, FinishedJobFreesItsFrameAndBlock)
{
    auto captured = std::make_shared<int>(1);
    std::weak_ptr<int> watch = captured;
    // The block owns captured, so the watch can expire only once the block object is destroyed.
    scheduler().schedule([captured = std::move(captured)](const utils::Lifetime&) -> Task<> {
        co_await framework::yieldToIdle();
        co_return;
    });
    manager.idle();
    // The job is still suspended at its yield, so its frame and block still hold captured.
    EXPECT_FALSE(watch.expired());
    manager.idle();
    // The job has ended, and freeing its frame and block drops the last reference.
    EXPECT_TRUE(watch.expired());
}

// The death hook ends the jobs before the idle calls, as start-up registers them: a started job and
// one that never started are both dropped, each block with what it holds, and neither is resumed by a
// later idle call.
// At the death hook a started job ends at its suspension point as a cancelled one does: its handler and
// its lifetime's endings run then. One that never started never starts. No step runs afterwards.
TEST_F(EffectSchedulerTest, AtTheDeathHookEveryJobEndsAsCancelledAndNoStepRunsAfterwards)
{
    // Ties the idle manager and the dropping of jobs to the fixture's lifetime, so ending it acts
    // as the death hook.
    manager.start(lifetime.lifetime());
    framework::dropJobsWhenEnded(lifetime.lifetime());
    Dynamic::Map other;
    bool resumed = false;
    bool handledTheCancellation = false;
    bool lifetimeEnded = false;
    auto startedHolds = std::make_shared<int>(1);
    auto neverStartedHolds = std::make_shared<int>(2);
    const std::weak_ptr<int> started = startedHolds;
    const std::weak_ptr<int> neverStarted = neverStartedHolds;
    scheduler().schedule([&, held = std::move(startedHolds)](const utils::Lifetime& job) -> Task<> {
        job.defer([&lifetimeEnded] { lifetimeEnded = true; });
        try {
            co_await framework::yieldToIdle();
            resumed = true;
        } catch (const framework::CancellationException&) {
            handledTheCancellation = true;
        }
    });
    // Runs the first job up to its yield; the second is scheduled after this tick and never gets a
    // step.
    host.tick();
    scheduler(other).schedule([&resumed, held = std::move(neverStartedHolds)](const utils::Lifetime&) -> Task<> {
        resumed = true;
        co_return;
    });
    host.shutdown();
    lifetime.terminate(); // what the death hook ends

    // Ending the lifetime throws CancellationException into the suspended job, whose catch runs,
    // and its deferred ending runs too.
    EXPECT_TRUE(handledTheCancellation);
    EXPECT_TRUE(lifetimeEnded);
    EXPECT_TRUE(framework::jobsStorage().empty());
    // Both blocks are destroyed, together with the shared pointers they held.
    EXPECT_TRUE(started.expired());
    EXPECT_TRUE(neverStarted.expired());
    EXPECT_FALSE(scheduler().currentJobID());
    // A tick after the end resumes neither job.
    host.tick();
    EXPECT_FALSE(resumed);
}

// A job dropped while its step waits for an idle call (here at the end of the process, without the
// death hook) leaves a step that resumes nothing when that call still comes.
TEST_F(EffectSchedulerTest, TheStepOfADroppedJobResumesNothing)
{
    // The manager is started, but dropJobsWhenEnded is not called, so only clearing the storage
    // drops the job.
    manager.start(lifetime.lifetime());
    bool resumed = false;
    scheduler().schedule([&resumed](const utils::Lifetime&) -> Task<> {
        co_await framework::yieldToIdle();
        resumed = true;
    });
    host.tick();
    // Drops the job while its next step is still waiting for an idle call.
    framework::jobsStorage().clear();
    // That waiting step finds no job and resumes nothing.
    host.tick();
    EXPECT_FALSE(resumed);
}

} // namespace
