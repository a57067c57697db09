// Lifetimes: order of releases, refusal after the end, failures during termination, handles.
#include "utils/Lifetime.h"
#include "utils/Mutex.h"

#include <testsupport/FailureText.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using utils::LifetimeDefinition;
using utils::LifetimeException;

TEST(Lifetime, EmptyLifetimeTerminatesWithoutRunningAnything)
{
    LifetimeDefinition definition;
    // A fresh definition's lifetime is live, and terminating it with nothing deferred must not
    // throw.
    EXPECT_FALSE(definition.lifetime().isTerminated());
    definition.terminate();
    EXPECT_TRUE(definition.lifetime().isTerminated());
}

TEST(Lifetime, RunsActionsNewestFirst)
{
    LifetimeDefinition definition;
    std::string order;
    // Deferred in the order A, B, C; termination runs them as a stack, so the string grows C, then
    // B, then A.
    for (char name : {'A', 'B', 'C'}) {
        definition.lifetime().defer([&order, name] { order += name; });
    }
    definition.terminate();
    EXPECT_EQ(order, "CBA");
}

TEST(Lifetime, ReleasesResourcesInReverseOrderAndClearsTheirHandles)
{
    LifetimeDefinition definition;
    std::vector<std::string> released;
    // allocate runs the create function at once and registers the release with the created value,
    // so the handles hold X and Y until termination.
    const auto x = definition.lifetime().allocate([] { return std::string("X"); },
                                                  [&](const std::string& r) { released.push_back(r); });
    const auto y = definition.lifetime().allocate([] { return std::string("Y"); },
                                                  [&](const std::string& r) { released.push_back(r); });
    EXPECT_EQ(x.resource(), "X");
    EXPECT_EQ(y.resource(), "Y");

    definition.terminate();

    // Y was allocated last, so it is released first.
    EXPECT_EQ(released, (std::vector<std::string>{"Y", "X"}));
    // After release the handle refuses access with an IllegalStateException carrying this message
    // rather than handing out the old value.
    EXPECT_EQ(testsupport::failureText([&] { x.resource(); }), "Resource has been already released.");
    EXPECT_THROW(y.resource(), utils::IllegalStateException);
    EXPECT_TRUE(x.isReleased());
}

TEST(Lifetime, ReleasesAnOuterResourceBeforeOneItsCreateAllocated)
{
    LifetimeDefinition definition;
    const utils::Lifetime& lifetime = definition.lifetime();
    std::string order;
    // The inner allocate runs while the outer create is still running, so its release is
    // registered first; the outer release is registered after create returns and so runs first,
    // giving outer then inner.
    lifetime.allocate(
        [&] {
            lifetime.allocate([] { return 1; }, [&](int) { order += "inner "; });
            return 2;
        },
        [&](int) { order += "outer "; });
    definition.terminate();
    EXPECT_EQ(order, "outer inner ");
}

TEST(Lifetime, BindKeepsTheObjectReachableUntilTheEnd)
{
    LifetimeDefinition definition;
    // bind takes only a factory and no release function, yet its handle still reads as released
    // after termination.
    const auto bound = definition.lifetime().bind([] { return 42; });
    EXPECT_EQ(bound.resource(), 42);
    definition.terminate();
    EXPECT_EQ(testsupport::failureText([&] { bound.resource(); }), "Resource has been already released.");
}

TEST(Lifetime, MapViewsAResourceAndOutlivesIt)
{
    LifetimeDefinition definition;
    const auto source = definition.lifetime().bind([] { return 20; });
    // The mapping runs while the source is live, turning 20 into the text 40, and that result
    // stays readable after termination, so the mapped handle does not depend on the source's
    // release.
    const auto doubled = source.map([](int value) { return std::to_string(value * 2); });
    definition.terminate();

    EXPECT_EQ(doubled.resource(), "40");
    bool called = false;
    // Mapping a released handle fails before the mapping function runs, which is why called stays
    // false.
    EXPECT_EQ(testsupport::failureText([&] { source.map([&](int) { return called = true; }); }),
              "Resource has been already released.");
    EXPECT_FALSE(called);
}

