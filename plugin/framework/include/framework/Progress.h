// The host's application progress dialog for modal work inside one host command: open while its
// lifetime lasts, closed exactly once when the lifetime ends. Main thread only.
#pragma once

#include "ae/SuitesProvider.h"
#include "utils/Lifetime.h"

#include <cstdint>
#include <string_view>

namespace framework {

class Progress {
public:
    enum class State { Interrupted = 0, Correct = 1 };

    // Opens the dialog; a host error leaves nothing registered.
    Progress(const ae::SuitesProvider& suites, const utils::Lifetime& lifetime, std::string_view title,
             std::string_view cancelText);

    // Interrupted when the user pressed cancel; any other host error is raised.
    State update(std::int32_t count, std::int32_t total) const;

private:
    const PFAppSuite6* app_;
    utils::Allocated<PF_AppProgressDialogP> dialog_;
};

} // namespace framework
