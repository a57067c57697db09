// Fibers on Boost.Context with a fixed, guarded stack. Under AddressSanitizer every switch is
// announced before it and confirmed after it, so that the sanitizer always knows which stack runs.
#include "threading/Fiber.h"

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <exception>
#include <stdexcept>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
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

// A fixed guarded stack whose bounds are noted for the sanitizer.
class RecordingStack {
public:
    explicit RecordingStack(StackBounds& bounds) : bounds(&bounds) {}

    boost::context::stack_context allocate()
    {
        boost::context::stack_context stack = inner.allocate();
        *bounds = {static_cast<char const*>(stack.sp) - stack.size, stack.size};
        return stack;
    }

    void deallocate(boost::context::stack_context& stack) noexcept { inner.deallocate(stack); }

private:
    boost::context::protected_fixedsize_stack inner{FIBER_STACK_SIZE};
    StackBounds* bounds;
};

// Before a switch to `target`; a null `save` says that the stack being left is never entered again.
void announceSwitch(void** save, StackBounds const& target)
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_start_switch_fiber(save, target.bottom, target.size);
#else
    (void)save;
    (void)target;
#endif
}

// First thing on the stack switched to; `from`, when given, receives the stack that was left.
void confirmSwitch(void* save, StackBounds* from)
{
#if defined(__SANITIZE_ADDRESS__)
    if (from)
        __sanitizer_finish_switch_fiber(save, &from->bottom, &from->size);
    else
        __sanitizer_finish_switch_fiber(save, nullptr, nullptr);
#else
    (void)save;
    (void)from;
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
    return std::move(state.resumer);
}

// Switches from the resumer into the body until it suspends or ends.
void switchIn(FiberState& state)
{
    state.running = true;
    announceSwitch(&state.resumerFakeStack, state.fiberStack);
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
    state->resumer = std::move(state->resumer).resume();
    confirmSwitch(state->fiberFakeStack, &state->resumerStack);
    if (state->unwinding)
        throw ForcedUnwind{};
}

Fiber::Fiber(Body body) : state(std::make_unique<detail::FiberState>())
{
    state->body = std::move(body);
    FiberState* raw = state.get();
    state->fiber =
        boost::context::fiber(std::allocator_arg, RecordingStack(state->fiberStack),
                              [raw](boost::context::fiber&& resumer) { return runBody(*raw, std::move(resumer)); });
}

Fiber::~Fiber()
{
    if (state->finished || state->running)
        return;
    state->unwinding = true;
    switchIn(*state);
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