TEST(Lifetime, RefusesWorkAfterItsEnd)
{
    LifetimeDefinition definition;
    definition.terminate();
    const utils::Lifetime& lifetime = definition.lifetime();

    // Both refusals throw LifetimeException: a defer on an ended lifetime and a second terminate
    // each have their own message.
    EXPECT_EQ(testsupport::failureText([&] { lifetime.defer([] {}); }), "Can't defer on terminated lifetime.");
    EXPECT_THROW(lifetime.defer([] {}), LifetimeException);
    EXPECT_EQ(testsupport::failureText([&] { definition.terminate(); }), "Lifetime can't be terminated twice.");
    EXPECT_THROW(definition.terminate(), LifetimeException);
}

TEST(Lifetime, AllocateOnAnEndedLifetimeReleasesWhatItCreated)
{
    LifetimeDefinition definition;
    definition.terminate();
    int created = 0;
    int released = 0;
    // The create function still runs once on an ended lifetime and its value is released at once
    // before the refusal is thrown, so created and released both end at 1 and nothing is left
    // unreleased.
    EXPECT_EQ(testsupport::failureText(
                  [&] { definition.lifetime().allocate([&] { return ++created; }, [&](int) { ++released; }); }),
              "Can't defer on terminated lifetime.");
    EXPECT_EQ(created, 1);
    EXPECT_EQ(released, 1);

    // A release that fails there still reports the refusal, with the release's failure nested in it.
    try {
        // Here that immediate release throws; the caller still receives the LifetimeException, and
        // rethrow_if_nested brings out the release's runtime_error from inside it.
        definition.lifetime().allocate([] { return 0; }, [](int) { throw std::runtime_error("release failed"); });
        FAIL() << "allocate succeeded on an ended lifetime";
    } catch (const LifetimeException& e) {
        EXPECT_STREQ(e.what(), "Can't defer on terminated lifetime.");
        EXPECT_EQ(testsupport::failureText([&] { std::rethrow_if_nested(e); }), "release failed");
    }
}

TEST(Lifetime, AReleaseThatFailsLeavesNoReleasedResourceToHandOut)
{
    // A release that frees its resource and then raises (a core handle deleted, then the core's pending
    // error raised): the handle must not give the freed resource to anybody afterwards.
    LifetimeDefinition definition;
    int* freed = nullptr;
    const auto handle = definition.lifetime().allocate([] { return new int(7); },
                                                       [&](int* resource) {
                                                           freed = resource;
                                                           delete resource;
                                                           throw std::runtime_error("pending core error");
                                                       });
    // terminate passes on the release's own exception rather than a lifetime message.
    EXPECT_EQ(testsupport::failureText([&] { definition.terminate(); }), "pending core error");
    EXPECT_NE(freed, nullptr);
    // The handle counts as released even though its release threw, so a later resource() cannot
    // return the deleted pointer.
    EXPECT_TRUE(handle.isReleased());
    EXPECT_EQ(testsupport::failureText([&] { (void)handle.resource(); }), "Resource has been already released.");
}

TEST(Lifetime, FailingCreateDefersNothing)
{
    LifetimeDefinition definition;
    // create throws before anything is deferred, so its exception reaches the caller unchanged and
    // the later termination calls no release for it.
    EXPECT_THROW(definition.lifetime().allocate([]() -> int { throw std::runtime_error("no"); },
                                                [](int) { FAIL() << "released a resource that was never created"; }),
                 std::runtime_error);
    definition.terminate();
}

