// Failures of the face fitter's checks.
#include "MienForgeChecks.h"

#include "wn/Exceptions.h"

namespace wn::detail::mienforge_checks {

void require(bool holds, Check const& check)
{
    if (!holds) {
        exceptions::detail::throwInvalidArguments(check.function, check.line, check.condition);
    }
}

} // namespace wn::detail::mienforge_checks
