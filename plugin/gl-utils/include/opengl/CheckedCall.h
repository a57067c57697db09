// The convention every GL call of the layer follows: build the call text first, then, inside one
// guarded region, call the entry point, check the GL error state and write a debug line; any failure in
// that region writes one error line ("<call text> throws <failure>") and continues unchanged.
#pragma once

#include "log/Logger.h"
#include "opengl/GLEnums.h"
#include "opengl/GLErrors.h"
#include "utils/RecordText.h"

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace opengl {

// The logger of the GL calls, tag "io.corvane.opengl.GL.Companion".
const logging::Logger& glLogger();

// "0x" and the address in lowercase hexadecimal; "null" for none.
std::string pointerText(const void* pointer);

// Argument texts: enumeration entries by name, typed names and vectors by their text form, numbers in
// decimal, floats by the shortest-digits rule, texts as they are, lists in brackets. Pointers go
// through pointerText explicitly: left to overloads they would print as booleans. Literal words
// (GL_RENDERBUFFER, params) are character arrays and print as they are.
template <GLEnumeration E>
std::string argumentText(E entry)
{
    return std::string(toString(entry));
}

template <class T>
requires(!GLEnumeration<T> && !std::is_pointer_v<T>) std::string argumentText(const T& value)
{
    return utils::toText(value);
}

template <class T>
std::string argumentText(const std::vector<T>& items)
{
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += argumentText(items[i]);
    }
    return text + "]";
}

// "<function>(<argument texts joined by ", ">)".
template <class... Shown>
std::string callText(std::string_view functionName, const Shown&... shown)
{
    std::string text(functionName);
    text += '(';
    bool first = true;
    [[maybe_unused]] const auto append = [&](const std::string& argument) {
        if (!first) {
            text += ", ";
        }
        first = false;
        text += argument;
    };
    (append(argumentText(shown)), ...);
    return text + ')';
}

namespace detail {
// The error line for the exception being handled.
void logFailedCall(const std::string& callText);
} // namespace detail

// One checked call without a shown result: `call` makes the GL call; the debug line is the call text.
template <std::invocable Call>
void checkedCall(std::string_view functionName, const std::string& callText, Call&& call)
{
    try {
        call();
        toOpenGLException(functionName);
        glLogger().debug([&]() -> const std::string& { return callText; });
    } catch (...) {
        detail::logFailedCall(callText);
        throw;
    }
}

// One checked call with a result: `call` makes the GL call and returns GL's raw result (or nothing);
// once the error check has passed, `convert` turns it (or, for no raw result, the call's output) into
// the result, which the debug line shows after " -> ".
template <std::invocable Call, class Convert>
auto checkedResult(std::string_view functionName, const std::string& callText, Call&& call, Convert&& convert)
{
    try {
        auto result = [&] {
            if constexpr (std::is_void_v<std::invoke_result_t<Call&>>) {
                call();
                toOpenGLException(functionName);
                return convert();
            } else {
                auto raw = call();
                toOpenGLException(functionName);
                return convert(std::move(raw));
            }
        }();
        glLogger().debug([&] { return callText + " -> " + argumentText(result); });
        return result;
    } catch (...) {
        detail::logFailedCall(callText);
        throw;
    }
}

} // namespace opengl