TEST(Lifetime, FailingActionsDoNotStopTheOthers)
{
    LifetimeDefinition definition;
    std::string order;
    definition.lifetime().defer([&] { order += 'A'; });
    definition.lifetime().defer([&] {
        order += 'B';
        throw std::runtime_error("B failed");
    });
    definition.lifetime().defer([&] { order += 'C'; });
    definition.lifetime().defer([&] {
        order += 'D';
        throw std::runtime_error("D failed");
    });

    // The first failure (the newest action's) reaches the caller after every action has run.
    EXPECT_EQ(testsupport::failureText([&] { definition.terminate(); }), "D failed");
    // All four actions ran newest first despite B and D throwing; only D's exception, the first
    // raised, is reported.
    EXPECT_EQ(order, "DCBA");
    // The lifetime counts as terminated even though termination threw.
    EXPECT_TRUE(definition.lifetime().isTerminated());

    EXPECT_EQ(testsupport::failureText([&] { definition.terminate(); }), "Lifetime can't be terminated twice.");
    // The refused second terminate runs none of the actions again.
    EXPECT_EQ(order, "DCBA");
}

TEST(Lifetime, AnActionThatDefersOnItsOwnLifetimeFails)
{
    LifetimeDefinition definition;
    const utils::Lifetime& lifetime = definition.lifetime();
    bool olderRan = false;
    bool lateActionRan = false;
    lifetime.defer([&] { olderRan = true; });
    // During terminate the lifetime already counts as ended, so this inner defer throws the
    // refusal; that becomes terminate's reported failure, the older action still runs, and the
    // late action is never registered.
    lifetime.defer([&] { lifetime.defer([&] { lateActionRan = true; }); });

    EXPECT_EQ(testsupport::failureText([&] { definition.terminate(); }), "Can't defer on terminated lifetime.");
    EXPECT_TRUE(olderRan);
    EXPECT_FALSE(lateActionRan);
}

TEST(Lifetime, CopiesShareOneLifetime)
{
    LifetimeDefinition definition;
    // A copied definition shares its state, so terminating the original ends the copy's lifetime
    // too and the deferred action runs exactly once.
    const LifetimeDefinition copy = definition;
    const utils::Lifetime lifetime = definition.lifetime();
    EXPECT_EQ(lifetime, copy.lifetime());
    int runs = 0;
    lifetime.defer([&] { ++runs; });
    definition.terminate();
    EXPECT_TRUE(copy.lifetime().isTerminated());
    EXPECT_TRUE(lifetime.isTerminated());
    EXPECT_EQ(runs, 1);
}

TEST(Lifetime, GlobalMainThreadLifetimeIsOneLiveLifetime)
{
    // The global lifetime is one object returned by reference on each call, equal to the global
    // definition's lifetime, and it must still be live while the tests run.
    EXPECT_EQ(utils::globalMainThreadLifetime(), utils::globalMainThreadLifetimeDefinition().lifetime());
    EXPECT_EQ(&utils::globalMainThreadLifetime(), &utils::globalMainThreadLifetime());
    EXPECT_FALSE(utils::globalMainThreadLifetime().isTerminated());
}

TEST(Mutex, IsReentrantOnTheSameThread)
{
    utils::Mutex<int> guarded(1);
    // The nested access on the same thread must not deadlock; inner and outer are the same int, so
    // after inner += 1 outer reads 2 and the result is 20.
    const int result = guarded.access([&](int& outer) {
        return guarded.access([&](int& inner) {
            inner += 1;
            return outer * 10;
        });
    });
    EXPECT_EQ(result, 20);
}

TEST(Mutex, AFailingBlockLeavesTheMutexFree)
{
    utils::Mutex<int> guarded(0);
    // The thrown exception must leave the lock free: another thread, which would block on a held
    // lock, gets in within ten seconds and increments 0 to 1.
    EXPECT_THROW(guarded.access([](int&) -> int { throw std::runtime_error("block failed"); }), std::runtime_error);

    auto other = std::async(std::launch::async, [&] { return guarded.access([](int& value) { return ++value; }); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the mutex stayed locked";
    EXPECT_EQ(other.get(), 1);
}

TEST(Mutex, SerialisesBlocksOfSeveralThreads)
{
    utils::Mutex<long> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                // Four threads each add 10000; if access did not serialise the blocks, increments
                // could be lost and the total would fall below 40000.
                counter.access([](long& value) { ++value; });
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The block takes the value by copy here, which access accepts as well as a reference.
    EXPECT_EQ(counter.access([](long value) { return value; }), 40000);
}

} // namespace
