// Fibers: stepping a body through its suspensions, its exceptions, unwinding an unfinished body and
// the size of its stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/Sanitizers.h"
#include "threading/Fiber.h"

#if defined(CORVANE_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace threading {
namespace {

// Records when it is destroyed.
struct Witness {
    // This points into the test's log, so the order in which each destructor runs is recorded
    // there.
    std::vector<std::string>* log;
    std::string name;
    ~Witness() { log->push_back("~" + name); }
};

// Construction runs nothing. Each resume runs to the next suspend, the fourth resume runs to the
// end, and a fifth on the finished fiber adds nothing, so the log keeps 4 entries.
TEST(Fiber, RunsItsBodyOneSuspensionPerResume)
{
    std::vector<std::string> log;
    Fiber fiber([&](Fiber::Suspender& suspend) {
        for (int step = 0; step < 3; ++step) {
            log.push_back("step " + std::to_string(step));
            suspend();
        }
        log.push_back("end");
    });
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(fiber.finished());
    fiber.resume();
    EXPECT_EQ(log, (std::vector<std::string>{"step 0"}));
    fiber.resume();
    fiber.resume();
    EXPECT_EQ(log.back(), "step 2");
    EXPECT_FALSE(fiber.finished());
    fiber.resume();
    EXPECT_EQ(log.back(), "end");
    EXPECT_TRUE(fiber.finished());
    fiber.resume();
    EXPECT_EQ(log.size(), 4u);
}

TEST(Fiber, MayBeResumedFromAnotherThread)
{
    int steps = 0;
    Fiber fiber([&](Fiber::Suspender& suspend) {
        ++steps;
        suspend();
        ++steps;
    });
    fiber.resume();
    int stepsSeenThere = 0;
    bool finishedThere = false;
    // This second resume runs the rest of the body on another thread, and join makes what it saw
    // readable here.
    std::thread other([&] {
        fiber.resume();
        stepsSeenThere = steps;
        finishedThere = fiber.finished();
    });
    other.join();
    EXPECT_EQ(stepsSeenThere, 2);
    EXPECT_TRUE(finishedThere);
}

TEST(Fiber, AnExceptionLeavesTheResumeInWhichItLeftTheBody)
{
    std::vector<std::string> log;
    Fiber fiber([&](Fiber::Suspender& suspend) {
        Witness witness{&log, "local"};
        suspend();
        // The exception destroys the local witness before it leaves this second resume, and the
        // fiber then counts as finished.
        throw std::runtime_error("disk gone");
    });
    fiber.resume();
    try {
        fiber.resume();
        FAIL() << "the body's exception did not come out";
    } catch (std::runtime_error const& error) {
        EXPECT_STREQ(error.what(), "disk gone");
    }
    EXPECT_EQ(log, (std::vector<std::string>{"~local"}));
    EXPECT_TRUE(fiber.finished());
    EXPECT_NO_THROW(fiber.resume());
}

// While being destroyed, the suspended call throws something that catch (...) sees and rethrows.
// The std::exception handler never takes it, so "swallowed" and "went on" never appear, and the
// witnesses die inner first.
TEST(Fiber, DestroyingASuspendedFiberUnwindsItsStackPastStandardHandlers)
{
    std::vector<std::string> log;
    {
        Fiber fiber([&](Fiber::Suspender& suspend) {
            Witness outer{&log, "outer"};
            try {
                Witness inner{&log, "inner"};
                try {
                    suspend();
                } catch (...) {
                    log.push_back("rethrown");
                    throw;
                }
            } catch (std::exception const&) {
                log.push_back("swallowed");
            }
            log.push_back("went on");
        });
        fiber.resume();
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"rethrown", "~inner", "~outer"}));
}

TEST(Fiber, ABodyThatNeverStartedNeverRuns)
{
    bool ran = false;
    {
        Fiber fiber([&](Fiber::Suspender&) { ran = true; });
    }
    EXPECT_FALSE(ran);
}

TEST(Fiber, CannotResumeItselfFromInside)
{
    Fiber* self = nullptr;
    // self is set before the first resume. The nested resume's logic_error comes out of the outer
    // one and leaves the fiber finished.
    Fiber fiber([&](Fiber::Suspender&) { self->resume(); });
    self = &fiber;
    EXPECT_THROW(fiber.resume(), std::logic_error);
    EXPECT_TRUE(fiber.finished());
}

// Uses that much of the stack, touching it from the top down as a deep call chain would.
std::uint64_t useStack(std::size_t bytes)
{
    // Volatile keeps the writes from being dropped. Writing i | 1 makes every byte odd, so the sum
    // of one byte per 4096 is above zero.
    volatile std::uint8_t* block = static_cast<std::uint8_t*>(__builtin_alloca(bytes));
    std::uint64_t sum = 0;
    for (std::size_t i = bytes; i-- > 0;)
        block[i] = static_cast<std::uint8_t>(i | 1);
    for (std::size_t i = 0; i < bytes; i += 4096)
        sum += block[i];
    return sum;
}

TEST(Fiber, HasAMebibyteOfStackAndAGuardBelowIt)
{
    std::uint64_t sum = 0;
    Fiber fiber([&](Fiber::Suspender&) { sum = useStack(FIBER_STACK_SIZE - 64 * 1024); });
    fiber.resume();
    EXPECT_TRUE(fiber.finished());
    EXPECT_GT(sum, 0u);

    // Gtest's threadsafe style runs the statement in a freshly executed child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 64 KiB past FIBER_STACK_SIZE must kill the process, while 64 KiB under it succeeded above.
    EXPECT_DEATH(
        {
            Fiber overflowing([&](Fiber::Suspender&) { sum = useStack(FIBER_STACK_SIZE + 64 * 1024); });
            overflowing.resume();
        },
        "");
}

#if defined(CORVANE_TEST_ASAN)
// Poison a finished body left in its stack, below its own frames, is gone for the next fiber whose stack
// the system maps at the same addresses: its locals there are not reported as overflows.
TEST(Fiber, ANewStackAtAFinishedStacksAddressesCarriesNoStalePoison)
{
    // The poison starts 128 KiB below the frame and covers 64 KiB.
    constexpr std::uintptr_t poisonedFrom = 128 * 1024; // below the body's frame
    constexpr std::size_t poisonedSize = 64 * 1024;
    std::uintptr_t firstFrame = 0;
    {
        Fiber first([&](Fiber::Suspender&) {
            firstFrame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
            ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(firstFrame - poisonedFrom), poisonedSize);
        });
        first.resume();
    }
    std::uintptr_t secondFrame = 0;
    void* stalePoison = nullptr;
    Fiber second([&](Fiber::Suspender&) {
        secondFrame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        // The middle half of the region, so that frames of slightly different sizes still meet there.
        stalePoison =
            __asan_region_is_poisoned(reinterpret_cast<void*>(secondFrame - poisonedFrom + poisonedSize / 4), poisonedSize / 2);
    });
    second.resume();
    const std::uintptr_t apart = firstFrame > secondFrame ? firstFrame - secondFrame : secondFrame - firstFrame;
    // Frames at most 16 KiB apart keep the checked middle 32 KiB inside the first fiber's poisoned
    // 64 KiB.
    if (apart > poisonedSize / 4) {
        GTEST_SKIP() << "the second stack was mapped elsewhere";
    }
    EXPECT_EQ(stalePoison, nullptr);
}
#endif

} // namespace
} // namespace threading
