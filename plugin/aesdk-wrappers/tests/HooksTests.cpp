/*
 * Tests the idle and death hook callbacks, which run a function stored behind a refcon made by
 * newHookRefcon. Each test makes a refcon, drives the callbacks either directly or through the
 * simulated host's register suite, and then disposes the refcon with disposeStableReference. The
 * tests check three things: a null refcon is reported on stderr, a failing function is reported on
 * stderr, and neither becomes an error code. They also check that the sleep value handed in comes
 * back unchanged.
 */
#include "ae/aegp/Hooks.h"

#include "HostFixture.h"
#include "ae/SuitesProvider.h"
#include "utils/StableReference.h"

#include <gtest/gtest.h>

#include <new>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(HooksTest, NullRefconIsPrintedByBothHooksAndAnswersNoError)
{
    A_long sleep = 1234;
    CaptureStderr();
    EXPECT_EQ(ae::aegp::idleHookCallback(nullptr, nullptr, &sleep), A_Err_NONE);
    const std::string idle = GetCapturedStderr();
    CaptureStderr();
    EXPECT_EQ(ae::aegp::deathHookCallback(nullptr, nullptr), A_Err_NONE);
    const std::string death = GetCapturedStderr();
    EXPECT_NE(idle.find("Function in Idle Hook can't be null"), std::string::npos) << idle;
    // The death hook prints the same null-function text as the idle hook, so both captures are
    // searched for that one message.
    EXPECT_NE(death.find("Function in Idle Hook can't be null"), std::string::npos) << death;
    EXPECT_EQ(sleep, 1234);
}

TEST(HooksTest, FunctionRunsOnEachCallAndTheRefconStaysUsable)
{
    int runs = 0;
    void* refcon = ae::aegp::newHookRefcon([&] { ++runs; });
    A_long sleep = 50;
    EXPECT_EQ(ae::aegp::idleHookCallback(nullptr, refcon, &sleep), A_Err_NONE);
    EXPECT_EQ(ae::aegp::idleHookCallback(nullptr, refcon, &sleep), A_Err_NONE);
    EXPECT_EQ(ae::aegp::deathHookCallback(nullptr, refcon), A_Err_NONE);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(sleep, 50);
    utils::disposeStableReference(refcon);
}

TEST(HooksTest, EveryFailureOfTheFunctionIsPrintedNotPassedOn)
{
    struct Case {
        const char* name;
        ae::aegp::HookFunction function;
        const char* printed;
    };
    // The int case has no message to print, and find("") always matches, so for that case only the
    // non-empty check matters.
    const Case cases[] = {
        {"ordinary", [] { throw utils::IllegalArgumentException("tick failed"); }, "tick failed"},
        {"out of memory", [] { throw std::bad_alloc(); }, "bad_alloc"},
        {"foreign object", [] { throw 42; }, ""},
    };
    for (const Case& c : cases) {
        void* refcon = ae::aegp::newHookRefcon(c.function);
        A_long sleep = 7;
        CaptureStderr();
        EXPECT_EQ(ae::aegp::idleHookCallback(nullptr, refcon, &sleep), A_Err_NONE) << c.name;
        EXPECT_EQ(ae::aegp::deathHookCallback(nullptr, refcon), A_Err_NONE) << c.name;
        const std::string printed = GetCapturedStderr();
        EXPECT_FALSE(printed.empty()) << c.name;
        EXPECT_NE(printed.find(c.printed), std::string::npos) << c.name << ": " << printed;
        EXPECT_EQ(sleep, 7);
        utils::disposeStableReference(refcon);
    }
}

class HookRegistrationTest : public aetest::HostFixture {};

TEST_F(HookRegistrationTest, HostRunsRegisteredHooksOnTickAndShutdown)
{
    int ticks = 0;
    bool died = false;
    void* idle = ae::aegp::newHookRefcon([&] { ++ticks; });
    void* death = ae::aegp::newHookRefcon([&] { died = true; });
    {
        ae::SuitesProvider suites(basic(), lifetime.lifetime());
        const AEGP_RegisterSuite5& reg = suites.aegpRegisterSuite5();
        ASSERT_EQ(reg.AEGP_RegisterIdleHook(7, ae::aegp::idleHookCallback, idle), A_Err_NONE);
        ASSERT_EQ(reg.AEGP_RegisterDeathHook(7, ae::aegp::deathHookCallback, death), A_Err_NONE);
    }
    // Two ticks should run the idle hook twice, and shutdown should run the death hook once.
    host.tick();
    host.tick();
    host.shutdown();
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(died);
    // The refcons are disposed only after shutdown, because the host may call either hook until
    // then.
    utils::disposeStableReference(idle);
    utils::disposeStableReference(death);
}

} // namespace
