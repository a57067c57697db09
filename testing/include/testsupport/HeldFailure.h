// A failure held back across a caller that must not see exceptions (the host calling a plug-in's
// entry point), to be raised once that call has returned.
#pragma once

#include <exception>
#include <utility>

namespace testsupport {

class HeldFailure {
public:
    // `block` as a callable that keeps its failure here instead of throwing it; `block` must outlive it.
    template <class Block>
    auto holding(Block const& block)
    {
        return [this, &block](auto&&... args) {
            try {
                block(std::forward<decltype(args)>(args)...);
            } catch (...) {
                failure_ = std::current_exception();
            }
        };
    }

    // Raises the failure held, if any.
    void raise()
    {
        if (failure_) {
            std::rethrow_exception(std::exchange(failure_, nullptr));
        }
    }

private:
    std::exception_ptr failure_;
};

} // namespace testsupport
