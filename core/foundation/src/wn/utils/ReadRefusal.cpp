// The recorders of refused state texts, one chain per thread.
#include "wn/utils/ReadRefusal.h"

namespace wn::utils {

namespace {
thread_local RefusalRecorder* innermost = nullptr;
} // namespace

RefusalRecorder::RefusalRecorder() : outer(innermost)
{
    innermost = this;
}

RefusalRecorder::~RefusalRecorder()
{
    innermost = outer;
}

void recordRefusal(std::string_view reason) noexcept
{
    if (innermost == nullptr) {
        return;
    }
    try {
        innermost->lastReason.assign(reason);
    } catch (...) {
        // Out of memory for the text: the refusal itself still reaches the caller as false.
        innermost->lastReason.clear();
    }
}

} // namespace wn::utils
