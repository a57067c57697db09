// A printable description of an attached exception: its type and message, then each nested cause.
#pragma once

#include <exception>
#include <string>

namespace logging {

// "<type>: <message>", followed by "\nCaused by: <type>: <message>" for every nested exception.
// Empty for a null pointer.
std::string exceptionText(const std::exception_ptr& exception);

} // namespace logging
