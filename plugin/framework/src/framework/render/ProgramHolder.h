// How each overlay program's process-wide holder makes and releases its program.
#pragma once

#include "utils/ReferenceCounterResource.h"

#include <memory>

namespace framework::detail {

// The program is constructed, then compiled and linked, by the first use(); the free() that brings
// the count back to 0 deletes the GL program. The holder is never destroyed. Rendering worker only,
// with the shared context current.
template <class P>
utils::ReferenceCounterResource<std::shared_ptr<P>>& programHolder()
{
    static auto* const holder = new utils::ReferenceCounterResource<std::shared_ptr<P>>(
        [] {
            auto program = std::make_shared<P>();
            program->compile();
            return program;
        },
        [](std::shared_ptr<P>& program) { program->deleteProgram(); });
    return *holder;
}

} // namespace framework::detail
