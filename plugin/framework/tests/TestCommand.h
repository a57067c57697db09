// The frame of a test effect's entry point: one command on a lifetime of its own, and no exception
// out, as the host requires of every entry point.
#pragma once

#include "hostsdk/Effect.h"
#include "utils/Lifetime.h"

#include <exception>

namespace frameworktest {

// Runs `body` with the command's lifetime and ends it. A failure is kept in `failure` and answers
// PF_Err_INTERNAL_STRUCT_DAMAGED.
template <class F>
PF_Err runTestCommand(std::exception_ptr& failure, F&& body)
{
    utils::LifetimeDefinition command;
    try {
        body(command.lifetime());
        command.terminate();
        return PF_Err_NONE;
    } catch (...) {
        failure = std::current_exception();
        if (!command.lifetime().isTerminated()) {
            command.terminate();
        }
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

} // namespace frameworktest
