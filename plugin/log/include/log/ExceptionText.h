// A printable description of an attached exception: its type and message, then each nested cause.
#pragma once

#include <exception>
#include <string>
#include <typeinfo>

namespace logging {

// "<type>: <message>", followed by "\nCaused by: <type>: <message>" for every nested exception.
// Empty for a null pointer.
std::string exceptionText(const std::exception_ptr& exception);

// The demangled name of a type, e.g. "framework::EcwSlider" (the raw name when demangling fails).
std::string typeName(const std::type_info& type);

} // namespace logging
