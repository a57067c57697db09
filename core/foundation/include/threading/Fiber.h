// A body of code that runs on a stack of its own and hands control back to whoever resumed it at
// chosen points, so that a long computation can be driven one step per call on the caller's thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace threading {

// Usable stack of every fiber; a guard page below it turns an overflow into a fault.
inline constexpr std::size_t FIBER_STACK_SIZE = 1024 * 1024;

namespace detail {
struct FiberState;
}

class Fiber {
public:
    // Handed to the body: calling it suspends the body until the next `resume`. While the fiber is
    // being destroyed it throws instead, an exception outside the std::exception family that unwinds
    // the body's stack; code on the fiber must let it pass (a `catch (...)` rethrows) and must not
    // suspend from a destructor.
    class Suspender {
    public:
        explicit Suspender(detail::FiberState& state);
        void operator()();

    private:
        detail::FiberState* state;
    };

    using Body = std::function<void(Suspender&)>;

    // Allocates the stack; runs nothing yet.
    explicit Fiber(Body body);
    // A body that has not ended is unwound: the destructors on its stack run, on this thread.
    ~Fiber();
    Fiber(Fiber const&) = delete;
    Fiber& operator=(Fiber const&) = delete;

    // Runs the body from its start or its last suspension until it suspends again or ends. An exception
    // that leaves the body comes out of the call in which it left. Does nothing once the body has ended;
    // std::logic_error when called from inside the body.
    void resume();

    // True once the body has returned or thrown.
    bool finished() const;

private:
    std::unique_ptr<detail::FiberState> state;
};

} // namespace threading
