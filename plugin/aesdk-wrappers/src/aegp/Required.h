// Checks shared by the general-plug-in wrappers: a suite function the host left empty and an
// out-value the host left null are null-reference errors.
#pragma once

#include "hostsdk/Basic.h"
#include "utils/Exceptions.h"

#include <exception>

#include <string>

namespace ae::aegp::detail {

template <class Entry>
Entry required(Entry entry, const char* name)
{
    if (!entry) {
        throw utils::NullReferenceException(std::string("The host's suite has no ") + name + ".");
    }
    return entry;
}

template <class Handle>
Handle requiredOut(Handle handle, const char* call)
{
    if (!handle) {
        throw utils::NullReferenceException(std::string(call) + " gave a null value.");
    }
    return handle;
}

// A C string of the plug-in as the host's character type.
inline const A_char* hostChars(const char* text) { return reinterpret_cast<const A_char*>(text); }

// Failures the plug-in can go on after: every standard exception except running out of memory.
// Anything else (out of memory, foreign exception objects) is fatal and must not be swallowed.
bool isOrdinary(const std::exception_ptr& failure);

} // namespace ae::aegp::detail
