// Fibers on Boost.Context with a fixed, guarded stack. Under AddressSanitizer every switch is
// announced before it and confirmed after it, so that the sanitizer always knows which stack runs;
// under ThreadSanitizer each fiber is a fiber of its own to the sanitizer, switched to right before
// the stack changes, so what a body does is ordered with what its resumer did.
#include "threading/Fiber.h"

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <exception>
#include <stdexcept>
#include <utility>

// g++ names the sanitizers with macros, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define FIBER_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define FIBER_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FIBER_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define FIBER_TSAN 1
#endif
#endif

#if defined(FIBER_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(FIBER_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace threading {
namespace detail {

// A stack as the sanitizer describes it: its lowest address and its size.
struct StackBounds {
    void const* bottom = nullptr;
    std::size_t size = 0;
};

struct FiberState {
    Fiber::Body body;
    boost::context::fiber fiber; // the body's side while it is suspended or not started
    boost::context::fiber resumer; // the resumer's side while the body runs
    StackBounds fiberStack;
    StackBounds resumerStack;
    void* resumerFakeStack = nullptr;
    void* fiberFakeStack = nullptr;
    void* threadFiber = nullptr; // the body's fiber under ThreadSanitizer
    void* resumerThreadFiber = nullptr; // the resumer's, while the body runs
    std::exception_ptr failure;
    bool running = false;
    bool finished = false;
    bool unwinding = false;
};

} // namespace detail

namespace {

using detail::FiberState;
using detail::StackBounds;

// Thrown at a suspension point to unwind the body of a fiber that is being destroyed. Not a
// std::exception, so that the body's own error handling lets it pass.
struct ForcedUnwind {};

// Clears what AddressSanitizer noted about a stack's memory. Frames that never returned (the body's
// last ones, those a forced unwind left) stay poisoned in its shadow after the stack is unmapped; a
// later stack mapped at the same addresses would otherwise report its own locals as overflows.
void forgetPoison(boost::context::stack_context const& stack)
{
#if defined(FIBER_ASAN)
    __asan_unpoison_memory_region(static_cast<char const*>(stack.sp) - stack.size, stack.size);
#else
    (void)stack;
#endif
}

// A fixed guarded stack whose bounds are noted for the sanitizer.
class RecordingStack {
public:
    explicit RecordingStack(StackBounds& bounds) : bounds(&bounds) {}

    boost::context::stack_context allocate()
    {
        boost::context::stack_context stack = inner.allocate();
        forgetPoison(stack);
        *bounds = {static_cast<char const*>(stack.sp) - stack.size, stack.size};
        return stack;
    }

    void deallocate(boost::context::stack_context& stack) noexcept
    {
        forgetPoison(stack);
        inner.deallocate(stack);
    }

private:
    boost::context::protected_fixedsize_stack inner{FIBER_STACK_SIZE};
    StackBounds* bounds;
};

// Before a switch to `target`; a null `save` says that the stack being left is never entered again.
void announceSwitch(void** save, StackBounds const& target)
{
#if defined(FIBER_ASAN)
    __sanitizer_start_switch_fiber(save, target.bottom, target.size);
#else
    (void)save;
    (void)target;
#endif
}

// First thing on the stack switched to; `from`, when given, receives the stack that was left.
void confirmSwitch(void* save, StackBounds* from)
{
#if defined(FIBER_ASAN)
    if (from)
        __sanitizer_finish_switch_fiber(save, &from->bottom, &from->size);
    else
        __sanitizer_finish_switch_fiber(save, nullptr, nullptr);
#else
    (void)save;
    (void)from;
#endif
}

// Right before the stack changes to the body (true) or back to its resumer (false).
void switchThreadFiber(FiberState& state, bool toBody)
{
#if defined(FIBER_TSAN)
    if (toBody) {
        state.resumerThreadFiber = __tsan_get_current_fiber();
        __tsan_switch_to_fiber(state.threadFiber, 0);
    } else {
        __tsan_switch_to_fiber(state.resumerThreadFiber, 0);
    }
#else
    (void)state;
    (void)toBody;
#endif
}

// The fiber's entry: runs the body unless the fiber is destroyed before its first resume.
boost::context::fiber runBody(FiberState& state, boost::context::fiber&& resumer)
{
    confirmSwitch(nullptr, &state.resumerStack);
    state.resumer = std::move(resumer);
    if (!state.unwinding) {
        Fiber::Suspender suspend(state);
        try {
            state.body(suspend);
        } catch (ForcedUnwind const&) {
            // The fiber is being destroyed; its stack has been unwound.
        } catch (...) {
            state.failure = std::current_exception();
        }
    }
    state.finished = true;
    announceSwitch(nullptr, state.resumerStack);
    switchThreadFiber(state, false);
    return std::move(state.resumer);
}

// Switches from the resumer into the body until it suspends or ends.
void switchIn(FiberState& state)
{
    state.running = true;
    announceSwitch(&state.resumerFakeStack, state.fiberStack);
    switchThreadFiber(state, true);
    state.fiber = std::move(state.fiber).resume();
    confirmSwitch(state.resumerFakeStack, nullptr);
    state.running = false;
}

} // namespace

Fiber::Suspender::Suspender(detail::FiberState& state) : state(&state) {}

void Fiber::Suspender::operator()()
{
    if (state->unwinding)
        throw ForcedUnwind{};
    announceSwitch(&state->fiberFakeStack, state->resumerStack);
    switchThreadFiber(*state, false);
    state->resumer = std::move(state->resumer).resume();
    confirmSwitch(state->fiberFakeStack, &state->resumerStack);
    if (state->unwinding)
        throw ForcedUnwind{};
}

Fiber::Fiber(Body body) : state(std::make_unique<detail::FiberState>())
{
    state->body = std::move(body);
#if defined(FIBER_TSAN)
    state->threadFiber = __tsan_create_fiber(0);
#endif
    FiberState* raw = state.get();
    state->fiber =
        boost::context::fiber(std::allocator_arg, RecordingStack(state->fiberStack),
                              [raw](boost::context::fiber&& resumer) { return runBody(*raw, std::move(resumer)); });
}

Fiber::~Fiber()
{
    if (!state->finished && !state->running) {
        state->unwinding = true;
        switchIn(*state);
    }
#if defined(FIBER_TSAN)
    if (!state->running)
        __tsan_destroy_fiber(state->threadFiber);
#endif
}

void Fiber::resume()
{
    if (state->running)
        throw std::logic_error("a fiber cannot resume itself");
    if (state->finished)
        return;
    switchIn(*state);
    if (state->failure)
        std::rethrow_exception(std::exchange(state->failure, nullptr));
}

bool Fiber::finished() const
{
    return state->finished;
}

} // namespace threading
