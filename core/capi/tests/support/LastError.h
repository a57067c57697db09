// Reading the calling thread's last error in tests.
#pragma once

#include "corvane/wn.h"

#include <string>
#include <utility>

namespace capi_test {

// Kind and text; the text only when there is a kind, since it outlives the kind on purpose.
using LastError = std::pair<int, std::string>;

inline const LastError NO_ERROR{wn_ErrorType_None, ""};

// Reads the kind (which clears it) and the text.
inline LastError takeLastError()
{
    const wn_ErrorType kind = wn_getLastError();
    return {kind, kind == wn_ErrorType_None ? std::string() : std::string(wn_getLastErrorMessage())};
}

// The text of a product class's failed precondition.
inline LastError precondition(const std::string& function, int line, const std::string& condition)
{
    return {wn_ErrorType_Uknown,
            "Invalid arguments in function \"" + function + "\" in line " + std::to_string(line) + ". (" + condition +
                ") is false"};
}

// The same for a check that carries no line.
inline LastError precondition(const std::string& function, const std::string& condition)
{
    return {wn_ErrorType_Uknown, "Invalid arguments in function \"" + function + "\". (" + condition + ") is false"};
}

inline LastError invalidHandle(const std::string& type)
{
    return {wn_ErrorType_Uknown, "Invalid " + type + " handle."};
}

} // namespace capi_test
