// Failures of the trackers' checks.
#include "wn/detail/TrackerCheck.h"

#include "wn/Exceptions.h"

namespace wn::detail::checks {

// Turns a failed check into an exception through the library's helpers. require reports invalid
// arguments and requireContract reports a broken contract, both passing the check's function, line
// and text.
void require(bool holds, Check const& check)
{
    if (!holds) {
        exceptions::detail::throwInvalidArguments(check.function, check.line, check.text);
    }
}

void requireContract(bool holds, Check const& check)
{
    if (!holds) {
        exceptions::detail::throwContractBroken(check.function, check.line, check.text);
    }
}

} // namespace wn::detail::checks
