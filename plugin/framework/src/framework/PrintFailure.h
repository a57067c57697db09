// The last resort for a failure that can't be logged: its description on standard error.
#pragma once

#include <exception>

namespace framework {

// Prints "<context>: <description>" (the context alone when even that fails).
void printFailure(const char* context, const std::exception_ptr& failure) noexcept;

} // namespace framework
