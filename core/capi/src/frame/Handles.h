// Making, checking and deleting handles. A handle type is a C struct that the C++ side defines as the
// library object it stands for, and names once with WN_C_HANDLE_NAME.
#pragma once

#include "frame/HandleRegistry.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace wn::c::detail {

// The C name of a handle type, used in messages and as its identity in the registry.
template <class H>
struct HandleName;

#define WN_C_HANDLE_NAME(H)                                                                                            \
    template <>                                                                                                        \
    struct HandleName<H> {                                                                                             \
        static constexpr char value[] = #H;                                                                            \
    }

template <class H>
constexpr char const* handleName()
{
    return HandleName<std::remove_const_t<H>>::value;
}

// "Invalid wn_Geo handle."
class InvalidHandleException : public std::invalid_argument {
public:
    explicit InvalidHandleException(char const* type)
        : std::invalid_argument(std::string("Invalid ") + type + " handle.")
    {}
};

// Throws InvalidHandleException unless `h` is a live handle of type H. Reads nothing at `h`.
template <class H>
void requireHandle(H* h)
{
    if (!HandleRegistry::instance().contains(h, handleName<H>()))
        throw InvalidHandleException(handleName<H>());
}

template <class H>
H& handle(H* h)
{
    requireHandle(h);
    return *h;
}

// Registers an object the library keeps alive itself as a handle of type H.
template <class H>
H* registerHandle(H* h)
{
    HandleRegistry::instance().add(h, handleName<H>());
    return h;
}

// A new registered handle that belongs to its receiver until deleteHandle.
template <class H, class... Args>
H* newHandle(Args&&... args)
{
    std::unique_ptr<H> object;
    if constexpr (std::is_constructible_v<H, Args&&...>)
        object.reset(new H(std::forward<Args>(args)...));
    else // an aggregate, which clang cannot initialise from parentheses
        object.reset(new H{std::forward<Args>(args)...});
    registerHandle(object.get());
    return object.release();
}

// Takes a handle back from its holder: it is no longer registered and the caller owns the object.
template <class H>
std::unique_ptr<H> takeHandle(H* h)
{
    if (!HandleRegistry::instance().remove(h, handleName<H>()))
        throw InvalidHandleException(handleName<H>());
    return std::unique_ptr<H>(h);
}

// Null does nothing; anything but a live handle of type H fails without touching it.
template <class H>
void deleteHandle(H* h)
{
    if (h != nullptr)
        takeHandle(h);
}

// Null pointer arguments other than handles: "The argument 'path' must not be null."
template <class T>
T* nonNull(T* pointer, char const* argument)
{
    if (pointer == nullptr)
        throw std::invalid_argument(std::string("The argument '") + argument + "' must not be null.");
    return pointer;
}

} // namespace wn::c::detail
