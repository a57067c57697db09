// Why a stored state text was not read. A product's reader answers only true or false, as its callers
// expect; a caller that must tell the user why opens a RefusalRecorder around the read, and every
// text that wn::utils::deserialize refuses on this thread meanwhile leaves its reason there. A record
// nested in another is read before it, so the reason kept is the one the outermost text was refused
// with. Recorders nest: an inner one hides the reasons from the outer one while it lives.
#pragma once

#include <string>
#include <string_view>

namespace wn::utils {

class RefusalRecorder {
public:
    RefusalRecorder();
    ~RefusalRecorder();
    RefusalRecorder(RefusalRecorder const&) = delete;
    RefusalRecorder& operator=(RefusalRecorder const&) = delete;

    // Empty while no text was refused.
    std::string const& reason() const { return lastReason; }

private:
    friend void recordRefusal(std::string_view reason) noexcept;

    RefusalRecorder* outer;
    std::string lastReason;
};

// Leaves the reason with this thread's innermost recorder, if there is one.
void recordRefusal(std::string_view reason) noexcept;

} // namespace wn::utils
