// The GL error check after every wrapped call, the layer's two exceptions and GL boolean reading.
#pragma once

#include "utils/Exceptions.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace opengl {

// GL reported an error after a wrapped call.
class OpenGLException : public utils::Exception {
public:
    using utils::Exception::Exception;
};

// The layer refuses a request of its own (a type it can't express in GLSL, an unknown buffer type).
class OpenGLWrapperException : public utils::Exception {
public:
    using utils::Exception::Exception;
};

struct GLErrorStrings {
    std::string name;
    std::string description;

    friend bool operator==(const GLErrorStrings&, const GLErrorStrings&) = default;
    std::string toString() const;
};

// The five errors a 4.1 core context reports, by code.
const std::map<std::int32_t, GLErrorStrings>& glErrors();

// "An OpenGL error occurred: <function> returned <name>. <description>"; a code missing from glErrors
// gives "An OpenGL error occurred: <function> returned unknown error <code>.".
std::string errorMessage(std::int32_t code, std::string_view functionName);

// Reads the GL error state once (through the entry-point table); a non-zero code raises
// OpenGLException with the errorMessage text for it.
void toOpenGLException(std::string_view functionName);

// The same check, handing `result` back unchanged.
template <class T>
T toOpenGLException(T&& result, std::string_view functionName)
{
    toOpenGLException(functionName);
    return std::forward<T>(result);
}

// GL booleans read through integer queries: 0 and 1 only, anything else fails with
// utils::IllegalStateException "Can't cast to Boolean.".
bool fromGLBoolToBoolean(std::int32_t value);

} // namespace opengl
